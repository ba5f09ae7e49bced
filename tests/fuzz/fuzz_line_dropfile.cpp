// Fuzz target: the line reader on any bytes, as DOOR.SYS or as CALLINFO.BBS
// (the first byte chooses).
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzz::enter_scratch();
  fuzz::reset_formats();
  const bool callinfo = data[0] & 1;
  const char* name = callinfo ? "CALLINFO.BBS" : "DOOR.SYS";
  fuzz::write_file(name, data + 1, size - 1);
  testing_support::TestMachine tm(host::LocalTime{}, false);
  WILDCAT = callinfo ? 1 : 0;
  read_line_dropfile(name);
  return 0;
}
