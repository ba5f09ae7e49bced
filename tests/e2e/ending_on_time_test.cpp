// End-to-end: how soon the door ends, on every link a BBS gives it, after
// whatever ends a session: the sysop's F8 and Ctrl-Break (on the door's own
// terminal or through nodeseek-watch), the caller's X, an end request, a
// hang-up, and the caller's time running out at the minute's change. Each is
// measured on the real clock to the process gone.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/e2e/timed_node.h"
#include "tests/support/drop_files.h"

namespace e2e {

// A failing case names its link and action.
void PrintTo(NodeLink link, std::ostream* os) {
  *os << link_name(link);
}
void PrintTo(EndAction action, std::ostream* os) {
  *os << action_name(action);
}

}  // namespace e2e

namespace {

using e2e::EndAction;
using e2e::NodeLink;
using e2e::TimedNode;
using testing_support::Scratch;
using namespace std::chrono_literals;

// A door acts within a tick (55 ms) and its end takes a few milliseconds
// more: 0.3 s leaves room for the sanitizers. The bound allows half a second
// of slack on top, since the machine the tests run on is shared and busy,
// and stays below the second a halt that slept through ticks used to add;
// bench/latency_bench measures the figures themselves.
constexpr double kPromptlySeconds = 0.3;
constexpr double kBusyMachineSlackSeconds = 0.5;
constexpr double kBoundSeconds = kPromptlySeconds + kBusyMachineSlackSeconds;

const e2e::Programs kPrograms{NODESEEK_PROGRAM, NODESEEK_WATCH_PROGRAM, NODESEEK_SAMPLE_DIR};

constexpr NodeLink kLinks[] = {NodeLink::kLocal, NodeLink::kStdio, NodeLink::kTelnet,
                               NodeLink::kSerial, NodeLink::kWatched};

using Case = std::tuple<NodeLink, EndAction>;

std::vector<Case> cases_that_apply() {
  std::vector<Case> cases;
  for (NodeLink link : kLinks) {
    for (EndAction action : {EndAction::kF8, EndAction::kCallersX, EndAction::kCtrlBreak,
                             EndAction::kSigterm, EndAction::kHangUp}) {
      if (e2e::applies(link, action)) cases.emplace_back(link, action);
    }
  }
  return cases;
}

int exit_code_after(EndAction action) {
  return action == EndAction::kCallersX ? 0 : 1;
}

// How the log says the session ended.
std::string logged_end(EndAction action) {
  switch (action) {
    case EndAction::kF8:
      return "session end: the sysop ended it";
    case EndAction::kCallersX:
      return "session end: the caller left";
    case EndAction::kTimeUp:
      return "session end: time expired";
    default:  // a closed line or terminal ends the session as a signal does
      return "session end: Ctrl-Break or an end request";
  }
}

class EndingOnTime : public ::testing::TestWithParam<Case> {
 protected:
  Scratch dir;
};

TEST_P(EndingOnTime, TheDoorIsGoneWithinATickOfTheAction) {
  const auto [link, action] = GetParam();
  TimedNode node(kPrograms, link, std::filesystem::current_path() / "node");
  ASSERT_TRUE(node.reach_menu()) << node.what_happened();
  const auto done = node.act(action);
  const e2e::Ending ending = e2e::wait_for_endings({&node}, done, 30s).front();
  ASSERT_GE(ending.seconds, 0) << ending.what_happened;
  EXPECT_LE(ending.seconds, kBoundSeconds) << ending.what_happened;
  EXPECT_EQ(ending.exit_code, exit_code_after(action)) << ending.what_happened;
  EXPECT_NE(ending.what_happened.find(logged_end(action)), std::string::npos)
      << ending.what_happened;
}

INSTANTIATE_TEST_SUITE_P(LinksAndActions, EndingOnTime, ::testing::ValuesIn(cases_that_apply()),
                         [](const auto& info) {
                           return std::string(e2e::link_name(std::get<0>(info.param))) + "_" +
                                  e2e::action_name(std::get<1>(info.param));
                         });

// Time runs out only at a minute's change on the clock, so every link's door
// waits for the same change: the test costs that minute once.
TEST(EndingOnTimeAtTheMinute, EveryLinksDoorIsGoneWithinATickOfTimeUp) {
  Scratch dir;
  const std::vector<NodeLink> links(std::begin(kLinks), std::end(kLinks));
  const std::vector<e2e::Ending> endings =
      e2e::time_up_endings(kPrograms, links, std::filesystem::current_path());
  ASSERT_EQ(endings.size(), links.size());
  for (size_t i = 0; i < links.size(); ++i) {
    SCOPED_TRACE(e2e::link_name(links[i]));
    ASSERT_GE(endings[i].seconds, 0) << endings[i].what_happened;
    EXPECT_LE(endings[i].seconds, kBoundSeconds) << endings[i].what_happened;
    EXPECT_EQ(endings[i].exit_code, 1) << endings[i].what_happened;
    EXPECT_NE(endings[i].what_happened.find(logged_end(EndAction::kTimeUp)), std::string::npos)
        << endings[i].what_happened;
  }
}

}  // namespace
