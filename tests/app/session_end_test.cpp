// Tests of how soon a session ends, on the virtual clock: from the moment
// the sysop presses F8 (at the menu, at a listing's More, in the file
// display), the caller types X, the caller's time runs out or the BBS's event
// comes, to the program's end, with the machine sleeping through ticks as the
// programs do.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>

#include "app/nodeseek.h"
#include "doorlib/door.h"
#include "tests/support/drop_files.h"
#include "tests/support/test_machine.h"

namespace {

using testing_support::ProgramExit;
using testing_support::TestMachine;

constexpr double kTick = 65536.0 / 1193182;
constexpr uint64_t kNsPerSecond = 1'000'000'000;
constexpr host::Key kF8{0, 0x42};

enum class Moment {
  kF8AtTheMenu,
  kF8AtAListingsMore,
  kF8InTheFileDisplay,
  kCallersX,
  kTimeUp,
  kEventCut
};

struct EndCase {
  const char* name;
  Moment moment;
  int exit_code;
};

void PrintTo(const EndCase& c, std::ostream* os) {
  *os << c.name;
}

class SessionEnd : public ::testing::TestWithParam<std::tuple<int, EndCase>> {
 protected:
  SessionEnd() {
    tm.machine().set_poll_interval(std::get<0>(GetParam()));
    tm.machine().set_sleeps_through_ticks(true);
  }

  const EndCase& end_case() const { return std::get<1>(GetParam()); }

  // A remote caller on COM1 who logged on at 12:00, the clock's start.
  void write_data() {
    testing_support::PcboardSys drop_file;
    drop_file.text(56, "12:00", 5);
    if (end_case().moment == Moment::kTimeUp) drop_file.word(109, 1);
    if (end_case().moment == Moment::kEventCut) {
      drop_file.text(112, "12:03", 5);
      drop_file.flag(117, true);
    }
    dir.write("PCBOARD.SYS", drop_file.as_string());
    dir.write("nodeseek.cfg", "D\r\n");
    std::string list, doc;
    for (int i = 0; i < 60; ++i) list += "212-555-0100 NEW YORK, NY        A BOARD  9*\r\n";
    for (int i = 0; i < 100; ++i)
      doc += "How to search the list, line " + std::to_string(i) + "\r\n";
    dir.write("BBSROLL", list);
    dir.write("inst.doc", doc);
  }

  // The sysop or the caller acts a little after the prompt has gone out.
  void act_soon(bool sysop) {
    const uint64_t at = tm.clock().now_ns() + kNsPerSecond / 3;
    moment_ = static_cast<double>(at) / 1e9;
    tm.clock().at(at, [this, sysop] {
      if (sysop) {
        tm.console().type(kF8);
      } else {
        tm.link().send("x\r");
      }
    });
  }

  // What the caller answers at each prompt, until the moment is set up.
  void answer(const std::string& received) {
    if (received.ends_with("Press (Enter) to continue: ")) tm.link().send("\r");
    if (moment_ >= 0) return;
    const Moment m = end_case().moment;
    if (received.ends_with("Command? ")) {
      if (m == Moment::kF8AtTheMenu || m == Moment::kCallersX) act_soon(m == Moment::kF8AtTheMenu);
      if (m == Moment::kF8AtAListingsMore) tm.link().send("a\r");
      if (m == Moment::kF8InTheFileDisplay) tm.link().send("i\r");
    }
    if (received.ends_with("to return to Main Menu: ")) tm.link().send("212\r");
    if (received.ends_with("(Y)es or (N)o (Enter)=Yes:") ||
        received.ends_with("(N)o, (NS)nonstop? ")) {
      act_soon(true);
    }
  }

  // Runs the program; the machine time at its end, and its exit code.
  std::pair<double, int> run() {
    tm.link().set_watcher([this](const std::string& received) { answer(received); });
    char program[] = "nodeseek", drop_file[] = "PCBOARD.SYS";
    char* argv[] = {program, drop_file, nullptr};
    int code;
    try {
      code = nodeseek_main(2, argv);
    } catch (const ProgramExit& exit) {
      code = exit.code;
    }
    // The program's end would close what it left open: the configuration,
    // and the BBS list of a listing the session ended in.
    for (FILE** stream : {&cfg_p, &fp}) {
      if (*stream) std::fclose(*stream);
      *stream = nullptr;
    }
    return {tm.seconds(), code};
  }

  TestMachine tm;
  testing_support::Scratch dir;
  double moment_ = -1;
};

// Time runs out when the DOS clock reaches the minute past the caller's
// last: 12:02 for one minute left at 12:00, 12:04 for an event at 12:03.
double minute_due(const EndCase& c) {
  return c.moment == Moment::kTimeUp ? 120 : 240;
}

TEST_P(SessionEnd, EndsWithinATickOfItsMoment) {
  write_data();
  const EndCase& c = end_case();
  if (c.moment == Moment::kTimeUp || c.moment == Moment::kEventCut) moment_ = minute_due(c);
  const auto [ended, code] = run();
  ASSERT_GE(moment_, 0) << "the session never reached its moment";
  EXPECT_GE(ended, moment_);
  EXPECT_LE(ended - moment_, kTick + 1e-6);
  EXPECT_EQ(code, c.exit_code);
  if (c.moment == Moment::kTimeUp || c.moment == Moment::kEventCut) {
    EXPECT_EQ(time_expired, 1);
  }
}

std::string end_case_name(const EndCase& c) {
  return c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Moments, SessionEnd,
    ::testing::Combine(
        ::testing::ValuesIn(testing_support::kPollIntervals),
        ::testing::Values(EndCase{"F8AtTheMenu", Moment::kF8AtTheMenu, 1},
                          EndCase{"F8AtAListingsMore", Moment::kF8AtAListingsMore, 1},
                          EndCase{"F8InTheFileDisplay", Moment::kF8InTheFileDisplay, 1},
                          EndCase{"CallersX", Moment::kCallersX, 0},
                          EndCase{"TimeUp", Moment::kTimeUp, 1},
                          EndCase{"EventCut", Moment::kEventCut, 1})),
    [](const auto& info) {
      return end_case_name(std::get<1>(info.param)) + "_" +
             testing_support::poll_interval_name(std::get<0>(info.param));
    });

}  // namespace
