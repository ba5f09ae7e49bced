// Tests of what a DOS open refuses: files that are not regular files (never
// waiting on one), a symbolic link opened for writing, and files that another
// program holds with either kind of lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <variant>

#include "pc/dos.h"
#include "pc/dos_stdio.h"
#include "pc/pc.h"
#include "tests/support/drop_files.h"
#include "tests/support/other_program.h"
#include "tests/support/test_machine.h"

namespace {

namespace fs = std::filesystem;
using testing_support::OtherProgram;
using testing_support::Scratch;
using testing_support::TestMachine;

constexpr int kHangGuardSeconds = 10;

pc::Registers open_file(const char* name, uint8_t mode) {
  pc::Registers regs;
  regs.ax = static_cast<uint16_t>(0x3D00 | mode);
  regs.ptr = const_cast<char*>(name);
  pc::int86(0x21, regs);
  return regs;
}

constexpr uint8_t kReadShared = pc::open_mode::kRead | pc::open_mode::kDenyNone;
constexpr uint8_t kReadWriteAlone = pc::open_mode::kReadWrite | pc::open_mode::kDenyAll;

// ---- files that are not regular files ----

struct OddFile {
  const char* name;
  void (*make)(const char* path);
  const char* kind;  // as the sysop's log names it
};

void make_fifo(const char* path) {
  ASSERT_EQ(::mkfifo(path, 0600), 0);
}
void link_to_dev_zero(const char* path) {
  fs::create_symlink("/dev/zero", path);
}
void make_directory(const char* path) {
  fs::create_directory(path);
}

class NotARegularFile : public ::testing::TestWithParam<OddFile> {};

// The facts a death test's child checks: each one that does not hold is
// named on standard error, which gtest shows when the child's exit code says
// that one did not.
class ChildFacts {
 public:
  void check(bool holds, const std::string& fact) {
    if (holds) return;
    std::fprintf(stderr, "does not hold: %s\n", fact.c_str());
    all_hold_ = false;
  }
  [[noreturn]] void exit() const { std::_Exit(all_hold_ ? 0 : 3); }

 private:
  bool all_hold_ = true;
};

// Every way the door opens a data file treats it as missing, at once: a FIFO
// with no writer would block the open for ever, /dev/zero would never end.
// The child ends on an alarm if an open blocks.
TEST_P(NotARegularFile, IsMissingAndNoOpenWaits) {
  Scratch dir;
  GetParam().make("inst.doc");
  EXPECT_EXIT(
      {
        ::alarm(kHangGuardSeconds);
        TestMachine tm;
        ChildFacts facts;
        facts.check(open_file("inst.doc", kReadShared).ax == pc::dos_error::kFileNotFound,
                    "a shared read open finds no file");
        facts.check(open_file("INST.DOC", kReadWriteAlone).carry, "a deny-all open fails");
        facts.check(pc::dos_fopen("inst.doc", "rt") == nullptr, "a text fopen fails");
        facts.check(pc::dos_fopen("INST.DOC", "rb") == nullptr, "a binary fopen fails");
        facts.exit();
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_P(NotARegularFile, IsNamedInTheSysopsLog) {
  Scratch dir;
  GetParam().make("BBSROLL");
  EXPECT_EXIT(
      {
        ::alarm(kHangGuardSeconds);
        TestMachine tm;
        tm.log_to_file("log.txt");
        pc::dos_fopen("BBSROLL.", "rt");
        const std::string expected =
            std::string("BBSROLL: ") + GetParam().kind + ", not a regular file; taken as missing";
        ChildFacts facts;
        facts.check(tm.log_text().find(expected) != std::string::npos,
                    "the log says \"" + expected + "\"; it holds:\n" + tm.log_text());
        facts.exit();
      },
      ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Kinds, NotARegularFile,
                         ::testing::Values(OddFile{"FifoWithNoWriter", make_fifo, "a FIFO"},
                                           OddFile{"LinkToDevZero", link_to_dev_zero,
                                                   "a character device"},
                                           OddFile{"Directory", make_directory, "a directory"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- symbolic links ----

TEST(SymbolicLinks, AreNeverOpenedForWriting) {
  TestMachine tm;
  Scratch dir;
  tm.log_to_file("log.txt");
  const std::string precious(128, 'P');
  dir.write("PRECIOUS", precious);
  fs::create_symlink("PRECIOUS", "PCBOARD.SYS");
  const pc::Registers r = open_file("PCBOARD.SYS", kReadWriteAlone);
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.ax, pc::dos_error::kAccessDenied);
  EXPECT_TRUE(open_file("PCBOARD.SYS", pc::open_mode::kWrite | pc::open_mode::kDenyNone).carry);
  EXPECT_EQ(pc::dos_fopen("PCBOARD.SYS", "r+b"), nullptr);
  EXPECT_EQ(dir.read("PRECIOUS"), precious);
  EXPECT_NE(tm.log_text().find("PCBOARD.SYS: a symbolic link, which the door never writes through"),
            std::string::npos)
      << tm.log_text();
}

// A sysop may link a list or a drop file the door only reads.
TEST(SymbolicLinks, ToARegularFileAreFollowedForReading) {
  TestMachine tm;
  Scratch dir;
  dir.write("shared-list", "212-555-0100\r\n");
  fs::create_symlink("shared-list", "BBSROLL");
  EXPECT_FALSE(open_file("BBSROLL", kReadShared).carry);
  FILE* list = pc::dos_fopen("BBSROLL.", "rt");
  ASSERT_NE(list, nullptr);
  char line[80] = {};
  EXPECT_NE(std::fgets(line, sizeof line, list), nullptr);
  EXPECT_STREQ(line, "212-555-0100\n");
  std::fclose(list);
}

// ---- locks of other programs ----

enum class Lock { kFlockExclusive, kFlockShared, kPosixWrite, kPosixRead, kOfdWrite };

// Takes `lock` on `path` through a descriptor of its own; whether it got it.
bool take_lock(const char* path, Lock lock) {
  const bool writes = lock == Lock::kPosixWrite || lock == Lock::kOfdWrite;
  const int fd = ::open(path, writes ? O_RDWR : O_RDONLY);
  if (fd < 0) return false;
  struct flock range {};
  range.l_whence = SEEK_SET;
  range.l_type = writes ? F_WRLCK : F_RDLCK;
  switch (lock) {
    case Lock::kFlockExclusive:
      return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    case Lock::kFlockShared:
      return ::flock(fd, LOCK_SH | LOCK_NB) == 0;
    case Lock::kPosixWrite:
      return ::lockf(fd, F_TLOCK, 0) == 0;
    case Lock::kPosixRead:
      return ::fcntl(fd, F_SETLK, &range) == 0;
    case Lock::kOfdWrite:
      return ::fcntl(fd, F_OFD_SETLK, &range) == 0;
  }
  return false;
}

// Another program holding `lock` on `path` for as long as this lives.
OtherProgram holding(const char* path, Lock lock) {
  return OtherProgram([path, lock] { return take_lock(path, lock); });
}

// Whether another program can take `lock` on `path` now.
bool other_program_can_take(const char* path, Lock lock) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(take_lock(path, lock) ? 0 : 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct LockCase {
  const char* name;
  Lock lock;
  bool exclusive;      // keeps out a shared open too
  const char* holder;  // as the sysop's log names it
};

// A lock taken with fcntl or lockf belongs to a process, whose number the
// log gives; an OFD lock belongs to no process in particular.
const LockCase kLockCases[] = {
    {"FlockExclusive", Lock::kFlockExclusive, true, "with flock"},
    {"FlockShared", Lock::kFlockShared, false, "with flock"},
    {"LockfWrite", Lock::kPosixWrite, true, "with an fcntl or lockf lock of process "},
    {"FcntlRead", Lock::kPosixRead, false, "with an fcntl or lockf lock of process "},
    {"OfdWrite", Lock::kOfdWrite, true, "with an fcntl or lockf lock"}};

class HeldElsewhere : public ::testing::TestWithParam<LockCase> {};

TEST_P(HeldElsewhere, KeepsTheDoorOut) {
  TestMachine tm;
  Scratch dir;
  dir.write("PCBOARD.SYS", std::string(128, ' '));
  const OtherProgram other = holding("PCBOARD.SYS", GetParam().lock);
  ASSERT_TRUE(other.holds());
  EXPECT_EQ(open_file("PCBOARD.SYS", kReadWriteAlone).ax, pc::dos_error::kSharingViolation);
  const pc::Registers shared = open_file("PCBOARD.SYS", kReadShared);
  if (GetParam().exclusive) {
    EXPECT_TRUE(shared.carry);
    EXPECT_EQ(shared.ax, pc::dos_error::kSharingViolation);
  } else {
    EXPECT_FALSE(shared.carry);
  }
}

// Held is not missing: the log says another program holds the file, and
// with which kind of lock, before the door's own message about the open.
TEST_P(HeldElsewhere, IsNamedInTheSysopsLogAsHeld) {
  TestMachine tm;
  Scratch dir;
  tm.log_to_file("log.txt");
  dir.write("PCBOARD.SYS", std::string(128, ' '));
  const OtherProgram other = holding("PCBOARD.SYS", GetParam().lock);
  ASSERT_TRUE(other.holds());
  ASSERT_TRUE(open_file("PCBOARD.SYS", kReadWriteAlone).carry);
  EXPECT_NE(
      tm.log_text().find(std::string("PCBOARD.SYS: held by another program ") + GetParam().holder),
      std::string::npos)
      << tm.log_text();
}

TEST(Missing, IsNotNamedAsHeld) {
  TestMachine tm;
  Scratch dir;
  tm.log_to_file("log.txt");
  EXPECT_EQ(open_file("PCBOARD.SYS", kReadWriteAlone).ax, pc::dos_error::kFileNotFound);
  EXPECT_EQ(tm.log_text().find("held"), std::string::npos) << tm.log_text();
}

INSTANTIATE_TEST_SUITE_P(Locks, HeldElsewhere, ::testing::ValuesIn(kLockCases),
                         [](const auto& info) { return std::string(info.param.name); });

class HeldByTheDoor : public ::testing::TestWithParam<LockCase> {};

// The door's deny-all open keeps out every kind of lock; its shared open
// only the exclusive kinds.
TEST_P(HeldByTheDoor, KeepsOtherProgramsOut) {
  TestMachine tm;
  Scratch dir;
  dir.write("PCBOARD.SYS", std::string(128, ' '));
  const pc::Registers alone = open_file("PCBOARD.SYS", kReadWriteAlone);
  ASSERT_FALSE(alone.carry);
  EXPECT_FALSE(other_program_can_take("PCBOARD.SYS", GetParam().lock));
  pc::Registers close;
  close.ax = 0x3E00;
  close.bx = alone.ax;
  pc::int86(0x21, close);

  ASSERT_FALSE(open_file("PCBOARD.SYS", kReadShared).carry);
  EXPECT_EQ(other_program_can_take("PCBOARD.SYS", GetParam().lock), !GetParam().exclusive);
}

INSTANTIATE_TEST_SUITE_P(Locks, HeldByTheDoor, ::testing::ValuesIn(kLockCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
