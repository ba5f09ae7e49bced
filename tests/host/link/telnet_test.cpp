// Tests of the telnet codec, its option negotiation and subnegotiations,
// and the telnet link.
#include "host/link/telnet.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/link/fd_link.h"

namespace {

using namespace host::telnet;

// Builds a three-byte telnet command, IAC followed by the verb and the option, used both for what
// the client sends and for the answers the tests expect.
std::string cmd(uint8_t verb, uint8_t option) {
  return {static_cast<char>(kIac), static_cast<char>(verb), static_cast<char>(option)};
}

// A fresh decoder per call, so no state carries over between cases; feed yields a byte only when
// it is data, and any replies the decoder queues are dropped here.
std::string decode(const std::string& wire) {
  host::TelnetDecoder decoder;
  std::string out;
  for (char c : wire) {
    if (auto b = decoder.feed(static_cast<uint8_t>(c))) out.push_back(static_cast<char>(*b));
  }
  return out;
}

struct TelnetCase {
  const char* name;
  std::string wire, data;
};

class TelnetInput : public ::testing::TestWithParam<TelnetCase> {};

// Every case expects only data to survive: commands, subnegotiations and the second byte of each
// escape are consumed.
TEST_P(TelnetInput, CommandsAreConsumed) {
  EXPECT_EQ(decode(GetParam().wire), GetParam().data);
}

// The literals are split after each \xFF because a letter that follows would otherwise be read as
// more hex digits; cases holding a NUL take an explicit length, since a C string would end there.
// CR NUL and CR LF both reduce to a lone CR, and "\r\r\n" gives "\r\r" because only the second CR
// pairs with the LF.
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

// The link's scope closes before the descriptors do, so the link is destroyed while both ends are
// still open.
TEST(TelnetLink, DoublesIacOnOutputAndDecodesInput) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  {
    host::ModemLink link(fds[0], fds[0], host::FdLink::Protocol::kTelnet, true);
    for (char c : std::string("x\xFFy")) link.write_byte(static_cast<uint8_t>(c));
    // Drain pushes the queued output onto the socket before the peer reads it.
    link.drain(1000);
    char buffer[16];
    // Four bytes: x, the doubled 0xFF, and y.
    ASSERT_EQ(::read(fds[1], buffer, sizeof buffer), 4);
    EXPECT_EQ(std::string(buffer, 4), "x\xFF\xFFy");

    // The WILL ECHO is consumed on input and CR LF becomes CR, so only "ok\r" reaches the reader.
    const std::string wire = "\xFF\xFB\x01ok\r\n";
    ASSERT_EQ(::write(fds[1], wire.data(), wire.size()), static_cast<ssize_t>(wire.size()));
    // Pump moves the socket's bytes through the decoder; readable and read_byte then hand out only
    // the decoded data.
    link.pump();
    std::string got;
    while (link.readable()) got.push_back(static_cast<char>(link.read_byte()));
    EXPECT_EQ(got, "ok\r");
  }
  ::close(fds[0]);
  ::close(fds[1]);
}

// The subnegotiation that asks the client to send its terminal type; NaiveClient relies on it
// splitting into two three-byte groups whose verbs match nothing.
const std::string kSendTerminalType = "\xFF\xFA\x18\x01\xFF\xF0";
// The door's offers and requests when the link opens, and its question.
const std::string kOpening = cmd(kWill, kEcho) + cmd(kWill, kSuppressGoAhead) +
                             cmd(kWill, kBinary) + cmd(kDo, kSuppressGoAhead) + cmd(kDo, kBinary) +
                             cmd(kDo, kWindowSize) + cmd(kDo, kTerminalType) + kSendTerminalType;

// Feeds the client's bytes to a decoder; gives the data and the answers.
struct Exchange {
  // Start queues the door's opening; swapping it out into `opening` leaves the reply queue empty,
  // so send returns only the answers to the client's own bytes.
  explicit Exchange(bool started) {
    if (started) {
      decoder.start();
      opening = std::exchange(decoder.replies(), std::string());
    }
  }
  // Data accumulates in `data` across calls, while the returned string holds just the replies
  // queued during this call, because each call empties the queue.
  std::string send(const std::string& wire) {
    for (char c : wire) {
      if (auto b = decoder.feed(static_cast<uint8_t>(c))) data.push_back(static_cast<char>(*b));
    }
    return std::exchange(decoder.replies(), std::string());
  }
  host::TelnetDecoder decoder;
  std::string opening, data;
};

TEST(TelnetNegotiation, TheDoorOpensWithItsOffersAndRequests) {
  Exchange exchange(true);
  EXPECT_EQ(exchange.opening, kOpening);
}

struct NegotiationCase {
  const char* name;
  bool started;        // the door has sent its opening
  std::string client;  // what the client sends
  std::string answer;  // what the door answers
};

class Negotiation : public ::testing::TestWithParam<NegotiationCase> {};

// The client sends only commands here, so no data may come through.
TEST_P(Negotiation, AnswersEveryRequestOnceAndNoAgreementTwice) {
  Exchange exchange(GetParam().started);
  EXPECT_EQ(exchange.send(GetParam().client), GetParam().answer);
  EXPECT_EQ(exchange.data, "");
}

// An agreement to the door's own offer or request is not answered, while a WILL TERMINAL-TYPE
// draws one new question, however often it is repeated. Turning off an option in force is
// confirmed once and a second refusal gets nothing. Options the door never offers or requests, and
// the directions it does not support (the client echoing, the door sending a window size), are
// refused.
INSTANTIATE_TEST_SUITE_P(
    Table, Negotiation,
    ::testing::Values(
        // Agreements to the door's own offers and requests need no answer.
        NegotiationCase{"ClientAgreesToAllOffers", true,
                        cmd(kDo, kEcho) + cmd(kDo, kSuppressGoAhead) + cmd(kDo, kBinary) +
                            cmd(kWill, kSuppressGoAhead) + cmd(kWill, kBinary) +
                            cmd(kWill, kWindowSize),
                        ""},
        NegotiationCase{
            "AgreementRepeatedIsNotAnswered", true,
            cmd(kDo, kEcho) + cmd(kDo, kEcho) + cmd(kWill, kBinary) + cmd(kWill, kBinary), ""},
        NegotiationCase{"TerminalTypeAgreedIsAskedForOnce", true,
                        cmd(kWill, kTerminalType) + cmd(kWill, kTerminalType), kSendTerminalType},
        NegotiationCase{"RefusalsOfOffersNeedNoAnswer", true,
                        cmd(kDont, kEcho) + cmd(kWont, kTerminalType) + cmd(kWont, kWindowSize) +
                            cmd(kDont, kEcho),
                        ""},
        NegotiationCase{"TurningOffAnOptionInForceIsConfirmed", true,
                        cmd(kDo, kEcho) + cmd(kDont, kEcho) + cmd(kDont, kEcho), cmd(kWont, kEcho)},
        NegotiationCase{"ClientTurnsOffWhatItAgreedTo", true,
                        cmd(kWill, kBinary) + cmd(kWont, kBinary), cmd(kDont, kBinary)},
        // Requests the client makes first.
        NegotiationCase{"SupportedRequestsAreAgreed", false,
                        cmd(kDo, kEcho) + cmd(kDo, kSuppressGoAhead) + cmd(kWill, kWindowSize),
                        cmd(kWill, kEcho) + cmd(kWill, kSuppressGoAhead) + cmd(kDo, kWindowSize)},
        NegotiationCase{"UnsupportedRequestsAreRefused", false,
                        cmd(kDo, 6) + cmd(kWill, 34) + cmd(kWill, kEcho) + cmd(kDo, kWindowSize) +
                            cmd(kDo, 200),
                        cmd(kWont, 6) + cmd(kDont, 34) + cmd(kDont, kEcho) +
                            cmd(kWont, kWindowSize) + cmd(kWont, 200)},
        NegotiationCase{"RefusalsOfWhatIsOffAreNotAnswered", false,
                        cmd(kDont, kEcho) + cmd(kWont, kBinary) + cmd(kDont, 6), ""},
        NegotiationCase{"CommandsAndSubnegotiationsOfUnknownOptionsAreIgnored", false,
                        "\xFF\xF1\xFF\xF9\xFF\xFA\x27\x00\x01VAR\xFF\xF0", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A client that answers every request it gets, in force or not, and asks
// again for whatever the door refuses.
class NaiveClient {
 public:
  // Reads the door's output as back-to-back three-byte commands and answers each: WILL with DO and
  // DO with WILL, and it meets a refusal by asking again, WONT with DO and DONT with WILL. Fewer
  // than three trailing bytes are skipped by the loop bound.
  std::string answer(const std::string& from_door) {
    std::string out;
    for (size_t i = 0; i + 2 < from_door.size(); i += 3) {
      const uint8_t verb = static_cast<uint8_t>(from_door[i + 1]);
      const uint8_t option = static_cast<uint8_t>(from_door[i + 2]);
      if (verb == kWill) out += cmd(kDo, option);
      if (verb == kDo) out += cmd(kWill, option);
      if (verb == kWont) out += cmd(kDo, option);
      if (verb == kDont) out += cmd(kWill, option);
    }
    return out;
  }
};

TEST(TelnetNegotiation, NoLoopWithAClientThatAnswersEverything) {
  Exchange exchange(true);
  NaiveClient client;
  // The opening is seven commands plus the six-byte question, 27 bytes in all, so the groups stay
  // aligned and the question produces nothing. Two unsupported requests are added so that there is
  // something to refuse.
  std::string to_door = client.answer(exchange.opening) + cmd(kDo, 6) + cmd(kWill, 34);
  std::string answers;
  int rounds = 0;
  // Trace: round 0 sends the agreements and requests and gets the terminal-type question plus WONT
  // 6 and DONT 34. Rounds 1 to 3 each repeat the two requests and get the same refusals. After
  // round 3 nothing is sent, so the loop ends with rounds at 4.
  for (; rounds < 100 && !to_door.empty(); ++rounds) {
    std::string answer = exchange.send(to_door);
    // Only round 0 answers with the question, triggered by the client's WILL TERMINAL-TYPE; it is
    // cut off so that `answers` holds refusals only and the client never reads a subnegotiation.
    if (answer.starts_with(kSendTerminalType)) answer.erase(0, kSendTerminalType.size());
    answers += answer;
    // The naive client asks once more for each refusal it gets, three
    // times, then gives up.
    to_door = rounds < 3 ? client.answer(answer) : "";
  }
  // Its agreements to the opening got no answer, its two refused requests
  // one refusal each time: nothing was agreed twice, nothing looped.
  EXPECT_EQ(rounds, 4);
  std::string expected;
  for (int i = 0; i < 4; ++i) expected += cmd(kWont, 6) + cmd(kDont, 34);
  EXPECT_EQ(answers, expected);
  // Both options end up agreed after the client's answers to the opening.
  EXPECT_EQ(exchange.decoder.options().door(kEcho), host::TelnetOptions::State::kYes);
  EXPECT_EQ(exchange.decoder.options().client(kTerminalType), host::TelnetOptions::State::kYes);
}

// A BBS that negotiated before it passed the socket: its client ignores the
// door's repeated offers (they are in force on its side), but answers the
// question about its terminal type. Data flows, and the door never offers or
// asks again.
TEST(TelnetNegotiation, OffersIgnoredByAClientAlreadyAgreedAreHarmless) {
  Exchange exchange(true);
  // Plain data needs no reply, and its CR LF arrives as CR.
  EXPECT_EQ(exchange.send("hello\r\n"), "");
  EXPECT_EQ(exchange.data, "hello\r");
  EXPECT_FALSE(exchange.decoder.terminal().type_settled);  // asked, no answer yet
  // The type answer counts even though this client never sent WILL TERMINAL-TYPE; 11 bytes because
  // the answer holds a NUL.
  EXPECT_EQ(exchange.send(std::string("\xFF\xFA\x18\x00XTERM\xFF\xF0", 11)), "");
  EXPECT_TRUE(exchange.decoder.terminal().type_settled);
  EXPECT_EQ(exchange.decoder.terminal().type, "XTERM");
}

// A client that agrees after the door asked is asked once more, unless it has
// answered already; asked twice, a client may give the next name of its list,
// and the first answer counts.
TEST(TelnetNegotiation, TheFirstTerminalTypeAnswerCounts) {
  // The answer comes first, so the later WILL draws no second question.
  Exchange early(true);
  early.send(std::string("\xFF\xFA\x18\x00SYNCTERM\xFF\xF0", 14));
  EXPECT_EQ(early.send(cmd(kWill, kTerminalType)), "");
  EXPECT_EQ(early.decoder.terminal().type, "SYNCTERM");

  // Agreeing after the opening draws a second question; of the two answers, only the first is
  // kept.
  Exchange late(true);
  EXPECT_EQ(late.send(cmd(kWill, kTerminalType)), kSendTerminalType);
  late.send(std::string("\xFF\xFA\x18\x00XTERM\xFF\xF0", 11));
  late.send(std::string("\xFF\xFA\x18\x00VT100\xFF\xF0", 11));
  EXPECT_EQ(late.decoder.terminal().type, "XTERM");
}

TEST(TelnetSubnegotiation, WindowSizeAndTerminalTypeAreKept) {
  Exchange exchange(true);
  exchange.send(cmd(kWill, kWindowSize) + cmd(kWill, kTerminalType));
  // The window size payload is two big-endian 16-bit values: 0x0084 is 132 columns and 0x0032 is
  // 50 rows. The trailing "a" shows the decoder is back to reading data.
  exchange.send(std::string("\xFF\xFA\x1F\x00\x84\x00\x32\xFF\xF0", 9) + "a");
  EXPECT_EQ(exchange.decoder.terminal().columns, 132);
  EXPECT_EQ(exchange.decoder.terminal().rows, 50);
  // 255 columns: the value's 0xFF is doubled inside the subnegotiation.
  exchange.send(std::string("\xFF\xFA\x1F\x00\xFF\xFF\x00\x18\xFF\xF0", 10) + "b");
  EXPECT_EQ(exchange.decoder.terminal().columns, 255);
  EXPECT_EQ(exchange.decoder.terminal().rows, 24);
  // The type was asked for but not yet answered.
  EXPECT_FALSE(exchange.decoder.terminal().type_settled);
  // Four header bytes, the 14-character name and IAC SE make 20 bytes.
  exchange.send(std::string("\xFF\xFA\x18\x00XTERM-256COLOR\xFF\xF0", 20) + "c");
  EXPECT_TRUE(exchange.decoder.terminal().type_settled);
  EXPECT_EQ(exchange.decoder.terminal().type, "XTERM-256COLOR");
  EXPECT_EQ(exchange.data, "abc");
}

// A refusal settles the type as empty, so nothing goes on waiting for a name.
TEST(TelnetSubnegotiation, RefusedTerminalTypeIsSettledAndEmpty) {
  Exchange exchange(true);
  exchange.send(cmd(kWont, kTerminalType));
  EXPECT_TRUE(exchange.decoder.terminal().type_settled);
  EXPECT_EQ(exchange.decoder.terminal().type, "");
}

TEST(TelnetSubnegotiation, MalformedOnesChangeNothing) {
  Exchange exchange(true);
  // The window size payload holds three bytes where four are needed.
  exchange.send(std::string("\xFF\xFA\x1F\x00\x50\x00\xFF\xF0", 8));  // NAWS too short
  // The 0x01 inside the name makes it unacceptable, so the type stays empty.
  exchange.send(
      std::string("\xFF\xFA\x18\x00VT\x01"
                  "100\xFF\xF0",
                  11));                               // not a name
  exchange.send(std::string("\xFF\xFA\xFF\xF0", 4));  // empty
  // Columns keep their initial zero.
  EXPECT_EQ(exchange.decoder.terminal().columns, 0);
  EXPECT_EQ(exchange.decoder.terminal().type, "");
  EXPECT_EQ(exchange.data, "");
}

TEST(TelnetSubnegotiation, OneThatNeverEndsIsGivenUpAndDataFlowsAgain) {
  Exchange exchange(true);
  // No IAC SE ever arrives; by the expected count, kMaxSubnegotiation - 1 of the x bytes are
  // swallowed before the decoder gives up, and every byte after that is data.
  exchange.send(std::string("\xFF\xFA\x18\x00", 4) + std::string(100000, 'x'));
  // Bounded: everything past the bound is data again.
  EXPECT_EQ(exchange.data.size(), 100000 - (host::TelnetDecoder::kMaxSubnegotiation - 1));
  exchange.data.clear();
  // After giving up, the decoder negotiates and reads a complete answer normally again.
  exchange.send(cmd(kWill, kTerminalType) + std::string("\xFF\xFA\x18\x00VT100\xFF\xF0", 11) +
                "ok");
  EXPECT_EQ(exchange.decoder.terminal().type, "VT100");
  EXPECT_EQ(exchange.data, "ok");
}

TEST(TelnetSubnegotiation, LongTerminalTypeIsCutToFortyCharacters) {
  Exchange exchange(true);
  exchange.send(std::string("\xFF\xFA\x18\x00", 4) + std::string(60, 'A') + "\xFF\xF0");
  // The first 40 characters are kept and the rest are dropped.
  EXPECT_EQ(exchange.decoder.terminal().type, std::string(40, 'A'));
}

TEST(TelnetNegotiation, AFloodOfRequestsCostsBoundedMemoryAndDataStillFlows) {
  Exchange exchange(false);
  std::string flood;
  // 20000 DO requests, for options 100 to 199, each followed by a data byte. Feeding the decoder
  // directly instead of calling send leaves the replies uncollected, so their queue must stay
  // within kMaxReplies on its own.
  for (int i = 0; i < 20000; ++i) flood += cmd(kDo, static_cast<uint8_t>(100 + i % 100)) + "d";
  for (char c : flood) {
    if (auto b = exchange.decoder.feed(static_cast<uint8_t>(c)))
      exchange.data.push_back(static_cast<char>(*b));
  }
  EXPECT_LE(exchange.decoder.replies().size(), host::TelnetDecoder::kMaxReplies);
  EXPECT_EQ(exchange.data, std::string(20000, 'd'));
}

// fds[0] belongs to the link under test, fds[1] to the test acting as the client.
struct SocketPair {
  SocketPair() { ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds); }
  ~SocketPair() {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  // Keeps reading until 100 ms pass with nothing new, so it collects everything already sent; an
  // empty string means nothing came. It stops on end of file or on an error.
  std::string read_peer() {
    std::string got;
    char buffer[4096];
    pollfd pfd{fds[1], POLLIN, 0};
    while (::poll(&pfd, 1, 100) > 0) {
      const ssize_t n = ::read(fds[1], buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
    return got;
  }
  // ASSERT_EQ works here because the function returns void.
  void send_peer(const std::string& bytes) {
    ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  int fds[2] = {-1, -1};
};

TEST(TelnetLink, OpensTheNegotiationAndAnswersTheClient) {
  SocketPair pair;
  host::ModemLink link(pair.fds[0], pair.fds[0], host::FdLink::Protocol::kTelnet, true);
  // The opening is queued before any data, so it reaches the client ahead of the 'x'.
  link.start_telnet();
  link.write_byte('x');
  link.drain(1000);
  EXPECT_EQ(pair.read_peer(), kOpening + "x");  // the negotiation goes before any data

  // DO ECHO agrees to the opening and gets no answer, WILL TERMINAL-TYPE draws the question again,
  // DO 6 is refused, and "hi" is plain data.
  pair.send_peer(cmd(kDo, kEcho) + cmd(kWill, kTerminalType) + "hi" + cmd(kDo, 6));
  link.pump();
  link.drain(1000);
  EXPECT_EQ(pair.read_peer(), kSendTerminalType + cmd(kWont, 6));
  std::string got;
  while (link.readable()) got.push_back(static_cast<char>(link.read_byte()));
  EXPECT_EQ(got, "hi");
  // A telnet link reports the client's terminal; the type stays unsettled until the answer at the
  // end arrives.
  ASSERT_TRUE(link.peer_terminal().has_value());
  EXPECT_FALSE(link.peer_terminal()->type_settled);
  pair.send_peer(std::string("\xFF\xFA\x18\x00xterm\xFF\xF0", 11));
  link.pump();
  EXPECT_EQ(link.peer_terminal()->type, "xterm");
}

TEST(TelnetLink, AnswersWaitBehindAFullBufferWithoutLosingData) {
  SocketPair pair;
  // A small send buffer makes the link fill up after a few kilobytes.
  int size = 4096;
  ::setsockopt(pair.fds[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  host::ModemLink link(pair.fds[0], pair.fds[0], host::FdLink::Protocol::kTelnet, true);
  std::string sent;
  // Fills the link until it refuses more, so the refusal must queue behind this backlog.
  while (link.writable()) {
    const char c = static_cast<char>('a' + sent.size() % 26);
    link.write_byte(static_cast<uint8_t>(c));
    sent.push_back(c);
  }
  pair.send_peer(cmd(kDo, 6));
  link.pump();
  std::string got;
  // Alternates reading, pumping and draining until all the data plus the three reply bytes have
  // arrived, for at most 100 rounds.
  for (int i = 0; i < 100 && got.size() < sent.size() + 3; ++i) {
    got += pair.read_peer();
    link.pump();
    link.drain(100);
  }
  // The refusal comes after every data byte, and none is lost.
  EXPECT_EQ(got, sent + cmd(kWont, 6));
}

// Runs of bytes from the UART: every 0xFF goes out doubled, at the start, in
// the middle or at the end of a run, alone or several together, and across
// the edges of the link's buffer.
TEST(TelnetLink, DoublesEvery0xFFInARunOfBytes) {
  std::string data;
  for (int i = 0; i < 12000; ++i) data.push_back(static_cast<char>('a' + i % 26));
  // 0xFF is placed at the first and last byte and on both sides of the 4096 and 8192 boundaries.
  for (size_t at : {0u, 4094u, 4095u, 4096u, 4097u, 8191u, 8192u, 11999u}) data[at] = '\xFF';
  // Three 0xFF in a row at position 6000.
  data.replace(6000, 3, "\xFF\xFF\xFF");
  std::string doubled;
  for (char c : data) doubled += c == '\xFF' ? std::string("\xFF\xFF") : std::string(1, c);

  SocketPair pair;
  host::ModemLink link(pair.fds[0], pair.fds[0], host::FdLink::Protocol::kTelnet, true);
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
  std::string got;
  for (size_t taken = 0; taken < data.size();) {
    // write_bytes may take fewer bytes than offered, so `taken` advances by what it returns; runs
    // are at most 1500 bytes.
    taken += link.write_bytes(bytes + taken, std::min<size_t>(data.size() - taken, 1500));
    link.drain(1000);
    got += pair.read_peer();
  }
  EXPECT_EQ(got, doubled);
}

TEST(TelnetLink, ARawLinkHasNoPeerTerminal) {
  SocketPair pair;
  // A raw link negotiates nothing, so it has no peer terminal.
  host::ModemLink link(pair.fds[0], pair.fds[0], host::FdLink::Protocol::kRaw, true);
  EXPECT_FALSE(link.peer_terminal().has_value());
}

}  // namespace
