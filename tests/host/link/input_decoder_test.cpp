// Tests of the input decoder: DEL, the VT key sequences in both forms, a lone
// ESC after its wait, malformed and overlong sequences, UTF-8 to code page
// 437, and cursor reports.
#include "host/link/input_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using host::InputDecoder;

// One full sequence wait. Expiring at arrival time plus kLater releases whatever the decoder
// holds, as the LoneEscape tests trace.
constexpr uint64_t kLater = InputDecoder::kSequenceWaitNs;

// An extended key as the door reads it: a NUL and then the scan code. For example, key(0x48) is
// the two bytes 0x00 0x48.
std::string key(uint8_t scan) {
  return std::string(1, '\0') + static_cast<char>(scan);
}

// Bytes that all arrived by `now_ns`, one after the other.
void feed(InputDecoder& decoder, std::string_view bytes, uint64_t now_ns, std::string& out) {
  // Every byte carries the same timestamp, so no wait ever elapses between them. A held ESC is
  // released only by a later byte or by expire().
  for (char c : bytes) decoder.feed(static_cast<uint8_t>(c), now_ns, out);
}

// Decodes `in` as bytes that all arrived at once.
std::string decode(const std::string& in, bool utf8 = false) {
  // A fresh decoder for each call, so no held sequence carries over between cases. expire() is
  // never called, so a trailing lone ESC or an unfinished sequence stays held and never reaches
  // the result.
  InputDecoder decoder;
  decoder.set_utf8(utf8);
  std::string out;
  feed(decoder, in, 0, out);
  return out;
}

// `name` becomes the parameterised test's suffix, so it must be a valid identifier and unique
// within its table.
struct KeyCase {
  const char* name;
  std::string in, out;
};

class Keys : public ::testing::TestWithParam<KeyCase> {};

// Every input in the Keys table is ASCII, so the UTF-8 profile must yield exactly what the ANSI
// profile does.
TEST_P(Keys, BecomeWhatTheDoorReads) {
  EXPECT_EQ(decode(GetParam().in), GetParam().out);
  EXPECT_EQ(decode(GetParam().in, true), GetParam().out);  // in every profile
}

// Rules traced by these cases. An LF right after a CR is swallowed, so "\r\r\n" is two Enters, not
// three. A CSI parameter after the first, like the ;5 in ESC[1;5A, is ignored. A control byte or
// LF inside a sequence drops the sequence but keeps the byte, as Enter for LF. A new ESC abandons
// the pending sequence and starts another.
INSTANTIATE_TEST_SUITE_P(
    Table, Keys,
    ::testing::Values(
        KeyCase{"DelIsBackspace",
                "ab\x7f"
                "c",
                "ab\bc"},
        KeyCase{"BackspaceStays", "a\b", "a\b"},
        KeyCase{"PlainTextAndControls", "Hi!\r\t\x0b\x13\x11", "Hi!\r\t\x0b\x13\x11"},
        // Enter: CR, a lone LF (raw clients, pipes), and CR LF as one.
        KeyCase{"LoneLfIsEnter", "a\nb\n", "a\rb\r"},
        KeyCase{"CrLfIsOneEnter", "a\r\nb\r\n", "a\rb\r"},
        KeyCase{"LfAfterLfIsAnotherEnter", "\n\n", "\r\r"},
        KeyCase{"CrCrLfIsTwoEnters", "\r\r\n", "\r\r"},
        KeyCase{"LfAfterAnEscIsEnter", "\x1b\n", "\x1b\r"},
        KeyCase{"LfEndsAnUnfinishedSequence", "\x1b[1\nx", "\rx"},
        KeyCase{"NulAfterCrStillAnnouncesAKey", std::string("\r\0H", 3), std::string("\r\0H", 3)},
        KeyCase{"CsiArrows", "\x1b[A\x1b[B\x1b[C\x1b[D",
                key(0x48) + key(0x50) + key(0x4D) + key(0x4B)},
        KeyCase{"Ss3Arrows", "\x1bOA\x1bOB\x1bOC\x1bOD",
                key(0x48) + key(0x50) + key(0x4D) + key(0x4B)},
        KeyCase{"HomeEndBothForms", "\x1b[H\x1b[F\x1bOH\x1bOF",
                key(0x47) + key(0x4F) + key(0x47) + key(0x4F)},
        KeyCase{"EditingKeysVt220", "\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~",
                key(0x47) + key(0x52) + key(0x53) + key(0x4F) + key(0x49) + key(0x51)},
        KeyCase{"HomeEndRxvt", "\x1b[7~\x1b[8~", key(0x47) + key(0x4F)},
        KeyCase{"F1ToF4Ss3", "\x1bOP\x1bOQ\x1bOR\x1bOS",
                key(0x3B) + key(0x3C) + key(0x3D) + key(0x3E)},
        KeyCase{"F1ToF5Tilde", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~",
                key(0x3B) + key(0x3C) + key(0x3D) + key(0x3E) + key(0x3F)},
        KeyCase{"F6ToF10Tilde", "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
                key(0x40) + key(0x41) + key(0x42) + key(0x43) + key(0x44)},
        KeyCase{"F1ToF5LinuxConsole", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
                key(0x3B) + key(0x3C) + key(0x3D) + key(0x3E) + key(0x3F)},
        KeyCase{"AnsiBbsEditingKeys", "\x1b[K\x1b[V\x1b[U\x1b[@",
                key(0x4F) + key(0x49) + key(0x51) + key(0x52)},
        KeyCase{"ModifiersAreIgnored", "\x1b[1;5A\x1b[5;2~\x1b[1;2P",
                key(0x48) + key(0x49) + key(0x3B)},
        KeyCase{"KeysAmongText", "x\x1b[Ay\x7fz", "x" + key(0x48) + "y\bz"},
        // Dropped without harm: unknown, malformed and overlong sequences.
        KeyCase{"UnknownFinalDropped", "a\x1b[Zb\x1b[200~c\x1bOxd", "abcd"},
        KeyCase{"UnknownLinuxKeyDropped", "a\x1b[[Fb", "ab"},
        KeyCase{"PrivateParametersDropped", "a\x1b[?1;2Ab", "ab"},
        KeyCase{"ThreeNumbersDropped", "a\x1b[1;2;3Ab", "ab"},
        KeyCase{"OverlongDropped", "a\x1b[" + std::string(40, '1') + "~b", "ab"},
        KeyCase{"HugeNumberDropped", "a\x1b[99999~b", "ab"},
        KeyCase{"BrokenByControlKeepsTheControl", "a\x1b[1\rb", "a\rb"},
        KeyCase{"BrokenByEscapeStartsAnew", "a\x1b[1\x1b[Bb", "a" + key(0x50) + "b"},
        KeyCase{"EscapeBeforeALetterIsAnEscape", "\x1bx", "\x1bx"},
        KeyCase{"EscapeEscapeArrow", "\x1b\x1b[A", "\x1b" + key(0x48)},
        KeyCase{"CursorReportNeverReachesTheDoor", "a\x1b[12;40Rb", "ab"},
        KeyCase{"NulPassesAsBefore", std::string("\0\x48", 2), std::string("\0\x48", 2)}),
    [](const auto& info) { return std::string(info.param.name); });

// Trace: ESC at 1000 is held and due_ns becomes 1000 + kLater. Expiring 1 ns early emits nothing.
// Expiring exactly at the due time emits the ESC, and due_ns returns to UINT64_MAX, meaning
// nothing is held. A '[' after that is plain text.
TEST(LoneEscape, ArrivesAfterItsWait) {
  InputDecoder decoder;
  std::string out;
  decoder.feed('\x1b', 1000, out);
  EXPECT_EQ(out, "");
  EXPECT_EQ(decoder.due_ns(), 1000 + kLater);
  decoder.expire(1000 + kLater - 1, out);
  EXPECT_EQ(out, "");
  decoder.expire(1000 + kLater, out);
  EXPECT_EQ(out, "\x1b");
  EXPECT_EQ(decoder.due_ns(), UINT64_MAX);
  decoder.feed('[', 1000 + kLater, out);  // after the wait: an ordinary key
  EXPECT_EQ(out, "\x1b[");
}

// An expire call between the pieces, at half the wait, leaves the sequence intact. The bytes ESC [
// B still decode to a single down-arrow key, scan 0x50.
TEST(LoneEscape, ASequenceInTwoPiecesWithinTheWaitIsOneKey) {
  InputDecoder decoder;
  std::string out;
  decoder.feed('\x1b', 0, out);
  decoder.feed('[', kLater / 2, out);
  decoder.expire(kLater / 2, out);
  decoder.feed('B', kLater / 2, out);
  EXPECT_EQ(out, key(0x50));
}

// The unfinished ESC[12 is dropped at its deadline with no output at all. The "3~" that follows no
// longer belongs to any sequence, so it passes through as plain text.
TEST(LoneEscape, AnUnfinishedSequenceIsDroppedAfterTheWait) {
  InputDecoder decoder;
  std::string out;
  feed(decoder, "\x1b[12", 0, out);
  decoder.expire(kLater, out);
  feed(decoder, "3~x", kLater, out);
  EXPECT_EQ(out, "3~x");
}

struct Utf8Case {
  const char* name;
  std::string in, out;
};

class Utf8Input : public ::testing::TestWithParam<Utf8Case> {};

// In the UTF-8 profile each well-formed code point becomes one code page 437 byte or nothing.
// Malformed input drops only its own bytes.
TEST_P(Utf8Input, BecomesCodePage437OrNothing) {
  EXPECT_EQ(decode(GetParam().in, true), GetParam().out);
}

// Dropped: characters with no code page 437 glyph, and glyphs that code page 437 shows for control
// codes, since the door would read those bytes as the controls. Overlong forms, surrogates and
// values beyond U+10FFFF are dropped too. A multibyte sequence cut short by an ASCII byte loses
// only its own bytes, and the ASCII byte is decoded normally.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8Input,
    ::testing::Values(Utf8Case{"TwoByteGlyphs", "\xC3\xA9t\xC3\xA9 \xC3\x9F", "\x82t\x82 \xE1"},
                      Utf8Case{"ThreeByteGlyphs", "\xE2\x94\x80\xE2\x95\x94\xE2\x96\x88",
                               "\xC4\xC9\xDB"},
                      Utf8Case{"NoBreakSpaceAndHouse", "\xC2\xA0\xE2\x8C\x82", "\xFF\x7F"},
                      Utf8Case{"NotInTheCodePage",
                               "a\xE2\x82\xAC"
                               "b\xF0\x9F\x98\x80"
                               "c",
                               "abc"},
                      // The glyphs of control codes must not act as the codes.
                      Utf8Case{"ControlGlyphsDropped", "\xE2\x99\x82\xE2\x80\xBC\xE2\x98\xBA", ""},
                      Utf8Case{"StrayContinuationDropped",
                               "a\x80\xBF"
                               "b",
                               "ab"},
                      Utf8Case{"CutShortKeepsTheNextByte",
                               "\xC3"
                               "a\xE2\x94"
                               "b",
                               "ab"},
                      Utf8Case{"OverlongFormsDropped",
                               "\xC0\xAF\xE0\x80\xAF\xC1\xBF"
                               "x",
                               "x"},
                      Utf8Case{"SurrogatesDropped",
                               "\xED\xA0\x80"
                               "x",
                               "x"},
                      Utf8Case{"BeyondUnicodeDropped",
                               "\xF4\x90\x80\x80\xF5\x80"
                               "x",
                               "x"},
                      Utf8Case{"KeysStillWork", "\xC3\xA9\x1b[A\x7f", "\x82" + key(0x48) + "\b"}),
    [](const auto& info) { return std::string(info.param.name); });

// The ANSI profile takes bytes 0x80 to 0xFF as code page 437 already and passes each one through
// unchanged.
TEST(Utf8Input, AnsiProfilePassesCodePage437Unchanged) {
  std::string all;
  for (int b = 0x80; b < 0x100; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(decode(all, false), all);
}

// ESC[3;2R is parsed into row 3, column 2 and kept out of the output. take_cursor_report clears
// the stored report, so a second take finds nothing.
TEST(CursorReport, IsTakenOnce) {
  InputDecoder decoder;
  std::string out;
  feed(decoder, "\x1b[3;2R", 0, out);
  const auto report = decoder.take_cursor_report();
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(report->row, 3);
  EXPECT_EQ(report->column, 2);
  EXPECT_FALSE(decoder.take_cursor_report().has_value());
  EXPECT_EQ(out, "");
}

}  // namespace
