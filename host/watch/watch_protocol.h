// The watch protocol between a door and nodeseek-watch: small framed
// messages on a UNIX stream socket (hello, session summary, screen frames,
// keys, the sysop's shell), as docs/WATCH-PROTOCOL.md writes them down.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/console/console.h"
#include "host/console/screen.h"

namespace host::watch {

// Raised whenever a message changes meaning; both sides must speak the same.
constexpr uint16_t kVersion = 1;
constexpr std::string_view kMagic = "NODESEEK";

// Every message: type, a zero byte, the payload's length (16 bits, low byte
// first), the payload.
constexpr size_t kHeaderBytes = 4;
// The longest payload each side takes; a longer one breaks the connection.
constexpr size_t kMaxFromWatcher = 512;
constexpr size_t kMaxFromDoor = 8192;
constexpr size_t kMaxKeysPerMessage = kMaxFromWatcher / 2;

enum class Type : uint8_t {
  kHello = 'H',      // both ways, first: the magic and the version
  kQuery = 'Q',      // watcher: describe the session
  kSummary = 'I',    // door: the session's summary
  kAttach = 'A',     // watcher: send the screen from now on
  kScreen = 'S',     // door: the whole screen and the cursor
  kBell = 'B',       // door: the PC beeped
  kKeys = 'K',       // watcher: keys for the door's local keyboard
  kBreak = 'C',      // watcher: Ctrl-Break
  kShell = 'X',      // door: run the sysop's shell on your terminal
  kShellDone = 'D',  // watcher: the shell has ended
};

struct Message {
  Type type;
  std::string payload;
};

// What a lister shows of one node. Texts are code page 437, as the drop
// file gave them.
struct SessionSummary {
  int node = 0;
  std::string caller;
  std::string link;
  int minutes_left = 0;
  int idle_seconds = 0;
  bool operator==(const SessionSummary&) const = default;
};

std::string encode(Type type, std::string_view payload = {});

std::string encode_hello(uint16_t version = kVersion);
// The version a hello names; nullopt when it is no hello of this protocol.
std::optional<uint16_t> decode_hello(std::string_view payload);

std::string encode_summary(const SessionSummary& summary);
std::optional<SessionSummary> decode_summary(std::string_view payload);

std::string encode_screen(const Screen& screen);
std::optional<Screen> decode_screen(std::string_view payload);

// As many messages as the keys need.
std::string encode_keys(std::span<const Key> keys);
std::optional<std::vector<Key>> decode_keys(std::string_view payload);

// The directory the door runs in, where the shell starts.
std::string encode_shell(std::string_view directory);
std::optional<std::string> decode_shell(std::string_view payload);

std::string encode_shell_done(int status);
std::optional<int> decode_shell_done(std::string_view payload);

// Cuts a byte stream into messages. Once a header is bad or a payload too
// long, the stream is broken for good: nothing after it can be trusted.
class MessageReader {
 public:
  explicit MessageReader(size_t max_payload) : max_payload_(max_payload) {}

  void feed(std::string_view bytes) { buffer_.append(bytes); }
  // The next whole message, if one has arrived.
  std::optional<Message> next();
  bool broken() const { return broken_; }

 private:
  size_t max_payload_;
  std::string buffer_;
  size_t start_ = 0;
  bool broken_ = false;
};

}  // namespace host::watch
