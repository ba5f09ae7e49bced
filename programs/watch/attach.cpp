#include "programs/watch/attach.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host/console/curses_console.h"
#include "host/system/fd.h"
#include "host/system/signal_trap.h"

namespace watcher {

namespace {

constexpr uint8_t kDetachKey = 0x1D;     // Ctrl-]
constexpr host::Key kShellKey{0, 0x3F};  // F5
constexpr int kShellPollMs = 50;

// The rows a terminal needs for the door's screen: all but its top row,
// which gives way on a terminal of 24 rows, the usual default.
constexpr int kRowsNeeded = host::kScreenRows - 1;

// The sysop's terminal, which must show the door's screen down to its
// status rows.
std::string sysop_terminal() {
  const std::string device = "/dev/tty";
  host::UniqueFd tty(::open(device.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC));
  if (!tty.valid()) throw std::runtime_error("attaching needs a terminal");
  winsize size{};
  if (::ioctl(tty.get(), TIOCGWINSZ, &size) == 0 && size.ws_row > 0 &&
      (size.ws_row < kRowsNeeded || size.ws_col < host::kScreenCols)) {
    throw std::runtime_error("the terminal has " + std::to_string(size.ws_row) + " rows of " +
                             std::to_string(size.ws_col) + " columns; the door's screen needs " +
                             std::to_string(kRowsNeeded) + " of " +
                             std::to_string(host::kScreenCols));
  }
  return device;
}

class Attachment {
 public:
  explicit Attachment(host::WatchClient& door) : door_(door), terminal_(sysop_terminal()) {}

  AttachEnd run();

 private:
  bool take_door_messages();
  bool take_signals();
  bool pass_keys_on();
  void run_shell(const std::string& directory);
  void keep_door_going_beside_shell(std::span<const pollfd> terminal_fds);

  host::WatchClient& door_;
  // Before the terminal: curses leaves job control and resizes to a trap
  // that is already there.
  host::SignalTrap signals_;
  host::CursesConsole terminal_;
  std::optional<host::Screen> latest_;
  bool shell_asked_for_ = false;
  bool door_closed_ = false;
  bool leave_ = false;
};

AttachEnd Attachment::run() {
  door_.send(host::watch::encode(host::watch::Type::kAttach));
  for (;;) {
    std::vector<pollfd> fds{{door_.fd(), POLLIN, 0}, {signals_.fd(), POLLIN, 0}};
    terminal_.add_poll_fds(fds);
    if (::poll(fds.data(), fds.size(), -1) < 0) continue;
    if (!take_signals()) return AttachEnd::kDetached;
    if (!take_door_messages()) return AttachEnd::kSessionEnded;
    if (leave_) return AttachEnd::kDetached;
    if (!pass_keys_on()) return AttachEnd::kDetached;
  }
}

// Draws only the newest of the screens that arrived together.
bool Attachment::take_door_messages() {
  using host::watch::Type;
  const bool open = door_.pump();
  bool changed = false;
  while (const auto message = door_.next()) {
    if (message->type == Type::kScreen) {
      latest_ = host::watch::decode_screen(message->payload);
      if (!latest_) throw host::WatchError("the door sent a screen this watcher cannot read");
      changed = true;
    } else if (message->type == Type::kBell) {
      terminal_.beep();
    } else if (message->type == Type::kShell) {
      const auto directory = host::watch::decode_shell(message->payload);
      if (!directory) throw host::WatchError("the door's shell request makes no sense");
      if (latest_) terminal_.render(*latest_);
      run_shell(*directory);
      changed = latest_.has_value();
    } else {
      throw host::WatchError("the door sent a message this watcher does not know");
    }
  }
  if (changed) terminal_.render(*latest_);
  return open && !door_closed_;
}

// False when a signal asks this watcher to end. A stop is job control, as
// curses programs do it: the terminal as found, stopped, and on continuing
// taken again and drawn anew; a resize draws anew.
bool Attachment::take_signals() {
  using host::SignalTrap;
  const int caught = signals_.take();
  if (caught & SignalTrap::kEndRequests) return false;
  if (caught & SignalTrap::kStop) {
    terminal_.suspend();
    signals_.stop_process();
    terminal_.resume();
  } else if (caught & SignalTrap::kContinue) {
    terminal_.resume();
  }
  if (caught & SignalTrap::kResize) terminal_.redraw();
  return true;
}

// False once the sysop detaches. What came before Ctrl-] still goes.
bool Attachment::pass_keys_on() {
  const host::ConsoleInput input = terminal_.take_input();
  std::vector<host::Key> keys;
  bool detach = false;
  for (const host::Key& key : input.keys) {
    if (key.ch == kDetachKey && key.scan == 0) {
      detach = true;
      break;
    }
    if (key == kShellKey) shell_asked_for_ = true;
    keys.push_back(key);
  }
  if (!keys.empty()) door_.send(host::watch::encode_keys(keys));
  if (input.ctrl_break && !detach) door_.send(host::watch::encode(host::watch::Type::kBreak));
  return !detach;
}

void Attachment::keep_door_going_beside_shell(std::span<const pollfd> terminal_fds) {
  std::vector<pollfd> fds(terminal_fds.begin(), terminal_fds.end());
  if (!door_closed_) fds.push_back({door_.fd(), POLLIN, 0});
  ::poll(fds.data(), fds.size(), kShellPollMs);
  if (door_closed_) return;
  // The sysop's shell runs on: a door that sends what makes no sense is
  // taken as gone, and the session is reported as ended once the shell is.
  try {
    door_closed_ = !door_.pump();
    while (const auto message = door_.next()) {
      if (message->type == host::watch::Type::kScreen) {
        if (auto screen = host::watch::decode_screen(message->payload)) latest_ = *screen;
      }
    }
  } catch (const host::WatchError&) {
    door_closed_ = true;
  }
}

// The door asks for a shell only after F5; a request nobody here made is
// answered without one.
void Attachment::run_shell(const std::string& directory) {
  if (!std::exchange(shell_asked_for_, false)) {
    door_.send(host::watch::encode_shell_done(-1));
    return;
  }
  host::UniqueFd here(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!directory.empty()) [[maybe_unused]]
    auto moved = ::chdir(directory.c_str());
  const int status = terminal_.run_shell(nullptr, [this](std::span<const pollfd> fds) {
    keep_door_going_beside_shell(fds);
    return true;  // the shell is the sysop's own, on this terminal
  });
  if (here.valid()) [[maybe_unused]]
    auto back = ::fchdir(here.get());
  // A Ctrl-C typed in the shell was the shell's; a request to end stays.
  leave_ = (signals_.take() & host::SignalTrap::kEndRequestsBesideShell) != 0;
  if (!door_closed_) door_.send(host::watch::encode_shell_done(status));
}

}  // namespace

AttachEnd attach(host::WatchClient& door) {
  Attachment attachment(door);
  return attachment.run();
}

}  // namespace watcher
