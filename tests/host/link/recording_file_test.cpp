// Tests of where a recording goes: the sysop's setting, the file's name, and
// the file made owner-only in a directory nobody else may enter, never over
// a name that exists or through a symbolic link.
#include "host/link/recording_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "tests/support/drop_files.h"

namespace {

// Uses lstat, so a symbolic link gives its own mode, not its target's. The mask keeps the setuid,
// setgid and sticky bits as well as the permissions, so 01777 reads back as 01777.
mode_t mode_of(const std::string& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// The reason create_recording_file gives, or "" when it made the file.
std::string refusal(const std::string& directory, const std::string& name = "node1.cast") {
  // The handle from a successful create is dropped at once. Only the outcome matters here.
  try {
    host::create_recording_file(directory, name);
    return "";
  } catch (const std::runtime_error& error) {
    return error.what();
  }
}

// The second argument may only be "", "0" or "1". Look-alikes such as "yes", " 1" or "true" give
// no value at all, rather than falling back to false. An empty directory still parses.
TEST(RecordingSetting, ParsesTheEnvironment) {
  EXPECT_EQ(host::parse_recording_setting("", "")->directory, "");
  EXPECT_FALSE(host::parse_recording_setting("/srv/casts", "")->record_input);
  EXPECT_FALSE(host::parse_recording_setting("/srv/casts", "0")->record_input);
  EXPECT_TRUE(host::parse_recording_setting("/srv/casts", "1")->record_input);
  EXPECT_EQ(host::parse_recording_setting("/srv/casts", "1")->directory, "/srv/casts");
  for (const char* bad : {"yes", "2", " 1", "true"}) {
    EXPECT_FALSE(host::parse_recording_setting("/srv/casts", bad).has_value()) << bad;
  }
}

// The name is the node number, then the start as YYYYMMDD-HHMMSS with each field zero-padded, then
// the process number. For example, node 3 at 2026-01-02 03:04:05 with process 4711 gives
// node3-20260102-030405-4711.cast.
TEST(RecordingFile, IsNamedForTheNodeTheStartAndTheProcess) {
  host::LocalTime start;
  start.year = 2026;
  start.month = 1;
  start.day = 2;
  start.hour = 3;
  start.minute = 4;
  start.second = 5;
  EXPECT_EQ(host::recording_file_name(3, start, 4711), "node3-20260102-030405-4711.cast");
  EXPECT_EQ(host::recording_file_name(0, start, 9), "node0-20260102-030405-9.cast");
}

// Whatever the umask, the directory is the owner's alone and so is the file.
TEST(RecordingFile, IsMadeOwnerOnlyInADirectoryMadeOwnerOnly) {
  testing_support::Scratch dir;
  // A umask of 0 masks nothing, so the 0700 and 0600 checked below must come from the code itself.
  // The old umask is put back at once so the rest of the run is unaffected.
  const mode_t saved = ::umask(0);
  host::UniqueFd file = host::create_recording_file("casts", "node1.cast");
  ::umask(saved);
  ASSERT_TRUE(file.valid());
  EXPECT_EQ(mode_of("casts"), 0700u);
  EXPECT_EQ(mode_of("casts/node1.cast"), 0600u);
  EXPECT_EQ(::write(file.get(), "x", 1), 1);
}

TEST(RecordingFile, RefusesADirectoryOthersCouldUse) {
  testing_support::Scratch dir;
  // Any bit for group or others refuses the directory, and so does the sticky bit on an open
  // directory.
  const struct {
    const char* name;
    mode_t mode;
    const char* reason;
  } cases[] = {{"open", 0777, "is open to others"},
               {"group", 0750, "is open to others"},
               {"sticky", 01777, "is open to others"}};
  for (const auto& c : cases) {
    ::mkdir(c.name, 0700);
    ::chmod(c.name, c.mode);
    // The second refusal call only builds the failure message.
    EXPECT_NE(refusal(c.name).find(c.reason), std::string::npos)
        << c.name << ": " << refusal(c.name);
    // The refusal must come before the file is made, not after.
    EXPECT_FALSE(std::filesystem::exists(std::string(c.name) + "/node1.cast")) << c.name;
  }
  dir.write("plain", "");
  EXPECT_NE(refusal("plain").find("is not a directory"), std::string::npos);
  ::mkdir("real", 0700);
  ::symlink("real", "linked");
  EXPECT_NE(refusal("linked").find("is not a directory"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists("real/node1.cast"));
  // A missing parent is reported with the system's own error text.
  EXPECT_NE(refusal("missing/casts").find("No such file or directory"), std::string::npos);
}

TEST(RecordingFile, RefusesAnotherUsersDirectory) {
  testing_support::Scratch dir;
  ::mkdir("theirs", 0700);
  // Giving the directory to uid 65534 needs privilege, so an unprivileged run skips the test.
  if (::chown("theirs", 65534, 65534) != 0) GTEST_SKIP() << "only root can give a directory away";
  EXPECT_NE(refusal("theirs").find("belongs to another user"), std::string::npos);
}

// An existing name, a symbolic link above all, is never written through.
TEST(RecordingFile, NeverWritesOverANameOrThroughALink) {
  testing_support::Scratch dir;
  ::mkdir("casts", 0700);
  dir.write("target", "keep");
  ::symlink("../target", "casts/linked.cast");
  dir.write("casts/taken.cast", "keep");
  // "File exists" for both names shows the create is exclusive, and it never follows a link.
  for (const char* name : {"linked.cast", "taken.cast"}) {
    EXPECT_NE(refusal("casts", name).find("File exists"), std::string::npos)
        << refusal("casts", name);
  }
  EXPECT_EQ(dir.read("target"), "keep");
  EXPECT_EQ(dir.read("casts/taken.cast"), "keep");
}

}  // namespace
