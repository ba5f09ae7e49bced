/*
 * Turns watch messages into bytes and back: encoders build payloads with little-endian put_
 * helpers and frame them with encode, and decoders read with PayloadReader and give nullopt unless
 * the payload has exactly its expected shape. MessageReader cuts a received stream into framed
 * messages, and after one bad header it stays broken.
 */
#include "host/watch/watch_protocol.h"

#include <limits>

namespace host::watch {

namespace {

// Two cursor bytes, then a character byte and an attribute byte for every cell in screen.cells.
constexpr size_t kScreenPayload = 2 + kScreenRows * kScreenCols * 2;
constexpr size_t kMaxText = 255;

void put_u8(std::string& out, unsigned value) {
  out.push_back(static_cast<char>(value & 0xFF));
}
// Low byte first: 0x1234 goes out as 0x34, 0x12, and bits above 16 are dropped.
void put_u16(std::string& out, unsigned value) {
  put_u8(out, value);
  put_u8(out, value >> 8);
}
void put_u32(std::string& out, uint32_t value) {
  put_u16(out, value & 0xFFFF);
  put_u16(out, value >> 16);
}
void put_text(std::string& out, std::string_view text) {
  // Longer texts are cut to 255 bytes rather than refused, so the length fits its one byte.
  text = text.substr(0, kMaxText);
  put_u8(out, static_cast<unsigned>(text.size()));
  out.append(text);
}

// Reads a payload front to back; any read past its end fails it.
class PayloadReader {
 public:
  explicit PayloadReader(std::string_view payload) : rest_(payload) {}

  uint32_t u8() {
    if (rest_.empty()) return fail();
    const auto value = static_cast<uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return value;
  }
  // Low byte first; the two reads are sequenced, as the operands of | are not.
  uint32_t u16() {
    const uint32_t low = u8();
    // Bytes 0x34 then 0x12 give 0x1234; after a failure every read yields 0.
    return low | (u8() << 8);
  }
  uint32_t u32() {
    const uint32_t low = u16();
    return low | (u16() << 16);
  }
  std::string text(size_t length) {
    if (rest_.size() < length) {
      fail();
      return {};
    }
    std::string value(rest_.substr(0, length));
    rest_.remove_prefix(length);
    return value;
  }
  // One length byte, then that many bytes; a failed length read gives an empty text that whole()
  // rejects.
  std::string text() { return text(u8()); }
  // Whether every read succeeded and the payload was read to its end.
  bool whole() const { return ok_ && rest_.empty(); }

 private:
  uint32_t fail() {
    ok_ = false;
    return 0;
  }
  std::string_view rest_;
  bool ok_ = true;
};

}  // namespace

std::string encode(Type type, std::string_view payload) {
  std::string out;
  out.reserve(kHeaderBytes + payload.size());
  put_u8(out, static_cast<unsigned>(type));
  // Byte 1 must be zero, or MessageReader breaks the stream; the length field holds at most 65535.
  put_u8(out, 0);
  put_u16(out, static_cast<unsigned>(payload.size()));
  out.append(payload);
  return out;
}

std::string encode_hello(uint16_t version) {
  std::string payload(kMagic);
  put_u16(payload, version);
  return encode(Type::kHello, payload);
}

std::optional<uint16_t> decode_hello(std::string_view payload) {
  if (payload.size() != kMagic.size() + 2 || !payload.starts_with(kMagic)) return std::nullopt;
  PayloadReader reader(payload.substr(kMagic.size()));
  return static_cast<uint16_t>(reader.u16());
}

std::string encode_summary(const SessionSummary& summary) {
  std::string payload;
  put_u16(payload, static_cast<unsigned>(summary.node));
  // Through int16_t so that negative minutes survive: -5 goes out as 0xFFFB and comes back as -5;
  // values in -32768..32767 round-trip.
  put_u16(payload, static_cast<uint16_t>(static_cast<int16_t>(summary.minutes_left)));
  put_u32(payload, static_cast<uint32_t>(summary.idle_seconds));
  put_text(payload, summary.caller);
  put_text(payload, summary.link);
  return encode(Type::kSummary, payload);
}

std::optional<SessionSummary> decode_summary(std::string_view payload) {
  PayloadReader reader(payload);
  SessionSummary summary;
  summary.node = static_cast<int>(reader.u16());
  summary.minutes_left = static_cast<int16_t>(reader.u16());
  const uint32_t idle = reader.u32();
  // Refusing values above INT_MAX keeps the int conversion from turning negative.
  if (idle > static_cast<uint32_t>(std::numeric_limits<int>::max())) return std::nullopt;
  summary.idle_seconds = static_cast<int>(idle);
  summary.caller = reader.text();
  summary.link = reader.text();
  // Catches any read that ran short and any bytes left over after the link text.
  if (!reader.whole()) return std::nullopt;
  return summary;
}

std::string encode_screen(const Screen& screen) {
  std::string payload;
  payload.reserve(kScreenPayload);
  put_u8(payload, static_cast<unsigned>(screen.cursor_row));
  put_u8(payload, static_cast<unsigned>(screen.cursor_col));
  for (const Cell& cell : screen.cells) {
    put_u8(payload, cell.ch);
    put_u8(payload, cell.attr);
  }
  return encode(Type::kScreen, payload);
}

std::optional<Screen> decode_screen(std::string_view payload) {
  // The size is fixed, so one length test covers every cell read below; the cursor must also lie
  // on the screen.
  if (payload.size() != kScreenPayload) return std::nullopt;
  Screen screen;
  screen.cursor_row = static_cast<uint8_t>(payload[0]);
  screen.cursor_col = static_cast<uint8_t>(payload[1]);
  if (screen.cursor_row >= kScreenRows || screen.cursor_col >= kScreenCols) return std::nullopt;
  for (size_t i = 0; i < screen.cells.size(); ++i) {
    screen.cells[i].ch = static_cast<uint8_t>(payload[2 + 2 * i]);
    screen.cells[i].attr = static_cast<uint8_t>(payload[3 + 2 * i]);
  }
  return screen;
}

std::string encode_keys(std::span<const Key> keys) {
  std::string out;
  while (!keys.empty()) {
    // Batches of 256 keys fill a 512-byte payload: 300 keys make messages of 256 and 44 keys, and
    // no keys make no message.
    const auto batch = keys.first(std::min(keys.size(), kMaxKeysPerMessage));
    std::string payload;
    for (const Key& key : batch) {
      put_u8(payload, key.ch);
      put_u8(payload, key.scan);
    }
    out += encode(Type::kKeys, payload);
    keys = keys.subspan(batch.size());
  }
  return out;
}

std::optional<std::vector<Key>> decode_keys(std::string_view payload) {
  // Empty or odd-length payloads are refused, since each key is exactly a character byte and a
  // scan byte.
  if (payload.empty() || payload.size() % 2 != 0) return std::nullopt;
  std::vector<Key> keys;
  for (size_t i = 0; i < payload.size(); i += 2) {
    keys.push_back(Key{static_cast<uint8_t>(payload[i]), static_cast<uint8_t>(payload[i + 1])});
  }
  return keys;
}

std::string encode_shell(std::string_view directory) {
  // A directory too long to name leaves the shell where the watcher is.
  if (directory.size() > kMaxFromDoor - 2) directory = {};
  std::string payload;
  // The length takes two bytes, which is why the directory limit above is kMaxFromDoor - 2.
  put_u16(payload, static_cast<unsigned>(directory.size()));
  payload.append(directory);
  return encode(Type::kShell, payload);
}

std::optional<std::string> decode_shell(std::string_view payload) {
  PayloadReader reader(payload);
  // A directory shorter than its stated length, or bytes after it, fail whole().
  std::string directory = reader.text(reader.u16());
  if (!reader.whole()) return std::nullopt;
  return directory;
}

std::string encode_shell_done(int status) {
  std::string payload;
  put_u32(payload, static_cast<uint32_t>(status));
  return encode(Type::kShellDone, payload);
}

std::optional<int> decode_shell_done(std::string_view payload) {
  PayloadReader reader(payload);
  // Read as signed, so a status of -1 sent as FF FF FF FF comes back as -1.
  const auto status = static_cast<int32_t>(reader.u32());
  if (!reader.whole()) return std::nullopt;
  return status;
}

std::optional<Message> MessageReader::next() {
  if (broken_) return std::nullopt;
  const std::string_view rest = std::string_view(buffer_).substr(start_);
  if (rest.size() < kHeaderBytes) return std::nullopt;
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(rest[i]); };
  // The length comes from bytes 2 and 3, low first: 0x00, 0x02 give 512.
  const size_t length = static_cast<size_t>(byte(2) | (byte(3) << 8));
  // Judged on the header alone, before the payload arrives; the type byte is passed on unchecked.
  if (byte(1) != 0 || length > max_payload_) {
    broken_ = true;
    buffer_.clear();
    start_ = 0;
    return std::nullopt;
  }
  if (rest.size() < kHeaderBytes + length) return std::nullopt;
  Message message{static_cast<Type>(byte(0)), std::string(rest.substr(kHeaderBytes, length))};
  start_ += kHeaderBytes + length;
  // What is taken is given back once it is a good part of the buffer.
  if (start_ == buffer_.size() || start_ > 4096) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  return message;
}

}  // namespace host::watch
