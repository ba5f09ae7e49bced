// The session's recording, when the sysop asks for one (NODESEEK_RECORD):
// the caller's link with a recorder beside it, a file named for the node,
// the start and the process, and the log's end line naming that file.
#pragma once

#include <memory>

#include "host/link/link.h"
#include "host/link/recording_file.h"
#include "host/watch/watch_protocol.h"
#include "pc/machine.h"

// `link`, recorded when `setting` names a directory. A file that cannot be
// made leaves the session unrecorded, and the log says why.
std::unique_ptr<host::Link> with_recording(std::unique_ptr<host::Link> link,
                                           const host::RecordingSetting& setting,
                                           const host::watch::SessionSummary& session,
                                           pc::Machine& machine);
