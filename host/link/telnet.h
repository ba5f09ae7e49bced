// The telnet protocol on a caller's socket: data bytes out with 0xFF doubled;
// commands, option negotiation and subnegotiation taken out of what comes in,
// and the client's CR NUL and CR LF given as a lone CR.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "host/link/link.h"
#include "host/link/telnet_options.h"

namespace host {

class TelnetDecoder {
 public:
  // A subnegotiation longer than this is given up, and what follows is data
  // again: NAWS needs 5 bytes, a terminal type at most 42.
  static constexpr size_t kMaxSubnegotiation = 128;
  // Answers owed to the client that the link has not yet sent; answers past
  // this are dropped, so a client that floods requests and reads nothing
  // costs bounded memory.
  static constexpr size_t kMaxReplies = 1024;

  // Feeds one byte from the socket; gives a data byte when one is complete.
  std::optional<uint8_t> feed(uint8_t byte);
  // What the door asks for when the link opens: it will echo, suppress
  // go-ahead and send binary; the client should suppress go-ahead, send
  // binary, and tell its window size and terminal type (asked for at once).
  void start();

  // Bytes the link owes the client: answers and requests, whole commands.
  std::string& replies() { return replies_; }
  // What the client has told of its terminal so far.
  PeerTerminal terminal() const;
  const TelnetOptions& options() const { return options_; }

 private:
  enum class State {
    kData,
    kCarriageReturn,
    kCommand,
    kOption,
    kSubnegotiation,
    kSubnegotiationIac
  };
  void command(uint8_t byte);
  void negotiate(uint8_t verb, uint8_t option);
  void subnegotiation_byte(uint8_t byte);
  void subnegotiation_end();
  void reply(const std::string& bytes);
  static std::string terminal_type_question();

  State state_ = State::kData;
  uint8_t verb_ = 0;
  TelnetOptions options_;
  std::string replies_;
  std::array<uint8_t, kMaxSubnegotiation> sub_{};
  size_t sub_size_ = 0;
  std::string terminal_type_;
  bool terminal_type_given_ = false;
  uint16_t columns_ = 0, rows_ = 0;
};

}  // namespace host
