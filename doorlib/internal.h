// The door library's private header: what its parts share and no
// application sees (the driver's registers and queue state, the interrupt
// handlers and hooks, the DOS file calls, the drop file's write-back).
//
// The parts call downwards only: session/ (open and close, the drop files,
// the USERS record) calls io/ (caller I/O, the status line, time limits,
// the sysop's keys) and hw/ (serial driver, hooks, timer tick, local screen
// and keyboard, DOS calls); io/ calls hw/, and writes the caller's time back
// into the drop file's image that session/ keeps; hw/ calls only pc/. The
// PC calls back up the one way hardware does: through the handlers hw/
// installs in its vector table. Flags such as DUMP_USER are globals that
// any part may raise.
#pragma once

#include <cstdint>

#include "doorlib/door.h"
#include "pc/pc.h"
#include "pc/pic.h"
#include "pc/uart_regs.h"

// The UART's registers and bits are the data sheet's (pc/uart_regs.h); the
// 8259's ports are pc::Pic's. What the driver writes into them:
namespace uart = pc::uart;
constexpr uint8_t kIerIdle = uart::kIerReceived | uart::kIerLineStatus;
constexpr uint8_t kIerTransmitting = uart::kIerReceived | uart::kIerTransmitEmpty;
constexpr uint8_t kIerWaiting = uart::kIerReceived | uart::kIerModemStatus;
constexpr uint8_t kMcrOnLine = uart::kMcrDtr | uart::kMcrRts | uart::kMcrOut2;
// Enabled, the receive trigger at 14 bytes.
constexpr uint8_t kFifoOn = uart::kFcrEnable | uart::kFcrTriggerMask;

constexpr uint16_t kRqueueMask = kRqueueSize - 1;
constexpr uint16_t kTqueueMask = kTqueueSize - 1;

constexpr uint8_t kBell = 0x07, kXon = 0x11, kXoff = 0x13, kCtrlK = 0x0B;
// The last column of the 80-column screen.
constexpr int kLastColumn = 79;

// The PC's pushf/cli ... popf: interrupts off for a scope, then as they were.
class InterruptsOff {
 public:
  InterruptsOff() : was_on_(pc::machine().cpu().interrupts_enabled()) { pc::disable(); }
  ~InterruptsOff() {
    if (was_on_) pc::enable();
  }
  InterruptsOff(const InterruptsOff&) = delete;
  InterruptsOff& operator=(const InterruptsOff&) = delete;

 private:
  bool was_on_;
};

// Queue state shared by the driver's files.
extern uint16_t rq_in, rq_out, rq_count;
extern uint16_t tq_in, tq_out, tq_count;
// The byte at tqueue's read index is a flow-control byte not yet sent.
extern uint8_t tq_flow_pending;

void select_port(int port_number);
void com_isr(pc::Registers& regs);
void rx_service(uint8_t lsr);
void tx_service();
int modem_ready();
// Whether a session that must end should stop waiting for the line.
bool ending_on_a_stalled_line(bool ready);
void tx_put(uint8_t byte);
void send_priority(uint8_t byte);
void flush_tqueue();

void install_hooks();
void restore_hooks();
void timer_isr(pc::Registers& regs);
// Passes a tick on to the handler INT 8 had before the hook.
void chain_timer(pc::Registers& regs);
// Halts a loop that waits for input until input arrives or the timer's work
// next shows (a waiting door sleeps through the ticks in between).
void idle_until_timer_work();
uint32_t ticks_to_timer_work();
void video_hook(pc::Registers& regs);
void dos_hook(pc::Registers& regs);
void break_handler(pc::Registers& regs);
void calibrate_delay();
// DOS files (functions 3Dh, 42h from the start, 3Eh); -1 on failure.
int dos_open(const char* path, uint8_t mode);
long dos_seek(int handle, long offset);
void dos_close(int handle);
constexpr uint8_t kOpenReadWriteDenyAll = 0x12;
constexpr uint8_t kOpenReadWriteDenyNone = 0x42;
constexpr uint8_t kOpenReadDenyNone = 0x40;

// The words of PCBOARD.SYS that the session writes back into its image.
constexpr int kPcboardMinutesLeft14 = 109;
constexpr int kPcboardTimeCredit14 = 78;
constexpr int kPcboardTimeCredit12 = 119;
// The time credit into the image, where the file's layout keeps it.
void put_time_credit(int minutes);

// Alt-N and Alt-X of the sysop console.
void sysop_next_key(char letter);

// The BIOS tick count at 0040:006C.
uint32_t bios_tick_count();
