// BIOS video services (INT 10h) on page 0 of an 80x25 colour text screen.
#pragma once

#include <cstdint>
#include <functional>

#include "host/console/screen.h"
#include "pc/registers.h"

namespace pc {

class Video {
 public:
  using Beeper = std::function<void()>;

  explicit Video(Beeper beep) : beep_(std::move(beep)) { clear(); }

  // The INT 10h entry point: dispatches on AH.
  void service(Registers& regs);

  const host::Screen& screen() const { return screen_; }
  // Counts every change, so that a renderer knows when to look again.
  uint64_t generation() const { return generation_; }

  // Direct operations, as the services perform them.
  void set_cursor(int row, int col);
  void scroll_up(int lines, int top, int left, int bottom, int right, uint8_t blank_attr);
  void write_char_attr(uint8_t ch, uint8_t attr, int count);
  void teletype(uint8_t ch);

 private:
  void fn_set_cursor(Registers& regs);
  void fn_read_cursor(Registers& regs);
  void fn_scroll_up(Registers& regs);
  void fn_read_char_attr(Registers& regs);
  void fn_write_char_attr(Registers& regs);
  void fn_teletype(Registers& regs);
  void fn_video_state(Registers& regs);
  void clear();
  void changed() { ++generation_; }

  Beeper beep_;
  host::Screen screen_;
  uint64_t generation_ = 0;
};

}  // namespace pc
