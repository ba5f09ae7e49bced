// BIOS keyboard services (INT 16h) over a queue of keys.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>

#include "host/console/console.h"
#include "pc/registers.h"

namespace pc {

class Keyboard {
 public:
  // Waits for something to happen (the BIOS enables interrupts and halts).
  using Waiter = std::function<void()>;

  explicit Keyboard(Waiter wait) : wait_(std::move(wait)) {}

  // The INT 16h entry point: dispatches on AH.
  void service(Registers& regs);

  void press(host::Key key);
  bool has_key() const { return !queue_.empty(); }
  size_t pending() const { return queue_.size(); }

 private:
  static constexpr size_t kCapacity = 15;  // the BIOS buffer holds 15 keys

  void fn_read(Registers& regs);
  void fn_status(Registers& regs);
  static uint16_t word(host::Key key) { return static_cast<uint16_t>((key.scan << 8) | key.ch); }

  Waiter wait_;
  std::deque<host::Key> queue_;
};

}  // namespace pc
