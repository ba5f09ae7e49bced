// Tests of the serial link on a pseudo-terminal, whose modem lines cannot be
// read: CTS held off while output waits past the UART; the carrier there
// while the line is open, and said once; a handle handed down by a BBS;
// NODESEEK_CARRIER.
#include "host/link/serial_link.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/link/link_choice.h"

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

using host::SerialLink;

// What the log says of the carrier on each setting, after the device's name.
std::string carrier_note(SerialLink::Carrier carrier) {
  return carrier == SerialLink::Carrier::kDetect
             ? ": the modem lines cannot be read; the carrier counts as present"
             : ": NODESEEK_CARRIER=ignore: the modem lines are not read; the carrier counts as "
               "present while the line is open";
}

class UnreadableLines : public ::testing::TestWithParam<SerialLink::Carrier> {};

TEST_P(UnreadableLines, CarrierWhileTheLineIsOpenSaidOnce) {
  Pty pty(B9600);
  std::vector<std::string> notes;
  auto link = SerialLink::open(std::string(pty.name), GetParam(),
                               [&](const std::string& note) { notes.push_back(note); });
  EXPECT_TRUE(link->modem_status().dcd);
  EXPECT_TRUE(link->modem_status().cts);
  for (int i = 0; i < 5; ++i) link->pump();
  link->set_modem_control(false, false);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0], std::string(pty.name) + carrier_note(GetParam()));

  ::write(pty.master, "hi", 2);
  for (int i = 0; i < 100 && link->readable() < 2; ++i) {
    ::usleep(10'000);
    link->pump();
  }
  EXPECT_EQ(link->readable(), 2u);
  ::close(pty.master);  // the other end goes away
  pty.master = -1;
  link->pump();
  EXPECT_FALSE(link->modem_status().dcd);
}

// A line the host reports gone is a closed line, on either setting: the
// session ends at once, as at a socket's end, and the log says what happened.
TEST_P(UnreadableLines, ALineThatGoesAwayIsGoneForGood) {
  Pty pty(B9600);
  std::vector<std::string> notes;
  auto link = SerialLink::open(std::string(pty.name), GetParam(),
                               [&](const std::string& note) { notes.push_back(note); });
  link->pump();
  EXPECT_FALSE(link->caller_gone());
  ::close(pty.master);
  pty.master = -1;
  link->pump();
  EXPECT_TRUE(link->caller_gone());
  link->pump();
  EXPECT_EQ(notes, (std::vector<std::string>{
                       std::string(pty.name) + carrier_note(GetParam()),
                       std::string(pty.name) + ": the line has hung up, or its device has gone"}));
}

INSTANTIATE_TEST_SUITE_P(Carrier, UnreadableLines,
                         ::testing::Values(SerialLink::Carrier::kDetect,
                                           SerialLink::Carrier::kIgnore),
                         [](const auto& info) {
                           return info.param == SerialLink::Carrier::kDetect ? "Detect" : "Ignore";
                         });

TEST(SerialLink, AHandleHandedDownIsTakenOverAndLeftAsFound) {
  Pty pty(B9600);
  const int handed_down = ::dup(pty.slave);
  termios before{};
  ::tcgetattr(pty.slave, &before);
  const int flags_before = ::fcntl(pty.slave, F_GETFL);
  {
    auto link = SerialLink::adopt(handed_down);
    EXPECT_NE(::fcntl(handed_down, F_GETFD) & FD_CLOEXEC, 0);  // no shell inherits it
    termios during{};
    ::tcgetattr(pty.slave, &during);
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);
    link->write_byte('x');
    link->drain(1000);
    char c = 0;
    EXPECT_EQ(::read(pty.master, &c, 1), 1);
    EXPECT_EQ(c, 'x');
  }
  termios after{};
  ::tcgetattr(pty.slave, &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(::fcntl(pty.slave, F_GETFL),
            flags_before);                       // shared with the BBS: not left non-blocking
  EXPECT_EQ(::fcntl(handed_down, F_GETFD), -1);  // closed with the link
}

TEST(SerialLink, AHandleThatIsNoSerialDeviceIsRefused) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  EXPECT_THROW(SerialLink::adopt(fds[0]), std::runtime_error);
  EXPECT_THROW(SerialLink::adopt(999), std::runtime_error);
  ::close(fds[1]);
}

TEST(CarrierChoice, ParsesTheEnvironmentSetting) {
  EXPECT_EQ(host::parse_carrier_choice(""), SerialLink::Carrier::kDetect);
  EXPECT_EQ(host::parse_carrier_choice("detect"), SerialLink::Carrier::kDetect);
  EXPECT_EQ(host::parse_carrier_choice("ignore"), SerialLink::Carrier::kIgnore);
  for (const char* bad : {"IGNORE", "off", "detect "}) {
    EXPECT_FALSE(host::parse_carrier_choice(bad).has_value()) << bad;
  }
}

}  // namespace
