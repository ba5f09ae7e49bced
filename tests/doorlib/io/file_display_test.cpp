// Tests of the file display: chunks, paging, the non-stop option, Ctrl-K.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "tests/doorlib/io/io_fixture.h"
#include "tests/support/drop_files.h"
#include "tests/support/text.h"

namespace {

using testing_support::CallerIo;
using testing_support::lf_only;
using testing_support::Scratch;

constexpr const char* kMore = "More: ";

struct FileDisplay : CallerIo {
  FileDisplay() {
    display_buffer = buffer;
    debug_on();
    // The caller answers each More question once it is on the screen.
    tm.link().set_watcher([this](const std::string& seen) {
      if (seen.size() < 6 || seen.compare(seen.size() - 6, 6, kMore) != 0 || answers_.empty())
        return;
      // Each answer runs up to and including its CR, so with answers "\rns\r" the first question
      // gets "\r" and the second gets "ns\r".
      const size_t end = answers_.find('\r');
      tm.link().send(answers_.substr(0, end + 1));
      answers_.erase(0, end + 1);
    });
  }

  // Shows `text` from a file, answering each More question from `answers`.
  std::string show(const std::string& text, const std::string& answers = "", int page = 5) {
    // The file always goes into the scratch directory under the same name, so each call to show
    // replaces the text of the one before.
    dir.write("SHOW.TXT", text);
    // A page length of 0 turns the More question off, as PageLengthZeroNeverPauses shows.
    page_length = static_cast<uint8_t>(page);
    answers_ = answers;
    // Draining the link first means the returned text holds only what display_file sends.
    caller();
    display_file("SHOW.TXT");
    return caller();
  }

  // Builds n lines of five bytes each, with numbers below 10 given a leading zero. For example,
  // lines(2, 9) gives "L09\r\nL10\r\n".
  static std::string lines(int n, int from = 1) {
    std::string text;
    for (int i = from; i < from + n; ++i)
      text += "L" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "\r\n";
    return text;
  }

  // The search resumes one byte after each match, so overlapping matches are counted too.
  static int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  uint8_t buffer[2048];
  Scratch dir;
  std::string answers_;
};

// Pages of five put questions after L05 and after L10, and L11 and L12 follow the last question.
// Each Enter answer continues the display.
TEST_F(FileDisplay, TwelveShortLinesInPagesOfFive) {
  const std::string shown = show(lines(12), "\r\r");
  EXPECT_EQ(count(shown, kMore), 2);
  EXPECT_LT(shown.find("L05"), shown.find(kMore));
  EXPECT_GT(shown.find("L06"), shown.find(kMore));
  EXPECT_GT(shown.find("L11"), shown.rfind(kMore));
  // Each line appears exactly once, so paging neither repeats nor drops a line.
  for (int i = 1; i <= 12; ++i) EXPECT_EQ(count(shown, lines(1, i)), 1) << i;
  // The answers to the More questions leave nothing behind on the command line.
  EXPECT_EQ(cmdline[0], 0);
}

TEST_F(FileDisplay, StackedNonStopAsksNothing) {
  // V is taken as the menu choice, and the stacked NS is left for the display to find.
  type("v ns\r");
  get_cmdline();
  get_nextpar();  // the menu took V
  const std::string shown = show(lines(12));
  EXPECT_EQ(count(shown, kMore), 0);
  EXPECT_NE(shown.find("L12"), std::string::npos);
}

TEST_F(FileDisplay, NonStopAnsweredAtTheFirstQuestion) {
  // NS at the first question runs the remaining 25 lines without another question.
  const std::string shown = show(lines(30), "ns\r");
  EXPECT_EQ(count(shown, kMore), 1);
  EXPECT_NE(shown.find("L30"), std::string::npos);
}

TEST_F(FileDisplay, NoAtTheFirstQuestionStops) {
  // The error text from this missing file is drained by the first caller() inside show.
  EXPECT_EQ(display_file("NOSUCH.TXT"), 0);
  // Answering N at the first question ends the display after L05, and the answer is not left on
  // the command line.
  const std::string shown = show(lines(12), "n\r");
  EXPECT_EQ(shown.find("L06"), std::string::npos);
  EXPECT_EQ(cmdline[0], 0);
}

TEST_F(FileDisplay, APageEndingWithTheFileAsksNothing) {
  // Ten lines in pages of five need only one question, because the second page ends with the file.
  EXPECT_EQ(count(show(lines(10)), kMore), 1);  // between the two pages only
}

TEST_F(FileDisplay, APageEndingAtABlockEndAsksBeforeTheNextBlock) {
  // Five lines of exactly 400 bytes each fill the first 2000-byte block.
  std::string text;
  // Each line is 398 letters plus CR LF, which makes 400 bytes.
  for (int i = 0; i < 5; ++i) text += std::string(398, static_cast<char>('a' + i)) + "\r\n";
  text += "next block\r\n";
  // Five lines counting five each reach the page length of 25 exactly where the block ends, so the
  // question comes before "next block".
  const std::string shown = show(text, "\r", 25);  // 400-byte lines count as 5 each
  ASSERT_EQ(count(shown, kMore), 1);
  EXPECT_LT(shown.find(std::string(10, 'b')), shown.find(kMore));
  EXPECT_GT(shown.find("next block"), shown.find(kMore));
}

TEST_F(FileDisplay, LongLinesCountTwiceAndEightyCharactersOnce) {
  // An 80-character line counts as one line, so 1 + 5 = 6 lines need a question. A 100-character
  // line counts as two: 2 + 3 = 5 fits the page and ends with the file, while 2 + 4 = 6 needs a
  // question.
  EXPECT_EQ(count(show(std::string(80, 'x') + "\r\n" + lines(5), "\r", 5), kMore), 1);
  EXPECT_EQ(count(show(std::string(100, 'x') + "\r\n" + lines(3), "\r", 5), kMore), 0);
  EXPECT_EQ(count(show(std::string(100, 'x') + "\r\n" + lines(4), "\r", 5), kMore), 1);
}

TEST_F(FileDisplay, TabBecomesABlankAndNulEndsItsChunk) {
  // The output starts with the display's own CR LF, and the tab reaches the caller as one blank.
  EXPECT_EQ(show("a\tb\r\n", "", 0), "\r\na b\r\n");
  // The explicit length of 12 keeps the NUL in the file, and nothing after it in that chunk is
  // sent, not even the line's CR LF.
  EXPECT_EQ(show(std::string("abc\0hidden\r\n", 12), "", 0), "\r\nabc");
}

TEST_F(FileDisplay, PageLengthZeroNeverPauses) {
  EXPECT_EQ(count(show(lines(60), "", 0), kMore), 0);
}

TEST_F(FileDisplay, MissingFileAndTheApplicationsOwnMessage) {
  caller();
  EXPECT_EQ(display_file("NOSUCH.TXT"), 0);
  // With no message of its own, the application gets a bell and the standard error text, and
  // display_file returns 0.
  EXPECT_EQ(caller(), "\r\n\a\r\nERROR: Unable to open: NOSUCH.TXT");
  std::strcpy(error_msg11, "No such file here!");
  // Once error_msg11 holds text, that text replaces the standard error and display_file returns 1.
  EXPECT_EQ(display_file("NOSUCH.TXT"), 1);
  EXPECT_EQ(caller(), "\r\nNo such file here!");
}

TEST_F(FileDisplay, CallersCtrlKStopsTheDisplay) {
  // The file is 3000 lines long, so the whole file is far more text than the display sends before
  // the Ctrl-K stops it.
  dir.write("BIG.TXT", lines(3000));
  page_length = 0;
  bool pressed = false;
  // This watcher replaces the fixture's one and presses Ctrl-K once, after 3000 bytes have reached
  // the caller.
  tm.link().set_watcher([&](const std::string& seen) {
    if (!pressed && seen.size() >= 3000) {
      tm.link().send("\x0B");  // the caller has seen enough
      pressed = true;
    }
  });
  display_file("BIG.TXT");
  EXPECT_TRUE(pressed);
  EXPECT_EQ(output_abort, 0);  // cleared at the end
  const std::string shown = caller();
  EXPECT_EQ(shown.find("L3000"), std::string::npos);
  // The text after the Ctrl-K is bounded, so the display stopped long before the end of the file.
  EXPECT_LT(shown.size(), 3000u + 4096u + 254u);
}

TEST_F(FileDisplay, ReadOnlyFilesCanBeShown) {
  dir.write("RO.TXT", "read only\r\n");
  // With only the owner's read permission left, the file can still be shown.
  std::filesystem::permissions("RO.TXT", std::filesystem::perms::owner_read);
  page_length = 0;
  display_file("RO.TXT");
  EXPECT_NE(caller().find("read only"), std::string::npos);
}

TEST_F(FileDisplay, ALineFeedWithoutItsCarriageReturnGetsOne) {
  // The leading "\r\n" is the display's own. Each LF without a CR before it, including the first
  // byte of the file and the last, gets one.
  EXPECT_EQ(show("\none\ntwo\r\nthree\n", "", 0), "\r\n\r\none\r\ntwo\r\nthree\r\n");
  EXPECT_EQ(show("a\rb\n", "", 0), "\r\na\rb\r\n");  // a lone CR stays as it is
}

// A file written with CR LF, shown as is; the same file with LF alone must
// reach the caller as the same bytes, paged the same way.
struct LineEndCase {
  // Gives the instance its test name.
  const char* name;
  std::string crlf_text;
  // The page length for both runs, and answers holds the answers to their More questions.
  int page;
  std::string answers;
};

// Pads "L<i>" with dots to the width, then ends the line with CR LF. For example,
// numbered_lines(2, 3) gives "L1.\r\nL2.\r\n". A label that is already as wide as the width, such
// as "L10" at width 3, gets no dots.
std::string numbered_lines(int n, size_t width) {
  std::string text;
  for (int i = 1; i <= n; ++i) {
    std::string line = "L" + std::to_string(i);
    text += line + std::string(width > line.size() ? width - line.size() : 0, '.') + "\r\n";
  }
  return text;
}

// The caller's time runs from now, so that no long file outlasts it.
struct LineEnds : FileDisplay, ::testing::WithParamInterface<LineEndCase> {
  LineEnds() { time_text(start_time); }
};

TEST_P(LineEnds, LfOnlyFilesLookLikeCrLfFiles) {
  const LineEndCase& c = GetParam();
  const std::string crlf = show(c.crlf_text, c.answers, c.page);
  // Only an unpaged run can be compared byte for byte with the file, because paging adds More
  // questions to the output.
  if (c.page == 0) {
    EXPECT_EQ(crlf, "\r\n" + c.crlf_text);  // CR LF files byte for byte
  }
  // The session must still be running after the first display, or the second run would be cut
  // short.
  EXPECT_EQ(DUMP_USER, 0);
  // The LF-only version must produce exactly the bytes and questions of the CR LF version.
  EXPECT_EQ(show(lf_only(c.crlf_text), c.answers, c.page), crlf);
}

// CrLfAcrossTheBlockEnd puts its CR at byte 2000 and its LF at byte 2001, so the line end is split
// over the two 2000-byte blocks. LinesOfEightyOne uses lines one character past 80.
INSTANTIATE_TEST_SUITE_P(
    Files, LineEnds,
    ::testing::Values(LineEndCase{"TwelveLinesInPagesOfFive", numbered_lines(12, 3), 5, "\r\r"},
                      LineEndCase{"WrappingLines", numbered_lines(9, 100) + numbered_lines(4, 80),
                                  5, "\r\r\r\r\r"},
                      LineEndCase{"LinesOfEightyOne", numbered_lines(12, 81), 4, "\r\r\r\r\r"},
                      LineEndCase{"CrLfAcrossChunkEnds", numbered_lines(40, 125), 0, ""},
                      LineEndCase{"CrLfAcrossTheBlockEnd",
                                  std::string(1999, 'x') + "\r\n" + numbered_lines(3, 5), 0, ""},
                      LineEndCase{"ManyPagesNonStopAtTheSecond", numbered_lines(60, 20), 10,
                                  "\rns\r"}),
    [](const ::testing::TestParamInfo<LineEndCase>& info) { return info.param.name; });

}  // namespace
