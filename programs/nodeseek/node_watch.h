// The door's watch socket, opened once the drop file has named the node:
// nodeseek-watch lists the session from a summary of the library's globals,
// and attaches to its screen and keyboard.
#pragma once

#include <memory>

#include "host/console/console.h"
#include "host/link/link_choice.h"
#include "host/system/clock.h"
#include "host/watch/watch_protocol.h"

// The sysop's terminal console (or none) joined by the watch socket. When
// no socket can be offered the sysop is told why and the door goes on.
std::unique_ptr<host::Console> with_watch_socket(std::unique_ptr<host::Console> terminal,
                                                 const host::LinkChoice& link,
                                                 const host::Clock& clock);

// The session as nodeseek-watch lists it, from the library's globals.
host::watch::SessionSummary session_summary(const host::LinkChoice& link,
                                            const host::LocalTime& now);
// The node the drop file named; 0 when it named none.
int node_number(const char* node_text);
