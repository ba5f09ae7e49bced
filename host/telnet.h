// The telnet protocol on a caller's socket: data bytes out with 0xFF doubled;
// commands and option negotiation taken out of what comes in, and the
// client's CR NUL and CR LF given as a lone CR.
#pragma once

#include <cstdint>
#include <optional>

namespace host {

constexpr uint8_t kTelnetIac = 0xFF;

class TelnetDecoder {
 public:
  // Feeds one byte from the socket; gives a data byte when one is complete.
  std::optional<uint8_t> feed(uint8_t byte);

 private:
  enum class State {
    kData,
    kCarriageReturn,
    kCommand,
    kOption,
    kSubnegotiation,
    kSubnegotiationIac
  };
  State state_ = State::kData;
};

}  // namespace host
