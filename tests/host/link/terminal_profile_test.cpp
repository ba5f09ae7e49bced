// Tests of the caller's terminal: the sysop's setting and the terminal names,
// the UTF-8 output, the choice of a profile for a caller, and the terminal
// link over a scripted line.
#include "host/link/terminal_profile.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/link/terminal_link.h"
#include "host/link/utf8_encoder.h"
#include "host/system/clock.h"
#include "host/system/cp437.h"
#include "tests/support/scripted_link.h"

namespace {

using host::TerminalProfile;

// Only the exact lower-case words are accepted: empty and "auto" mean the profile is chosen for
// each caller, and "ansi" and "utf8" fix it. Any other spelling, including a different case or a
// trailing space, gives no value.
TEST(TerminalSetting, ParsesTheEnvironmentSetting) {
  EXPECT_TRUE(host::parse_terminal_setting("")->automatic);  // unset: chosen per caller
  EXPECT_FALSE(host::parse_terminal_setting("ansi")->automatic);
  EXPECT_EQ(host::parse_terminal_setting("ansi")->profile, TerminalProfile::kAnsi);
  EXPECT_FALSE(host::parse_terminal_setting("utf8")->automatic);
  EXPECT_EQ(host::parse_terminal_setting("utf8")->profile, TerminalProfile::kUtf8);
  EXPECT_TRUE(host::parse_terminal_setting("auto")->automatic);
  for (const char* bad : {"UTF8", "utf-8", "vt100", "ansi ", "x"}) {
    EXPECT_FALSE(host::parse_terminal_setting(bad).has_value()) << bad;
  }
}

// Names match regardless of case. Families such as "screen.", "screen-" and "tmux-" count as
// UTF-8, while near misses such as "vt" and "xtermish" are unknown and give no profile.
TEST(TerminalNames, TellTheProfile) {
  for (const char* name : {"ANSI", "ansi", "ansi-bbs", "PCANSI", "syncterm"}) {
    EXPECT_EQ(host::profile_for_terminal_type(name), TerminalProfile::kAnsi) << name;
  }
  for (const char* name : {"xterm", "XTERM-256COLOR", "vt100", "VT220", "putty", "screen.xterm",
                           "screen-256color", "tmux-256color", "linux", "rxvt-unicode"}) {
    EXPECT_EQ(host::profile_for_terminal_type(name), TerminalProfile::kUtf8) << name;
  }
  for (const char* name : {"", "UNKNOWN", "dumb", "vt", "xtermish", "network-virtual-terminal"}) {
    EXPECT_FALSE(host::profile_for_terminal_type(name).has_value()) << name;
  }
}

// The buffer has kMaxExpansion bytes past the limit of 64, because encode may write beyond its
// limit to finish an expansion. It returns the input it consumed and sets `written`, so the loop
// keeps going until all input is consumed. Passing the same encoder again keeps its state between
// calls.
std::string encode(host::Utf8Encoder& encoder, const std::string& in) {
  std::string out;
  uint8_t buffer[64 + host::Utf8Encoder::kMaxExpansion];
  size_t done = 0;
  while (done < in.size()) {
    size_t written = 0;
    done += encoder.encode(reinterpret_cast<const uint8_t*>(in.data()) + done, in.size() - done,
                           buffer, 64, written);
    out.append(reinterpret_cast<char*>(buffer), written);
  }
  return out;
}

std::string encode(const std::string& in) {
  host::Utf8Encoder encoder;
  return encode(encoder, in);
}

// NUL, BEL, BS, TAB, LF, CR, 0x11 and 0x13 pass through as control bytes, and every other byte
// becomes its code page 437 glyph in UTF-8. Form feed and ESC are skipped because they rewrite
// output or start a sequence; the table below covers them.
TEST(Utf8Output, EveryGlyphOfTheCodePage) {
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<uint8_t>(b);
    const bool control = byte == 0 || byte == 7 || byte == 8 || byte == 9 || byte == 10 ||
                         byte == 13 || byte == 0x11 || byte == 0x13;
    if (byte == 0x0C || byte == 0x1B) continue;
    std::string expected;
    if (control) {
      expected.push_back(static_cast<char>(byte));
    } else {
      host::append_utf8(expected, host::cp437_glyph(byte));
    }
    EXPECT_EQ(encode(std::string(1, static_cast<char>(byte))), expected) << b;
  }
}

struct OutputCase {
  const char* name;
  std::string in, out;
};

class Utf8Screen : public ::testing::TestWithParam<OutputCase> {};

// Only ESC[2J gets a cursor home added after it. A form feed becomes home and clear, and a high
// byte inside a sequence ends the sequence and is translated. Bytes 0x01, 0x10, 0x1A and 0x7F are
// shown as glyphs, unlike the control bytes passed above.
TEST_P(Utf8Screen, Translates) {
  EXPECT_EQ(encode(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Utf8Screen,
    ::testing::Values(OutputCase{"BoxAndText", "\xC9\xCD\xBB Hi \xB3\r\n", "╔═╗ Hi │\r\n"},
                      OutputCase{"SequencesPassUnchanged", "\x1b[0;1;32mA\x1b[7C\x1b[K\x1b[12;5H",
                                 "\x1b[0;1;32mA\x1b[7C\x1b[K\x1b[12;5H"},
                      OutputCase{"ClearScreenHomesTheCursor", "a\x1b[2Jb", "a\x1b[2J\x1b[Hb"},
                      OutputCase{"OtherClearsDoNot", "\x1b[J\x1b[0J\x1b[22J\x1b[2K",
                                 "\x1b[J\x1b[0J\x1b[22J\x1b[2K"},
                      OutputCase{"FormFeedHomesAndClears", "x\x0Cy", "x\x1b[H\x1b[2Jy"},
                      OutputCase{"GlyphsInsideASequenceEndIt", "\x1b[2\xC4", "\x1b[2─"},
                      OutputCase{"EscapeThenGlyph", "\x1b\xDB", "\x1b█"},
                      OutputCase{"ControlGlyphs", "\x01\x10\x1a\x7f", "☺►→⌂"}),
    [](const auto& info) { return std::string(info.param.name); });

// The encoder remembers the partial ESC[2 across calls, so the J in the third call completes the
// clear and the home is added.
TEST(Utf8Output, AClearSplitAcrossWritesIsStillSeen) {
  host::Utf8Encoder encoder;
  EXPECT_EQ(encode(encoder, "\x1b"), "\x1b");
  EXPECT_EQ(encode(encoder, "[2"), "[2");
  EXPECT_EQ(encode(encoder, "J\xDB"), "J\x1b[H█");
}

// Each form feed expands to 7 bytes (ESC[H and ESC[2J). After the first, 7 bytes are written,
// under the limit of 10; the second brings the total to 14, and encoding stops there, within the
// limit plus kMaxExpansion.
TEST(Utf8Output, StopsAtItsLimitWithinTheExpansion) {
  host::Utf8Encoder encoder;
  const std::string in(100, '\x0C');
  uint8_t buffer[10 + host::Utf8Encoder::kMaxExpansion];
  size_t written = 0;
  const size_t taken =
      encoder.encode(reinterpret_cast<const uint8_t*>(in.data()), in.size(), buffer, 10, written);
  EXPECT_EQ(taken, 2u);
  EXPECT_EQ(written, 14u);
}

// ---- choosing a profile ----

constexpr uint64_t kMs = 1'000'000;
// Returns to column 1, writes one three-byte UTF-8 character, then requests the cursor position. A
// terminal that shows one character reports column 2; one that shows three reports column 4.
const std::string kProbe = "\r\xE2\xA3\xA0\x1b[6n";
// Blanks what the probe left on the line and returns to column 1.
const std::string kErase = "\r        \r";

host::PeerTerminal peer(bool settled, const std::string& type = "") {
  host::PeerTerminal p;
  p.type_settled = settled;
  p.type = type;
  return p;
}

TEST(ProfileChooser, AKnownTelnetTerminalTypeDecidesWithoutAProbe) {
  for (const auto& [type, profile] : {std::pair{"XTERM", TerminalProfile::kUtf8},
                                      std::pair{"ansi-bbs", TerminalProfile::kAnsi}}) {
    host::ProfileChooser chooser(0);
    std::string out;
    // While the type is unsettled, nothing is decided and nothing is written.
    chooser.step(10 * kMs, peer(false), out);
    EXPECT_FALSE(chooser.profile());
    chooser.step(20 * kMs, peer(true, type), out);
    EXPECT_EQ(chooser.profile(), profile);
    EXPECT_EQ(out, "");
  }
}

// An unknown type, a refused one and a link without telnet each lead to an immediate probe.
TEST(ProfileChooser, AnUnknownOrRefusedTypeOrNoTelnetLeadsToTheProbe) {
  for (const auto& p :
       {std::optional<host::PeerTerminal>(peer(true, "UNKNOWN")),
        std::optional<host::PeerTerminal>(peer(true)), std::optional<host::PeerTerminal>()}) {
    host::ProfileChooser chooser(0);
    std::string out;
    chooser.step(0, p, out);
    EXPECT_EQ(out, kProbe);
    EXPECT_TRUE(chooser.awaiting_report());
  }
}

// The wait for the type counts from the start time given to the constructor, here 0; due_ns says
// when the next step matters.
TEST(ProfileChooser, ATelnetClientThatNeverAnswersIsProbedAfterItsWait) {
  host::ProfileChooser chooser(0);
  std::string out;
  chooser.step(host::ProfileChooser::kTypeWaitNs - 1, peer(false), out);
  EXPECT_EQ(out, "");
  EXPECT_EQ(chooser.due_ns(), host::ProfileChooser::kTypeWaitNs);
  chooser.step(host::ProfileChooser::kTypeWaitNs, peer(false), out);
  EXPECT_EQ(out, kProbe);
}

// The row is ignored; only column 2 means UTF-8, while column 4 and column 1 both mean ANSI.
TEST(ProfileChooser, TheColumnAfterTheGlyphDecidesAndTheProbeIsErased) {
  for (const auto& [column, profile] :
       {std::pair{2, TerminalProfile::kUtf8}, std::pair{4, TerminalProfile::kAnsi},
        std::pair{1, TerminalProfile::kAnsi}}) {
    host::ProfileChooser chooser(0);
    std::string out;
    chooser.step(0, std::nullopt, out);
    chooser.cursor_report(5, column, out);
    EXPECT_EQ(chooser.profile(), profile) << column;
    EXPECT_EQ(out, kProbe + kErase);
  }
}

TEST(ProfileChooser, NoAnswerMeansAnsiAfterAboutAThirdOfASecond) {
  host::ProfileChooser chooser(0);
  std::string out;
  chooser.step(0, std::nullopt, out);
  // The probe sent at time 0 is due 300 ms later.
  EXPECT_EQ(chooser.due_ns(), 300 * kMs);
  chooser.step(299 * kMs, std::nullopt, out);
  EXPECT_FALSE(chooser.profile());
  chooser.step(300 * kMs, std::nullopt, out);
  EXPECT_EQ(chooser.profile(), TerminalProfile::kAnsi);
  EXPECT_EQ(out, kProbe + kErase);
  // Once the profile is decided, a late report is ignored.
  chooser.cursor_report(1, 2, out);  // too late: changes nothing
  EXPECT_EQ(chooser.profile(), TerminalProfile::kAnsi);
}

// What the sysop's log is told of each way of choosing.
struct ReasonCase {
  const char* name;
  std::optional<host::PeerTerminal> peer;
  int report_column;  // 0: no answer
  TerminalProfile profile;
  const char* reason;
};

class ProfileReason : public ::testing::TestWithParam<ReasonCase> {};

// The second step comes at kProbeWaitNs, so an unanswered probe has timed out; where the type
// already decided, that step changes nothing.
TEST_P(ProfileReason, SaysWhy) {
  const ReasonCase& c = GetParam();
  host::ProfileChooser chooser(0);
  std::string out;
  chooser.step(0, c.peer, out);
  if (c.report_column > 0) chooser.cursor_report(1, c.report_column, out);
  chooser.step(host::ProfileChooser::kProbeWaitNs, c.peer, out);
  EXPECT_EQ(chooser.profile(), c.profile);
  EXPECT_EQ(chooser.reason(), c.reason);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ProfileReason,
    ::testing::Values(
        ReasonCase{"TerminalType", peer(true, "xterm"), 0, TerminalProfile::kUtf8,
                   "terminal type \"xterm\""},
        ReasonCase{"AnsiBbsTerminalType", peer(true, "ANSI"), 0, TerminalProfile::kAnsi,
                   "terminal type \"ANSI\""},
        ReasonCase{"CursorReport", std::nullopt, 2, TerminalProfile::kUtf8,
                   "cursor report at column 2"},
        ReasonCase{"CursorReportOfThreeColumns", std::nullopt, 4, TerminalProfile::kAnsi,
                   "cursor report at column 4"},
        ReasonCase{"NoAnswer", std::nullopt, 0, TerminalProfile::kAnsi, "no cursor report"},
        ReasonCase{"UnknownTypeThenReport", peer(true, "foo"), 2, TerminalProfile::kUtf8,
                   "cursor report at column 2 (terminal type \"foo\" unknown)"}),
    [](const auto& info) { return std::string(info.param.name); });

// give_up ends the choice, and the reason names the stage it was in.
TEST(ProfileChooser, GivingUpSaysSo) {
  host::ProfileChooser awaiting_type(0), probing(0);
  std::string out;
  awaiting_type.step(0, peer(false), out);
  awaiting_type.give_up(out);
  EXPECT_EQ(awaiting_type.reason(), "the door ended before the terminal type came");
  probing.step(0, std::nullopt, out);
  probing.give_up(out);
  EXPECT_EQ(probing.reason(), "the door ended before a cursor report");
}

// ---- the terminal link ----

struct TerminalOver : ::testing::Test {
  // The TerminalLink owns the scripted line once it is moved in, so `line` is valid only while the
  // returned link lives. The tests advance `clock` to move the link's time.
  std::unique_ptr<host::TerminalLink> make(host::TerminalSetting setting) {
    auto scripted = std::make_unique<testing_support::ScriptedLink>();
    line = scripted.get();
    return std::make_unique<host::TerminalLink>(std::move(scripted), setting, clock);
  }
  // Returns how many of the door's bytes the link took, which may differ from what reaches the
  // line.
  static size_t write(host::Link& link, const std::string& bytes) {
    return link.write_bytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  static std::string read(host::Link& link) {
    std::string got;
    while (link.readable() > 0) got.push_back(static_cast<char>(link.read_byte()));
    return got;
  }
  host::VirtualClock clock;
  testing_support::ScriptedLink* line = nullptr;
};

// All 256 byte values, then a clear and a form feed, which ANSI must also leave untouched.
std::string every_byte() {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  return all + "\x1b[2J\x0C";
}

TEST_F(TerminalOver, AnsiSendsTheDoorsBytesUnchanged) {
  // A default setting yields the ANSI profile at once.
  auto link = make({});
  EXPECT_EQ(link->profile(), TerminalProfile::kAnsi);
  EXPECT_EQ(write(*link, every_byte()), every_byte().size());
  EXPECT_EQ(line->output(), every_byte());
}

TEST_F(TerminalOver, Utf8SendsGlyphs) {
  auto link = make({false, TerminalProfile::kUtf8});
  // The count is of the door's bytes, six, although more bytes go out on the line.
  EXPECT_EQ(write(*link, "\xC9\xCD\x1b[2J"), 6u);
  EXPECT_EQ(line->output(), "╔═\x1b[2J\x1b[H");
}

TEST_F(TerminalOver, Utf8SeesAClearSplitAcrossWrites) {
  auto link = make({false, TerminalProfile::kUtf8});
  for (const char* piece : {"ab\x1b", "[", "2", "Jcd"}) write(*link, piece);
  EXPECT_EQ(line->output(), "ab\x1b[2J\x1b[Hcd");
}

TEST_F(TerminalOver, KeysAreDecodedInEveryProfile) {
  for (const auto profile : {TerminalProfile::kAnsi, TerminalProfile::kUtf8}) {
    auto link = make({false, profile});
    line->send("a\x7f\x1b[D");
    link->pump();
    // 0x7F becomes backspace, and the ESC[D sequence becomes the two bytes NUL and 0x4B.
    EXPECT_EQ(read(*link), std::string("a\b\0\x4B", 4));
  }
}

TEST_F(TerminalOver, UnicodeFromTheCallerOnlyInUtf8) {
  auto ansi = make({});
  line->send("\xC3\xA9");
  ansi->pump();
  EXPECT_EQ(read(*ansi), "\xC3\xA9");
  auto utf8 = make({false, TerminalProfile::kUtf8});
  line->send("\xC3\xA9");
  utf8->pump();
  // Under UTF-8 the caller's two-byte é becomes the single code page byte 0x82; under ANSI it
  // passes unchanged.
  EXPECT_EQ(read(*utf8), "\x82");
}

TEST_F(TerminalOver, ALoneEscapeIsDueAndArrivesAfterItsWait) {
  auto link = make({});
  line->send("\x1b");
  link->pump();
  EXPECT_EQ(link->readable(), 0u);
  // A lone ESC is held in case a sequence follows; after kSequenceWaitNs it is delivered, and
  // UINT64_MAX then means nothing is pending.
  EXPECT_EQ(link->due_ns(), host::InputDecoder::kSequenceWaitNs);
  clock.advance_to_ns(link->due_ns());
  link->pump();
  EXPECT_EQ(read(*link), "\x1b");
  EXPECT_EQ(link->due_ns(), UINT64_MAX);
}

TEST_F(TerminalOver, AutoHoldsTheDoorsOutputUntilTheProbeIsAnswered) {
  auto link = make({true});
  EXPECT_EQ(line->output(), kProbe);  // a scripted line cannot tell a terminal type
  // Until the profile is known, the link refuses the door's output and drops CTS.
  EXPECT_FALSE(link->writable());
  EXPECT_FALSE(link->modem_status().cts);
  EXPECT_EQ(write(*link, "\xCD"), 0u);
  // The report is at row 7, column 2, so the profile is UTF-8; it is removed from the input while
  // the keys around it go through.
  line->send("x\x1b[7;2Ry");  // a key typed meanwhile, and the answer
  link->pump();
  EXPECT_EQ(link->profile(), TerminalProfile::kUtf8);
  EXPECT_EQ(read(*link), "xy");  // the answer never reaches the door
  EXPECT_TRUE(link->modem_status().cts);
  EXPECT_EQ(write(*link, "\xCD"), 1u);
  EXPECT_EQ(line->output(), kProbe + kErase + "═");
}

TEST_F(TerminalOver, AutoWithoutAnAnswerIsAnsiOnceTheWaitIsOver) {
  auto link = make({true});
  link->pump();
  EXPECT_FALSE(link->profile());
  clock.advance_to_ns(link->due_ns());
  link->pump();
  EXPECT_EQ(link->profile(), TerminalProfile::kAnsi);
  EXPECT_EQ(write(*link, "\xCD"), 1u);
  // Under ANSI the door's byte goes out raw after the erase.
  EXPECT_EQ(line->output(), kProbe + kErase + "\xCD");
}

TEST_F(TerminalOver, AutoTellsTheSysopTheProfileAndWhyOnce) {
  std::vector<std::string> notes;
  auto scripted = std::make_unique<testing_support::ScriptedLink>();
  line = scripted.get();
  host::TerminalLink link(std::move(scripted), {true}, clock,
                          [&](const std::string& note) { notes.push_back(note); });
  EXPECT_TRUE(notes.empty());
  line->send("\x1b[3;2R");
  // Two pumps give one note: the choice is reported only once.
  link.pump();
  link.pump();
  EXPECT_EQ(notes, std::vector<std::string>{"caller's terminal: utf8, cursor report at column 2"});
}

TEST_F(TerminalOver, AFixedProfileTellsNothing) {
  std::vector<std::string> notes;
  auto scripted = std::make_unique<testing_support::ScriptedLink>();
  line = scripted.get();
  host::TerminalLink link(std::move(scripted), {false, TerminalProfile::kUtf8}, clock,
                          [&](const std::string& note) { notes.push_back(note); });
  link.pump();
  EXPECT_TRUE(notes.empty());
}

TEST_F(TerminalOver, ALinkThatMustEmptyDoesNotWaitForTheChoice) {
  auto link = make({true});
  // Draining forces the choice to ANSI at once and writes the erase.
  link->drain(1000);
  EXPECT_EQ(link->profile(), TerminalProfile::kAnsi);
  EXPECT_EQ(line->output(), kProbe + kErase);
}

TEST_F(TerminalOver, Utf8OutputWaitsForRoomOnTheLineWithoutLoss) {
  auto link = make({false, TerminalProfile::kUtf8});
  line->set_bytes_per_pump(100);
  line->pump();
  std::string door;
  // The door alternates 'a' and 0xCD; each 0xCD becomes three UTF-8 bytes, so 2000 door bytes
  // become 4000 bytes on a line that takes 100 per pump.
  for (int i = 0; i < 2000; ++i) door.push_back(static_cast<char>(i % 2 ? 0xCD : 'a'));
  size_t taken = 0;
  for (int round = 0; round < 1000 && taken < door.size(); ++round) {
    taken += write(*link, door.substr(taken));
    link->pump();
  }
  // Extra pumps flush whatever is still waiting once the door's bytes are all taken.
  for (int round = 0; round < 100; ++round) link->pump();
  ASSERT_EQ(taken, door.size());
  std::string expected;
  for (int i = 0; i < 1000; ++i) expected += "a═";
  EXPECT_EQ(line->output(), expected);
}

}  // namespace
