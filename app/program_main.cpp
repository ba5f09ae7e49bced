// The program: a PC attached to this host's clock, the caller's link and the
// sysop's console, running NODESEEK.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/nodeseek.h"
#include "doorlib/door.h"
#include "host/clock.h"
#include "host/host_setup.h"
#include "host/signal_trap.h"
#include "pc/dos_stdio.h"
#include "pc/pc.h"

namespace {

constexpr int kIdleSlackTicks = 8;

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

[[noreturn]] void setup_failure(pc::Machine& machine, const std::string& what) {
  machine.sysop_message(("NODESEEK: " + what + "\n").c_str());
  machine.terminate(1);
}

// A PORT:hhhh:n argument names a UART the machine must answer at too. The
// session parses it again when it opens, so nothing of this parse stays.
void decode_port_argument(pc::Machine& machine, const char* argument) {
  if (parse_port_override(argument) == 1) machine.add_uart_address(com_base, com_vector - 8);
  com_base = 0;
  com_vector = 0;
  com_irq_mask = 0;
  port_override = 0;
}

}  // namespace

int main(int argc, char** argv) {
  host::HostClock clock;
  pc::Machine machine(clock);
  machine.set_idle_slack_ticks(kIdleSlackTicks);
  pc::attach_machine(&machine);
  machine.attach_signals(std::make_unique<host::SignalTrap>());

  const auto link_choice = host::parse_link_choice(environment("NODESEEK_LINK"));
  if (!link_choice) setup_failure(machine, "NODESEEK_LINK must be stdio, fd:N or serial:DEVICE");
  machine.set_link_factory([&machine, choice = *link_choice] {
    try {
      return host::open_link(choice);
    } catch (const std::exception& error) {
      setup_failure(machine, std::string("caller's link: ") + error.what());
    }
  });
  machine.set_console_factory([&machine,
                               choice = *link_choice]() -> std::unique_ptr<host::Console> {
    const host::ConsoleChoice console = host::resolve_console_choice(
        host::parse_console_choice(environment("NODESEEK_CONSOLE")), local == 1, choice);
    try {
      return host::open_console(console);
    } catch (const std::exception& error) {
      machine.sysop_message((std::string("NODESEEK: no console: ") + error.what() + "\n").c_str());
      return nullptr;
    }
  });
  if (argc > 2) decode_port_argument(machine, argv[2]);

  pc::DosStandardOutput dos_stdout;
  const int code = nodeseek_main(argc, argv);
  pc::exit_program(code);
}
