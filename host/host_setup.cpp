/*
 * Turns the link and console settings into choices and opens them. The link is stdio, an inherited
 * socket, a named serial device, or a DOOR32 handle. is_callers_line tells whether a descriptor is
 * that same line. The console functions parse, resolve and open the sysop's terminal in that
 * order.
 */
#include "host/host_setup.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <stdexcept>

#include "host/curses_console.h"
#include "host/fd_link.h"
#include "host/line_identity.h"
#include "host/raw_terminal.h"
#include "host/unique_fd.h"

namespace host {

std::optional<LinkChoice> parse_link_choice(std::string_view setting) {
  LinkChoice choice;
  // An empty setting or "stdio" keeps the default, which is stdio.
  if (setting.empty() || setting == "stdio") return choice;
  if (setting.starts_with("fd:")) {
    const std::string_view digits = setting.substr(3);
    int fd = -1;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), fd);
    // The digits must be the whole rest of the setting, so "fd:", "fd:3x", "fd:+3" and "fd:-1" are
    // all rejected.
    if (error != std::errc() || end != digits.data() + digits.size() || fd < 0) return std::nullopt;
    choice.kind = LinkChoice::Kind::kSocket;
    choice.fd = fd;
    return choice;
  }
  // "serial:" with no device after it falls through to the rejection below.
  if (setting.starts_with("serial:") && setting.size() > 7) {
    choice.kind = LinkChoice::Kind::kSerial;
    choice.device = std::string(setting.substr(7));
    return choice;
  }
  return std::nullopt;
}

std::optional<LinkChoice> door32_link_choice(int comm_type, long handle) {
  // Comm type 2 is a socket and 1 a serial handle; any other type, or a handle outside 0 to
  // INT32_MAX, is rejected.
  if (handle < 0 || handle > INT32_MAX || (comm_type != 1 && comm_type != 2)) return std::nullopt;
  LinkChoice choice;
  choice.kind = comm_type == 2 ? LinkChoice::Kind::kSocket : LinkChoice::Kind::kSerialHandle;
  choice.fd = static_cast<int>(handle);
  return choice;
}

std::optional<SerialLink::Carrier> parse_carrier_choice(std::string_view setting) {
  if (setting.empty() || setting == "detect") return SerialLink::Carrier::kDetect;
  if (setting == "ignore") return SerialLink::Carrier::kIgnore;
  return std::nullopt;
}

std::unique_ptr<Link> open_link(const LinkChoice& choice, SerialLink::Carrier carrier,
                                SerialLink::Note note) {
  switch (choice.kind) {
    case LinkChoice::Kind::kStdio:
      // Stdio reads standard input and writes standard output with no protocol, putting standard
      // input's terminal in raw mode.
      return std::make_unique<ModemLink>(STDIN_FILENO, STDOUT_FILENO, FdLink::Protocol::kRaw, false,
                                         std::make_unique<RawTerminal>(STDIN_FILENO));
    case LinkChoice::Kind::kSocket: {
      int type = 0;
      socklen_t length = sizeof type;
      // SO_TYPE can only be read from a socket, so any other descriptor fails here.
      if (::getsockopt(choice.fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0) {
        throw std::runtime_error("fd:" + std::to_string(choice.fd) + " is not a connected socket");
      }
      // A shell started by the sysop must not inherit the caller's socket.
      ::fcntl(choice.fd, F_SETFD, FD_CLOEXEC);
      auto link =
          std::make_unique<ModemLink>(choice.fd, choice.fd, FdLink::Protocol::kTelnet, true);
      link->start_telnet();
      return link;
    }
    case LinkChoice::Kind::kSerial:
      return SerialLink::open(choice.device, carrier, std::move(note));
    case LinkChoice::Kind::kSerialHandle:
      return SerialLink::adopt(choice.fd, carrier, std::move(note));
  }
  return nullptr;
}

bool is_callers_line(int fd, const LinkChoice& link) {
  switch (link.kind) {
    case LinkChoice::Kind::kStdio:
      // With stdio, either standard stream counts as the caller's line.
      return same_line(fd, STDIN_FILENO) || same_line(fd, STDOUT_FILENO);
    case LinkChoice::Kind::kSocket:
    case LinkChoice::Kind::kSerialHandle:
      return same_line(fd, link.fd);
    case LinkChoice::Kind::kSerial:
      return same_line(fd, link.device);
  }
  return false;
}

ConsoleChoice parse_console_choice(std::string_view setting) {
  ConsoleChoice choice;
  // Empty leaves kAuto for resolve_console_choice.
  if (setting.empty()) return choice;
  if (setting == "tty") {
    choice.kind = ConsoleChoice::Kind::kTty;
  } else if (setting == "none") {
    choice.kind = ConsoleChoice::Kind::kNone;
  } else {
    choice.kind = ConsoleChoice::Kind::kDevice;
    choice.device = std::string(setting);
  }
  return choice;
}

ConsoleChoice resolve_console_choice(ConsoleChoice choice, bool session_local) {
  if (choice.kind != ConsoleChoice::Kind::kAuto) return choice;
  // Opened only to test for a controlling terminal.
  const UniqueFd tty(::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC));
  choice.kind =
      session_local && tty.valid() ? ConsoleChoice::Kind::kTty : ConsoleChoice::Kind::kNone;
  return choice;
}

std::unique_ptr<Console> open_console(const ConsoleChoice& choice) {
  switch (choice.kind) {
    case ConsoleChoice::Kind::kTty:
    // kAuto reaching here is treated as kTty.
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
