/*
 * Builds a pc::Machine on a virtual clock with a scripted link and console, and makes it the
 * machine that pc calls act on while this object lives. Tests then idle it until a condition holds
 * or machine time passes, read its screen rows, and can send the sysop log to a file they read
 * back.
 */
#include "tests/support/test_machine.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "pc/pc.h"

namespace testing_support {

TestMachine::TestMachine(host::LocalTime start, bool with_console)
    : clock_(start), machine_(std::make_unique<pc::Machine>(clock_)) {
  // The machine owns the link and console; link_ and console_ keep plain pointers so tests can
  // still script them.
  auto link = std::make_unique<ScriptedLink>();
  link_ = link.get();
  machine_->attach_link(std::move(link));
  auto console = std::make_unique<ScriptedConsole>();
  console_ = console.get();
  if (with_console) {
    machine_->attach_console(std::move(console));
  } else {
    // Without a console attached, this object keeps the console, so console() still refers to a
    // live object.
    detached_console_ = std::move(console);
  }
  machine_->set_poll_interval(1);
  // A program's exit becomes a thrown ProgramExit, which exit_code_of catches to return its code.
  machine_->set_terminator([](int code) { throw ProgramExit{code}; });
  pc::attach_machine(machine_.get());
}

// Detaching first means no pc call reaches a machine that is about to be destroyed.
TestMachine::~TestMachine() {
  pc::attach_machine(nullptr);
}

// `done` is checked before each idle, so a condition that already holds returns true at once;
// false comes only when `max_seconds` of machine time pass first.
bool TestMachine::run_until(const std::function<bool()>& done, double max_seconds) {
  const uint64_t limit = clock_.now_ns() + static_cast<uint64_t>(max_seconds * 1e9);
  while (!done()) {
    if (clock_.now_ns() >= limit) return false;
    machine_->idle();
  }
  return true;
}

void TestMachine::run_for(double seconds) {
  const uint64_t limit = clock_.now_ns() + static_cast<uint64_t>(seconds * 1e9);
  while (clock_.now_ns() < limit) machine_->idle();
}

std::string TestMachine::row_text(int row) const {
  std::string text;
  const host::Screen& screen = machine_->video().screen();
  for (int col = 0; col < host::kScreenCols; ++col) {
    text.push_back(static_cast<char>(screen.at(row, col).ch));
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The absolute path lets log_text read the same file even if the working directory changes later.
void TestMachine::log_to_file(const std::string& path) {
  log_path_ = std::filesystem::absolute(path).string();
  auto log = std::make_unique<host::SysopLog>(
      clock_, host::LogChoice{host::LogChoice::Kind::kFile, log_path_}, nullptr);
  log->settle();
  log_ = log.get();
  machine_->attach_log(std::move(log));
}

// Flushing first puts every buffered entry in the file; with no log attached, the result is empty.
std::string TestMachine::log_text() {
  if (!log_) return "";
  log_->flush();
  std::ifstream in(log_path_, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace testing_support
