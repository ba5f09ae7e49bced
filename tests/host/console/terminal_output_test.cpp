// Tests of a console's output to its terminal: never waiting, whatever the
// terminal takes; what waits sent in order once it reads again; a bounded
// wait at the end; and a terminal that hung up.
#include "host/console/terminal_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/hang_guard.h"

namespace {

struct Terminal {
  Terminal() {
    ::openpty(&master, &slave, nullptr, nullptr, nullptr);
    ::fcntl(master, F_SETFL, O_NONBLOCK);
  }
  ~Terminal() {
    if (master >= 0) ::close(master);
    ::close(slave);
  }
  std::string device() const { return ::ptsname(master); }
  std::string read_all() {
    std::string bytes;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(master, buffer, sizeof buffer)) > 0) bytes.append(buffer, n);
    return bytes;
  }
  int master = -1, slave = -1;
};

// What curses writes into the memory file.
void curses_writes(host::TerminalOutput& output, const std::string& bytes) {
  ASSERT_EQ(::write(::fileno(output.curses_file()), bytes.data(), bytes.size()),
            static_cast<ssize_t>(bytes.size()));
}

TEST(TerminalOutput, NeverWaitsForATerminalThatStoppedReading) {
  Terminal terminal;
  host::TerminalOutput output(terminal.device());
  const std::string frame(4096, 'x');
  testing_support::HangGuard guard;
  bool all_gone = true;
  for (int i = 0; i < 64 && all_gone; ++i) {  // far more than a terminal holds
    curses_writes(output, frame);
    output.collect();
    all_gone = output.flush();
  }
  EXPECT_FALSE(all_gone);
  EXPECT_FALSE(output.idle());
  std::vector<pollfd> fds;
  output.add_poll_fds(fds);
  ASSERT_EQ(fds.size(), 1u);
  EXPECT_EQ(fds[0].events, POLLOUT);
}

TEST(TerminalOutput, SendsWhatWaitsInOrderOnceTheTerminalReads) {
  Terminal terminal;
  host::TerminalOutput output(terminal.device());
  std::string sent;
  for (int i = 0; output.idle(); ++i) {  // until the terminal is full
    const std::string piece = std::to_string(i) + ",";
    curses_writes(output, piece);
    output.collect();
    output.add(";");
    sent += piece + ";";
    output.flush();
  }
  std::string received;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((!output.idle() || received.size() < sent.size()) &&
         std::chrono::steady_clock::now() < deadline) {
    received += terminal.read_all();
    output.flush();
  }
  EXPECT_EQ(received, sent);
}

TEST(TerminalOutput, TheLastWaitIsBoundedAndDropsWhatWasNotTaken) {
  Terminal terminal;
  host::TerminalOutput output(terminal.device());
  while (output.flush()) output.add(std::string(4096, 'x'));
  const auto start = std::chrono::steady_clock::now();
  output.drain(100);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_TRUE(output.idle());
}

// A terminal whose other end has gone (an SSH session closed) fails every
// write: nothing more goes, and nothing is waited for.
TEST(TerminalOutput, ATerminalThatHungUpIsGone) {
  Terminal terminal;
  host::TerminalOutput output(terminal.device());
  ::close(terminal.master);
  terminal.master = -1;
  output.add("bytes");
  EXPECT_TRUE(output.flush());
  EXPECT_TRUE(output.gone());
  curses_writes(output, "more");
  output.collect();
  EXPECT_TRUE(output.idle());
  std::vector<pollfd> fds;
  output.add_poll_fds(fds);
  EXPECT_TRUE(fds.empty());
}

}  // namespace
