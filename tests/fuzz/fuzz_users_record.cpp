// Fuzz target: the USERS reader on any bytes; the first two bytes choose the
// record number and the layout.
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  fuzz::enter_scratch();
  fuzz::reset_formats();
  user_record = static_cast<int16_t>((data[0] & 0x7F) - 8);
  PCB12 = data[1] & 1;
  fuzz::write_file("USERS", data + 2, size - 2);
  testing_support::TestMachine tm(host::LocalTime{}, false);
  read_users_record("USERS", 400, &user);
  return 0;
}
