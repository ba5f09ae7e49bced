// Benchmark of the door library's real output path: queue_string into the
// transmit queue, the COM interrupt into the UART, the UART into a stdio link
// writing into a pipe.
#include <fcntl.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "doorlib/door.h"
#include "host/link/fd_link.h"
#include "host/system/clock.h"
#include "pc/pc.h"

int main(int argc, char** argv) {
  const uint64_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 256;
  host::HostClock clock;
  bench::DrainedPipe pipe;
  pc::Machine machine(clock);
  machine.set_sleeps_through_ticks(true);
  pc::attach_machine(&machine);
  int caller_input[2];  // a caller who stays on line and types nothing
  if (::pipe(caller_input) != 0) return 1;
  machine.attach_link(std::make_unique<host::ModemLink>(caller_input[0], pipe.write_fd(),
                                                        host::FdLink::Protocol::kRaw, false));
  local = 0;
  open_comm(1);

  std::string line;
  for (int i = 0; i < 78; ++i) line.push_back(static_cast<char>('A' + i % 26));
  line += "\r\n";
  const uint64_t total = megabytes << 20;
  const double start = bench::wall_seconds();
  for (uint64_t sent = 0; sent < total; sent += line.size()) queue_string(line.c_str());
  while (tqueue_len() > 0 || tx_busy) pc::idle();
  machine.link()->drain(5000);
  const double seconds = bench::wall_seconds() - start;
  const double rate = static_cast<double>(total) / seconds / 1e6;
  bench::report("caller output through queue_string and com_isr to a pipe", rate, "MB/s", ">= 125",
                rate >= 125);
  close_comm();
  pc::attach_machine(nullptr);
}
