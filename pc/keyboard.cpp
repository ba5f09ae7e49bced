#include "pc/keyboard.h"

namespace pc {

void Keyboard::service(Registers& regs) {
  switch (regs.ah()) {
    case 0x00:
    case 0x10:
      fn_read(regs);
      break;
    case 0x01:
    case 0x11:
      fn_status(regs);
      break;
    default:
      break;
  }
}

// A key typed into a full buffer is lost, as the BIOS would beep and drop it.
void Keyboard::press(host::Key key) {
  if (queue_.size() < kCapacity) queue_.push_back(key);
}

// 00h: waits for a key and takes it: AL character, AH scan code.
void Keyboard::fn_read(Registers& regs) {
  while (queue_.empty()) wait_();
  regs.ax = word(queue_.front());
  queue_.pop_front();
}

// 01h: ZF set when no key waits; otherwise AX shows the next key, left queued.
void Keyboard::fn_status(Registers& regs) {
  regs.zero = queue_.empty();
  if (!queue_.empty()) regs.ax = word(queue_.front());
}

}  // namespace pc
