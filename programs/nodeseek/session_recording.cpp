/*
 * Puts a recorder between the session and the caller's link when the setting names a directory. It
 * creates the file named from the node, start time and process id, notes its path for the log's
 * last line, and gives the RecordingLink the header fields.
 */
#include "programs/nodeseek/session_recording.h"

#include <unistd.h>

#include <ctime>
#include <exception>
#include <string>

#include "host/link/recording_link.h"
#include "host/system/cp437.h"

namespace {

// A recording is UTF-8 text for a VT terminal whatever the caller's profile;
// the caller's own terminal type replaces this when the client tells it.
constexpr const char* kRecordedTerminal = "xterm";

int64_t unix_time(const host::LocalTime& local) {
  std::tm parts = host::to_tm(local);
  // mktime reads the parts as local time and gives the recording's start in seconds since the
  // epoch.
  return static_cast<int64_t>(std::mktime(&parts));
}

std::string title(const host::watch::SessionSummary& session) {
  return "NODESEEK node " + std::to_string(session.node) + ": " +
         host::cp437_text_to_utf8(session.caller);
}

}  // namespace

std::unique_ptr<host::Link> with_recording(std::unique_ptr<host::Link> link,
                                           const host::RecordingSetting& setting,
                                           const host::watch::SessionSummary& session,
                                           pc::Machine& machine) {
  if (setting.directory.empty()) return link;
  const host::LocalTime start = machine.clock().local_time();
  const std::string name = host::recording_file_name(session.node, start, ::getpid());
  host::UniqueFd file;
  // A file that cannot be created is logged, and the session goes on with the unrecorded link
  // instead of failing.
  try {
    file = host::create_recording_file(setting.directory, name);
  } catch (const std::exception& error) {
    machine.log_line(std::string("no recording: ") + error.what());
    return link;
  }
  const std::string path = setting.directory + "/" + name;
  machine.set_log_at_exit_note("recording " + path);
  host::SessionRecorder::Settings settings{
      path, {80, 25, unix_time(start), title(session), kRecordedTerminal}, setting.record_input};
  return std::make_unique<host::RecordingLink>(
      std::move(link), std::move(file), std::move(settings), machine.clock(),
      [&machine](const std::string& line) { machine.log_line(line); });
}
