// Tests of the asciicast v2 lines: the header, the start of an event with
// its time, and text escaped for a JSON string.
#include "host/link/asciicast.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string escaped(const std::string& text) {
  std::string out(text.size() * host::asciicast::kMaxEscapedSize, '\0');
  out.resize(host::asciicast::write_escaped(reinterpret_cast<const uint8_t*>(text.data()),
                                            text.size(), out.data()));
  return out;
}

TEST(Asciicast, EscapesTextForAJsonString) {
  const struct {
    std::string text, json;
  } cases[] = {
      {"Command? ", "Command? "},
      {"say \"hi\" \\ bye", "say \\\"hi\\\" \\\\ bye"},
      {"\b\f\n\r\t", "\\b\\f\\n\\r\\t"},
      {"\x1b[2J\x07", "\\u001b[2J\\u0007"},
      {std::string("\0\x1f", 2), "\\u0000\\u001f"},
      {"\x7f", "\x7f"},  // DEL needs no escape
      {"\xe2\x94\x8c\xe2\x94\x80 \xc3\xbc", "\xe2\x94\x8c\xe2\x94\x80 \xc3\xbc"},  // ┌─ ü
  };
  for (const auto& c : cases) EXPECT_EQ(escaped(c.text), c.json) << c.json;
}

// The plain run stops at the first byte that is not printable ASCII or
// that JSON escapes, wherever it falls in a block of sixteen.
TEST(Asciicast, PlainPrefixStopsAtTheFirstSpecialByte) {
  for (const char special : {'"', '\\', '\x1b', '\x7f', '\x80', '\xc4', '\r'}) {
    for (size_t at : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 47u}) {
      std::string text(48, 'a');
      text[at] = special;
      EXPECT_EQ(
          host::asciicast::plain_prefix(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
          at)
          << "byte " << static_cast<int>(static_cast<uint8_t>(special)) << " at " << at;
    }
  }
  const std::string letters(40, 'x');
  EXPECT_EQ(host::asciicast::plain_prefix(reinterpret_cast<const uint8_t*>(letters.data()),
                                          letters.size()),
            40u);
}

TEST(Asciicast, AnEventStartsWithItsTimeInSecondsToTheMicrosecond) {
  const struct {
    uint64_t elapsed_ns;
    char kind;
    std::string start;
  } cases[] = {
      {0, 'o', "[0.000000, \"o\", \""},
      {1'500'000'000, 'o', "[1.500000, \"o\", \""},
      {61'000'123'999, 'i', "[61.000123, \"i\", \""},
      {3'600'000'000'001, 'o', "[3600.000000, \"o\", \""},
      {UINT64_MAX, 'o', "[18446744073.709551, \"o\", \""},  // the longest there is
  };
  for (const auto& c : cases) {
    char out[host::asciicast::kMaxEventStartSize];
    EXPECT_EQ(std::string(out, host::asciicast::write_event_start(out, c.elapsed_ns, c.kind)),
              c.start);
  }
}

TEST(Asciicast, TheHeaderNamesSizeStartTitleAndTerminal) {
  const host::asciicast::Header header{80, 25, 1767225600, "NODESEEK node 3: \"MARY\"", "xterm"};
  EXPECT_EQ(host::asciicast::header_line(header),
            "{\"version\": 2, \"width\": 80, \"height\": 25, \"timestamp\": 1767225600, "
            "\"title\": \"NODESEEK node 3: \\\"MARY\\\"\", \"env\": {\"TERM\": \"xterm\"}}\n");
}

}  // namespace
