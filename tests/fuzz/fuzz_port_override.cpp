// Fuzz target: the PORT argument parser on any text.
#include <string>

#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string argument(reinterpret_cast<const char*>(data), size);
  port_override = 0;
  const int result = parse_port_override(argument.c_str());
  if (result == 1 && (com_vector < 8 || com_vector > 15)) __builtin_trap();
  return 0;
}
