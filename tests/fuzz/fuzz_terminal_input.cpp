// Fuzz target: what a caller's terminal sends, on any bytes, at any pace:
// the input decoder in either profile, then the terminal link between a
// line and the UART. The first byte chooses the profile and the pace.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "host/link/input_decoder.h"
#include "host/link/terminal_link.h"
#include "host/system/clock.h"
#include "tests/support/scripted_link.h"

namespace {

constexpr uint64_t kMillisecond = 1'000'000;

void decoder(bool utf8, uint64_t step_ns, const uint8_t* data, size_t size) {
  host::InputDecoder decoder;
  decoder.set_utf8(utf8);
  std::string out;
  uint64_t now = 0;
  for (size_t i = 0; i < size; ++i) {
    now += step_ns;
    decoder.expire(now, out);
    decoder.feed(data[i], now, out);
    if (const auto report = decoder.take_cursor_report();
        report && (report->row < 0 || report->column < 0)) {
      __builtin_trap();
    }
  }
  decoder.expire(now + host::InputDecoder::kSequenceWaitNs, out);
  // Nothing is held once its wait is over, and no byte makes more than a
  // key's two bytes.
  if (decoder.due_ns() != UINT64_MAX) __builtin_trap();
  if (out.size() > 2 * size) __builtin_trap();
}

void terminal_link(bool utf8, uint64_t step_ns, const uint8_t* data, size_t size) {
  host::VirtualClock clock;
  auto scripted = std::make_unique<testing_support::ScriptedLink>();
  testing_support::ScriptedLink* line = scripted.get();
  host::TerminalSetting setting;
  setting.profile = utf8 ? host::TerminalProfile::kUtf8 : host::TerminalProfile::kAnsi;
  host::TerminalLink link(std::move(scripted), setting, clock);
  size_t taken = 0;
  for (size_t at = 0; at < size; at += 64) {
    line->send(std::string_view(reinterpret_cast<const char*>(data + at),
                                std::min<size_t>(64, size - at)));
    clock.advance_ns(step_ns * 64);
    link.pump();
    while (link.readable() > 0) {
      link.read_byte();
      ++taken;
    }
  }
  clock.advance_ns(host::InputDecoder::kSequenceWaitNs);
  link.pump();
  taken += link.readable();
  if (taken > 2 * size) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool utf8 = data[0] & 1;
  const uint64_t step_ns = (data[0] >> 1) * 4 * kMillisecond;  // 0 to about half a second
  decoder(utf8, step_ns, data + 1, size - 1);
  terminal_link(utf8, step_ns, data + 1, size - 1);
  return 0;
}
