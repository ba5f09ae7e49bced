// Tests of the door's watch server: who may connect, what a watcher's
// messages do, the screen without a backlog, watchers that go away or keep
// silent, and the sysop's shell on the watcher who asked for it.
#include "host/watch/watch_server.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/system/fd.h"
#include "host/watch/node_socket.h"
#include "host/watch/watch_protocol.h"

namespace {

namespace watch = host::watch;
using host::Key;
using host::Screen;

// The F5 key as a watcher sends it, with no character and only a scan code; pressing it is what
// makes a later run_shell go to that watcher.
constexpr Key kF5{0, 0x3F};

struct TempDir {
  TempDir() {
    char name[] = "/tmp/nodeseek-watch-test-XXXXXX";
    // Makes a unique directory that holds the node socket and is removed together with it when the
    // test ends.
    path = ::mkdtemp(name);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::string path;
};

Screen screen_with(char first) {
  Screen screen;
  // Only the top-left character differs, which is enough to tell successive screens apart in the
  // tests below.
  screen.at(0, 0).ch = static_cast<uint8_t>(first);
  return screen;
}

// A watcher made by hand: raw bytes on a connected socket, read without
// waiting, since the server writes before it returns.
class Watcher {
 public:
  explicit Watcher(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(::connect(fd_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  }

  void send(const std::string& bytes) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return, rather than a
    // SIGPIPE that would end the whole test binary.
    ASSERT_EQ(::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
  void greet() { send(watch::encode_hello()); }
  void attach() {
    greet();
    send(watch::encode(watch::Type::kAttach));
  }
  // Up to `limit` bytes of what has arrived.
  std::string read_raw(size_t limit = SIZE_MAX) {
    std::string bytes;
    char buffer[4096];
    while (bytes.size() < limit) {
      // MSG_DONTWAIT never blocks; the loop stops on the first error, such as nothing pending, or
      // on end of stream.
      const ssize_t n =
          ::recv(fd_.get(), buffer, std::min(sizeof buffer, limit - bytes.size()), MSG_DONTWAIT);
      if (n <= 0) {
        // A zero-byte read means the server closed the connection; this is remembered, because
        // later reads return the same and the data before it has already been taken.
        hung_up_ |= n == 0;
        break;
      }
      bytes.append(buffer, static_cast<size_t>(n));
    }
    return bytes;
  }
  // Every whole message that has arrived.
  std::vector<watch::Message> messages() {
    // The reader persists between calls, so a frame whose tail has not arrived yet stays buffered
    // and comes out whole on a later call. It uses kMaxFromDoor because these are messages from
    // the door.
    reader_.feed(read_raw());
    std::vector<watch::Message> out;
    while (auto message = reader_.next()) out.push_back(*message);
    EXPECT_FALSE(reader_.broken());
    return out;
  }
  // Whether the server has closed this connection.
  bool hung_up() {
    // End of stream only shows once every pending byte has been read, so this drains the socket
    // first; the bytes drained are lost to messages().
    read_raw();
    return hung_up_;
  }
  void close() { fd_.reset(); }

 private:
  host::UniqueFd fd_;
  // The limit has to be the door's, because a screen from the door is longer than the watcher's
  // limit allows.
  watch::MessageReader reader_{watch::kMaxFromDoor};
  bool hung_up_ = false;
};

std::vector<Screen> screens_in(const std::vector<watch::Message>& messages) {
  std::vector<Screen> screens;
  for (const auto& message : messages) {
    if (message.type != watch::Type::kScreen) continue;
    const auto screen = watch::decode_screen(message.payload);
    EXPECT_TRUE(screen);
    if (screen) screens.push_back(*screen);
  }
  return screens;
}

struct WatchServerTest : ::testing::Test {
  // Who the peers are: the kernel's word, unless a test fakes it.
  std::unique_ptr<host::WatchServer> make_server() {
    // The summary and credentials lambdas read the members each time they are called, so a test
    // can replace `credentials` after the server exists, as WatchServerPeers does. This is also
    // why `server` is declared after `dir`, `clock`, `summary` and `credentials`: it is
    // initialised after them.
    return std::make_unique<host::WatchServer>(
        host::NodeSocket::open(dir.path, 3), clock, [this] { return summary; },
        [this](int fd) { return credentials(fd); });
  }

  // One look of the door at its consoles; what was typed is gathered.
  void turn() {
    // take_input is where the server accepts connections and reads what watchers sent; each turn
    // adds the keys it returns to `typed` and ORs in the break flag.
    const host::ConsoleInput taken = server->take_input();
    typed.keys.insert(typed.keys.end(), taken.keys.begin(), taken.keys.end());
    typed.ctrl_break |= taken.ctrl_break;
  }

  std::unique_ptr<Watcher> attached_watcher() {
    auto watcher = std::make_unique<Watcher>(path());
    watcher->attach();
    turn();
    // Draining the greeting and the first screen here means a test's next messages() call sees
    // only what came afterwards.
    watcher->messages();  // the hello and the first screen
    return watcher;
  }

  std::string path() const { return server->socket().path(); }

  TempDir dir;
  host::VirtualClock clock;
  watch::SessionSummary summary{3, "JOHN Q PUBLIC", "stdio 2400", 42, 75};
  host::WatchServer::Credentials credentials = host::peer_credentials;
  std::unique_ptr<host::WatchServer> server = make_server();
  host::ConsoleInput typed;
};

TEST_F(WatchServerTest, GreetsThenDescribesTheSession) {
  Watcher watcher(path());
  // The hello comes from the server when it accepts the connection, before the watcher has said
  // anything.
  turn();
  auto messages = watcher.messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(watch::decode_hello(messages[0].payload), watch::kVersion);
  watcher.greet();
  watcher.send(watch::encode(watch::Type::kQuery));
  turn();
  messages = watcher.messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(watch::decode_summary(messages[0].payload), summary);
  // Asking for the summary does not attach the watcher.
  EXPECT_EQ(server->attached(), 0u);
}

TEST_F(WatchServerTest, AttachedWatcherSeesTheLatestScreenAndTypesOnTheDoor) {
  // The screen is rendered before the watcher connects, so the screen it receives on attaching is
  // the latest one, not a replay of a history.
  server->render(screen_with('A'));
  Watcher watcher(path());
  watcher.attach();
  turn();
  auto screens = screens_in(watcher.messages());
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(screens[0].at(0, 0).ch, 'A');

  server->render(screen_with('B'));
  server->beep();
  // No turn is needed here: render and beep write to attached watchers before they return.
  const auto messages = watcher.messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].type, watch::Type::kScreen);
  EXPECT_EQ(messages[1].type, watch::Type::kBell);

  watcher.send(watch::encode_keys(std::vector<Key>{{'x', 0x2D}, {0, 0x42}}));
  watcher.send(watch::encode(watch::Type::kBreak));
  turn();
  EXPECT_EQ(typed.keys, (std::vector<Key>{{'x', 0x2D}, {0, 0x42}}));
  EXPECT_TRUE(typed.ctrl_break);
  EXPECT_FALSE(watcher.hung_up());
}

struct PeerCase {
  const char* name;
  std::optional<uid_t> uid;  // nullopt: the kernel could not tell
  bool admitted;
};

class WatchServerPeers : public WatchServerTest, public ::testing::WithParamInterface<PeerCase> {};

TEST_P(WatchServerPeers, OnlyTheDoorsOwnUserOrRootGetIn) {
  const auto uid = GetParam().uid;
  // The fake reports 4321 in the first field and the case's uid; a nullopt uid makes it report
  // nothing at all, as when the kernel cannot tell.
  credentials = [uid](int) -> std::optional<host::PeerCredentials> {
    if (!uid) return std::nullopt;
    return host::PeerCredentials{4321, *uid};
  };
  Watcher watcher(path());
  turn();
  const std::string greeting = watcher.read_raw();
  // An admitted peer receives the hello; a refused one receives nothing, and its connection is
  // closed.
  EXPECT_EQ(!greeting.empty(), GetParam().admitted);
  EXPECT_EQ(watcher.hung_up(), !GetParam().admitted);
}

INSTANTIATE_TEST_SUITE_P(Credentials, WatchServerPeers,
                         ::testing::Values(PeerCase{"SameUser", ::geteuid(), true},
                                           PeerCase{"Root", 0, true},
                                           PeerCase{"AnotherUser", ::geteuid() + 1, false},
                                           PeerCase{"Unknown", std::nullopt, false}),
                         [](const auto& info) { return info.param.name; });

TEST_F(WatchServerTest, TheKernelsWordIsTakenWhenNothingIsFaked) {
  // The fixture's credentials default to peer_credentials, and the watcher runs as the same user
  // as the door, so it must be admitted.
  Watcher watcher(path());
  turn();
  EXPECT_FALSE(watcher.read_raw().empty());
}

struct BadMessage {
  const char* name;
  bool attached_first;
  std::string bytes;
};

class WatchServerBadMessages : public WatchServerTest,
                               public ::testing::WithParamInterface<BadMessage> {};

// The connection that misbehaves is closed; the door, its other watchers and
// what the door was typed stay as they were.
TEST_P(WatchServerBadMessages, CloseThatConnectionOnly) {
  auto bystander = attached_watcher();
  // The bystander's key goes in before the culprit's bytes, so `typed` holding exactly that key
  // shows nothing from the culprit reached the door.
  bystander->send(watch::encode_keys(std::vector<Key>{{'k', 0}}));
  Watcher culprit(path());
  if (GetParam().attached_first) culprit.attach();
  culprit.send(GetParam().bytes);
  turn();
  EXPECT_TRUE(culprit.hung_up());
  EXPECT_EQ(typed.keys, (std::vector<Key>{{'k', 0}}));
  EXPECT_FALSE(typed.ctrl_break);

  // The bystander must still receive screens, and remain the only attached watcher.
  server->render(screen_with('Z'));
  const auto screens = screens_in(bystander->messages());
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(screens[0].at(0, 0).ch, 'Z');
  EXPECT_EQ(server->attached(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, WatchServerBadMessages,
    ::testing::Values(
        BadMessage{"Oversized", true, std::string("K\0\x02\x02", 4) + std::string(514, 'x')},
        BadMessage{"OversizedHeaderAlone", false, std::string("K\0\xff\xff", 4)},
        BadMessage{"KeysBeforeHello", false, watch::encode_keys(std::vector<Key>{{'a', 0}})},
        BadMessage{"AnotherVersion", false,
                   watch::encode_hello(watch::kVersion + 1) + watch::encode(watch::Type::kAttach)},
        BadMessage{"NotAHello", false, watch::encode(watch::Type::kHello, "HELLO")},
        BadMessage{"KeysBeforeAttaching", false,
                   watch::encode_hello() + watch::encode_keys(std::vector<Key>{{'a', 0}})},
        BadMessage{"BreakBeforeAttaching", false,
                   watch::encode_hello() + watch::encode(watch::Type::kBreak)},
        BadMessage{"KeysOfOddLength", true, watch::encode(watch::Type::kKeys, "abc")},
        BadMessage{"UnknownType", true, watch::encode(static_cast<watch::Type>('Z'))},
        BadMessage{"ShellEndedUnasked", true, watch::encode_shell_done(0)},
        BadMessage{"QueryWithAPayload", true, watch::encode(watch::Type::kQuery, "?")},
        BadMessage{"ReservedByteSet", true, std::string("Q\x01\0\0", 4)}),
    [](const auto& info) { return info.param.name; });

TEST_F(WatchServerTest, AWatcherOfAnotherVersionHearsTheDoorsVersionBeforeTheHangUp) {
  Watcher watcher(path());
  watcher.send(watch::encode_hello(watch::kVersion + 1));
  turn();
  const auto messages = watcher.messages();
  // The door's own hello was sent when the connection was accepted, so the watcher of another
  // version still learns the door's version before the connection is closed.
  EXPECT_TRUE(watcher.hung_up());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].type, watch::Type::kHello);
  EXPECT_EQ(watch::decode_hello(messages[0].payload), watch::kVersion);
}

TEST_F(WatchServerTest, AFewQueriesAtOnceAreAllAnswered) {
  Watcher watcher(path());
  watcher.greet();
  for (int i = 0; i < 3; ++i) watcher.send(watch::encode(watch::Type::kQuery));
  turn();
  const auto messages = watcher.messages();
  // Each query gets its own summary, so three queries give three replies on top of the hello.
  ASSERT_EQ(messages.size(), 4u);  // the hello and three summaries
  EXPECT_FALSE(watcher.hung_up());
}

TEST_F(WatchServerTest, AFloodOfQueriesClosesTheConnectionInsteadOfPilingUpReplies) {
  Watcher watcher(path());
  watcher.greet();
  std::string queries;
  // A hundred queries in one write have their replies refused rather than buffered, and the
  // connection is closed; the count at which that starts is the server's own.
  for (int i = 0; i < 100; ++i) queries += watch::encode(watch::Type::kQuery);
  watcher.send(queries);
  turn();
  EXPECT_TRUE(watcher.hung_up());
}

TEST_F(WatchServerTest, AStoppedWatcherGetsTheLatestScreenNeverABacklog) {
  auto watcher = attached_watcher();
  // The watcher reads nothing while 2000 screens are rendered, so the kernel's socket buffer fills
  // up; the server must keep only the newest screen waiting, rather than queue every one.
  for (int i = 0; i < 2000; ++i) server->render(screen_with(static_cast<char>('a' + i % 26)));
  server->render(screen_with('!'));
  // The watcher reads again: a few screens the kernel held, then the latest.
  std::vector<Screen> screens;
  // A turn between each read gives the server the chance to send the screen it held back once the
  // buffer has room again.
  for (int i = 0; i < 20; ++i) {
    const auto more = screens_in(watcher->messages());
    screens.insert(screens.end(), more.begin(), more.end());
    turn();
  }
  ASSERT_FALSE(screens.empty());
  // Only what the kernel buffered, plus the held-back latest screen, may arrive; at most 12
  // screens, with '!' last.
  EXPECT_LE(screens.size(), 12u);
  EXPECT_EQ(screens.back().at(0, 0).ch, '!');
}

TEST_F(WatchServerTest, AWatcherVanishingMidFrameChangesNothingForTheOthers) {
  auto steady = attached_watcher();
  Watcher leaving(path());
  leaving.attach();
  turn();
  // 14 bytes is the hello, and 1000 more stop partway through the first screen frame, so the
  // connection is closed in the middle of a frame.
  leaving.read_raw(14 + 1000);  // the hello and a part of the first screen
  leaving.close();
  for (char c : std::string("xyz")) server->render(screen_with(c));
  turn();
  // The closed connection is dropped, and the steady watcher still receives every screen up to
  // 'z'.
  EXPECT_EQ(server->attached(), 1u);
  const auto screens = screens_in(steady->messages());
  ASSERT_FALSE(screens.empty());
  EXPECT_EQ(screens.back().at(0, 0).ch, 'z');
}

TEST_F(WatchServerTest, TheShellRunsOnTheWatcherWhoPressedF5) {
  auto bystander = attached_watcher();
  auto sysop = attached_watcher();
  sysop->send(watch::encode_keys(std::vector<Key>{kF5}));
  turn();
  // The door receives the F5 key as ordinary input; what makes the shell go to this watcher is
  // that the sysop's watcher is the one that typed it.
  ASSERT_EQ(typed.keys, std::vector<Key>{kF5});
  std::string directory_asked;
  int turns = 0;
  // run_shell sends a shell request to that watcher and calls the wait function with the
  // descriptors to poll, for as long as it returns true. Here the wait function answers the
  // request with status 7, which run_shell then returns.
  const int status = server->run_shell(nullptr, [&](std::span<const pollfd>) {
    ++turns;
    for (const auto& message : sysop->messages()) {
      if (message.type != watch::Type::kShell) continue;
      directory_asked = watch::decode_shell(message.payload).value_or("?");
      sysop->send(watch::encode_shell_done(7));
    }
    return true;
  });
  EXPECT_EQ(status, 7);
  EXPECT_GE(turns, 1);
  // The directory sent with the request is the door's current working directory.
  EXPECT_EQ(directory_asked, std::filesystem::current_path().string());
  for (const auto& message : bystander->messages()) EXPECT_NE(message.type, watch::Type::kShell);
}

TEST_F(WatchServerTest, AShellWhoseWatcherGoesAwayEnds) {
  auto sysop = attached_watcher();
  sysop->send(watch::encode_keys(std::vector<Key>{kF5}));
  turn();
  const int status = server->run_shell(nullptr, [&](std::span<const pollfd>) {
    sysop->close();
    return true;
  });
  // With the watcher gone, the shell ends with status -1, and the watcher is no longer attached.
  EXPECT_EQ(status, -1);
  EXPECT_EQ(server->attached(), 0u);
}

TEST_F(WatchServerTest, ADoorAskedToEndStopsWaitingForTheWatchersShell) {
  auto sysop = attached_watcher();
  sysop->send(watch::encode_keys(std::vector<Key>{kF5}));
  turn();
  int turns = 0;
  const int status = server->run_shell(nullptr, [&](std::span<const pollfd>) {
    // The third call returns false, so run_shell stops waiting and returns -1, without ending the
    // watcher's shell.
    return ++turns < 3;  // a signal comes while the shell runs
  });
  EXPECT_EQ(status, -1);
  EXPECT_EQ(turns, 3);
  EXPECT_EQ(server->attached(), 1u);  // the watcher stays, with its shell
}

TEST_F(WatchServerTest, NoShellWithoutAWatcherWhoTypedNorForAnApplicationsCommand) {
  int turns = 0;
  // The counter always returns true, so a turn count of zero shows run_shell never waited at all.
  const auto count = [&](std::span<const pollfd>) { return ++turns > 0; };
  // With no watcher having typed, there is no one to run the shell on; and when a command is
  // given, as for "ls", run_shell refuses too.
  EXPECT_EQ(server->run_shell(nullptr, count), -1);
  auto sysop = attached_watcher();
  sysop->send(watch::encode_keys(std::vector<Key>{kF5}));
  turn();
  EXPECT_EQ(server->run_shell("ls", count), -1);
  EXPECT_EQ(turns, 0);
  for (const auto& message : sysop->messages()) EXPECT_NE(message.type, watch::Type::kShell);
}

TEST_F(WatchServerTest, ListingStillAnswersWhileAShellRuns) {
  auto sysop = attached_watcher();
  sysop->send(watch::encode_keys(std::vector<Key>{kF5}));
  turn();
  Watcher lister(path());
  lister.greet();
  lister.send(watch::encode(watch::Type::kQuery));
  bool answered = false;
  // While the shell runs, the server still answers queries, such as the lister's here; a
  // shell-done is only sent once the lister's summary has arrived, which ends the loop.
  server->run_shell(nullptr, [&](std::span<const pollfd>) {
    for (const auto& message : lister.messages()) answered |= message.type == watch::Type::kSummary;
    if (answered) sysop->send(watch::encode_shell_done(0));
    return true;
  });
  EXPECT_TRUE(answered);
}

// Connections that never said hello held every place for ever, and the
// sysop's nodeseek-watch then found "No door is running".
TEST_F(WatchServerTest, AConnectionSilentForTwoSecondsIsClosed) {
  // These checks assume kHelloWithinNs is two seconds: one nanosecond short of it leaves the
  // silent connection open, and reaching it exactly closes the connection.
  constexpr uint64_t kSecondNs = 1'000'000'000;
  Watcher silent(path());
  turn();
  auto speaking = attached_watcher();
  // due_ns reports when the silent connection's deadline falls; the attached watcher adds none.
  EXPECT_EQ(server->due_ns(), host::WatchServer::kHelloWithinNs);
  clock.advance_ns(2 * kSecondNs - 1);
  turn();
  EXPECT_FALSE(silent.hung_up());
  clock.advance_ns(1);
  turn();
  EXPECT_TRUE(silent.hung_up());
  EXPECT_FALSE(speaking->hung_up());
  EXPECT_EQ(server->attached(), 1u);
  // Once no connection is waiting for a hello, there is no deadline, and due_ns reports
  // UINT64_MAX.
  EXPECT_EQ(server->due_ns(), UINT64_MAX);
}

TEST_F(WatchServerTest, SilentConnectionsInEveryPlaceGiveWayToOneThatSpeaks) {
  std::vector<std::unique_ptr<Watcher>> silent;
  for (size_t i = 0; i < host::WatchServer::kMaxPeers; ++i) {
    silent.push_back(std::make_unique<Watcher>(path()));
    // A turn every fourth connect accepts the queued connections before the listening socket's
    // backlog refuses new ones.
    if (i % 4 == 3) turn();  // the listening socket's queue is short
  }
  // Moving the clock to the deadline makes every silent connection overdue, so they can be closed
  // to make room for the new watcher that speaks.
  clock.advance_ns(host::WatchServer::kHelloWithinNs);
  Watcher watcher(path());
  watcher.greet();
  watcher.send(watch::encode(watch::Type::kQuery));
  turn();
  const auto messages = watcher.messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(watch::decode_summary(messages[1].payload), summary);
  for (auto& connection : silent) EXPECT_TRUE(connection->hung_up());
}

TEST_F(WatchServerTest, TheSocketGoesWithTheServer) {
  const std::string socket_path = path();
  EXPECT_TRUE(std::filesystem::exists(socket_path));
  server.reset();
  // Destroying the server destroys its NodeSocket, and with it the socket file.
  EXPECT_FALSE(std::filesystem::exists(socket_path));
}

}  // namespace
