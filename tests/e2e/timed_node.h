// A door on one of the links a BBS gives it, brought to its main menu, with
// what a person can do to it (the sysop's keys on its own terminal or through
// nodeseek-watch, the caller's keys, a signal, a hang-up) and how long the
// door takes to act: from the action to the process gone, or from a hot key
// to its effect on the sysop's screen. The end-to-end tests hold the doors to
// their bounds with it; the latency benchmark measures the same moments.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/caller_terminal.h"
#include "tests/e2e/serial_pair.h"
#include "tests/e2e/telnet_caller.h"

namespace e2e {

using SteadyClock = std::chrono::steady_clock;

enum class NodeLink {
  kLocal,    // a local session: the door's own terminal is the sysop's console
  kStdio,    // the caller on the door's standard input and output (a pty)
  kTelnet,   // the real telnet client on an inherited socket
  kSerial,   // a serial line: one end of a socat pair of ptys
  kWatched,  // a stdio door with no console, nodeseek-watch attached to it
};

enum class EndAction {
  kF8,         // the sysop's F8: on the local console, or through the watcher
  kCallersX,   // X and Enter at "Command? "
  kCtrlBreak,  // the console's Ctrl-C, or the watcher's
  kSigterm,    // the BBS asks the door to end
  kHangUp,     // the line closes: the pty's or the telnet client's terminal, or the
               // serial pair of ptys goes away
  kTimeUp,     // the caller's minutes run out at the DOS clock's next minute
};

// Hot keys whose effect the sysop sees at once.
enum class HotKey {
  kF9,    // the local display off, then on again
  kAltH,  // the status pages, round to the first
};

const char* link_name(NodeLink link);
const char* action_name(EndAction action);
const char* hot_key_name(HotKey key);
// Whether the action exists on the link: the sysop's keys need a console or a
// watcher; a serial line's hang-up is left to the carrier watch.
bool applies(NodeLink link, EndAction action);
// Whether the link has a sysop's screen to show a hot key's effect on.
bool has_sysop_screen(NodeLink link);

// The programs under test and the sample data their node directories get.
struct Programs {
  std::string door;
  std::string watch;
  std::string sample;
};

// How a door's end went: the seconds from the action (or the minute's
// change) to the process gone, -1 when it had not gone by the timeout.
struct Ending {
  double seconds = -1;
  int exit_code = -1;
  std::string what_happened;  // the screens and the door's log, to explain a failure
};

class TimedNode {
 public:
  // Makes `directory` a node directory (the sample data, a PCBOARD.SYS with
  // `minutes_left`, the run directory) and starts the door there.
  TimedNode(const Programs& programs, NodeLink link, const std::filesystem::path& directory,
            int minutes_left = 45);
  ~TimedNode();
  TimedNode(const TimedNode&) = delete;
  TimedNode& operator=(const TimedNode&) = delete;

  // Through the banner to "Command? ", with the watcher attached on a
  // watched node; false when it never got there.
  bool reach_menu();
  // Does what ends the session (not kTimeUp); returns when it was done.
  SteadyClock::time_point act(EndAction action);
  // Presses the hot key and waits for each of its effects in turn on the
  // sysop's screen; the seconds each took, empty when one never showed.
  std::vector<double> hot_key_seconds(HotKey key);
  pid_t door_pid() const;
  // The caller's and the sysop's screens and the door's log, to explain a
  // failure.
  std::string what_happened();

  // Reads what the door and the watcher send, for up to `wait` or until
  // `also` is readable.
  void pump(std::chrono::milliseconds wait, int also = -1);
  // The door's exit code once it has ended.
  int exit_code();

 private:
  CallerTerminal& caller();
  CallerTerminal& sysop();

  NodeLink link_;
  Programs programs_;
  std::filesystem::path directory_;
  std::unique_ptr<SerialPair> serial_;
  std::unique_ptr<TelnetCaller> telnet_;
  std::unique_ptr<CallerTerminal> door_;
  std::unique_ptr<CallerTerminal> watcher_;
};

// Waits until every node's door has ended; how each ended, measured from
// `since`.
std::vector<Ending> wait_for_endings(const std::vector<TimedNode*>& nodes,
                                     SteadyClock::time_point since,
                                     std::chrono::milliseconds timeout);

// A node on each of `links` (in directories under `base`) with no minutes
// left, all brought to their menus before the DOS clock's next minute (the
// wait runs to the following one when too little of this one is left): how
// each ended, measured from the minute's change; no seconds for any when one
// never reached its menu in time. Costs at most about a minute and a half.
std::vector<Ending> time_up_endings(const Programs& programs, const std::vector<NodeLink>& links,
                                    const std::filesystem::path& base);

}  // namespace e2e
