// Where a session's recording goes: the sysop's setting (NODESEEK_RECORD, a
// directory; NODESEEK_RECORD_INPUT=1 for the caller's keys too), the file's
// name, and the file made safely: in a directory of the door's user that
// nobody else may enter, owner-only, never over a name that exists and
// never through a symbolic link.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "host/system/clock.h"
#include "host/system/fd.h"

namespace host {

struct RecordingSetting {
  std::string directory;  // empty: no recording
  bool record_input = false;
};

// NODESEEK_RECORD and NODESEEK_RECORD_INPUT ("", "0" or "1"); nullopt for
// any other value of the second.
std::optional<RecordingSetting> parse_recording_setting(std::string_view directory,
                                                        std::string_view record_input);

// node<N>-<YYYYmmdd-HHMMSS>-<pid>.cast
std::string recording_file_name(int node, const LocalTime& start, pid_t pid);

// Creates the file `name` in `directory` (made 0700 if missing), mode 0600.
// Throws std::runtime_error with a reason a sysop can act on.
UniqueFd create_recording_file(const std::string& directory, const std::string& name);

}  // namespace host
