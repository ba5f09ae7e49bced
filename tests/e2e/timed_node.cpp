/*
 * Makes a node directory, starts the door on the chosen link and hands tests the caller's and the
 * sysop's terminals, timing what ends the door or what a hot key shows. The door runs on a pty of
 * its own, behind a TelnetCaller, or on a serial pair's device, and `reach_menu` must come before
 * any sysop step: it attaches the watcher on a watched node, and until then `sysop()` is the
 * door's own terminal. `wait_for_endings` watches every door process together. `time_up_endings`
 * lines nodes with no minutes left up against the wall clock's next minute.
 */
#include "tests/e2e/timed_node.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "tests/e2e/process_end.h"
#include "tests/support/drop_files.h"

namespace e2e {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kF8 = "\x1b[19~";  // as xterm sends them
constexpr const char* kF9 = "\x1b[20~";
constexpr const char* kAltH = "\x1bh";
constexpr const char* kCtrlC = "\x03";
constexpr const char* kNode = "3";  // the node PcboardSys names

double seconds_between(SteadyClock::time_point from, SteadyClock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// The whole of a file in the node's directory, which need not be a Scratch
// directory nor the current one: the latency benchmark makes its own.
std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as an empty string, so `what_happened` still works before
  // the door has written its log.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// JOHN Q PUBLIC on COM1, or at the console for a local session.
std::string drop_file(bool local, int minutes_left) {
  using testing_support::PcboardSys;
  PcboardSys drop = local ? PcboardSys::local_session() : PcboardSys();
  // `minutes_left` is narrowed to 16 bits; `time_up_endings` passes 0.
  drop.word(109, static_cast<uint16_t>(minutes_left));
  return drop.as_string();
}

// The time until the clock's next minute: the DOS clock's minute changes
// with the host's (time zones differ from UTC by whole minutes).
SteadyClock::duration to_next_minute() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // At 12:00:47.250 this is 60 - 47 - 0.25 = 12.75 s; exactly on a minute it gives a whole 60 s,
  // never zero.
  return 60s - std::chrono::seconds(now.tv_sec % 60) - std::chrono::nanoseconds(now.tv_nsec);
}

// One step of a hot key: the keys, then a text that shows (or goes).
struct HotKeyStep {
  const char* keys;
  const char* text;
  bool shows;
};

// F9 twice: the first press must make "ALT-H=Help" go, the second bring "<Screen Display On>".
// Alt-H three times steps through the pages, the third back to the one with "ALT-H=Help".
std::vector<HotKeyStep> hot_key_steps(HotKey key) {
  if (key == HotKey::kF9) {
    return {{kF9, "ALT-H=Help", false}, {kF9, "<Screen Display On>", true}};
  }
  return {{kAltH, "N=Next X=DOS", true}, {kAltH, "DTE Baud", true}, {kAltH, "ALT-H=Help", true}};
}

// True when the text's presence matches what the step expects, whether that is showing or gone.
bool shown(CallerTerminal& screen, const HotKeyStep& step) {
  return (screen.screen().find(step.text) != std::string::npos) == step.shows;
}

}  // namespace

const char* link_name(NodeLink link) {
  constexpr const char* kNames[] = {"Local", "Stdio", "Telnet", "Serial", "Watched"};
  // Indexed by the enum's value, so this array must keep the order of NodeLink's members; the same
  // holds for the EndAction names below.
  return kNames[static_cast<int>(link)];
}

const char* action_name(EndAction action) {
  constexpr const char* kNames[] = {"F8", "CallersX", "CtrlBreak", "Sigterm", "HangUp", "TimeUp"};
  return kNames[static_cast<int>(action)];
}

const char* hot_key_name(HotKey key) {
  return key == HotKey::kF9 ? "F9" : "AltH";
}

bool has_sysop_screen(NodeLink link) {
  return link == NodeLink::kLocal || link == NodeLink::kWatched;
}

// Only F8 and Ctrl-Break depend on the link; every other action counts on every link.
bool applies(NodeLink link, EndAction action) {
  switch (action) {
    case EndAction::kF8:
    case EndAction::kCtrlBreak:
      return has_sysop_screen(link);
    default:
      return true;
  }
}

TimedNode::TimedNode(const Programs& programs, NodeLink link, const fs::path& directory,
                     int minutes_left)
    : link_(link), programs_(programs), directory_(directory) {
  // "sysop" is the watcher's working directory in `reach_menu`.
  fs::create_directories(directory_ / "sysop");
  for (const char* name : {"BBSROLL", "inst.doc", "nodeseek.cfg"}) {
    fs::copy_file(fs::path(programs.sample) / name, directory_ / name,
                  fs::copy_options::overwrite_existing);
  }
  // The drop file is written before the door starts, since it is the door's one argument.
  std::ofstream(directory_ / "PCBOARD.SYS", std::ios::binary)
      << drop_file(link == NodeLink::kLocal, minutes_left);
  std::vector<std::string> environment{"NODESEEK_LOG=" + (directory_ / "nodeseek.log").string(),
                                       "NODESEEK_RUNDIR=" + (directory_ / "run").string(),
                                       "TERM=xterm"};
  if (link != NodeLink::kLocal) environment.push_back("NODESEEK_CONSOLE=none");
  const std::vector<std::string> args{"PCBOARD.SYS"};
  switch (link) {
    case NodeLink::kLocal:  // the sysop's terminal, in UTF-8
      door_ = std::make_unique<CallerTerminal>(programs.door, args, directory_.string(),
                                               environment, Emulation{.utf8 = true});
      break;
    case NodeLink::kStdio:
    case NodeLink::kWatched:
      environment.push_back("NODESEEK_LINK=stdio");
      door_ =
          std::make_unique<CallerTerminal>(programs.door, args, directory_.string(), environment);
      break;
    // No NODESEEK_LINK here: TelnetCaller starts the door with the accepted socket.
    case NodeLink::kTelnet:
      telnet_ = std::make_unique<TelnetCaller>(programs.door, args, directory_.string(),
                                               environment, "ansi");
      break;
    case NodeLink::kSerial: {
      // The pair is made first: the door gets one device's name and the caller's terminal opens
      // the other.
      serial_ = std::make_unique<SerialPair>(directory_);
      environment.push_back("NODESEEK_LINK=serial:" + serial_->door());
      CallerLine line;
      line.kind = CallerLine::Kind::kDevice;
      line.device = serial_->caller();
      door_ = std::make_unique<CallerTerminal>(programs.door, args, directory_.string(),
                                               environment, line);
      break;
    }
  }
}

TimedNode::~TimedNode() = default;

CallerTerminal& TimedNode::caller() {
  // On a serial node `door_` is the caller's terminal on the pair's device, not the door's own.
  return telnet_ ? telnet_->terminal() : *door_;
}

CallerTerminal& TimedNode::sysop() {
  return watcher_ ? *watcher_ : *door_;
}

pid_t TimedNode::door_pid() const {
  return telnet_ ? telnet_->door_pid() : door_->pid();
}

bool TimedNode::reach_menu() {
  CallerTerminal& c = caller();
  if (!c.wait_for("Press (Enter) to continue:")) return false;
  c.type("\r");
  if (!c.wait_for("Command?")) return false;
  if (link_ == NodeLink::kWatched) {
    // The watcher is node 3 of the same run directory, started only once the caller is at the
    // menu.
    watcher_ = std::make_unique<CallerTerminal>(
        programs_.watch, std::vector<std::string>{kNode}, (directory_ / "sysop").string(),
        std::vector<std::string>{"NODESEEK_RUNDIR=" + (directory_ / "run").string(), "TERM=xterm"},
        Emulation{.utf8 = true});
    if (!watcher_->wait_for("Command?")) return false;
  }
  // A link with no sysop screen is ready once the caller's menu shows.
  return !has_sysop_screen(link_) || sysop().wait_for("ALT-H=Help");
}

SteadyClock::time_point TimedNode::act(EndAction action) {
  // Taken before the keys or signal go out, so the measured time includes sending them.
  const auto now = SteadyClock::now();
  switch (action) {
    case EndAction::kF8:
      sysop().type(kF8);
      break;
    case EndAction::kCallersX:
      caller().type("x\r");
      break;
    case EndAction::kCtrlBreak:
      sysop().type(kCtrlC);
      break;
    case EndAction::kSigterm:
      ::kill(door_pid(), SIGTERM);
      break;
    case EndAction::kHangUp:
      // A serial line's cable is pulled: the pair of ptys goes away.
      if (link_ == NodeLink::kSerial) {
        serial_.reset();
      } else {
        caller().hang_up();
      }
      break;
    case EndAction::kTimeUp:
      // Nothing to do; the returned time is unused by `time_up_endings`, which measures from the
      // minute's change.
      break;  // the clock's to do
  }
  return now;
}

std::vector<double> TimedNode::hot_key_seconds(HotKey key) {
  CallerTerminal& screen = sysop();
  std::vector<double> seconds;
  for (const HotKeyStep& step : hot_key_steps(key)) {
    // A step already in its target state would measure nothing, so the whole result is empty.
    if (shown(screen, step)) return {};  // the effect would be no effect
    const auto start = SteadyClock::now();
    screen.type(step.keys);
    const auto deadline = start + 10s;
    // Each step is timed from its own keys, polled in 50 ms reads for up to 10 s.
    while (!shown(screen, step)) {
      if (SteadyClock::now() >= deadline) return {};
      screen.pump(50ms);
    }
    seconds.push_back(seconds_between(start, SteadyClock::now()));
  }
  return seconds;
}

void TimedNode::pump(std::chrono::milliseconds wait, int also) {
  caller().pump(wait, also);
  // The wait is spent on the caller; the watcher only takes what is already there.
  if (watcher_) watcher_->pump(0ms);
}

int TimedNode::exit_code() {
  return telnet_ ? telnet_->wait_door_exit(10s) : door_->wait_exit(10s);
}

std::string TimedNode::what_happened() {
  std::string text =
      std::string(link_name(link_)) + " node, the caller's screen:\n" + caller().screen();
  if (watcher_) text += "the watcher's screen:\n" + watcher_->screen();
  return text + "the log:\n" + file_text(directory_ / "nodeseek.log");
}

std::vector<Ending> wait_for_endings(const std::vector<TimedNode*>& nodes,
                                     SteadyClock::time_point since,
                                     std::chrono::milliseconds timeout) {
  // One ProcessEnd per door gives `poll` a descriptor to wake on; the 10 ms cap still bounds each
  // round.
  std::vector<std::unique_ptr<ProcessEnd>> ends;
  for (TimedNode* node : nodes) ends.push_back(std::make_unique<ProcessEnd>(node->door_pid()));
  std::vector<Ending> endings(nodes.size());
  std::vector<bool> ended(nodes.size(), false);
  const auto deadline = SteadyClock::now() + timeout;
  for (size_t pending = nodes.size(); pending > 0 && SteadyClock::now() < deadline;) {
    std::vector<pollfd> fds;
    for (const auto& end : ends) fds.push_back({end->fd(), POLLIN, 0});
    ::poll(fds.data(), fds.size(), 10);
    const auto now = SteadyClock::now();
    for (size_t i = 0; i < nodes.size(); ++i) {
      // WNOWAIT leaves the child unreaped, so its status is still there for `exit_code()`; with
      // WNOHANG a zero si_pid means still running.
      siginfo_t info{};  // looked at, not reaped
      if (!ended[i] &&
          ::waitid(P_PID, static_cast<id_t>(nodes[i]->door_pid()), &info,
                   WEXITED | WNOHANG | WNOWAIT) == 0 &&
          info.si_pid != 0) {
        ended[i] = true;
        // Every door seen in one round gets that round's time, so resolution is about one round.
        endings[i].seconds = seconds_between(since, now);
        --pending;
      }
    }
    // Keeps the screens current for `what_happened`.
    for (TimedNode* node : nodes) node->pump(0ms);
  }
  for (size_t i = 0; i < nodes.size(); ++i) {
    // A door that never ended keeps -1 for both seconds and exit code.
    if (ended[i]) endings[i].exit_code = nodes[i]->exit_code();
    endings[i].what_happened = nodes[i]->what_happened();
  }
  return endings;
}

std::vector<Ending> time_up_endings(const Programs& programs, const std::vector<NodeLink>& links,
                                    const fs::path& base) {
  // Starting the doors and bringing them to their menus takes a few
  // seconds; with less of this minute left, the next one is used.
  constexpr auto kSetUp = 10s;
  // With 5 s of the minute left, this sleeps 5.01 s into the next one, leaving nearly a full
  // minute for setting up.
  if (to_next_minute() < kSetUp) std::this_thread::sleep_for(to_next_minute() + 10ms);
  // The change is fixed on the steady clock once, before any door starts.
  const auto change = SteadyClock::now() + to_next_minute();
  std::vector<std::unique_ptr<TimedNode>> nodes;
  for (NodeLink link : links) {
    nodes.push_back(std::make_unique<TimedNode>(programs, link, base / link_name(link), 0));
  }
  std::vector<TimedNode*> all;
  bool ready = true;
  for (const auto& node : nodes) {
    // The call comes first so every node is still brought to its menu after one fails.
    ready = node->reach_menu() && ready;
    all.push_back(node.get());
  }
  // A node that reached its menu only after the change would not see a change of minute, so the
  // run counts as failed.
  if (!ready || SteadyClock::now() >= change) {
    std::vector<Ending> failed(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
      failed[i].what_happened =
          "not every node was at its menu before the minute changed\n" + nodes[i]->what_happened();
    }
    return failed;
  }
  // A door that misses the change may still see the next minute's.
  const auto timeout =
      std::chrono::duration_cast<std::chrono::milliseconds>(change - SteadyClock::now() + 90s);
  return wait_for_endings(all, change, timeout);
}

}  // namespace e2e
