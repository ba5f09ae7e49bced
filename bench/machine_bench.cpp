// Benchmarks of the machine: bytes out through the UART to a stdio link
// writing into a pipe, and the CPU used while the machine waits in idle.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/bench_support.h"
#include "host/clock.h"
#include "host/fd_link.h"
#include "pc/pc.h"

namespace {

using namespace pc::uart;
constexpr uint16_t kBase = 0x3F8;

// A minimal THRE-driven transmitter: 15 bytes into the FIFO per interrupt.
void uart_output(pc::Machine& machine, uint64_t total_bytes) {
  std::vector<uint8_t> data(1 << 16);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>('A' + i % 26);
  uint64_t sent = 0;
  pc::setvect(0x0C, [&](pc::Registers&) {
    while ((pc::inportb(kBase + kIir) & 0x0F) == kIirTransmitEmpty) {
      for (int i = 0; i < 15 && sent < total_bytes; ++i, ++sent) {
        pc::outportb(kBase, data[sent & 0xFFFF]);
      }
      if (sent >= total_bytes) pc::outportb(kBase + kIer, 0);
    }
    pc::outportb(0x20, 0x20);
  });
  pc::outportb(kBase + 2, kFcrEnable | 0xC0);
  pc::outportb(kBase + kMcr, kMcrDtr | kMcrRts | kMcrOut2);
  pc::outportb(0x21, 0xEF);
  pc::outportb(kBase + kIer, kIerTransmitEmpty);
  while (sent < total_bytes) pc::idle();
  machine.link()->drain(5000);
}

void bench_output(uint64_t megabytes) {
  host::HostClock clock;
  bench::DrainedPipe pipe;
  {
    pc::Machine machine(clock);
    pc::attach_machine(&machine);
    machine.attach_link(std::make_unique<host::ModemLink>(
        ::open("/dev/null", O_RDONLY), pipe.write_fd(), host::FdLink::Protocol::kRaw, false));
    const uint64_t total = megabytes << 20;
    const double wall0 = bench::wall_seconds();
    uart_output(machine, total);
    const double seconds = bench::wall_seconds() - wall0;
    const double rate = static_cast<double>(total) / seconds / 1e6;
    bench::report("caller output, UART to a stdio link into a pipe", rate, "MB/s", ">= 125",
                  rate >= 125);
    pc::attach_machine(nullptr);
  }
}

void bench_idle(double seconds) {
  host::HostClock clock;
  int fds[2];
  if (::pipe(fds) != 0) return;
  {
    pc::Machine machine(clock);
    machine.set_idle_slack_ticks(8);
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
