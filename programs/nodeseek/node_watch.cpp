/*
 * Builds the watch socket's view of the session. node_number and link_text turn the library's
 * globals into a SessionSummary. with_watch_socket opens the node's socket in an owner-only run
 * directory, wraps its server in DisplayOffNote and joins that to the sysop's terminal console.
 */
#include "programs/nodeseek/node_watch.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "doorlib/door.h"
#include "host/console/console_group.h"
#include "host/system/owner_only_directory.h"
#include "host/system/text.h"
#include "host/watch/node_socket.h"
#include "host/watch/run_directory.h"
#include "host/watch/watch_server.h"
#include "pc/pc.h"
#include "programs/nodeseek/display_off_note.h"

namespace {

constexpr int kIdleSecondsPerMinute = 60;

std::string link_text(const host::LinkChoice& link) {
  if (local == 1) return "local";
  std::string kind;
  switch (link.kind) {
    case host::LinkChoice::Kind::kStdio:
      kind = "stdio";
      break;
    case host::LinkChoice::Kind::kSocket:
      kind = "telnet";
      break;
    case host::LinkChoice::Kind::kSerial:
      // A serial device is named by its last path part, so /dev/ttyS0 gives ttyS0; a name without
      // '/' is kept whole, since npos + 1 is 0.
      kind = link.device.substr(link.device.rfind('/') + 1);
      break;
    case host::LinkChoice::Kind::kSerialHandle:
      kind = "serial";
      break;
  }
  const std::string speed(host::trimmed(baud_rate));
  return speed.empty() ? kind : kind + " " + speed;
}

}  // namespace

int node_number(const char* node_text) {
  const std::string_view text = host::trimmed(node_text);
  // Text longer than two characters counts as no node, so only 0 to 99 can come back; text that
  // does not parse also gives 0.
  if (text.size() > 2) return 0;
  return host::parse_non_negative(text).value_or(0);
}

// Read straight from the globals: nothing here may call into the machine,
// which is in the middle of looking at its consoles.
host::watch::SessionSummary session_summary(const host::LinkChoice& link,
                                            const host::LocalTime& now) {
  host::watch::SessionSummary summary;
  summary.node = node_number(node);
  summary.caller = std::string(host::trimmed(fullname));
  summary.link = link_text(link);
  // Minutes since start_time, as clock minutes. A session begun before midnight comes out negative
  // and wraps by a day: 23:50 to 00:10 gives 10 - 1430 = -1420, then 20.
  int used = now.hour * 60 + now.minute - parse_hhmm(start_time);
  if (used < 0) used += kMinutesPerDay;
  summary.minutes_left = min_left - used;
  summary.idle_seconds = idle_minutes * kIdleSecondsPerMinute + idle_seconds;
  return summary;
}

std::unique_ptr<host::Console> with_watch_socket(std::unique_ptr<host::Console> terminal,
                                                 const host::LinkChoice& link,
                                                 const host::Clock& clock) {
  const std::string directory = host::run_directory(std::getenv, ::geteuid());
  try {
    host::prepare_owner_only_directory(directory);
    auto socket = host::NodeSocket::open(directory, node_number(node));
    // The summary is rebuilt on each call, so listings follow the globals as they change. link is
    // copied into the callable, but clock is held by reference and must outlive the server.
    auto server = std::make_unique<host::WatchServer>(std::move(socket), clock, [link, &clock] {
      return session_summary(link, clock.local_time());
    });
    auto watchers =
        std::make_unique<DisplayOffNote>(std::move(server), [] { return display != 1; });
    return host::combine_consoles(std::move(terminal), std::move(watchers));
  } catch (const std::exception& error) {
    pc::sysop_log((std::string("no watch socket: ") + error.what()).c_str());
    return terminal;
  }
}
