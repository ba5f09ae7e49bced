// The main of every test binary: each selected test runs in a process of its
// own, so that it starts from the load-time state of every global (the door
// library keeps its state in globals by design), whatever ran before it and
// however the binary is started: whole, with --gtest_filter, --gtest_shuffle
// (and --gtest_random_seed), --gtest_repeat, --gtest_fail_fast or
// --gtest_brief, from ctest, or under gdb (which stays with the parent while
// forked children run the tests). The parent runs no test: it takes gtest's
// own choice of tests (the filter, disabled tests, shards), forks a child for
// each, and prints each test's outcome, the output of every test that did not
// pass, and the totals. A test fails when it reports a failure, or when its
// process crashes, ends before the test does, or ends with an error after it
// (LeakSanitizer's report of a leak, say).
//
// Some runs stay in this one process, as gtest_main makes them: listing the
// tests (ctest's discovery), gtest's help, a death test's re-run of its
// binary, and every run with NODESEEK_TEST_IN_PROCESS=1 in the environment,
// for a debugger that should stop inside a test. Run one test at a time
// then, since the tests share the library's globals. Only such a run writes
// a --gtest_output report.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Suite {
  std::string name;
  std::vector<std::string> tests;  // full names, Suite.Test
};

enum class Outcome { kPassed, kSkipped, kFailed };

struct Result {
  Outcome outcome = Outcome::kFailed;
  std::string why;     // what went wrong that the test could not report itself
  std::string output;  // what the test printed, its failures among it
  long long milliseconds = 0;
};

// ---- runs that stay in this process ----

// InitGoogleTest leaves --help and the gtest flags it does not know in argv,
// and gtest shows its help for either.
bool help_asked(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help") return true;
    arg.erase(0, arg.find_first_not_of("-/"));
    if (arg.starts_with("gtest_") || arg.starts_with("gtest-")) return true;
  }
  return false;
}

bool in_process_wanted() {
  const char* wanted = std::getenv("NODESEEK_TEST_IN_PROCESS");
  return wanted != nullptr && *wanted != '\0' && std::strcmp(wanted, "0") != 0;
}

bool runs_in_process(int argc, char** argv) {
  return in_process_wanted() || GTEST_FLAG_GET(list_tests) ||
         !GTEST_FLAG_GET(internal_run_death_test).empty() || help_asked(argc, argv);
}

// ---- small host helpers ----

void write_all(int fd, const std::string& text) {
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return text;
    text.append(buffer, static_cast<size_t>(n));
  }
}

int wait_for(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

[[noreturn]] void give_up(const char* what) {
  std::perror(what);
  std::exit(1);
}

// Whatever a child would inherit in stdio's buffers is written first, once.
pid_t fork_flushed() {
  std::fflush(stdout);
  std::fflush(stderr);
  return ::fork();
}

// ---- the choice of tests ----

// In the listing child: gtest marks the tests it would run (a listing run
// applies the filter, the disabled tests and the shards, and runs nothing).
[[noreturn]] void write_selection(int fd) {
  const int null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, STDOUT_FILENO);
  GTEST_FLAG_SET(list_tests, true);
  GTEST_FLAG_SET(output, "");
  if (RUN_ALL_TESTS() != 0) ::_exit(1);
  const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
  std::string text;
  for (int i = 0; i < unit.total_test_suite_count(); ++i) {
    const ::testing::TestSuite& suite = *unit.GetTestSuite(i);
    for (int j = 0; j < suite.total_test_count(); ++j) {
      const ::testing::TestInfo& test = *suite.GetTestInfo(j);
      if (test.should_run()) text += std::string(suite.name()) + "\t" + test.name() + "\n";
    }
  }
  write_all(fd, text);
  ::_exit(0);
}

// Lines of "Suite<TAB>Test", a suite's tests together, in gtest's order.
std::vector<Suite> parse_selection(const std::string& text) {
  std::vector<Suite> suites;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = text.substr(start, end - start);
    const size_t tab = line.find('\t');
    const std::string suite = line.substr(0, tab);
    if (suites.empty() || suites.back().name != suite) suites.push_back({suite, {}});
    suites.back().tests.push_back(suite + "." + line.substr(tab + 1));
  }
  return suites;
}

// gtest's own choice, made in a child so that this process never runs
// RUN_ALL_TESTS and stays as it was loaded for every child it forks.
std::vector<Suite> selected_suites() {
  int names[2];
  if (::pipe(names) != 0) give_up("pipe");
  const pid_t child = fork_flushed();
  if (child < 0) give_up("fork");
  if (child == 0) {
    ::close(names[0]);
    write_selection(names[1]);
  }
  ::close(names[1]);
  const std::string text = read_all(names[0]);
  ::close(names[0]);
  const int status = wait_for(child);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "The tests could not be listed.\n");
    std::exit(1);
  }
  return parse_selection(text);
}

// ---- the order ----

constexpr int kMaxSeed = 99999;

// gtest's seed: the flag's, or one from the clock when the flag is 0; each
// iteration of a repeated run takes the next.
int first_seed() {
  const int flag = GTEST_FLAG_GET(random_seed);
  const auto raw =
      static_cast<unsigned>(flag != 0 ? flag
                                      : std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::system_clock::now().time_since_epoch())
                                            .count());
  return static_cast<int>((raw - 1U) % kMaxSeed) + 1;
}

int next_seed(int seed) {
  return seed % kMaxSeed + 1;
}

// As gtest shuffles: the order of the suites, then the tests within each.
std::vector<std::string> in_order(std::vector<Suite> suites, bool shuffle, int seed) {
  std::mt19937 random(static_cast<unsigned>(seed));
  if (shuffle) std::shuffle(suites.begin(), suites.end(), random);
  std::vector<std::string> tests;
  for (Suite& suite : suites) {
    if (shuffle) std::shuffle(suite.tests.begin(), suite.tests.end(), random);
    tests.insert(tests.end(), suite.tests.begin(), suite.tests.end());
  }
  return tests;
}

// ---- one test in a child ----

// In the child: prints the test's failures as gtest does, and tells the
// parent how the test ended: P passed, S skipped, F failed.
class VerdictReporter : public ::testing::EmptyTestEventListener {
 public:
  explicit VerdictReporter(int fd) : fd_(fd) {}

  void OnTestPartResult(const ::testing::TestPartResult& part) override {
    if (part.type() == ::testing::TestPartResult::kSuccess) return;
    const char* file = part.file_name() != nullptr ? part.file_name() : "unknown file";
    std::printf("%s:%d: %s\n%s\n", file, part.line_number(), part.skipped() ? "Skipped" : "Failure",
                part.message());
  }

  void OnTestEnd(const ::testing::TestInfo& test) override {
    const ::testing::TestResult& result = *test.result();
    write_all(fd_, result.Failed() ? "F" : result.Skipped() ? "S" : "P");
  }

 private:
  int fd_;
};

[[noreturn]] void run_one_test(const std::string& name, int output, int verdict) {
  ::dup2(output, STDOUT_FILENO);
  ::dup2(output, STDERR_FILENO);
  std::setvbuf(stdout, nullptr, _IONBF, 0);  // nothing left in a buffer if the test crashes
  ::unsetenv("GTEST_TOTAL_SHARDS");          // the parent has applied the shards
  ::unsetenv("GTEST_SHARD_INDEX");
  GTEST_FLAG_SET(filter, name);
  GTEST_FLAG_SET(shuffle, false);
  GTEST_FLAG_SET(repeat, 1);
  GTEST_FLAG_SET(output, "");
  ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
  delete listeners.Release(listeners.default_result_printer());
  listeners.Append(new VerdictReporter(verdict));
  // exit, not _exit: destructors and LeakSanitizer run as at any test binary's end.
  std::exit(RUN_ALL_TESTS());
}

std::string describe_end(int status, bool reported) {
  if (WIFSIGNALED(status)) {
    const int signal_number = WTERMSIG(status);
    return "its process was killed by signal " + std::to_string(signal_number) + " (" +
           strsignal(signal_number) + ")";
  }
  const std::string code = std::to_string(WEXITSTATUS(status));
  return reported ? "its process ended with exit code " + code + " after the test had ended"
                  : "its process ended with exit code " + code + " before the test did";
}

// The verdict the child wrote, if it wrote one; -1 if not.
int read_verdict(int fd) {
  char verdict = 0;
  return ::read(fd, &verdict, 1) == 1 ? verdict : -1;
}

Result judge(int status, int verdict) {
  Result result;
  const int clean_exit_code = verdict == 'F' ? 1 : 0;
  const bool clean = verdict > 0 && WIFEXITED(status) && WEXITSTATUS(status) == clean_exit_code;
  if (!clean) result.why = describe_end(status, verdict > 0);
  if (clean && verdict == 'P') result.outcome = Outcome::kPassed;
  if (clean && verdict == 'S') result.outcome = Outcome::kSkipped;
  return result;
}

std::string read_from_start(int fd) {
  ::lseek(fd, 0, SEEK_SET);
  return read_all(fd);
}

Result run_in_a_process_of_its_own(const std::string& name) {
  const int output = ::memfd_create("test-output", MFD_CLOEXEC);
  int verdict[2];
  if (output < 0) give_up("memfd_create");
  if (::pipe2(verdict, O_CLOEXEC | O_NONBLOCK) != 0) give_up("pipe2");
  const Clock::time_point start = Clock::now();
  const pid_t child = fork_flushed();
  if (child < 0) give_up("fork");
  if (child == 0) run_one_test(name, output, verdict[1]);
  ::close(verdict[1]);
  const int status = wait_for(child);
  Result result = judge(status, read_verdict(verdict[0]));
  result.milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  result.output = read_from_start(output);
  ::close(verdict[0]);
  ::close(output);
  return result;
}

// ---- the report ----

struct Tally {
  std::vector<std::string> passed, skipped, failed;
};

const char* tests_word(size_t count) {
  return count == 1 ? "test" : "tests";
}

// Printed before the test runs, so that a test that hangs is seen.
void announce(const std::string& name, bool brief) {
  if (brief) return;
  std::printf("[ RUN      ] %s\n", name.c_str());
  std::fflush(stdout);
}

// A brief run tells only of the tests that did not pass.
void report(const std::string& name, const Result& result, bool brief) {
  if (result.outcome == Outcome::kPassed && brief) return;
  if (brief) std::printf("[ RUN      ] %s\n", name.c_str());
  if (result.outcome != Outcome::kPassed) std::fputs(result.output.c_str(), stdout);
  if (!result.why.empty()) std::printf("%s\n", result.why.c_str());
  const char* tag = result.outcome == Outcome::kPassed    ? "[       OK ]"
                    : result.outcome == Outcome::kSkipped ? "[  SKIPPED ]"
                                                          : "[  FAILED  ]";
  std::printf("%s %s (%lld ms)\n", tag, name.c_str(), result.milliseconds);
  std::fflush(stdout);
}

void list(const char* tag, const std::vector<std::string>& names) {
  if (names.empty()) return;
  std::printf("%s %zu %s, listed below:\n", tag, names.size(), tests_word(names.size()));
  for (const std::string& name : names) std::printf("%s %s\n", tag, name.c_str());
}

void summarise(const Tally& tally, long long milliseconds) {
  const size_t ran = tally.passed.size() + tally.skipped.size() + tally.failed.size();
  std::printf("[==========] %zu %s ran, each in a process of its own. (%lld ms total)\n", ran,
              tests_word(ran), milliseconds);
  std::printf("[  PASSED  ] %zu %s.\n", tally.passed.size(), tests_word(tally.passed.size()));
  list("[  SKIPPED ]", tally.skipped);
  list("[  FAILED  ]", tally.failed);
  if (!tally.failed.empty()) {
    std::printf("\n%zu FAILED %s\n", tally.failed.size(),
                tally.failed.size() == 1 ? "TEST" : "TESTS");
  }
  std::fflush(stdout);
}

// ---- the run ----

// One pass over the tests; false when a test failed.
bool run_iteration(const std::vector<std::string>& tests) {
  const bool brief = GTEST_FLAG_GET(brief);
  const Clock::time_point start = Clock::now();
  Tally tally;
  std::printf("[==========] Running %zu %s.\n", tests.size(), tests_word(tests.size()));
  for (const std::string& name : tests) {
    announce(name, brief);
    const Result result = run_in_a_process_of_its_own(name);
    report(name, result, brief);
    (result.outcome == Outcome::kPassed    ? tally.passed
     : result.outcome == Outcome::kSkipped ? tally.skipped
                                           : tally.failed)
        .push_back(name);
    if (!tally.failed.empty() && GTEST_FLAG_GET(fail_fast)) break;
  }
  summarise(tally,
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
  return tally.failed.empty();
}

void print_notes() {
  if (GTEST_FLAG_GET(filter) != "*") {
    std::printf("Note: Google Test filter = %s\n", GTEST_FLAG_GET(filter).c_str());
  }
  if (!GTEST_FLAG_GET(output).empty()) {
    std::fprintf(stderr,
                 "Note: no --gtest_output report: only a run with NODESEEK_TEST_IN_PROCESS=1 "
                 "writes one.\n");
  }
}

int run_each_in_a_process_of_its_own() {
  print_notes();
  const std::vector<Suite> suites = selected_suites();
  const int repeat = GTEST_FLAG_GET(repeat);
  const bool shuffle = GTEST_FLAG_GET(shuffle);
  bool all_passed = true;
  int seed = first_seed();
  for (int i = 0; repeat < 0 || i < repeat; ++i, seed = next_seed(seed)) {
    if (repeat != 1) std::printf("\nRepeating all tests (iteration %d) . . .\n\n", i + 1);
    if (shuffle) std::printf("Note: Randomizing tests' orders with a seed of %d .\n", seed);
    all_passed = run_iteration(in_order(suites, shuffle, seed)) && all_passed;
    if (!all_passed && GTEST_FLAG_GET(fail_fast)) break;
  }
  return all_passed ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (runs_in_process(argc, argv)) return RUN_ALL_TESTS();
  return run_each_in_a_process_of_its_own();
}
