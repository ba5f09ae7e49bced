// A machine for tests: a virtual clock, a scripted link and a scripted
// console, attached as the machine every pc call acts on.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "host/system/clock.h"
#include "pc/machine.h"
#include "tests/support/scripted_console.h"
#include "tests/support/scripted_link.h"

namespace testing_support {

// How often the machine services its devices, in port accesses: at every
// one, as tests do by default, and every 64, as the programs do. Only the
// second leaves bytes in the transmit FIFO between the driver's steps, as a
// real 16550A does.
inline constexpr int kPollIntervals[] = {1, 64};

inline std::string poll_interval_name(int interval) {
  return interval == 1 ? "PollEveryAccess" : "PollEvery" + std::to_string(interval) + "Accesses";
}

// Thrown where a real program would end.
struct ProgramExit {
  int code;
};

// The exit code `action` ends the program with, or -1 when it returns.
inline int exit_code_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const ProgramExit& exit) {
    return exit.code;
  }
  return -1;
}

class TestMachine {
 public:
  // The virtual wall clock starts at 1 March 1994, 12:00:00.
  explicit TestMachine(host::LocalTime start = host::LocalTime{1994, 3, 1, 2, 12, 0, 0, 0},
                       bool with_console = true);
  ~TestMachine();

  pc::Machine& machine() { return *machine_; }
  host::VirtualClock& clock() { return clock_; }
  ScriptedLink& link() { return *link_; }
  ScriptedConsole& console() { return *console_; }

  // Idles until `done` holds or `max_seconds` of machine time have passed.
  bool run_until(const std::function<bool()>& done, double max_seconds = 60);
  // Idles through `seconds` of machine time.
  void run_for(double seconds);
  double seconds() const { return static_cast<double>(clock_.now_ns()) / 1e9; }

  // One row of the machine's screen as text, trailing blanks dropped.
  std::string row_text(int row) const;

  // The sysop's log, in the file `path` from now on, settled at once.
  void log_to_file(const std::string& path);
  // What the log holds, all of it written out first.
  std::string log_text();

 private:
  host::VirtualClock clock_;
  ScriptedLink* link_;
  ScriptedConsole* console_;
  std::unique_ptr<ScriptedConsole> detached_console_;
  std::unique_ptr<pc::Machine> machine_;
  host::SysopLog* log_ = nullptr;
  std::string log_path_;
};

}  // namespace testing_support
