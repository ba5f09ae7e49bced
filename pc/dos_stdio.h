// The C library of a DOS program: stdio streams opened by DOS file name, text
// mode that turns CR LF into LF and stops at Ctrl-Z, and a standard output
// that is the DOS console.
#pragma once

#include <cstdio>

namespace pc {

// fopen with a DOS name. A mode with 't', or without 'b', reads text.
FILE* dos_fopen(const char* dos_name, const char* mode);

// While it lives, `stdout` is the DOS console (DOS function 40h, handle 1),
// as it is for a DOS program, never the host's standard output, which may be
// the caller's line. What is printed also goes to the sysop's log.
class DosStandardOutput {
 public:
  DosStandardOutput();
  ~DosStandardOutput();
  DosStandardOutput(const DosStandardOutput&) = delete;
  DosStandardOutput& operator=(const DosStandardOutput&) = delete;

 private:
  FILE* saved_;
  FILE* console_;
};

}  // namespace pc
