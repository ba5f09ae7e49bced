// What the fuzz targets share: a fresh test machine per input, with the
// input written to a file in a scratch directory.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "doorlib/door.h"
#include "tests/support/test_machine.h"

namespace fuzz {

// The scratch directory, made once per process and kept current.
inline void enter_scratch() {
  static const bool entered = [] {
    char name[] = "/tmp/nodeseek-fuzz-XXXXXX";
    std::filesystem::current_path(::mkdtemp(name));
    return true;
  }();
  (void)entered;
}

inline void write_file(const char* name, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(name, "wb");
  if (!f) return;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

// The session flags a reader looks at, back to their load-time values.
inline void reset_formats() {
  PCB = PCB12 = WILDCAT = GAP = DOOR32 = 0;
  comm_type = -1;
  comm_handle = -1;
  line_dropfile = 0;
  port = 0;
  aport[0] = '\0';
  user_record = 0;
  local = 0;
}

}  // namespace fuzz
