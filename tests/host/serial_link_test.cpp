// Tests of the serial link on a pseudo-terminal: CTS held off while output
// waits past the UART.
#include "host/serial_link.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// A pseudo-terminal whose far side nobody reads, its line set to `speed`.
struct Pty {
  explicit Pty(speed_t speed) {
    ::openpty(&master, &slave, name, nullptr, nullptr);
    termios t{};
    ::tcgetattr(slave, &t);
    ::cfsetspeed(&t, speed);
    ::tcsetattr(slave, TCSANOW, &t);
  }
  ~Pty() {
    ::close(slave);
    ::close(master);
  }
  int master = -1, slave = -1;
  char name[64] = {};
};

void hand_over(host::Link& link, size_t count) {
  const std::vector<uint8_t> bytes(count, 'x');
  ASSERT_EQ(link.write_bytes(bytes.data(), bytes.size()), count);
}

// Up to about a second of output (at 10 bits a character) may wait in the
// link before CTS drops; once the host has taken it, CTS is as the modem
// lines say again. A faster line may have more on its way.
struct BacklogCase {
  const char* name;
  speed_t speed;
  size_t allowed, more;  // within the second, and then past it
};

class SerialLinkBacklog : public ::testing::TestWithParam<BacklogCase> {};

TEST_P(SerialLinkBacklog, HoldsCtsOffWhileMoreThanASecondOfOutputWaits) {
  const BacklogCase& c = GetParam();
  Pty pty(c.speed);
  auto link = host::SerialLink::open(pty.name);
  const bool lines_cts = link->modem_status().cts;
  hand_over(*link, c.allowed);
  EXPECT_EQ(link->modem_status().cts, lines_cts);
  hand_over(*link, c.more);
  EXPECT_FALSE(link->modem_status().cts);
  link->pump();
  EXPECT_EQ(link->modem_status().cts, lines_cts);
}

INSTANTIATE_TEST_SUITE_P(Speeds, SerialLinkBacklog,
                         ::testing::Values(BacklogCase{"At2400Bps", B2400, 200, 100},
                                           BacklogCase{"At19200Bps", B19200, 1800, 300}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
