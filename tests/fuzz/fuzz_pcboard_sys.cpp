// Fuzz target: the PCBOARD.SYS reader on any bytes.
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::enter_scratch();
  fuzz::reset_formats();
  fuzz::write_file("PCBOARD.SYS", data, size);
  testing_support::TestMachine tm(host::LocalTime{}, false);
  read_pcboard_sys("PCBOARD.SYS", 128);
  return 0;
}
