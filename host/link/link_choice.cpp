/*
 * Turns the sysop's settings, or a DOOR32.SYS comm type and handle, into a LinkChoice, then opens
 * that choice as a Link. Standard input and output and a socket become a ModemLink (raw on the
 * terminal, telnet on the socket); a device path or an inherited handle becomes a SerialLink.
 * is_callers_line compares a descriptor against the same choice, so it answers for whichever line
 * was chosen.
 */
#include "host/link/link_choice.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

#include "host/link/fd_link.h"
#include "host/system/line_identity.h"
#include "host/system/raw_terminal.h"
#include "host/system/text.h"

namespace host {

// For example, "fd:5" gives a socket on descriptor 5. A number that parse_non_negative rejects, or
// any other prefix, gives nullopt.
std::optional<LinkChoice> parse_link_choice(std::string_view setting) {
  LinkChoice choice;
  if (setting.empty() || setting == "stdio") return choice;
  if (setting.starts_with("fd:")) {
    const std::optional<int> fd = parse_non_negative(setting.substr(3));
    if (!fd) return std::nullopt;
    choice.kind = LinkChoice::Kind::kSocket;
    choice.fd = *fd;
    return choice;
  }
  // The size test keeps out an empty device name: "serial:" alone is nullopt.
  if (setting.starts_with("serial:") && setting.size() > 7) {
    choice.kind = LinkChoice::Kind::kSerial;
    choice.device = std::string(setting.substr(7));
    return choice;
  }
  return std::nullopt;
}

std::optional<LinkChoice> door32_link_choice(int comm_type, long handle) {
  // A handle above INT32_MAX would not fit the int descriptor. Any comm type other than 1 or 2 is
  // refused too. For example, type 2 with handle 7 gives a socket on descriptor 7.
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

namespace {

// Standard input or output on /dev/null (where they go when the door was
// started without them) reaches no caller: the session would run blind, or
// deaf, until the idle drop.
void check_stdio_line() {
  if (same_line(STDIN_FILENO, "/dev/null")) {
    throw std::runtime_error("standard input is /dev/null or was closed: no caller is there");
  }
  if (same_line(STDOUT_FILENO, "/dev/null")) {
    throw std::runtime_error("standard output is /dev/null or was closed: no caller is there");
  }
}

}  // namespace

std::unique_ptr<Link> open_link(const LinkChoice& choice, SerialLink::Carrier carrier,
                                SerialLink::Note note) {
  switch (choice.kind) {
    case LinkChoice::Kind::kStdio:
      check_stdio_line();
      // Input comes from standard input and output goes to standard output, with no telnet
      // handling; standard input is given a RawTerminal.
      return std::make_unique<ModemLink>(STDIN_FILENO, STDOUT_FILENO, FdLink::Protocol::kRaw, false,
                                         std::make_unique<RawTerminal>(STDIN_FILENO));
    case LinkChoice::Kind::kSocket: {
      int type = 0;
      socklen_t length = sizeof type;
      // SO_TYPE can only be read from a socket, so an "fd:N" that names no socket, or no open
      // descriptor, fails here before it is used.
      if (::getsockopt(choice.fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0) {
        throw std::runtime_error("fd:" + std::to_string(choice.fd) + " is not a connected socket");
      }
      // A shell started by the sysop must not inherit the caller's socket.
      ::fcntl(choice.fd, F_SETFD, FD_CLOEXEC);
      // One descriptor serves both directions, and telnet starts before the link is returned.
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
  // Reached only for a kind outside the enum, since every listed kind returns.
  return nullptr;
}

bool is_callers_line(int fd, const LinkChoice& link) {
  switch (link.kind) {
    case LinkChoice::Kind::kStdio:
      // For stdio either descriptor counts, since input and output may be different lines.
      return same_line(fd, STDIN_FILENO) || same_line(fd, STDOUT_FILENO);
    case LinkChoice::Kind::kSocket:
    case LinkChoice::Kind::kSerialHandle:
      return same_line(fd, link.fd);
    case LinkChoice::Kind::kSerial:
      return same_line(fd, link.device);
  }
  return false;
}

}  // namespace host
