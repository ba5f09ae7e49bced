// Tests of the telnet codec and the telnet link.
#include "host/telnet.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "host/fd_link.h"

namespace {

// Feeds the wire one byte at a time; feed gives back a byte only when it is data, so command bytes
// leave nothing in the result.
std::string decode(const std::string& wire) {
  host::TelnetDecoder decoder;
  std::string out;
  for (char c : wire) {
    if (auto b = decoder.feed(static_cast<uint8_t>(c))) out.push_back(static_cast<char>(*b));
  }
  return out;
}

// The bytes as they arrive on the wire, and the data that should be left once telnet commands are
// taken out.
struct TelnetCase {
  const char* name;
  std::string wire, data;
};

class TelnetInput : public ::testing::TestWithParam<TelnetCase> {};

TEST_P(TelnetInput, CommandsAreConsumed) {
  EXPECT_EQ(decode(GetParam().wire), GetParam().data);
}

// IAC IAC yields one 0xFF, a WILL or DO takes its option byte with it, and a subnegotiation is
// dropped up to IAC SE; the strings with embedded NULs need an explicit length (12, 4). CR NUL and
// CR LF both become a lone CR, so "\r\r\n" gives two.
INSTANTIATE_TEST_SUITE_P(
    Decoder, TelnetInput,
    ::testing::Values(
        TelnetCase{"Plain", "plain", "plain"},
        TelnetCase{"EscapedIac",
                   "a\xFF\xFF"
                   "b",
                   "a\xFF"
                   "b"},
        TelnetCase{"WillEchoDoSga", "\xFF\xFB\x01x\xFF\xFD\x03y", "xy"},
        TelnetCase{"TerminalType", std::string("\xFF\xFA\x18\x00VT100\xFF\xF0z", 12), "z"},
        TelnetCase{"Nop", "\xFF\xF1q", "q"}, TelnetCase{"CrNul", std::string("A\r\0B", 4), "A\rB"},
        TelnetCase{"CrLf", "A\r\nB", "A\rB"}, TelnetCase{"CrThenCrLf", "\r\r\n", "\r\r"}),
    [](const auto& info) { return std::string(info.param.name); });

// One end of a socket pair serves as both the link's input and its output; the test reads and
// writes the other end.
TEST(TelnetLink, DoublesIacOnOutputAndDecodesInput) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  {
    host::ModemLink link(fds[0], fds[0], host::FdLink::Protocol::kTelnet, true);
    // Three bytes go in; the 0xFF is doubled, so four reach the socket.
    for (char c : std::string("x\xFFy")) link.write_byte(static_cast<uint8_t>(c));
    link.drain(1000);
    char buffer[16];
    ASSERT_EQ(::read(fds[1], buffer, sizeof buffer), 4);
    EXPECT_EQ(std::string(buffer, 4), "x\xFF\xFFy");

    const std::string wire = "\xFF\xFB\x01ok\r\n";
    ASSERT_EQ(::write(fds[1], wire.data(), wire.size()), static_cast<ssize_t>(wire.size()));
    // pump takes the waiting bytes through the decoder; WILL ECHO vanishes and CR LF becomes CR,
    // leaving "ok\r".
    link.pump();
    std::string got;
    while (link.readable()) got.push_back(static_cast<char>(link.read_byte()));
    EXPECT_EQ(got, "ok\r");
  }
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace
