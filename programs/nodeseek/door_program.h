// The door program: a PC attached to this host's clock, the caller's link,
// the sysop's console and the sysop's log, running NODESEEK.
#pragma once

// Runs the door on this command line; only --help, --version and the usage
// return, the door ends the process itself. The two door programs differ only in how many arguments
// they hand the session: the drop-file path (1), and a PORT:hhhh:n override
// after it (2).
int run_door_program(int argc, char** argv, int session_arguments);
