#include "host/system/shell.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>

namespace host {

namespace {
bool runnable(const char* path) {
  return path && *path && ::access(path, X_OK) == 0;
}
}  // namespace

const char* command_interpreter() {
  if (const char* comspec = std::getenv("COMSPEC"); runnable(comspec)) return comspec;
  if (const char* shell = std::getenv("SHELL"); runnable(shell)) return shell;
  return "/bin/sh";
}

int start_shell(const char* command, int terminal_fd) {
  const char* interpreter = command_interpreter();
  const pid_t pid = ::fork();
  if (pid != 0) return pid < 0 ? -1 : pid;
  // The child: the console's terminal on all three standard descriptors and
  // the default signal dispositions the door changed.
  ::dup2(terminal_fd, 0);
  ::dup2(terminal_fd, 1);
  ::dup2(terminal_fd, 2);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT}) ::signal(sig, SIG_DFL);
  if (command) {
    ::execl(interpreter, interpreter, "-c", command, static_cast<char*>(nullptr));
  } else {
    ::execl(interpreter, interpreter, static_cast<char*>(nullptr));
  }
  ::_exit(127);
}

}  // namespace host
