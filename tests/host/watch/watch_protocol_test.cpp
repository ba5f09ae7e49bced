// Tests of the watch protocol's frame codec: every message both ways, the
// stream cut anywhere, and what breaks a stream.
#include "host/watch/watch_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using host::Key;
using host::Screen;
namespace watch = host::watch;

// The casts to uint8_t truncate i * 7 and i * 13, so the characters and attributes keep changing
// from cell to cell; the cursor goes at row 24 and column 79, the highest values the screen
// decoder accepts.
Screen patterned_screen() {
  Screen screen;
  for (size_t i = 0; i < screen.cells.size(); ++i) {
    screen.cells[i] = host::Cell{static_cast<uint8_t>(i * 7), static_cast<uint8_t>(i * 13)};
  }
  screen.cursor_row = 24;
  screen.cursor_col = 79;
  return screen;
}

std::vector<watch::Message> read_all(const std::string& bytes, size_t max_payload,
                                     size_t piece = 1) {
  watch::MessageReader reader(max_payload);
  std::vector<watch::Message> messages;
  // Feeds the stream in pieces of `piece` bytes, and substr shortens the last piece. After each
  // piece it takes every whole message, so frames split at any point must still come out whole.
  for (size_t at = 0; at < bytes.size(); at += piece) {
    reader.feed(std::string_view(bytes).substr(at, piece));
    while (auto message = reader.next()) messages.push_back(*message);
  }
  // Messages can only be lost silently if the reader breaks, so each call also checks that the
  // reader stayed unbroken.
  EXPECT_FALSE(reader.broken());
  return messages;
}

TEST(WatchProtocol, HeaderIsTypeZeroAndLittleEndianLength) {
  const std::string bytes = watch::encode(watch::Type::kKeys, std::string(300, 'x'));
  // A 300-byte payload plus the 4-byte header gives 304.
  ASSERT_EQ(bytes.size(), 304u);
  // The header is the type letter, a reserved zero byte, then the length in little-endian order:
  // 0x2c + 0x01 × 256 = 300.
  EXPECT_EQ(bytes.substr(0, 4), std::string("K\0\x2c\x01", 4));
}

TEST(WatchProtocol, HelloNamesTheVersionAfterTheMagic) {
  const std::string bytes = watch::encode_hello(0x0203);
  // The payload is the 8-byte magic followed by the version in little-endian order, so 0x0203 is
  // stored as 03 02, and the length field is 10.
  EXPECT_EQ(bytes, std::string("H\0\x0a\0NODESEEK\x03\x02", 14));
  const auto messages = read_all(bytes, watch::kMaxFromWatcher);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(watch::decode_hello(messages[0].payload), 0x0203);
  // A payload with a different magic is rejected, and so is one with the right magic but only one
  // byte of version.
  EXPECT_EQ(watch::decode_hello("NODESEEX\x01"), std::nullopt);
  EXPECT_EQ(watch::decode_hello("NODESEEK\x01"), std::nullopt);
}

TEST(WatchProtocol, EveryMessageSurvivesTheStreamCutAnywhere) {
  const watch::SessionSummary summary{3, "JOHN Q PUBLIC", "telnet 38400", -4, 125};
  const Screen screen = patterned_screen();
  const std::vector<Key> keys = {{'a', 0x1E}, {0, 0x42}, {0x0D, 0x1C}};
  const std::string stream = watch::encode_summary(summary) + watch::encode_screen(screen) +
                             watch::encode(watch::Type::kBell) + watch::encode_shell("/srv/bbs") +
                             watch::encode_keys(keys) + watch::encode_shell_done(-1);
  // Piece sizes of 1 and 3 split every frame, including the 4-byte headers; 4097 cuts the stream
  // inside larger frames; the whole stream fed at once covers the case with no split.
  for (size_t piece : {size_t{1}, size_t{3}, size_t{4097}, stream.size()}) {
    SCOPED_TRACE(piece);
    const auto messages = read_all(stream, watch::kMaxFromDoor, piece);
    ASSERT_EQ(messages.size(), 6u);
    EXPECT_EQ(watch::decode_summary(messages[0].payload), summary);
    const auto decoded = watch::decode_screen(messages[1].payload);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->cells, screen.cells);
    EXPECT_EQ(decoded->cursor_row, 24);
    EXPECT_EQ(decoded->cursor_col, 79);
    EXPECT_EQ(messages[2].type, watch::Type::kBell);
    EXPECT_EQ(watch::decode_shell(messages[3].payload), "/srv/bbs");
    EXPECT_EQ(watch::decode_keys(messages[4].payload), keys);
    EXPECT_EQ(watch::decode_shell_done(messages[5].payload), -1);
  }
}

TEST(WatchProtocol, ManyKeysGoInSeveralMessagesEachWithinTheWatchersLimit) {
  std::vector<Key> keys;
  // The 600 keys take 2 bytes each, 1200 bytes in all, so encode_keys must spread them over three
  // messages, each of which the watcher's reader accepts.
  for (int i = 0; i < 600; ++i) keys.push_back(Key{static_cast<uint8_t>(i), 0});
  const auto messages = read_all(watch::encode_keys(keys), watch::kMaxFromWatcher);
  ASSERT_EQ(messages.size(), 3u);
  std::vector<Key> decoded;
  for (const auto& message : messages) {
    const auto part = watch::decode_keys(message.payload);
    ASSERT_TRUE(part);
    decoded.insert(decoded.end(), part->begin(), part->end());
  }
  EXPECT_EQ(decoded, keys);
}

struct BrokenStream {
  const char* name;
  std::string bytes;
};

class WatchProtocolBreaks : public ::testing::TestWithParam<BrokenStream> {};

// After the reader breaks it stays broken: a well-formed attach frame fed afterwards still yields
// nothing.
TEST_P(WatchProtocolBreaks, AndStaysBroken) {
  watch::MessageReader reader(watch::kMaxFromWatcher);
  reader.feed(GetParam().bytes);
  EXPECT_FALSE(reader.next());
  EXPECT_TRUE(reader.broken());
  reader.feed(watch::encode(watch::Type::kAttach));
  EXPECT_FALSE(reader.next());
}

INSTANTIATE_TEST_SUITE_P(
    Streams, WatchProtocolBreaks,
    ::testing::Values(
        BrokenStream{"PayloadOverTheLimit", std::string("K\0\x01\x02", 4) + std::string(513, 'x')},
        BrokenStream{"LengthOverTheLimitBeforeThePayloadArrives", std::string("K\0\xff\xff", 4)},
        BrokenStream{"ReservedByteSet", std::string("A\x01\0\0", 4)}),
    [](const auto& info) { return info.param.name; });

// Whether a header is accepted depends on the limit each reader was built with, not on the message
// type.
TEST(WatchProtocol, ALongMessageFromTheDoorIsFineWhereTheWatchersLimitIsNot) {
  const std::string frame = watch::encode_screen(Screen{});
  watch::MessageReader from_door(watch::kMaxFromDoor);
  from_door.feed(frame);
  EXPECT_TRUE(from_door.next());
  watch::MessageReader from_watcher(watch::kMaxFromWatcher);
  // The screen frame's header alone declares more than the watcher's limit allows, so the reader
  // breaks without waiting for the payload.
  from_watcher.feed(frame.substr(0, 4));
  EXPECT_FALSE(from_watcher.next());
  EXPECT_TRUE(from_watcher.broken());
}

struct BadPayload {
  const char* name;
  // Each case pairs a decoder with a payload it must refuse. The helpers below turn each
  // optional-returning decoder into a bool, so a single table can test all of them.
  bool (*decodes)(std::string_view);
  std::string payload;
};

class WatchProtocolRejects : public ::testing::TestWithParam<BadPayload> {};

TEST_P(WatchProtocolRejects, ThePayload) {
  EXPECT_FALSE(GetParam().decodes(GetParam().payload));
}

bool screen_decodes(std::string_view p) {
  return watch::decode_screen(p).has_value();
}
bool keys_decode(std::string_view p) {
  return watch::decode_keys(p).has_value();
}
bool summary_decodes(std::string_view p) {
  return watch::decode_summary(p).has_value();
}
bool shell_decodes(std::string_view p) {
  return watch::decode_shell(p).has_value();
}
bool shell_done_decodes(std::string_view p) {
  return watch::decode_shell_done(p).has_value();
}

std::string payload_of(const std::string& message) {
  // Strips the kHeaderBytes-long header from an encoded message, so that well-formed payloads can
  // serve as the starting point for the damaged ones.
  return message.substr(watch::kHeaderBytes);
}

// Cases in order: the screen payload is one byte short; the row byte is set to 0x19 = 25, past the
// last row 24; the column byte is 0x50 = 80, past column 79; keys have an odd byte count or are
// absent; the summary is cut to 12 bytes or has a byte too many; the shell payload declares 9
// bytes of directory but carries 4; the shell-done payload is too short for its status.
INSTANTIATE_TEST_SUITE_P(
    Payloads, WatchProtocolRejects,
    ::testing::Values(
        BadPayload{"ScreenOneByteShort", screen_decodes,
                   payload_of(watch::encode_screen(Screen{})).substr(1)},
        BadPayload{"ScreenCursorBelowTheLastRow", screen_decodes,
                   "\x19" + payload_of(watch::encode_screen(Screen{})).substr(1)},
        BadPayload{"ScreenCursorRightOfTheLastColumn", screen_decodes,
                   std::string("\0\x50", 2) + payload_of(watch::encode_screen(Screen{})).substr(2)},
        BadPayload{"KeysOfOddLength", keys_decode, "abc"}, BadPayload{"KeysNone", keys_decode, ""},
        BadPayload{"SummaryCutInItsText", summary_decodes,
                   payload_of(watch::encode_summary({1, "JOHN", "stdio", 5, 0})).substr(0, 12)},
        BadPayload{"SummaryWithBytesAfterIt", summary_decodes,
                   payload_of(watch::encode_summary({1, "JOHN", "stdio", 5, 0})) + "x"},
        BadPayload{"ShellDirectoryLongerThanSent", shell_decodes, std::string("\x09\0/srv", 6)},
        BadPayload{"ShellDoneShort", shell_done_decodes, "\x01\x02"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
