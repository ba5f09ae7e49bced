// Choosing the caller's link and the sysop's console from the environment
// (NODESEEK_LINK, NODESEEK_CARRIER, NODESEEK_CONSOLE) and the drop file.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/console.h"
#include "host/link.h"
#include "host/serial_link.h"

namespace host {

struct LinkChoice {
  enum class Kind { kStdio, kSocket, kSerial, kSerialHandle };
  Kind kind = Kind::kStdio;
  int fd = -1;         // kSocket, kSerialHandle
  std::string device;  // kSerial
};

// "stdio" (or empty), "fd:N", "serial:DEVICE"; nullopt for anything else.
std::optional<LinkChoice> parse_link_choice(std::string_view setting);
// The link a DOOR32.SYS names: comm type 2 a socket, 1 a serial device, each
// an inherited handle; nullopt for a local session or no usable handle.
std::optional<LinkChoice> door32_link_choice(int comm_type, long handle);
// "detect" (or empty) or "ignore"; nullopt for anything else.
std::optional<SerialLink::Carrier> parse_carrier_choice(std::string_view setting);
// Opens the link; throws std::runtime_error with a reason a sysop can read.
// A serial link takes DCD as `carrier` says, and tells `note` what the sysop
// should know.
std::unique_ptr<Link> open_link(const LinkChoice& choice,
                                SerialLink::Carrier carrier = SerialLink::Carrier::kDetect,
                                SerialLink::Note note = {});
// Whether `fd` is the caller's line: the same terminal, socket or pipe.
bool is_callers_line(int fd, const LinkChoice& link);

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
