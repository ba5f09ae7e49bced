#include "programs/nodeseek/door_program.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/nodeseek.h"
#include "doorlib/door.h"
#include "host/console/console_choice.h"
#include "host/link/link_choice.h"
#include "host/link/recording_file.h"
#include "host/link/terminal_link.h"
#include "host/system/clock.h"
#include "host/system/signal_trap.h"
#include "host/system/sysop_log.h"
#include "pc/dos_stdio.h"
#include "pc/pc.h"
#include "programs/nodeseek/command_line.h"
#include "programs/nodeseek/node_watch.h"
#include "programs/nodeseek/out_of_memory.h"
#include "programs/nodeseek/session_recording.h"
#include "programs/nodeseek/standard_descriptors.h"

namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

[[noreturn]] void setup_failure(pc::Machine& machine, const std::string& what) {
  machine.log_line(what);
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

// Where the caller's link comes from: NODESEEK_LINK, else a DOOR32.SYS's
// handle, which must be one the door was started with (not one of its own,
// such as its log's).
struct LinkSource {
  std::optional<host::LinkChoice> named;
  const host::InheritedDescriptors& inherited;
};

std::optional<host::LinkChoice> handed_down(const LinkSource& source) {
  if (DOOR32 != 1) return std::nullopt;
  auto choice = host::door32_link_choice(comm_type, comm_handle);
  if (choice && !source.inherited.contains(choice->fd)) return std::nullopt;
  return choice;
}

// The caller's link: the one NODESEEK_LINK names; without it, the handle a
// DOOR32.SYS hands down, once the session has read it; else stdio.
host::LinkChoice session_link(const LinkSource& source) {
  if (source.named) return *source.named;
  return handed_down(source).value_or(host::LinkChoice{});
}

// A DOOR32.SYS that hands down a socket or serial device but no handle the
// door was started with leaves the caller nowhere to be reached.
std::optional<std::string> door32_handle_problem(const LinkSource& source) {
  if (source.named || DOOR32 != 1 || (comm_type != 1 && comm_type != 2)) return std::nullopt;
  if (handed_down(source)) return std::nullopt;
  const std::string gives = "DOOR32.SYS gives comm type " + std::to_string(comm_type);
  if (!host::door32_link_choice(comm_type, comm_handle)) return gives + " but no usable handle";
  return gives + " and handle " + std::to_string(comm_handle) +
         ", which the door was not started with";
}

void attach_link(pc::Machine& machine, host::Clock& clock, const LinkSource& source) {
  const auto carrier = host::parse_carrier_choice(environment("NODESEEK_CARRIER"));
  if (!carrier) setup_failure(machine, "NODESEEK_CARRIER must be detect or ignore");
  const auto terminal = host::parse_terminal_setting(environment("NODESEEK_TERMINAL"));
  if (!terminal) setup_failure(machine, "NODESEEK_TERMINAL must be ansi, utf8 or auto");
  const auto recording = host::parse_recording_setting(environment("NODESEEK_RECORD"),
                                                       environment("NODESEEK_RECORD_INPUT"));
  if (!recording) setup_failure(machine, "NODESEEK_RECORD_INPUT must be 0 or 1");
  machine.set_link_factory([&machine, &clock, &source, carrier = *carrier, terminal = *terminal,
                            recording = *recording]() -> std::unique_ptr<host::Link> {
    if (const auto problem = door32_handle_problem(source)) {
      setup_failure(machine, "caller's link: " + *problem);
    }
    const auto log_line = [&machine](const std::string& note) { machine.log_line(note); };
    try {
      auto link = std::make_unique<host::TerminalLink>(
          host::open_link(session_link(source), carrier, log_line), terminal, clock, log_line);
      return with_recording(std::move(link), recording,
                            session_summary(session_link(source), clock.local_time()), machine);
    } catch (const std::exception& error) {
      setup_failure(machine, std::string("caller's link: ") + error.what());
    }
  });
}

// Unset NODESEEK_LOG: standard error, unless that is the caller's line. A
// local session has none.
void attach_log(pc::Machine& machine, host::Clock& clock, const LinkSource& source) {
  machine.attach_log(std::make_unique<host::SysopLog>(
      clock, host::parse_log_choice(environment("NODESEEK_LOG")), [&source] {
        return local != 1 && host::is_callers_line(STDERR_FILENO, session_link(source));
      }));
}

// Without a drop file no session can start: the usage goes to the log and,
// as the log is never settled by a drop file, to standard error too.
int end_with_usage(host::Clock& clock, const std::string& usage) {
  host::SysopLog log(clock, host::parse_log_choice(environment("NODESEEK_LOG")), nullptr);
  log.line(usage);
  return 1;
}

// Why a console choice gave no terminal.
std::string no_terminal_reason(const host::ConsoleChoice& requested) {
  return requested.kind == host::ConsoleChoice::Kind::kNone ? "NODESEEK_CONSOLE is none"
                                                            : "no controlling terminal";
}

// The console NODESEEK_CONSOLE names (if any), joined by the watch socket.
// A local session is the sysop's own: with no terminal to show it on nobody
// can use it, so it gets no socket either, and the session ends at once.
void attach_console(pc::Machine& machine, host::Clock& clock, const LinkSource& source) {
  machine.set_console_factory([&machine, &clock, &source]() -> std::unique_ptr<host::Console> {
    const host::ConsoleChoice requested =
        host::parse_console_choice(environment("NODESEEK_CONSOLE"));
    const host::ConsoleChoice console = host::resolve_console_choice(requested, local == 1);
    std::unique_ptr<host::Console> terminal;
    try {
      terminal = host::open_console(console);
      if (!terminal && local == 1) machine.log_line("no console: " + no_terminal_reason(requested));
    } catch (const std::exception& error) {
      machine.log_line(std::string("no console: ") + error.what());
    }
    if (!terminal && local == 1) return nullptr;
    return with_watch_socket(std::move(terminal), session_link(source), clock);
  });
}

// The signal trap, or the reason it could not be set (no descriptors left).
void attach_signals(pc::Machine& machine) {
  try {
    machine.attach_signals(std::make_unique<host::SignalTrap>());
  } catch (const std::exception& error) {
    setup_failure(machine, std::string("cannot start: ") + error.what());
  }
}

}  // namespace

int run_door_program(int argc, char** argv, int session_arguments) {
  end_plainly_when_memory_runs_out();
  const StartDescriptors descriptors = prepare_start_descriptors();
  DoorCommandLine command_line(argc, argv, session_arguments);
  if (const auto answer = command_line.answer()) {
    std::fputs(answer->c_str(), stdout);
    return 0;
  }
  host::HostClock clock;
  if (!command_line.has_drop_file()) return end_with_usage(clock, command_line.usage());
  pc::Machine machine(clock);
  machine.set_sleeps_through_ticks(true);
  pc::attach_machine(&machine);

  const std::string link_setting = environment("NODESEEK_LINK");
  const auto named_link =
      link_setting.empty() ? std::nullopt : host::parse_link_choice(link_setting);
  const LinkSource source{named_link, descriptors.inherited};
  attach_log(machine, clock, source);
  if (descriptors.shortage) setup_failure(machine, *descriptors.shortage);
  attach_signals(machine);
  if (!link_setting.empty() && !named_link) {
    setup_failure(machine, "NODESEEK_LINK must be stdio, fd:N or serial:DEVICE");
  }
  attach_link(machine, clock, source);
  attach_console(machine, clock, source);
  if (command_line.argc() > 2) decode_port_argument(machine, command_line.argv()[2]);

  pc::DosStandardOutput dos_stdout;
  const int code = nodeseek_main(command_line.argc(), command_line.argv());
  pc::exit_program(code);
}
