// Tests for the test main to run, not for ctest: tests that pass only each in
// a process of its own, and tests that fail, crash, skip, die or end their
// process in every way the main must tell. process_per_test_test.cpp starts
// this binary and reads what the main made of them.
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Each test finds the global at its load-time value, or fails.
int tests_run_here = 0;

TEST(Isolation, First) {
  EXPECT_EQ(tests_run_here++, 0);
}
TEST(Isolation, Second) {
  EXPECT_EQ(tests_run_here++, 0);
}
TEST(Isolation, Third) {
  EXPECT_EQ(tests_run_here++, 0);
}

TEST(Outcomes, Fails) {
  ADD_FAILURE() << "the failure's own message";
}

TEST(Outcomes, Crashes) {
  std::abort();
}

TEST(Outcomes, Skips) {
  GTEST_SKIP() << "skipped on purpose";
}

TEST(Outcomes, EndsItsProcessInTheMiddle) {
  std::exit(0);
}

// As LeakSanitizer does at the end of a process that leaked.
TEST(Outcomes, FailsAtTheProcessEnd) {
  std::atexit([] { std::_Exit(23); });
}

TEST(DeathTests, InAFork) {
  EXPECT_EXIT(std::_Exit(3), ::testing::ExitedWithCode(3), "");
}

// The thread-safe style starts this binary again to run the death test.
TEST(DeathTests, InAReRunOfTheBinary) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(4), ::testing::ExitedWithCode(4), "");
}

TEST(DISABLED_Outcomes, NeverRuns) {
  FAIL() << "a disabled test ran";
}

}  // namespace
