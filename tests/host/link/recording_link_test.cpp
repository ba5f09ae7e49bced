// Tests of the recording link: the caller's bytes and keys pass through
// unchanged, and the recording holds what the line took, no more.
#include "host/link/recording_link.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/system/clock.h"
#include "tests/support/drop_files.h"
#include "tests/support/scripted_link.h"

namespace {

// The ScriptedLink moves into the RecordingLink. `line` keeps a raw pointer to drive and inspect
// it, valid only while `link` lives. The true setting records the caller's keys too.
struct RecordingLinkTest : ::testing::Test {
  RecordingLinkTest() {
    auto scripted = std::make_unique<testing_support::ScriptedLink>();
    line = scripted.get();
    link = std::make_unique<host::RecordingLink>(
        std::move(scripted), host::UniqueFd(::open("s.cast", O_WRONLY | O_CREAT | O_EXCL, 0600)),
        host::SessionRecorder::Settings{"s.cast", {80, 25, 0, "t", "xterm"}, true}, clock,
        [this](const std::string& text) { log.push_back(text); });
  }
  // Destroys the link, and with it the recording, before the file is read. After this, `line` must
  // not be used.
  std::string recording() {
    link.reset();
    return dir.read("s.cast");
  }

  testing_support::Scratch dir;
  host::VirtualClock clock;
  std::vector<std::string> log;
  testing_support::ScriptedLink* line = nullptr;
  std::unique_ptr<host::RecordingLink> link;
};

TEST_F(RecordingLinkTest, RecordsWhatTheLineTookAndPassesItOnUnchanged) {
  // The line takes only 4 bytes per pump, so write_bytes reports 4 of the 6. The recording holds
  // just those 4, with the code page 437 byte 0xB3 shown as UTF-8 E2 94 82.
  line->set_bytes_per_pump(4);
  const std::string sent = "\xb3Hello";
  EXPECT_EQ(link->write_bytes(reinterpret_cast<const uint8_t*>(sent.data()), sent.size()), 4u);
  EXPECT_EQ(line->output(), "\xb3Hel");
  EXPECT_NE(recording().find("[0.000000, \"o\", \"\xe2\x94\x82Hel\"]\n"), std::string::npos);
  EXPECT_TRUE(log.empty());
}

TEST_F(RecordingLinkTest, KeysReachTheDoorAsTheyCame) {
  // Keys come out unchanged, and since input recording is on, they appear as an "i" event with the
  // CR escaped.
  line->send("x\r");
  EXPECT_EQ(link->read_byte(), 'x');
  EXPECT_EQ(link->read_byte(), '\r');
  EXPECT_NE(recording().find("[0.000000, \"i\", \"x\\r\"]\n"), std::string::npos);
}

}  // namespace
