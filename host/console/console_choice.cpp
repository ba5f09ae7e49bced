/*
 * Turns the console setting into a choice, settles the automatic choice from where the session
 * runs, and opens a terminal console for it. The three calls go in that order: parse, resolve,
 * then open.
 */
#include "host/console/console_choice.h"

#include <fcntl.h>

#include "host/console/curses_console.h"
#include "host/system/fd.h"

namespace host {

ConsoleChoice parse_console_choice(std::string_view setting) {
  ConsoleChoice choice;
  // An empty setting keeps the default kind, kAuto, which resolve_console_choice settles later.
  if (setting.empty()) return choice;
  if (setting == "tty") {
    choice.kind = ConsoleChoice::Kind::kTty;
  } else if (setting == "none") {
    choice.kind = ConsoleChoice::Kind::kNone;
  } else {
    // Any other text is taken as a device path without checking it here; the CursesConsole
    // constructor throws when it is not a terminal.
    choice.kind = ConsoleChoice::Kind::kDevice;
    choice.device = std::string(setting);
  }
  return choice;
}

ConsoleChoice resolve_console_choice(ConsoleChoice choice, bool session_local) {
  if (choice.kind != ConsoleChoice::Kind::kAuto) return choice;
  // The controlling terminal is opened only to see whether there is one; nothing is read from it.
  const UniqueFd tty(::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC));
  choice.kind =
      session_local && tty.valid() ? ConsoleChoice::Kind::kTty : ConsoleChoice::Kind::kNone;
  return choice;
}

std::unique_ptr<Console> open_console(const ConsoleChoice& choice) {
  switch (choice.kind) {
    case ConsoleChoice::Kind::kTty:
    // An unresolved kAuto opens the controlling terminal, as kTty does.
    case ConsoleChoice::Kind::kAuto:
      return std::make_unique<CursesConsole>("/dev/tty");
    case ConsoleChoice::Kind::kDevice:
      return std::make_unique<CursesConsole>(choice.device);
    case ConsoleChoice::Kind::kNone:
      return nullptr;
  }
  return nullptr;
}

}  // namespace host
