// The hardware layer's own functions: interrupt handlers, the transmit and
// receive steps, the hooks. Not for applications.
#pragma once

#include <cstdint>

#include "doorlib/door.h"
#include "pc/pc.h"

// The 8259 and the UART as the driver programs them.
constexpr uint16_t kPicCommand = 0x20;
constexpr uint16_t kPicMask = 0x21;
constexpr uint8_t kEndOfInterrupt = 0x20;

constexpr uint16_t kUartData = 0, kUartIer = 1, kUartIir = 2, kUartFcr = 2, kUartLcr = 3,
                   kUartMcr = 4, kUartLsr = 5, kUartMsr = 6;
constexpr uint8_t kIerIdle = 0x05;          // data available and line status
constexpr uint8_t kIerTransmitting = 0x03;  // data available and transmitter empty
constexpr uint8_t kIerWaiting = 0x09;       // data available and modem status
constexpr uint8_t kMcrOnLine = 0x0B;        // DTR, RTS and OUT2
constexpr uint8_t kLsrDataReady = 0x01;
constexpr uint8_t kLsrErrors = 0x1E;
constexpr uint8_t kLsrThrEmpty = 0x20;
constexpr uint8_t kMsrCts = 0x10;
constexpr uint8_t kMsrDsr = 0x20;
constexpr uint8_t kMsrDcd = 0x80;
constexpr uint8_t kFifoOn = 0xC1;  // enabled, receive trigger at 14 bytes

constexpr uint8_t kXon = 0x11, kXoff = 0x13, kCtrlK = 0x0B;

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

// Alt-N and Alt-X of the sysop console.
void sysop_next_key(char letter);

// The BIOS tick count at 0040:006C.
uint32_t bios_tick_count();
