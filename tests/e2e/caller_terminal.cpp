/*
 * Runs a built program under test, either on a pseudo-terminal as its standard input and output
 * (forkpty) or with a socket, a pseudo-terminal or a device as its caller's line under a chosen
 * handle, and plays the caller at the other end. Each read from that end goes through pump to
 * take, which strips telnet commands when the line speaks telnet, appends the bytes to received_
 * and feeds them to libvterm, whose screen row, glyph and screen read back. Typing writes to the
 * same end; running and wait_exit reap the child, hang_up closes the caller's end, and the
 * destructor kills whatever still runs.
 */
#include "tests/e2e/caller_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "tests/e2e/process_end.h"
#include "tests/e2e/screen_text.h"

namespace e2e {

namespace {

// Telnet command bytes; the range kWill..kDont also covers WONT and DO, which lie between them.
constexpr uint8_t kIac = 255, kSb = 250, kSe = 240, kWill = 251, kDont = 254;

// Runs in the forked child before execv; a failed chdir ends it with 126. putenv stores the
// pointer itself, so the setting strings must stay alive until execv replaces the process.
void enter(const std::string& directory, const std::vector<std::string>& environment) {
  if (::chdir(directory.c_str()) != 0) ::_exit(126);
  for (const std::string& setting : environment) ::putenv(const_cast<char*>(setting.c_str()));
}

// Standard error is the BBS's log, not the caller's line.
void stderr_to_log() {
  // Appending lets several runs in one directory share the log; if it cannot be opened, standard
  // error stays where it was.
  const int log = ::open("stderr.log", O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (log >= 0) ::dup2(log, 2);
}

}  // namespace

CallerTerminal::CallerTerminal(const std::string& program, const std::vector<std::string>& args,
                               const std::string& directory,
                               const std::vector<std::string>& environment, const CallerLine& line,
                               Emulation emulation)
    : rows_(emulation.rows), columns_(emulation.columns), telnet_(line.telnet) {
  // The pointers point into `program` and `args`, which outlive execv in the child; execv does no
  // PATH search, so `program` must be a path.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  if (line.kind == CallerLine::Kind::kTerminal) {
    start_on_terminal(argv, directory, environment, line.stderr_on_line);
  } else {
    start_handed_over(argv, directory, environment, line);
  }
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);  // other programs the test starts never hold it
  vterm_ = vterm_new(rows_, columns_);
  vterm_set_utf8(vterm_, emulation.utf8 ? 1 : 0);
  // Without this callback a terminal request such as a cursor-position query gets no reply.
  if (emulation.answers) vterm_output_set_callback(vterm_, &CallerTerminal::answer, this);
  screen_ = vterm_obtain_screen(vterm_);
  vterm_screen_reset(screen_, 1);
}

// What the terminal says back (a cursor report) goes to the program.
void CallerTerminal::answer(const char* bytes, size_t length, void* self) {
  auto* terminal = static_cast<CallerTerminal*>(self);
  // Replies after hang_up (master_ is -1) and failed writes are dropped.
  if (terminal->master_ >= 0 && ::write(terminal->master_, bytes, length) < 0) return;
}

void CallerTerminal::start_on_terminal(const std::vector<char*>& argv, const std::string& directory,
                                       const std::vector<std::string>& environment,
                                       bool stderr_on_line) {
  winsize size{static_cast<unsigned short>(rows_), static_cast<unsigned short>(columns_), 0, 0};
  // The child gets the pseudo-terminal's other end as its controlling terminal and as descriptors
  // 0, 1 and 2, sized rows_ by columns_.
  pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) throw std::runtime_error("forkpty failed");
  if (pid_ == 0) {
    enter(directory, environment);
    if (!stderr_on_line) stderr_to_log();
    // Standard input, output and error only, as a BBS starts a door: what
    // the test's own process holds (its runner's pipes) stays here.
    ::close_range(3, ~0U, 0);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
}

// The caller's end stays here; the program gets the other end under the
// handle the drop file names, /dev/null as standard input and output.
void CallerTerminal::start_handed_over(const std::vector<char*>& argv, const std::string& directory,
                                       const std::vector<std::string>& environment,
                                       const CallerLine& line) {
  // Handed-over pseudo-terminals are always 25 by 80, whatever the emulation says.
  winsize size{25, 80, 0, 0};
  int program_end = -1;
  if (line.kind == CallerLine::Kind::kSocket) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) throw std::runtime_error("socketpair");
    master_ = pair[0];
    program_end = pair[1];
  } else if (line.kind == CallerLine::Kind::kHandle) {
    if (::openpty(&master_, &program_end, nullptr, nullptr, &size) != 0) {
      throw std::runtime_error("openpty failed");
    }
  } else {
    // For a device, program_end stays -1: the program inherits no line and opens the device by
    // name itself; O_NOCTTY keeps the device from becoming the test's controlling terminal.
    master_ = ::open(line.device.c_str(), O_RDWR | O_NOCTTY);
    if (master_ < 0) throw std::runtime_error("cannot open " + line.device);
  }
  int bbs_slave = -1;
  if (line.bbs_terminal && ::openpty(&bbs_master_, &bbs_slave, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error("openpty failed");
  }
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::setsid();
    // TIOCSCTTY only works for a session leader, hence setsid first; without bbs_terminal the
    // child has no controlling terminal at all.
    if (bbs_slave >= 0) ::ioctl(bbs_slave, TIOCSCTTY, 0);
    enter(directory, environment);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    stderr_to_log();
    // Afterwards only 0 to 2 and `handle` stay open. With handle 5, the calls close 3 and 4, then
    // 6 and up; with handle -1 (a device), max(-1, 2) + 1 closes 3 and up. The original
    // program_end number falls in those ranges unless it is `handle`.
    if (program_end >= 0 && program_end != line.handle) ::dup2(program_end, line.handle);
    // As a BBS starts a door: standard input, output and error and the
    // handed-over line, nothing of the test runner's.
    if (line.handle > 3) ::close_range(3, static_cast<unsigned>(line.handle) - 1, 0);
    ::close_range(static_cast<unsigned>(std::max(line.handle, 2)) + 1, ~0U, 0);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  // The parent drops its copies so that only the child holds the program's end of the line and the
  // BBS terminal.
  if (program_end >= 0) ::close(program_end);
  if (bbs_slave >= 0) ::close(bbs_slave);
}

CallerTerminal::~CallerTerminal() {
  // A child still running is killed and reaped, so a failed test leaves no door behind.
  if (!exited_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) ::close(master_);
  if (bbs_master_ >= 0) ::close(bbs_master_);
  vterm_free(vterm_);
}

void CallerTerminal::pump(std::chrono::milliseconds wait, int also) {
  // With reading_ off the caller's descriptor is -1, which poll ignores, so only `also` can end
  // the wait early.
  pollfd fds[2] = {{reading_ ? master_ : -1, POLLIN, 0}, {also, POLLIN, 0}};
  // Returns on timeout, on a poll error, or when only `also` is ready; at most one read of up to
  // 4096 bytes per call.
  if (::poll(fds, 2, static_cast<int>(wait.count())) <= 0 || fds[0].revents == 0) return;
  char buffer[4096];
  const ssize_t n = ::read(master_, buffer, sizeof buffer);
  // End of file or an error (EIO once a pseudo-terminal's last user closes it) is ignored; running
  // and wait_exit notice the end.
  if (n <= 0) return;
  take(buffer, static_cast<size_t>(n));
}

// What arrives, without the telnet commands of a telnet line.
void CallerTerminal::take(const char* bytes, size_t count) {
  // telnet_state_ is a member, so a command split across two reads carries on in the next call.
  // Example: IAC IAC gives one data byte 255; IAC WILL 1 gives none; IAC SB 24 0 IAC SE gives
  // none.
  std::string data;
  for (size_t i = 0; i < count; ++i) {
    const auto byte = static_cast<uint8_t>(bytes[i]);
    if (!telnet_) {
      data.push_back(bytes[i]);
      continue;
    }
    switch (telnet_state_) {
      case 0:  // data
        if (byte == kIac) {
          telnet_state_ = 1;
        } else {
          data.push_back(bytes[i]);
        }
        break;
      case 1:  // after IAC
        if (byte == kIac) data.push_back(bytes[i]);
        // WILL, WONT, DO and DONT are followed by one option byte (state 2), SB by a
        // subnegotiation (state 3); any other command byte, or an escaped IAC, returns to data.
        telnet_state_ = byte >= kWill && byte <= kDont ? 2 : byte == kSb ? 3 : 0;
        break;
      case 2:  // the option of WILL, WONT, DO or DONT
        telnet_state_ = 0;
        break;
      case 3:  // subnegotiation
        if (byte == kIac) telnet_state_ = 4;
        break;
      default:  // IAC within a subnegotiation
        // Only IAC SE ends a subnegotiation; any other byte after IAC there, IAC included, stays
        // inside it.
        telnet_state_ = byte == kSe ? 0 : 3;
        break;
    }
  }
  // received_ holds the bytes after telnet filtering, so checksums and searches never see telnet
  // commands.
  received_ += data;
  vterm_input_write(vterm_, data.data(), data.size());
}

std::string CallerTerminal::bbs_terminal_output() {
  std::string text;
  if (bbs_master_ < 0) return text;
  char buffer[4096];
  pollfd pfd{bbs_master_, POLLIN, 0};
  // Drains until 100 ms pass with nothing to read; empty when there is no BBS terminal.
  while (::poll(&pfd, 1, 100) > 0) {
    const ssize_t n = ::read(bbs_master_, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

termios CallerTerminal::modes() const {
  termios mode{};
  ::tcgetattr(master_, &mode);
  return mode;
}

void CallerTerminal::signal(int signal_number) {
  // Once reaped the pid may belong to another process, so no signal is sent.
  if (!exited_) ::kill(pid_, signal_number);
}

void CallerTerminal::resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vterm_, rows, columns);
  winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(columns), 0, 0};
  ::ioctl(master_, TIOCSWINSZ, &size);
}

void CallerTerminal::type(const std::string& keys) {
  for (char c : keys) {
    // One byte at a time, reading after each, so the program's output never backs up while keys go
    // out; stops at the first failed write, as after hang_up.
    if (::write(master_, &c, 1) != 1) return;
    pump(std::chrono::milliseconds(0));
  }
}

std::string CallerTerminal::row(int r) {
  return row_text(screen_, r, columns_);
}

char32_t CallerTerminal::glyph(int row, int column) {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
  return cell.chars[0];
}

std::string CallerTerminal::screen() {
  std::string text;
  // One line per row, rows_ of them, each ending in a newline.
  for (int r = 0; r < rows_; ++r) text += row(r) + "\n";
  return text;
}

bool CallerTerminal::wait_for(const std::string& text, std::chrono::milliseconds timeout) {
  return wait_for_text(*this, text, timeout);
}

bool CallerTerminal::type_and_wait(const std::string& keys, const std::string& text,
                                   std::chrono::milliseconds timeout) {
  // type pumps as it goes, so output produced while typing also lies after the mark and counts.
  const size_t mark = received_.size();
  type(keys);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (received_.find(text, mark) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    pump(std::chrono::milliseconds(50));
  }
  return true;
}

int CallerTerminal::unread() const {
  int count = 0;
  // Zero after hang_up or if the ioctl fails.
  if (master_ < 0 || ::ioctl(master_, FIONREAD, &count) != 0) return 0;
  return count;
}

void CallerTerminal::hang_up() {
  ::close(master_);
  // From here on pump, type and answer see -1 and do nothing with the line.
  master_ = -1;
}

bool CallerTerminal::running() {
  if (exited_) return false;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) == pid_) {
    exited_ = true;
    // A death by signal is 128 plus the signal, e.g. SIGKILL (9) gives 137.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
  }
  return true;
}

int CallerTerminal::wait_exit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const ProcessEnd end(pid_);
  while (running()) {
    // On timeout the child is left running; the destructor kills it.
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    // The ProcessEnd descriptor wakes the poll when the child ends, instead of after the full 20
    // ms.
    pump(std::chrono::milliseconds(20), end.fd());
  }
  return status_;
}

}  // namespace e2e
