// Tests of the test main: the probe binary started the ways a developer or
// ctest starts a test binary (whole, filtered, shuffled, repeated, sharded,
// briefly, failing fast, listed, in process), and what the main makes of
// tests that fail, crash, skip, die or end their process early or badly.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/text.h"

namespace {

using testing_support::expect_in;

// One start of the probe: its exit code (-1 when it did not exit normally, as when a signal killed
// it) and its stdout and stderr together.
struct ProbeRun {
  int exit_code;
  std::string output;
};

// The sanitizers' settings pass on; nothing else of this environment does, so
// that a GTEST_FILTER or NODESEEK_TEST_IN_PROCESS set here changes nothing.
std::vector<std::string> probe_environment(std::vector<std::string> environment) {
  // The case's own entries come first; a sanitizer variable that is unset here is left out rather
  // than passed empty.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name))
      environment.push_back(std::string(name) + "=" + value);
  }
  return environment;
}

// Builds the null-terminated array that execve takes. The pointers point into `strings`, which
// must outlive the result and stay unchanged meanwhile.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> result;
  for (std::string& s : strings) result.push_back(s.data());
  result.push_back(nullptr);
  return result;
}

// The probe gets `args` after its own path as argv[0], and only the environment built above. Its
// stdout and stderr share one pipe, so the output holds both in the order they were written.
ProbeRun run_probe(std::vector<std::string> args, const std::vector<std::string>& environment) {
  args.insert(args.begin(), PROBE_PROGRAM);
  std::vector<std::string> env = probe_environment(environment);
  int out[2];
  EXPECT_EQ(::pipe(out), 0);
  const pid_t child = ::fork();
  // If execve returns, the child ends with 127, and the case fails on its exit code.
  if (child == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(out[1], STDERR_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    ::execve(PROBE_PROGRAM, pointers(args).data(), pointers(env).data());
    ::_exit(127);
  }
  ::close(out[1]);
  // Reads until every holder of the write end has closed it, and only then waits. A probe that
  // writes more than the pipe holds is then never left blocked while this process waits for it.
  ProbeRun run{-1, ""};
  char buffer[4096];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) {
    run.output.append(buffer, static_cast<size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  return run;
}

// One way of starting the probe and what it must give: the exit code, each text in `shown`
// somewhere in the output, and none of `not_shown`. `name` names the instance.
struct Start {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> environment;
  int exit_code;
  std::vector<std::string> shown;
  std::vector<std::string> not_shown;
};

class TestMain : public ::testing::TestWithParam<Start> {};

TEST_P(TestMain, RunsAndReports) {
  const Start& c = GetParam();
  const ProbeRun run = run_probe(c.args, c.environment);
  // The probe's whole output goes with a wrong exit code, to show what the main made of the run.
  EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
  for (const std::string& text : c.shown) expect_in(run.output, text);
  for (const std::string& text : c.not_shown) {
    EXPECT_EQ(run.output.find(text), std::string::npos) << "\"" << text << "\" in:\n" << run.output;
  }
}

// ShuffledAndRepeated expects seeds 7, 8 and 9 for its three iterations, since each seed s after
// the first is s % 99999 + 1. InProcessOnRequest must fail: the Isolation tests share one global
// there, so Second finds it at 1. FailFast stops after Fails, before Skips is announced. Brief
// shows only the failing test.
const Start kStarts[] = {
    {"Whole",
     {"--gtest_filter=Isolation.*"},
     {},
     0,
     {"[       OK ] Isolation.First", "[       OK ] Isolation.Third", "[  PASSED  ] 3 tests."},
     {"FAILED"}},
    {"ShuffledAndRepeated",
     {"--gtest_filter=Isolation.*", "--gtest_shuffle", "--gtest_repeat=3", "--gtest_random_seed=7"},
     {},
     0,
     {"a seed of 7 .", "a seed of 9 .", "(iteration 3)", "[  PASSED  ] 3 tests."},
     {"FAILED"}},
    {"InProcessOnRequest",
     {"--gtest_filter=Isolation.*"},
     {"NODESEEK_TEST_IN_PROCESS=1"},
     1,
     {"[  FAILED  ] Isolation.Second"},
     {}},
    {"AFailureWithItsMessage",
     {"--gtest_filter=Outcomes.Fails:Isolation.First"},
     {},
     1,
     {"the failure's own message", "[  FAILED  ] Outcomes.Fails", "[  PASSED  ] 1 test."},
     {}},
    {"ACrashFailsOnlyItsTest",
     {"--gtest_filter=Outcomes.Crashes:Isolation.*"},
     {},
     1,
     {"killed by signal 6", "[  FAILED  ] Outcomes.Crashes", "[  PASSED  ] 3 tests."},
     {}},
    {"ASkipApart",
     {"--gtest_filter=Outcomes.Skips"},
     {},
     0,
     {"skipped on purpose", "[  SKIPPED ] Outcomes.Skips", "[  PASSED  ] 0 tests."},
     {"FAILED"}},
    {"AProcessThatEndsInTheMiddleOfItsTest",
     {"--gtest_filter=Outcomes.EndsItsProcessInTheMiddle"},
     {},
     1,
     {"exit code 0 before the test did", "[  FAILED  ] Outcomes.EndsItsProcessInTheMiddle"},
     {}},
    {"AnErrorAtTheProcessEnd",
     {"--gtest_filter=Outcomes.FailsAtTheProcessEnd"},
     {},
     1,
     {"exit code 23 after the test", "[  FAILED  ] Outcomes.FailsAtTheProcessEnd"},
     {}},
    {"DeathTestsOfBothStyles",
     {"--gtest_filter=DeathTests.*"},
     {},
     0,
     {"[  PASSED  ] 2 tests."},
     {"FAILED"}},
    {"FailFast",
     {"--gtest_filter=Outcomes.Fails:Outcomes.Skips", "--gtest_fail_fast"},
     {},
     1,
     {"1 test ran"},
     {"[ RUN      ] Outcomes.Skips"}},
    {"Brief",
     {"--gtest_filter=Isolation.*:Outcomes.Fails", "--gtest_brief=1"},
     {},
     1,
     {"[ RUN      ] Outcomes.Fails", "[  FAILED  ] Outcomes.Fails"},
     {"Isolation.First"}},
    {"OneShardOfTwo",
     {"--gtest_filter=Isolation.*"},
     {"GTEST_TOTAL_SHARDS=2", "GTEST_SHARD_INDEX=1"},
     0,
     {"[       OK ] Isolation.Second", "[  PASSED  ] 1 test."},
     {"Isolation.First", "Isolation.Third"}},
    {"DisabledTestsStayOff",
     {"--gtest_filter=*NeverRuns"},
     {},
     0,
     {"0 tests ran"},
     {"a disabled test ran"}},
    {"DisabledTestsRunWhenAsked",
     {"--gtest_filter=*NeverRuns", "--gtest_also_run_disabled_tests"},
     {},
     1,
     {"a disabled test ran"},
     {}},
    {"Listed", {"--gtest_list_tests"}, {}, 0, {"Isolation.\n  First\n"}, {"[ RUN"}},
    {"Help", {"--help"}, {}, 0, {"--gtest_list_tests"}, {"[ RUN"}},
};

// Each Start's name becomes the end of the instance's test name, so the names must differ and be
// valid in a test name.
INSTANTIATE_TEST_SUITE_P(Starts, TestMain, ::testing::ValuesIn(kStarts),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
