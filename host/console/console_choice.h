// Choosing the sysop's console from NODESEEK_CONSOLE and where the session
// runs, and opening it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "host/console/console.h"

namespace host {

struct ConsoleChoice {
  enum class Kind { kAuto, kTty, kDevice, kNone };
  Kind kind = Kind::kAuto;
  std::string device;  // kDevice
};

// "tty", "none", a device path, or empty for the automatic choice.
ConsoleChoice parse_console_choice(std::string_view setting);
// The automatic choice: the controlling terminal for a local session, when
// there is one; a remote session has no console unless one is named, so
// that doors started from a BBS in a terminal never share it.
ConsoleChoice resolve_console_choice(ConsoleChoice choice, bool session_local);
// Opens the console (nullptr for none); throws std::runtime_error.
std::unique_ptr<Console> open_console(const ConsoleChoice& choice);

}  // namespace host
