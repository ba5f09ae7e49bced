// Starting the command interpreter for the sysop.
#pragma once

namespace host {

// The interpreter: COMSPEC when it names a program that can run here, else
// SHELL, else /bin/sh.
const char* command_interpreter();
// Starts the interpreter on `terminal_fd` (with `-c command` when a command is
// given); returns the child's pid, or -1.
int start_shell(const char* command, int terminal_fd);

}  // namespace host
