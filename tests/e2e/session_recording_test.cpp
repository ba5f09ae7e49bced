// End-to-end: the door records a session (NODESEEK_RECORD) that asciinema
// plays back to the screen the caller saw, leaves the caller's bytes as they
// were, records keys only when told to, and goes on with the session when
// the recording cannot be made or its disk fills up.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/caller_terminal.h"
#include "tests/e2e/fixed_session.h"
#include "tests/e2e/telnet_caller.h"
#include "tests/support/drop_files.h"
#include "tests/support/text.h"

namespace {

using e2e::CallerTerminal;
using e2e::Emulation;
using testing_support::Scratch;

// The fixed session's keys, as a recording's input events hold them.
constexpr const char* kFixedKeysInJson = "\\ra\\r212\\r\\ry\\r\\r v ns\\r x\\r";

struct Session {
  int exit_code = -1;
  std::string received;  // the caller's bytes
  std::vector<std::u32string> screen;
};

// The screen's glyphs, a cell never written to as a blank.
std::vector<std::u32string> cells(CallerTerminal& terminal) {
  std::vector<std::u32string> rows(25);
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) {
      const char32_t glyph = terminal.glyph(row, column);
      rows[row] += glyph == 0 ? U' ' : glyph;
    }
  }
  return rows;
}

std::vector<std::string> lines_of(const std::string& text) {
  return testing_support::lines_of(text, "\n");
}

// The log's lines that mention the recording.
std::vector<std::string> recording_lines(const std::string& log) {
  std::vector<std::string> found;
  for (const std::string& line : lines_of(log)) {
    if (line.find("recording") != std::string::npos) found.push_back(line);
  }
  return found;
}

struct SessionRecording : ::testing::Test {
  SessionRecording() { e2e::write_fixed_session_files(dir); }

  // The fixed session with `environment` added; `program` and `args` start
  // the door (a shell may set limits first).
  Session run(std::vector<std::string> environment, bool utf8 = false,
              const std::string& program = NODESEEK_PROGRAM,
              const std::vector<std::string>& args = {"DOOR.SYS"}) {
    environment.insert(environment.end(),
                       {"NODESEEK_LINK=stdio", "NODESEEK_CONSOLE=none", "NODESEEK_LOG=door.log",
                        utf8 ? "NODESEEK_TERMINAL=utf8" : "NODESEEK_TERMINAL=ansi"});
    CallerTerminal t(program, args, std::filesystem::current_path().string(), environment,
                     Emulation{utf8, false, 25});
    Session session;
    EXPECT_TRUE(t.wait_for("Press (Enter) to continue:")) << t.screen();
    for (const e2e::FixedStep& step : e2e::kFixedSession) {
      EXPECT_TRUE(t.type_and_wait(step.keys, step.until)) << step.keys << "\n" << t.screen();
    }
    session.exit_code = t.wait_exit();
    while (t.unread() > 0) t.pump(std::chrono::milliseconds(0));
    session.received = t.received();
    session.screen = cells(t);
    return session;
  }

  // The recordings made so far in `directory`.
  std::vector<std::string> recordings(const std::string& directory = "casts") const {
    std::vector<std::string> found;
    if (!std::filesystem::is_directory(directory)) return found;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
      found.push_back(entry.path().string());
    }
    return found;
  }

  // What a UTF-8 terminal shows after asciinema's `command` (play or cat)
  // on the recording, and asciinema's exit code.
  std::pair<int, std::vector<std::u32string>> replay(const std::vector<std::string>& command) {
    CallerTerminal player(ASCIINEMA_PROGRAM, command, std::filesystem::current_path().string(), {},
                          Emulation{true, false, 25});
    const int code = player.wait_exit();
    while (player.unread() > 0) player.pump(std::chrono::milliseconds(0));
    return {code, cells(player)};
  }

  Scratch dir;
};

// asciinema plays the recording, and prints it whole, to the screen a UTF-8
// caller saw. An ANSI-BBS caller's recording holds code page 437 as UTF-8
// and its clears as a VT terminal needs them, so it shows that screen too:
// the one an ANSI-BBS terminal shows (the test's own terminal is a VT, and
// is no judge of that).
TEST_F(SessionRecording, ReplaysToTheScreenTheCallerSaw) {
  const Session utf8 = run({"NODESEEK_RECORD=utf8"}, true);
  const Session ansi = run({"NODESEEK_RECORD=ansi"}, false);
  ASSERT_EQ(utf8.exit_code, 0) << dir.read("door.log");
  ASSERT_EQ(ansi.exit_code, 0) << dir.read("door.log");
  for (const char* profile : {"utf8", "ansi"}) {
    SCOPED_TRACE(profile);
    const std::vector<std::string> casts = recordings(profile);
    ASSERT_EQ(casts.size(), 1u);
    const std::string& cast = casts[0];
    EXPECT_NE(dir.read(cast).find("\"title\": \"NODESEEK node 1: MARY SMITH\""), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat(cast.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    for (const auto& command : std::vector<std::vector<std::string>>{
             {"play", "--idle-time-limit", "0.05", cast}, {"cat", cast}}) {
      const auto [code, screen] = replay(command);
      EXPECT_EQ(code, 0) << command[0];
      EXPECT_EQ(screen, utf8.screen) << command[0];
    }
  }
  const std::vector<std::string> logged = recording_lines(dir.read("door.log"));
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_NE(logged[1].find("session end: the caller left, 0 minutes used, recording " +
                           recordings("ansi")[0] + ", exit code 0"),
            std::string::npos)
      << logged[1];
}

TEST_F(SessionRecording, TheCallerGetsTheSameBytesWhetherRecordedOrNot) {
  const Session plain = run({});
  const Session recorded = run({"NODESEEK_RECORD=casts"});
  EXPECT_EQ(recorded.exit_code, plain.exit_code);
  EXPECT_EQ(recorded.received, plain.received);
  EXPECT_EQ(recordings().size(), 1u);
}

TEST_F(SessionRecording, KeysAreRecordedOnlyWhenTheSysopAsks) {
  for (const bool keys : {false, true}) {
    SCOPED_TRACE(keys);
    std::filesystem::remove_all("casts");
    std::vector<std::string> environment{"NODESEEK_RECORD=casts"};
    if (keys) environment.push_back("NODESEEK_RECORD_INPUT=1");
    ASSERT_EQ(run(environment).exit_code, 0);
    ASSERT_EQ(recordings().size(), 1u);
    std::string typed;
    for (const std::string& line : lines_of(dir.read(recordings()[0]))) {
      const size_t at = line.find(", \"i\", \"");
      if (at != std::string::npos) typed += line.substr(at + 8, line.size() - at - 8 - 2);
    }
    EXPECT_EQ(typed, keys ? kFixedKeysInJson : "");
  }
}

// A telnet client tells its terminal type before the door chooses a profile,
// and so before the first event: the recording's header names it.
TEST_F(SessionRecording, NamesTheTerminalTypeATelnetClientGave) {
  e2e::TelnetCaller caller(
      NODESEEK_PROGRAM, {"DOOR.SYS"}, std::filesystem::current_path().string(),
      {"NODESEEK_CONSOLE=none", "NODESEEK_TERMINAL=auto", "NODESEEK_RECORD=casts"},
      "xterm-256color", Emulation{true, false, 25});
  CallerTerminal& t = caller.terminal();
  ASSERT_TRUE(t.wait_for("Press (Enter) to continue:")) << t.screen();
  ASSERT_TRUE(t.type_and_wait("\r", "Command? ")) << t.screen();
  ASSERT_TRUE(t.type_and_wait("x\r", "Please wait")) << t.screen();
  ASSERT_EQ(caller.wait_door_exit(), 0) << dir.read("door.log");
  ASSERT_EQ(recordings().size(), 1u);
  std::string header = lines_of(dir.read(recordings()[0]))[0];
  for (char& c : header) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_NE(header.find("\"env\": {\"term\": \"xterm-256color\"}"), std::string::npos) << header;
}

// A setting of the caller's keys that means neither yes nor no stops the
// door, as every bad setting does, before the caller sees anything.
TEST_F(SessionRecording, AnUnknownKeysSettingEndsWithCodeOne) {
  CallerTerminal t(NODESEEK_PROGRAM, {"DOOR.SYS"}, std::filesystem::current_path().string(),
                   {"NODESEEK_LINK=stdio", "NODESEEK_CONSOLE=none", "NODESEEK_LOG=door.log",
                    "NODESEEK_RECORD=casts", "NODESEEK_RECORD_INPUT=yes"});
  EXPECT_EQ(t.wait_exit(), 1);
  EXPECT_NE(dir.read("door.log").find("NODESEEK_RECORD_INPUT must be 0 or 1"), std::string::npos)
      << dir.read("door.log");
  EXPECT_EQ(t.received(), "");
  EXPECT_TRUE(recordings().empty());
}

// A recording that cannot be made is a line in the log; the session is the
// caller's as ever.
TEST_F(SessionRecording, ADirectoryThatCannotHoldRecordingsLeavesTheSessionAsItWas) {
  const Session plain = run({});
  const struct {
    const char* what;
    std::string setting;
    std::string reason;
  } cases[] = {
      {"open to others", "open", "no recording: open is open to others"},
      {"a plain file", "DOOR.SYS", "no recording: DOOR.SYS is not a directory"},
      {"beneath a plain file", "inst.doc/casts", "no recording: inst.doc/casts: Not a directory"},
  };
  ::mkdir("open", 0777);
  ::chmod("open", 0777);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove("door.log");
    const Session session = run({"NODESEEK_RECORD=" + c.setting});
    EXPECT_EQ(session.exit_code, plain.exit_code);
    EXPECT_EQ(session.received, plain.received);
    const std::vector<std::string> logged = recording_lines(dir.read("door.log"));
    ASSERT_EQ(logged.size(), 1u) << dir.read("door.log");
    EXPECT_NE(logged[0].find(c.reason), std::string::npos) << logged[0];
    EXPECT_TRUE(std::filesystem::is_empty("open"));
  }
}

// A file-size limit (with SIGXFSZ ignored) fails the recording's writes as
// a full disk does: the recording stops with one line in the log, keeps its
// whole events, and the session goes on to its end.
TEST_F(SessionRecording, AFullDiskEndsTheRecordingAndNotTheSession) {
  const Session plain = run({});
  std::filesystem::remove("door.log");
  const Session limited = run(
      {"NODESEEK_RECORD=casts"}, false, "/bin/sh",
      {"-c", "ulimit -f 16 && trap '' XFSZ && exec \"$0\" \"$@\"", NODESEEK_PROGRAM, "DOOR.SYS"});
  EXPECT_EQ(limited.exit_code, plain.exit_code);
  EXPECT_EQ(limited.received, plain.received);
  const std::vector<std::string> logged = recording_lines(dir.read("door.log"));
  ASSERT_EQ(logged.size(), 2u) << dir.read("door.log");
  EXPECT_NE(logged[0].find("stopped: File too large; the session goes on"), std::string::npos)
      << logged[0];
  EXPECT_NE(logged[1].find("session end: the caller left"), std::string::npos) << logged[1];
  ASSERT_EQ(recordings().size(), 1u);
  const std::string cast = dir.read(recordings()[0]);
  ASSERT_FALSE(cast.empty());
  EXPECT_EQ(cast.back(), '\n');
  EXPECT_LE(cast.size(), 16u * 512);
  EXPECT_EQ(replay({"cat", recordings()[0]}).first, 0);
}

}  // namespace
