#include "programs/nodeseek/out_of_memory.h"

#include <unistd.h>

#include <new>

namespace {

constexpr char kMessage[] = "NODESEEK: cannot go on: out of memory\n";

// Nothing here may allocate: the heap has nothing left.
void on_heap_exhausted() {
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  ::_exit(1);
}

}  // namespace

void end_plainly_when_memory_runs_out() {
  std::set_new_handler(on_heap_exhausted);
}
