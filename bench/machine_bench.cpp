// Benchmarks of the machine: bytes out through the UART to a stdio link
// writing into a pipe, directly and behind the caller's terminal in each
// profile, and the CPU used while the machine waits in idle.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/uart_transmitter.h"
#include "host/link/fd_link.h"
#include "host/link/terminal_link.h"
#include "host/system/clock.h"
#include "pc/pc.h"

namespace {

// A screen of the door's menu: colours, boxes and text, in code page 437.
std::vector<uint8_t> menu_text() {
  const std::string row =
      "\x1b[0;34m\xB3 \x1b[1;33m[\x1b[37mA\x1b[33m] Search by telephone Area Code.  "
      "\x1b[0;34m\xB3 \xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF\r\n";
  std::vector<uint8_t> data;
  while (data.size() < (1 << 16)) data.insert(data.end(), row.begin(), row.end());
  return data;
}

struct Rates {
  double wall;     // megabytes a second the door wrote
  double in, out;  // the same, and what the pipe took, per second of the thread's CPU
};

// The door's bytes through the UART to a stdio link writing into a pipe,
// directly or behind the caller's terminal in a profile.
Rates output_rate(const std::vector<uint8_t>& data, uint64_t megabytes,
                  std::optional<host::TerminalProfile> profile) {
  host::HostClock clock;
  bench::DrainedPipe pipe;
  double seconds = 0, cpu = 0;
  const uint64_t total = megabytes << 20;
  int caller_input[2];  // a caller who stays on line and types nothing
  if (::pipe(caller_input) != 0) return Rates{0, 0, 0};
  {
    pc::Machine machine(clock);
    pc::attach_machine(&machine);
    std::unique_ptr<host::Link> link = std::make_unique<host::ModemLink>(
        caller_input[0], pipe.write_fd(), host::FdLink::Protocol::kRaw, false);
    if (profile) {
      link = std::make_unique<host::TerminalLink>(std::move(link),
                                                  host::TerminalSetting{false, *profile}, clock);
    }
    machine.attach_link(std::move(link));
    const double wall0 = bench::wall_seconds();
    const double cpu0 = bench::thread_cpu_seconds();
    bench::uart_output(machine, data, total);
    seconds = bench::wall_seconds() - wall0;
    cpu = bench::thread_cpu_seconds() - cpu0;
    pc::attach_machine(nullptr);
  }
  ::close(caller_input[0]);
  ::close(caller_input[1]);
  pipe.close_write();
  return Rates{static_cast<double>(total) / seconds / 1e6, static_cast<double>(total) / cpu / 1e6,
               static_cast<double>(pipe.bytes()) / cpu / 1e6};
}

// The best of a few runs of each way, taken in turn, so that a busy host
// weighs on all of them alike.
std::vector<Rates> best_rates(const std::vector<uint8_t>& data, uint64_t megabytes,
                              const std::vector<std::optional<host::TerminalProfile>>& ways) {
  std::vector<Rates> best(ways.size(), Rates{0, 0, 0});
  for (int round = 0; round < 5; ++round) {
    for (size_t i = 0; i < ways.size(); ++i) {
      const Rates rates = output_rate(data, megabytes, ways[i]);
      best[i].wall = std::max(best[i].wall, rates.wall);
      if (rates.in > best[i].in) {
        best[i].in = rates.in;
        best[i].out = rates.out;
      }
    }
  }
  return best;
}

void bench_output(uint64_t megabytes) {
  using host::TerminalProfile;
  const auto text = best_rates(bench::letters(), megabytes,
                               {std::nullopt, TerminalProfile::kAnsi, TerminalProfile::kUtf8});
  bench::report("caller output, UART to a stdio link into a pipe", text[0].wall, "MB/s", ">= 125",
                text[0].wall >= 125);
  // The profiles are compared by the CPU the machine's thread spends.

  const double ansi = text[1].in / text[0].in;
  bench::report("  through the ansi profile, share of that", ansi, "x", ">= 0.95", ansi >= 0.95);
  const double utf8 = text[2].in / text[1].in;
  bench::report("  through the utf8 profile, share of ansi's", utf8, "x", ">= 0.90", utf8 >= 0.90);
  // Box glyphs take three bytes in UTF-8: the pipe carries more, so the
  // rate that counts is that of the bytes sent.
  const auto menu =
      best_rates(menu_text(), megabytes, {TerminalProfile::kAnsi, TerminalProfile::kUtf8});
  const double boxes = menu[1].out / menu[0].out;
  bench::report("  menu text, utf8 bytes sent, share of ansi's", boxes, "x", ">= 0.90",
                boxes >= 0.90);
}

void bench_idle(double seconds) {
  host::HostClock clock;
  int fds[2];
  if (::pipe(fds) != 0) return;
  {
    pc::Machine machine(clock);
    machine.set_sleeps_through_ticks(true);
    pc::attach_machine(&machine);
    machine.attach_link(
        std::make_unique<host::ModemLink>(fds[0], fds[1], host::FdLink::Protocol::kRaw, false));
    const double cpu0 = bench::cpu_seconds();
    const double wall0 = bench::wall_seconds();
    while (bench::wall_seconds() - wall0 < seconds) pc::idle();
    const double share = 100.0 * (bench::cpu_seconds() - cpu0) / (bench::wall_seconds() - wall0);
    bench::report("CPU while the machine idles with nothing arriving", share, "%", "< 0.2",
                  share < 0.2);
    pc::attach_machine(nullptr);
  }
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace

// Arguments: megabytes to send (default 256), seconds to idle (default 60).
int main(int argc, char** argv) {
  const uint64_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 256;
  const double seconds = argc > 2 ? std::strtod(argv[2], nullptr) : 60;
  bench_output(megabytes);
  bench_idle(seconds);
}
