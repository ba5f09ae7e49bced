// The console's ANSI driver: interprets escape sequences in DOS display
// output and draws through the BIOS video service, so that whatever hooks
// INT 10h sees every cursor move, write and scroll.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "host/console/screen.h"
#include "pc/registers.h"

namespace pc {

class AnsiDriver {
 public:
  using BiosVideo = std::function<void(Registers&)>;

  // Draws through `video` (INT 10h, hooks and all) and reads the cursor from
  // `screen`, the video model itself: nothing that hooks INT 10h changes the
  // cursor read (function 03h), so a call through them only cost time.
  AnsiDriver(BiosVideo video, const host::Screen& screen)
      : video_(std::move(video)), screen_(screen) {}

  void put(uint8_t ch);
  uint8_t attribute() const { return attribute_; }

 private:
  enum class State { kText, kEscape, kSequence };
  static constexpr int kMaxParams = 8;

  void text(uint8_t ch);
  void printable(uint8_t ch);
  void sequence(uint8_t final_byte);
  void select_graphic_rendition();
  void compose_attribute();
  int param(int index, int fallback) const;

  // The BIOS calls the driver is built on.
  void bios_teletype(uint8_t ch);
  void bios_write(uint8_t ch, int count);
  void bios_set_cursor(int row, int col);
  std::pair<int, int> bios_cursor();

  BiosVideo video_;
  const host::Screen& screen_;
  State state_ = State::kText;
  std::array<int, kMaxParams> params_{};
  int param_count_ = 0;
  bool param_started_ = false;

  int foreground_ = 7, background_ = 0;
  bool bold_ = false, blink_ = false, reverse_ = false;
  uint8_t attribute_ = 0x07;
  int saved_row_ = 0, saved_col_ = 0;
};

}  // namespace pc
