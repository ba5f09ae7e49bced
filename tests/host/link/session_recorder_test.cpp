// Tests of the session recorder: events timed on the virtual clock, the
// door's bytes as a UTF-8 terminal shows them, the caller's keys only when
// asked for, and a file that fails or falls behind ending the recording,
// never holding up the door.
#include "host/link/session_recorder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/system/clock.h"
#include "tests/support/drop_files.h"

namespace {

constexpr uint64_t kMs = 1'000'000;
const std::string kHeader =
    "{\"version\": 2, \"width\": 80, \"height\": 25, \"timestamp\": 1767225600, \"title\": "
    "\"NODESEEK node 1: MARY SMITH\", \"env\": {\"TERM\": \"xterm\"}}";

struct Recording : ::testing::Test {
  Recording() { clock.advance_ns(5000 * kMs); }  // the machine's clock does not start at 0

  // A recorder writing `fd` (a new file "session.cast" by default).
  void start(bool record_input = false, int fd = -1, std::string term = "") {
    if (fd < 0) fd = ::open("session.cast", O_WRONLY | O_CREAT | O_EXCL, 0600);
    recorder = std::make_unique<host::SessionRecorder>(
        host::UniqueFd(fd),
        host::SessionRecorder::Settings{
            "session.cast",
            {80, 25, 1767225600, "NODESEEK node 1: MARY SMITH", "xterm"},
            record_input},
        clock, [this](const std::string& line) { log.push_back(line); }, [term] { return term; });
  }
  void output(const std::string& bytes) {
    recorder->output(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  void keys(const std::string& typed) {
    for (char c : typed) recorder->input(static_cast<uint8_t>(c));
  }
  std::vector<std::string> lines() {
    recorder.reset();
    std::istringstream in(dir.read("session.cast"));
    std::vector<std::string> result;
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
  }

  testing_support::Scratch dir;
  host::VirtualClock clock;
  std::vector<std::string> log;
  std::unique_ptr<host::SessionRecorder> recorder;
};

TEST_F(Recording, EventsAreTimedFromTheStartAndEndAtTheDoorsWaits) {
  start();
  clock.advance_ns(250 * kMs);
  output("Hello");
  clock.advance_ns(100 * kMs);
  output(" there");  // the door has not waited: the same event
  recorder->pause();
  clock.advance_ns(1000 * kMs);
  output("\r\n");
  EXPECT_EQ(lines(), (std::vector<std::string>{kHeader, "[0.250000, \"o\", \"Hello there\"]",
                                               "[1.350000, \"o\", \"\\r\\n\"]"}));
  EXPECT_TRUE(log.empty());
}

// Code page 437 becomes UTF-8, and the screen clears behave as on an
// ANSI-BBS terminal, however the door's bytes are split into batches.
TEST_F(Recording, TheDoorsBytesAreWhatAUtf8TerminalShows) {
  start();
  output("\xda\xc4\xbf \"Q\" \x1b[");
  output("2J\x0cok");
  EXPECT_EQ(lines()[1],
            "[0.000000, \"o\", \"\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90 \\\"Q\\\" "
            "\\u001b[2J\\u001b[H\\u001b[H\\u001b[2Jok\"]");
}

// Batches of every size, across the stage's bound, give the text of one.
TEST_F(Recording, LongOutputIsRecordedWhole) {
  std::string text, json;
  for (int i = 0; i < 3000; ++i) {
    text += "\x1b[1;33m\xb3 line " + std::to_string(i) + "\r\n";
    json += "\\u001b[1;33m\xe2\x94\x82 line " + std::to_string(i) + "\\r\\n";
  }
  start();
  for (size_t at = 0, size = 1; at < text.size(); at += size, size = size % 37 + 1) {
    output(text.substr(at, size));
  }
  EXPECT_EQ(lines(), (std::vector<std::string>{kHeader, "[0.000000, \"o\", \"" + json + "\"]"}));
}

TEST_F(Recording, KeysAreRecordedOnlyWhenAskedFor) {
  for (const bool record_input : {false, true}) {
    SCOPED_TRACE(record_input);
    ::unlink("session.cast");
    log.clear();
    start(record_input);
    output("Command? ");
    recorder->pause();
    clock.advance_ns(2000 * kMs);
    keys("a\x81\r");
    clock.advance_ns(10 * kMs);
    output("a");
    const std::vector<std::string> recorded = lines();
    if (record_input) {
      EXPECT_EQ(recorded, (std::vector<std::string>{kHeader, "[0.000000, \"o\", \"Command? \"]",
                                                    "[2.000000, \"i\", \"a\xc3\xbc\\r\"]",
                                                    "[2.010000, \"o\", \"a\"]"}));
    } else {
      EXPECT_EQ(recorded, (std::vector<std::string>{kHeader, "[0.000000, \"o\", \"Command? \"]",
                                                    "[2.010000, \"o\", \"a\"]"}));
    }
  }
}

TEST_F(Recording, TheHeaderNamesTheCallersTerminalTypeWhenKnown) {
  start(false, -1, "SyncTERM");
  output("x");
  EXPECT_NE(lines()[0].find("\"env\": {\"TERM\": \"SyncTERM\"}"), std::string::npos);
}

TEST_F(Recording, ASessionThatShowedNothingLeavesAHeader) {
  start();
  EXPECT_EQ(lines(), std::vector<std::string>{kHeader});
}

// /dev/full fails every write as a full disk does.
TEST_F(Recording, AFailingFileEndsTheRecordingWithOneLogLine) {
  start(false, ::open("/dev/full", O_WRONLY));
  for (int i = 0; i < 100; ++i) {
    output("More: (Y)es or (N)o (Enter)=Yes:\r\n");
    recorder->pause();
  }
  EXPECT_FALSE(recorder->recording());
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "recording session.cast stopped: No space left on device; the session goes on");
}

// A pipe nobody reads takes 64 KiB and then nothing: the buffer fills to
// its bound and the recording ends, while every call returns at once.
TEST_F(Recording, AFileThatFallsBehindEndsTheRecordingRatherThanWaiting) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_NONBLOCK), 0);
  start(false, fds[1]);
  const std::string batch(16, 'x');
  for (size_t sent = 0; sent < 4 * host::SessionRecorder::kBufferLimit; sent += batch.size()) {
    output(batch);
    if (sent % 4096 == 0) recorder->pause();
  }
  EXPECT_FALSE(recorder->recording());
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("stopped: the file fell behind by more than 1024 KiB"), std::string::npos)
      << log[0];
  recorder.reset();
  ::close(fds[0]);
}

// A file-size limit cuts a write short, as a disk that fills up does; the
// file keeps its whole lines, so it still plays.
TEST_F(Recording, ACutFileKeepsItsWholeEvents) {
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  const auto saved_handler = ::signal(SIGXFSZ, SIG_IGN);
  const rlimit limited{1000, saved.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  start();
  for (int i = 0; i < 100; ++i) {
    output("Board Number Whatever\r\n");
    recorder->pause();
    clock.advance_ns(kMs);
  }
  recorder.reset();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, saved_handler);
  const std::string file = dir.read("session.cast");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("stopped: File too large"), std::string::npos) << log[0];
  ASSERT_FALSE(file.empty());
  EXPECT_LE(file.size(), 1000u);
  EXPECT_EQ(file.back(), '\n');
  std::istringstream in(file);
  for (std::string line; std::getline(in, line);)
    EXPECT_EQ(line.back(), line[0] == '{' ? '}' : ']');
}

}  // namespace
