// Choosing the caller's link: from NODESEEK_LINK and NODESEEK_CARRIER, or
// from the handle a DOOR32.SYS hands down; opening it; and telling whether a
// descriptor is the caller's line.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/link/link.h"
#include "host/link/serial_link.h"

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
// Opens the link; throws std::runtime_error with a reason a sysop can read
// (standard input or output on /dev/null is no caller's line either).
// A serial link takes DCD as `carrier` says, and tells `note` what the sysop
// should know.
std::unique_ptr<Link> open_link(const LinkChoice& choice,
                                SerialLink::Carrier carrier = SerialLink::Carrier::kDetect,
                                SerialLink::Note note = {});
// Whether `fd` is the caller's line: the same terminal, socket or pipe.
bool is_callers_line(int fd, const LinkChoice& link);

}  // namespace host
