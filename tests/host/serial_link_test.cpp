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

// At 2400 bps a second of output is 240 bytes: up to that much may wait in
// the link before CTS drops; once the host has taken it, CTS is as the
// modem lines say again.
TEST(SerialLink, CtsDropsWhileMoreThanASecondOfOutputWaits) {
  Pty pty(B2400);
  auto link = host::SerialLink::open(pty.name);
  const bool lines_cts = link->modem_status().cts;
  hand_over(*link, 200);
  EXPECT_EQ(link->modem_status().cts, lines_cts);
  hand_over(*link, 100);
  EXPECT_FALSE(link->modem_status().cts);
  link->pump();
  EXPECT_EQ(link->modem_status().cts, lines_cts);
}

// A fast line may have more on its way before CTS drops.
TEST(SerialLink, TheBacklogAllowedGrowsWithTheSpeed) {
  Pty pty(B19200);
  auto link = host::SerialLink::open(pty.name);
  const bool lines_cts = link->modem_status().cts;
  hand_over(*link, 1800);
  EXPECT_EQ(link->modem_status().cts, lines_cts);
  hand_over(*link, 300);
  EXPECT_FALSE(link->modem_status().cts);
}

}  // namespace
