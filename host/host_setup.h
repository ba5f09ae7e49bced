// Choosing the caller's link and the sysop's console from the environment
// (NODESEEK_LINK, NODESEEK_CONSOLE).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/console.h"
#include "host/link.h"

namespace host {

struct LinkChoice {
  enum class Kind { kStdio, kSocket, kSerial };
  Kind kind = Kind::kStdio;
  int fd = -1;         // kSocket
  std::string device;  // kSerial
};

// "stdio" (or empty), "fd:N", "serial:DEVICE"; nullopt for anything else.
std::optional<LinkChoice> parse_link_choice(std::string_view spec);
// Opens the link; throws std::runtime_error with a reason a sysop can read.
std::unique_ptr<Link> open_link(const LinkChoice& choice);

struct ConsoleChoice {
  enum class Kind { kAuto, kTty, kDevice, kNone };
  Kind kind = Kind::kAuto;
  std::string device;  // kDevice
};

// "tty", "none", a device path, or empty for the automatic choice.
ConsoleChoice parse_console_choice(std::string_view spec);
// The automatic choice: the controlling terminal when the session is local
// or when that terminal is not the caller's line; else none.
ConsoleChoice resolve_console_choice(ConsoleChoice choice, bool session_local,
                                     const LinkChoice& link);
// Opens the console (nullptr for none); throws std::runtime_error.
std::unique_ptr<Console> open_console(const ConsoleChoice& choice);

// Whether `fd` is the process's controlling terminal.
bool is_controlling_terminal(int fd);

}  // namespace host
