// A minimal transmitter for the machine's output benchmarks: a
// transmitter-empty handler on COM1 that writes 15 bytes into the FIFO per
// interrupt, cycling through the data, until the total has gone out.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "pc/pc.h"

namespace bench {

inline void uart_output(pc::Machine& machine, const std::vector<uint8_t>& data,
                        uint64_t total_bytes) {
  using namespace pc::uart;
  constexpr uint16_t kBase = 0x3F8;
  uint64_t sent = 0;
  const uint8_t* const bytes = data.data();
  const size_t size = data.size();
  size_t next = 0;  // in data, wrapping round without a division
  pc::setvect(0x0C, [&](pc::Registers&) {
    while ((pc::inportb(kBase + kIir) & 0x0F) == kIirTransmitEmpty) {
      const uint64_t burst = std::min<uint64_t>(15, total_bytes - sent);
      for (uint64_t i = 0; i < burst; ++i) {
        pc::outportb(kBase, bytes[next]);
        next = next + 1 == size ? 0 : next + 1;
      }
      sent += burst;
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

// Letters, as the output benchmarks have always sent.
inline std::vector<uint8_t> letters() {
  std::vector<uint8_t> data(1 << 16);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>('A' + i % 26);
  return data;
}

}  // namespace bench
