// The application's display name, which the library's status line shows;
// the library's tests stand in for the application here.
#include "doorlib/door.h"

char progname[21] = "TEST DOOR 1.0";
