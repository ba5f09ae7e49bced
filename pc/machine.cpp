// The machine's making and wiring, its bus (ports decoded, the UART's link
// made on first use), the delivery of interrupts, and the BIOS's tick and
// data area. The halt is in machine_wait.cpp, the heap, the shell and the
// end in machine_life_cycle.cpp.
#include "pc/machine.h"

#include <iterator>
#include <string>

namespace pc {

namespace {
constexpr uint16_t kBiosDataSegment = 0x0040;
constexpr uint16_t kTickCountOffset = 0x006C;
constexpr uint16_t kMidnightOffset = 0x0070;
constexpr int kSignalBreak = 0x23;
constexpr Machine::UartAddress kStandardPorts[] = {{0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}};

uint32_t ticks_since_midnight(const host::LocalTime& t) {
  const uint64_t seconds = static_cast<uint64_t>(t.hour * 3600 + t.minute * 60 + t.second);
  return static_cast<uint32_t>(seconds * Timer::kInputHz / Timer::kDivisor);
}
}  // namespace

Machine::Machine(host::Clock& clock)
    : clock_(clock),
      timer_(clock.now_ns()),
      // The 8259 latches the rising edge: a request stays even when the
      // UART's line falls again before the processor takes it (as when a
      // carrier check reads MSR away under a pending modem-status
      // interrupt). The handler then finds nothing in IIR, and a driver
      // that looks at the modem lines at the end of every interrupt goes on.
      uart_(
          [](void* machine, bool level) {
            auto* self = static_cast<Machine*>(machine);
            if (level) self->pic_.raise(self->uart_irq_);
          },
          this),
      video_([this] {
        if (console_ && !console_suspended_) console_->beep();
      }),
      keyboard_([this] { wait_for_key(); }),
      ansi_([this](Registers& regs) { interrupt(0x10, regs); }, video_.screen()),
      dos_(cpu_, ansi_,
           Dos::Hooks{[this] { return clock_.local_time(); },
                      [this](const char* command) { return run_command(command); },
                      [this](int code) { terminate(code); },
                      [this](const std::string& line) { log_line(line); }}),
      log_(std::make_unique<host::SysopLog>(clock)) {
  uart_addresses_.assign(std::begin(kStandardPorts), std::end(kStandardPorts));
  bios_ticks_ = ticks_since_midnight(clock_.local_time());
  cpu_.set_vector(0x08, [this](Registers& regs) { bios_timer_tick(regs); });
  cpu_.set_vector(0x10, [this](Registers& regs) { video_.service(regs); });
  cpu_.set_vector(0x16, [this](Registers& regs) { keyboard_.service(regs); });
  cpu_.set_vector(0x15, [this](Registers& regs) { bios_system_service(regs); });
  cpu_.set_vector(0x21, [this](Registers& regs) { dos_.service(regs); });
  // DOS's own Ctrl-Break handler ends the program.
  cpu_.set_vector(kSignalBreak, [this](Registers&) { terminate(1); });
}

Machine::~Machine() {
  shutdown();
  free_heap();
}

void Machine::attach_link(std::unique_ptr<host::Link> link) {
  uart_.attach(nullptr);
  link_ = std::move(link);
  uart_.attach(link_.get());
}

void Machine::attach_console(std::unique_ptr<host::Console> console) {
  console_ = std::move(console);
  log_->set_console_terminal(console_ ? console_->terminal_fd() : -1);
  rendered_generation_ = ~0ULL;
  render();
}

void Machine::attach_signals(std::unique_ptr<host::SignalTrap> signals) {
  signals_ = std::move(signals);
}

void Machine::attach_log(std::unique_ptr<host::SysopLog> log) {
  log_ = std::move(log);
  log_->set_console_terminal(console_ ? console_->terminal_fd() : -1);
}

void Machine::set_log_node(std::string_view node) {
  log_->set_node(node);
  log_->settle();
}

void Machine::add_uart_address(uint16_t base, int irq) {
  uart_addresses_.insert(uart_addresses_.begin(), UartAddress{base, irq});
  uart_base_ = 0xFFFF;
}

const Machine::UartAddress* Machine::uart_at(uint16_t port) const {
  const uint16_t base = static_cast<uint16_t>(port & ~7u);
  for (const UartAddress& address : uart_addresses_) {
    if (address.base == base) return &address;
  }
  return nullptr;
}

// The link is the session's for good now, so the log knows where it may write.
void Machine::make_link() {
  log_->settle();
  auto factory = std::move(link_factory_);
  link_factory_ = nullptr;
  attach_link(factory());
}

// The UART's interrupt goes to the IRQ of the address it was last used at.
void Machine::select_uart_irq(int irq) {
  if (irq == uart_irq_) return;
  if (uart_.irq_level()) pic_.withdraw(uart_irq_);
  uart_irq_ = irq;
  if (uart_.irq_level()) pic_.raise(uart_irq_);
}

uint8_t Machine::decode_in(uint16_t port) {
  if (port == Pic::kCommandPort || port == Pic::kMaskPort) return pic_.read(port);
  if (const UartAddress* address = uart_at(port)) {
    if (link_factory_) make_link();
    select_uart_irq(address->irq);
    uart_base_ = address->base;
    return uart_.read(port & 7);
  }
  return 0xFF;
}

void Machine::decode_out(uint16_t port, uint8_t value) {
  if (port == Pic::kCommandPort || port == Pic::kMaskPort) {
    pic_.write(port, value);
  } else if (const UartAddress* address = uart_at(port)) {
    if (link_factory_) make_link();
    select_uart_irq(address->irq);
    uart_base_ = address->base;
    uart_.write(port & 7, value);
  }
}

bool Machine::has_deliverable() const {
  if (!cpu_.interrupts_enabled()) return false;
  return pic_.deliverable().has_value() || break_pending_;
}

// Runs every interrupt that may run now, in priority order, one after the
// other (never nested more deeply than the 8259 allows).
void Machine::deliver() {
  while (cpu_.interrupts_enabled()) {
    if (const auto irq = pic_.deliverable()) {
      pic_.acknowledge(*irq);
      if (*irq == 0) raise_timer();  // the next owed tick waits behind this one
      Registers regs;
      cpu_.interrupt(static_cast<uint8_t>(Pic::kVectorBase + *irq), regs);
      continue;
    }
    if (break_pending_ && !pic_.any_in_service()) {
      break_pending_ = false;
      Registers regs;
      cpu_.interrupt(kSignalBreak, regs);
      continue;
    }
    return;
  }
}

void Machine::raise_timer() {
  if (owed_ticks_ > 0 && !pic_.requested(0)) {
    pic_.raise(0);
    --owed_ticks_;
  }
}

void Machine::take_ticks() {
  const uint64_t due = timer_.take_due(clock_.now_ns());
  if (due == 0) return;
  owed_ticks_ += due;
  raise_timer();
  on_host_tick();
}

void Machine::poll_devices() {
  countdown_ = poll_interval_;
  uart_.service();
  take_ticks();
}

// The BIOS's INT 8: counts the tick (rolling over at midnight) and ends the
// interrupt at the 8259.
void Machine::bios_timer_tick(Registers&) {
  if (++bios_ticks_ >= Timer::kTicksPerDay) {
    bios_ticks_ = 0;
    bios_midnight_ = 1;
  }
  pic_.write(Pic::kCommandPort, Pic::kNonSpecificEoi);
}

uint8_t Machine::peek(uint16_t segment, uint16_t offset) const {
  if (segment != kBiosDataSegment) return 0;
  if (offset >= kTickCountOffset && offset < kTickCountOffset + 4) {
    return static_cast<uint8_t>(bios_ticks_ >> (8 * (offset - kTickCountOffset)));
  }
  if (offset == kMidnightOffset) return bios_midnight_;
  return 0;
}

}  // namespace pc
