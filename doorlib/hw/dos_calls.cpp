// The DOS file calls the library makes: open, read and write a block, seek,
// close.
#include "doorlib/internal.h"

// Wraps the DOS INT 21h file functions: each call puts the function number in AH, passes the
// handle, count or buffer in registers, and treats a set carry flag as failure. dos_open ORs the
// access mode into AL and returns the handle, or -1 on failure.
int dos_open(const char* path, uint8_t mode) {
  pc::Registers regs;
  regs.ax = static_cast<uint16_t>(0x3D00 | mode);
  regs.ptr = const_cast<char*>(path);
  pc::int86(0x21, regs);
  return regs.carry ? -1 : regs.ax;
}

int read_block(int handle, void* buffer, int count) {
  pc::Registers regs;
  regs.ax = 0x3F00;
  regs.bx = static_cast<uint16_t>(handle);
  regs.cx = static_cast<uint16_t>(count);
  regs.ptr = buffer;
  pc::int86(0x21, regs);
  // A failure reads as 0, the same as end of file; on success the result is the count DOS actually
  // moved.
  return regs.carry ? 0 : regs.ax;
}

int write_block(int handle, const void* buffer, int count) {
  pc::Registers regs;
  regs.ax = 0x4000;
  regs.bx = static_cast<uint16_t>(handle);
  regs.cx = static_cast<uint16_t>(count);
  regs.ptr = const_cast<void*>(buffer);
  pc::int86(0x21, regs);
  // Returns 1 for any success, even a short write, and 0 on failure.
  return regs.carry ? 0 : 1;
}

long dos_seek(int handle, long offset) {
  pc::Registers regs;
  regs.ax = 0x4200;
  regs.bx = static_cast<uint16_t>(handle);
  // The 32-bit offset goes in CX:DX with the high word in CX, and AL 0 counts from the file's
  // start; 0x00012345 gives CX 1 and DX 0x2345.
  regs.cx = static_cast<uint16_t>(static_cast<uint32_t>(offset) >> 16);
  regs.dx = static_cast<uint16_t>(offset);
  pc::int86(0x21, regs);
  if (regs.carry) return -1;
  // DOS returns the new position in DX:AX.
  return static_cast<long>((static_cast<uint32_t>(regs.dx) << 16) | regs.ax);
}

void dos_close(int handle) {
  pc::Registers regs;
  regs.ax = 0x3E00;
  regs.bx = static_cast<uint16_t>(handle);
  pc::int86(0x21, regs);
}
