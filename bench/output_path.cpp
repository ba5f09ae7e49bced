// The output paths whose instructions per byte bench/run.sh counts with
// callgrind: the machine's (a transmitter-empty handler writing 15 bytes per
// interrupt into the UART, the UART into a stdio link, the link into a pipe),
// the same behind the ansi profile, and behind the ansi profile with the
// session recorded into a file; and the door library's (queue_string,
// com_isr, the UART, the link).
// Usage: output_path machine|ansi|recorded|library BYTES
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "bench/uart_transmitter.h"
#include "doorlib/door.h"
#include "host/link/fd_link.h"
#include "host/link/recording_link.h"
#include "host/link/terminal_link.h"
#include "host/system/clock.h"
#include "pc/pc.h"

namespace {

// Lines of 80 bytes through queue_string.
void library_path(pc::Machine& machine, uint64_t total) {
  local = 0;
  open_comm(1);
  std::string line;
  for (int i = 0; i < 78; ++i) line.push_back(static_cast<char>('A' + i % 26));
  line += "\r\n";
  for (uint64_t sent = 0; sent < total; sent += line.size()) queue_string(line.c_str());
  while (tqueue_len() > 0 || tx_busy) pc::idle();
  machine.link()->drain(5000);
  close_comm();
}

// The caller's link of each path: a stdio link, behind the ansi profile for
// "ansi" and "recorded", and recorded into a file for "recorded".
std::unique_ptr<host::Link> caller_link(const std::string& path, int in_fd, int out_fd,
                                        const host::Clock& clock) {
  std::unique_ptr<host::Link> link =
      std::make_unique<host::ModemLink>(in_fd, out_fd, host::FdLink::Protocol::kRaw, false);
  if (path != "ansi" && path != "recorded") return link;
  link = std::make_unique<host::TerminalLink>(
      std::move(link), host::TerminalSetting{false, host::TerminalProfile::kAnsi}, clock);
  if (path == "ansi") return link;
  char name[] = "/tmp/nodeseek-bench-XXXXXX";
  host::UniqueFd file(::mkstemp(name));
  ::unlink(name);
  return std::make_unique<host::RecordingLink>(
      std::move(link), std::move(file),
      host::SessionRecorder::Settings{name, {80, 25, 0, "bench", "xterm"}, false}, clock,
      [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string path = argv[1];
  const bool library = path == "library";
  const uint64_t total = std::strtoull(argv[2], nullptr, 10);
  host::HostClock clock;
  bench::DrainedPipe pipe;
  int caller_input[2];  // a caller who stays on line and types nothing
  if (::pipe(caller_input) != 0) return 1;
  {
    pc::Machine machine(clock);
    machine.set_sleeps_through_ticks(true);
    pc::attach_machine(&machine);
    machine.attach_link(caller_link(path, caller_input[0], pipe.write_fd(), clock));
    if (library) {
      library_path(machine, total);
    } else {
      bench::uart_output(machine, bench::letters(), total);
    }
    pc::attach_machine(nullptr);
  }
  pipe.close_write();
  return pipe.bytes() >= total ? 0 : 1;
}
