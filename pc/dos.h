// The DOS services (INT 21h) this machine offers: console output through the
// ANSI driver, vectors, date and time, file handles, running the command
// interpreter and ending the program.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "host/system/clock.h"
#include "pc/ansi_driver.h"
#include "pc/cpu.h"
#include "pc/dos_files.h"
#include "pc/registers.h"

namespace pc {

class Dos {
 public:
  struct Hooks {
    std::function<host::LocalTime()> local_time;
    // Runs a command line with the command interpreter (nullptr: the
    // interpreter itself, interactive); gives its exit status, -1 if none ran.
    std::function<int(const char* command)> run_command;
    std::function<void(int code)> terminate;
    // A line for the sysop's log: why a file was refused, or what failed.
    std::function<void(const std::string& line)> log;
  };

  Dos(Cpu& cpu, AnsiDriver& console, Hooks hooks)
      : cpu_(cpu), console_(console), hooks_(std::move(hooks)) {}

  // The INT 21h entry point: dispatches on AH.
  void service(Registers& regs);

  DosFiles& files() { return files_; }

 private:
  void fn_display_output(Registers& regs);
  void fn_set_vector(Registers& regs);
  void fn_get_date(Registers& regs);
  void fn_get_time(Registers& regs);
  void fn_get_vector(Registers& regs);
  void fn_open(Registers& regs);
  void fn_close(Registers& regs);
  void fn_read(Registers& regs);
  void fn_write(Registers& regs);
  void fn_seek(Registers& regs);
  void fn_exec(Registers& regs);
  void fn_terminate(Registers& regs);
  const DosResult<uint16_t>& reported(const DosResult<uint16_t>& result) const;

  Cpu& cpu_;
  AnsiDriver& console_;
  Hooks hooks_;
  DosFiles files_;
};

}  // namespace pc
