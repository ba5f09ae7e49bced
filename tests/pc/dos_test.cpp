// Tests of the DOS services: names, files and sharing, clock, stdio.
#include "pc/dos.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "pc/dos_names.h"
#include "pc/dos_stdio.h"
#include "pc/pc.h"
#include "tests/support/case_names.h"
#include "tests/support/test_machine.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TestMachine;

// A scratch directory that is the current directory while the test runs.
struct ScratchDir {
  // Saves the current directory before changing it, so the destructor can return there before
  // removing the tree. mkdtemp fills in the XXXXXX of the local buffer, and path keeps a copy of
  // it once the buffer is gone.
  ScratchDir() : saved(fs::current_path()) {
    char name[] = "/tmp/nodeseek-dos-XXXXXX";
    path = ::mkdtemp(name);
    fs::current_path(path);
  }
  // Leaves the scratch directory before removing it, so the process never stays in a deleted
  // current directory.
  ~ScratchDir() {
    fs::current_path(saved);
    fs::remove_all(path);
  }
  void write(const std::string& name, const std::string& text) {
    // A bare name such as "BBSROLL" has an empty parent path, so "." is passed instead. A name
    // like "pcb/Node1/pcboard.sys" gets pcb and pcb/Node1 made first. "odd\\name" and "C:DOOR.SYS"
    // have no '/' and so are single host files.
    fs::create_directories(fs::path(name).parent_path().empty() ? "."
                                                                : fs::path(name).parent_path());
    std::ofstream(name, std::ios::binary) << text;
  }
  fs::path saved, path;
};

// Packs function into AH and al into AL: dos(0x42, 2) sends ax 0x4202. The registers come back
// after int86, so callers read carry and ax from the result.
pc::Registers dos(uint8_t function, uint8_t al = 0, uint16_t bx = 0, uint16_t cx = 0,
                  void* ptr = nullptr, uint16_t dx = 0) {
  pc::Registers regs;
  regs.ax = static_cast<uint16_t>((function << 8) | al);
  regs.bx = bx;
  regs.cx = cx;
  regs.dx = dx;
  regs.ptr = ptr;
  pc::int86(0x21, regs);
  return regs;
}

// On success ax holds the new handle; on failure carry is set and ax holds the DOS error code. The
// const_cast only fits the name into the untyped ptr field.
pc::Registers open_file(const char* name, uint8_t mode) {
  return dos(0x3D, mode, 0, 0, const_cast<char*>(name));
}

struct NameCase {
  const char* dos_name;
  const char* expected;  // relative to the scratch directory; nullptr: not found
};

class DosNames : public ::testing::TestWithParam<NameCase> {};

// Compares canonical paths so that a relative or differently spelled result still matches the
// expected file.
TEST_P(DosNames, Resolve) {
  ScratchDir dir;
  dir.write("BBSROLL", "x");
  dir.write("pcb/Node1/pcboard.sys", "x");
  dir.write("inst.doc", "x");
  const pc::ResolvedName name = pc::resolve_dos_name(GetParam().dos_name);
  if (GetParam().expected) {
    EXPECT_TRUE(name.found);
    EXPECT_EQ(fs::canonical(name.path), fs::canonical(dir.path / GetParam().expected));
  } else {
    EXPECT_FALSE(name.found);
  }
}

// Rules shown here: a trailing dot means no extension, case is ignored, a drive letter is dropped,
// and '\\' separates directories. A name whose extension or directory matches nothing, and the
// empty name, are not found.
INSTANTIATE_TEST_SUITE_P(
    Rules, DosNames,
    ::testing::Values(NameCase{"BBSROLL.", "BBSROLL"}, NameCase{"bbsroll", "BBSROLL"},
                      NameCase{"INST.DOC", "inst.doc"},
                      NameCase{"C:PCB\\NODE1\\PCBOARD.SYS", "pcb/Node1/pcboard.sys"},
                      NameCase{"pcb/node1/PCBoard.Sys", "pcb/Node1/pcboard.sys"},
                      NameCase{"D:inst.doc", "inst.doc"}, NameCase{"BBSROLL.TXT", nullptr},
                      NameCase{"nowhere\\inst.doc", nullptr}, NameCase{"", nullptr}),
    [](const auto& info) { return testing_support::readable_name(info.param.dos_name); });

// Names that differ only in case: the exact one wins; without one, the
// same one every time. A host path that exists as given is that file.
class DosNamesInCase : public ::testing::TestWithParam<NameCase> {};

// Builds Node1 and node1 side by side, a host file with a backslash in its name, and one with a
// colon. This lets each case below check which spelling wins.
TEST_P(DosNamesInCase, Resolve) {
  ScratchDir dir;
  dir.write("Node1/PCBOARD.SYS", "x");
  dir.write("node1/PCBOARD.SYS", "x");
  dir.write("node1/pcboard.sys", "x");
  dir.write("odd\\name", "x");
  dir.write("C:DOOR.SYS", "x");
  dir.write("DOOR.SYS", "x");
  const pc::ResolvedName name = pc::resolve_dos_name(GetParam().dos_name);
  ASSERT_TRUE(name.found);
  EXPECT_EQ(name.path, GetParam().expected);
}

// NODE1 has no exact match and goes to Node1. "D:DOOR.SYS" has no host file of that exact name, so
// its drive is dropped and it resolves to DOOR.SYS.
INSTANTIATE_TEST_SUITE_P(Rules, DosNamesInCase,
                         ::testing::Values(NameCase{"Node1/PCBOARD.SYS", "Node1/PCBOARD.SYS"},
                                           NameCase{"node1/PCBOARD.SYS", "node1/PCBOARD.SYS"},
                                           NameCase{"node1/pcboard.sys", "node1/pcboard.sys"},
                                           NameCase{"NODE1/PCBOARD.SYS", "Node1/PCBOARD.SYS"},
                                           NameCase{"node1\\Pcboard.Sys", "node1/PCBOARD.SYS"},
                                           NameCase{"odd\\name", "odd\\name"},
                                           NameCase{"C:DOOR.SYS", "C:DOOR.SYS"},
                                           NameCase{"D:DOOR.SYS", "DOOR.SYS"}),
                         [](const auto& info) {
                           return testing_support::readable_name(info.param.dos_name);
                         });

// Trace: read 4 gives "0123". A seek from the start (AL 0, CX:DX 0:8) gives 8. Writing "AB"
// replaces "89". A seek from the end (AL 2) gives 10. The seek to CX:DX 0xFFFF:0xFE70 fails, and
// the read after it still returns 0 bytes. The second close of the same handle fails.
TEST(DosFiles, OpenReadWriteSeekClose) {
  TestMachine tm;
  ScratchDir dir;
  dir.write("DATA.BIN", "0123456789");
  pc::Registers r = open_file("data.bin", pc::open_mode::kReadWrite | pc::open_mode::kDenyNone);
  ASSERT_FALSE(r.carry);
  const uint16_t handle = r.ax;
  char buffer[16] = {};
  r = dos(0x3F, 0, handle, 4, buffer);
  EXPECT_EQ(r.ax, 4);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  r = dos(0x42, 0, handle, 0, nullptr, 8);
  EXPECT_EQ(r.ax, 8);
  r = dos(0x40, 0, handle, 2, const_cast<char*>("AB"));
  EXPECT_EQ(r.ax, 2);
  r = dos(0x42, 2, handle, 0, nullptr, 0);
  EXPECT_EQ(r.ax, 10);
  r = dos(0x42, 0, handle, 0xFFFF, nullptr, 0xFE70);  // -400 from the start
  EXPECT_TRUE(r.carry);
  r = dos(0x3F, 0, handle, 16, buffer);
  EXPECT_EQ(r.ax, 0);  // at the end
  EXPECT_FALSE(dos(0x3E, 0, handle).carry);
  EXPECT_TRUE(dos(0x3E, 0, handle).carry);
  std::ifstream in("DATA.BIN");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "01234567AB");
}

// A missing file and a missing directory give different codes. RO.TXT is made readable by its
// owner only.
TEST(DosFiles, ErrorCodes) {
  TestMachine tm;
  ScratchDir dir;
  dir.write("RO.TXT", "x");
  fs::permissions("RO.TXT", fs::perms::owner_read);
  EXPECT_EQ(open_file("MISSING.TXT", 0).ax, pc::dos_error::kFileNotFound);
  EXPECT_EQ(open_file("NODIR\\X.TXT", 0).ax, pc::dos_error::kPathNotFound);
  if (::geteuid() != 0) {  // root may write anywhere
    EXPECT_EQ(open_file("RO.TXT", pc::open_mode::kReadWrite).ax, pc::dos_error::kAccessDenied);
  }
  EXPECT_FALSE(open_file("RO.TXT", pc::open_mode::kRead).carry);
}

// PCBOARD.SYS written back on a full disk ended the session as if all was
// well: the write fails now, and the log says which file and why. The
// file-size limit stands in for the full disk (its signal ignored, as the
// program does): room for the log's line, not for the 128 bytes.
bool write_fails_and_is_logged() {
  // Runs only in a death test's child, so the lowered file-size limit and the ignored SIGXFSZ
  // never reach other tests.
  TestMachine tm;
  ScratchDir dir;
  tm.log_to_file("door.log");
  dir.write("PCBOARD.SYS", std::string(128, ' '));
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  // Keeps the original limits so they can be restored after the write.
  const rlimit unlimited = limit;
  limit.rlim_cur = 100;
  ::setrlimit(RLIMIT_FSIZE, &limit);
  const pc::Registers r =
      open_file("pcboard.sys", pc::open_mode::kReadWrite | pc::open_mode::kDenyAll);
  const std::string image(128, 'x');
  // The open's handle is in r.ax. The write's carry is taken before the close, and the limit is
  // restored only after it.
  const bool failed = dos(0x40, 0, r.ax, 128, const_cast<char*>(image.data())).carry;
  dos(0x3E, 0, r.ax);
  ::setrlimit(RLIMIT_FSIZE, &unlimited);
  // The log names the file as the program spelled it, "pcboard.sys", not the host's "PCBOARD.SYS".
  return failed &&
         tm.log_text().find("pcboard.sys: cannot write: File too large") != std::string::npos;
}

TEST(DosFiles, AFailedWriteIsLoggedWithTheFileAndTheReason) {
  // The child exits 0 only if the write failed and was logged. _Exit skips destructors and atexit
  // handlers in the child.
  EXPECT_EXIT(std::_Exit(write_fails_and_is_logged() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST(DosFiles, DenyAllKeepsOtherProcessesOut) {
  TestMachine tm;
  ScratchDir dir;
  dir.write("PCBOARD.SYS", std::string(128, ' '));
  pc::Registers r = open_file("PCBOARD.SYS", pc::open_mode::kReadWrite | pc::open_mode::kDenyAll);
  ASSERT_FALSE(r.carry);

  // The child builds its own DosFiles table, so its open goes through the same sharing check that
  // another process would meet. open returns a variant, and get_if yields the DosError or null.
  const pid_t child = ::fork();
  if (child == 0) {
    pc::DosFiles files;
    const auto denied = files.open("PCBOARD.SYS", pc::open_mode::kRead | pc::open_mode::kDenyNone);
    const auto* error = std::get_if<pc::DosError>(&denied);
    ::_exit(error && error->code == pc::dos_error::kSharingViolation ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // Once the deny-all handle is closed, a shared read open succeeds.
  dos(0x3E, 0, r.ax);
  EXPECT_FALSE(open_file("PCBOARD.SYS", pc::open_mode::kRead | pc::open_mode::kDenyNone).carry);
}

// Two deny-none opens, both still open, are enough to make a later deny-all open fail.
TEST(DosFiles, SharedOpensCoexistButKeepDenyAllOut) {
  TestMachine tm;
  ScratchDir dir;
  dir.write("USERS", "x");
  EXPECT_FALSE(open_file("USERS", pc::open_mode::kReadWrite | pc::open_mode::kDenyNone).carry);
  EXPECT_FALSE(open_file("USERS", pc::open_mode::kRead | pc::open_mode::kDenyNone).carry);
  EXPECT_EQ(open_file("USERS", pc::open_mode::kReadWrite | pc::open_mode::kDenyAll).ax,
            pc::dos_error::kSharingViolation);
}

// 23:59:58.00 plus 1.5 s reads as 23:59:59.50, with DL in hundredths. One more second rolls to
// 2000-01-01 00:00:00.50. Function 0x2A returns the year in CX, the month in DH, the day in DL and
// the weekday in AL.
TEST(DosClock, DateAndTimeComeFromTheMachineClock) {
  TestMachine tm(host::LocalTime{1999, 12, 31, 5, 23, 59, 58, 0});
  tm.clock().advance_ns(1'500'000'000);
  pc::Registers r = dos(0x2C);
  EXPECT_EQ(r.ch(), 23);
  EXPECT_EQ(r.cl(), 59);
  EXPECT_EQ(r.dh(), 59);
  EXPECT_EQ(r.dl(), 50);
  tm.clock().advance_ns(1'000'000'000);
  r = dos(0x2A);
  EXPECT_EQ(r.cx, 2000);
  EXPECT_EQ(r.dh(), 1);
  EXPECT_EQ(r.dl(), 1);
  EXPECT_EQ(r.al(), 6);  // a Saturday
}

// The lone CR after "two" stays. The 0x1A byte ends the read, so "trailer" is never returned.
TEST(DosStdio, TextModeTurnsCrLfIntoLfAndStopsAtCtrlZ) {
  TestMachine tm;
  ScratchDir dir;
  dir.write("BBSROLL", "one\r\ntwo\rthree\r\n\x1Atrailer");
  FILE* f = pc::dos_fopen("BBSROLL.", "rt");
  ASSERT_NE(f, nullptr);
  std::string text;
  for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) text.push_back(static_cast<char>(c));
  std::fclose(f);
  EXPECT_EQ(text, "one\ntwo\rthree\n");
  EXPECT_EQ(pc::dos_fopen("NOSUCH.", "rt"), nullptr);
}

TEST(DosStdio, CrLfAcrossBlockBoundaries) {
  TestMachine tm;
  ScratchDir dir;
  std::string expected;
  std::string text;
  // Each length puts a CR and LF on both sides of a multiple of 4096. With 4095 'a's, the CR is at
  // offset 4095 and the LF at 4096.
  for (size_t length : {4095u, 4096u, 8191u, 8192u}) {
    text += std::string(length, 'a') + "\r\n";
    expected += std::string(length, 'a') + "\n";
  }
  // A CR as the file's last byte has no LF after it and must come through.
  text += "end\r";
  expected += "end\r";
  dir.write("BIG", text);
  FILE* f = pc::dos_fopen("BIG", "rt");
  ASSERT_NE(f, nullptr);
  std::string got;
  char buffer[1000];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) got.append(buffer, n);
  std::fclose(f);
  EXPECT_EQ(got, expected);
}

// The plain rule, byte by byte: a CR that a LF follows goes, Ctrl-Z ends.
std::string text_mode(const std::string& raw) {
  // Stops at the first 0x1A. A CR is dropped only when the next byte is a LF, so a CR as the last
  // byte is kept.
  std::string out;
  for (size_t i = 0; i < raw.size() && raw[i] != 0x1A; ++i) {
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    out.push_back(raw[i]);
  }
  return out;
}

// Line ends, lone CRs and Ctrl-Z at and around the edges of the reader's
// 64 KiB blocks, read line by line as the listing reads them.
TEST(DosStdio, TextModeAtTheEdgesOfLargeBlocks) {
  TestMachine tm;
  ScratchDir dir;
  for (const std::string tail : {"\r\n", "\r\r\n", "\rx\n", "\r", "\r\x1A\n", "\x1A\r\n"}) {
    for (size_t before : {65533u, 65534u, 65535u, 65536u, 131071u}) {
      std::string raw;
      // Adds short filler lines until within 80 bytes of before. The 'b' padding then puts the
      // tail's first byte exactly at offset before, for example 65536.
      for (size_t i = 0; raw.size() + 80 < before; ++i) raw += "line " + std::to_string(i) + "\r\n";
      raw += std::string(before - raw.size(), 'b') + tail + "last\r\n";
      dir.write("EDGE", raw);
      FILE* f = pc::dos_fopen("EDGE", "rt");
      ASSERT_NE(f, nullptr);
      std::string got;
      char line[80];
      while (std::fgets(line, sizeof line, f)) got += line;
      std::fclose(f);
      EXPECT_EQ(got, text_mode(raw)) << "a block edge " << before << " bytes in, before "
                                     << tail.size() << " bytes of line end";
    }
  }
}

TEST(DosStdio, StandardOutputIsTheDosConsole) {
  TestMachine tm;
  {
    // Standard output reaches the console only while console lives, so the flush has to happen
    // inside this scope.
    pc::DosStandardOutput console;
    std::printf("command paramameter %s\n", "X");
    std::fflush(stdout);
  }
  // The text shows on row 0 and nothing goes to the caller's link.
  EXPECT_EQ(tm.row_text(0), "command paramameter X");
  EXPECT_EQ(tm.link().output(), "");
}

TEST(DosStdio, WithoutAConsoleTheSysopReadsStandardError) {
  TestMachine tm(host::LocalTime{}, /*with_console=*/false);
  ::testing::internal::CaptureStderr();
  {
    pc::DosStandardOutput console;
    // With no console the text goes to standard error, where the 0xB3 byte appears as U+2502.
    std::printf("CONFIURATION FILE NOT FOUND!\xB3");
    std::fflush(stdout);
  }
  // The bell and the CR before the newline are left out of what standard error receives.
  pc::sysop_message("\a\r\nERROR: Unable to open: X");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "CONFIURATION FILE NOT FOUND!\u2502\nERROR: Unable to open: X");
}

}  // namespace
