// Fuzz target: the line reader on any bytes, as DOOR32.SYS.
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::enter_scratch();
  fuzz::reset_formats();
  fuzz::write_file("DOOR32.SYS", data, size);
  testing_support::TestMachine tm(host::LocalTime{}, false);
  DOOR32 = 1;
  read_line_dropfile("DOOR32.SYS");
  return 0;
}
