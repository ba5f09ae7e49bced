#include "host/telnet.h"

namespace host {

namespace {
// WILL, WONT, DO and DONT are 251-254; each is followed by an option byte.
constexpr uint8_t kSe = 240, kSb = 250, kWill = 251, kDont = 254;
}  // namespace

std::optional<uint8_t> TelnetDecoder::feed(uint8_t byte) {
  switch (state_) {
    case State::kCarriageReturn:
      state_ = State::kData;
      if (byte == 0x00 || byte == 0x0A) return std::nullopt;  // CR NUL, CR LF: the CR was enough
      [[fallthrough]];
    case State::kData:
      if (byte == kTelnetIac) {
        state_ = State::kCommand;
        return std::nullopt;
      }
      if (byte == 0x0D) state_ = State::kCarriageReturn;
      return byte;
    case State::kCommand:
      if (byte == kTelnetIac) {
        state_ = State::kData;
        return kTelnetIac;  // an escaped 0xFF data byte
      }
      if (byte >= kWill && byte <= kDont) {
        state_ = State::kOption;
      } else if (byte == kSb) {
        state_ = State::kSubnegotiation;
      } else {
        state_ = State::kData;  // a two-byte command: NOP, GA, AYT, ...
      }
      return std::nullopt;
    case State::kOption:
      state_ = State::kData;
      return std::nullopt;
    case State::kSubnegotiation:
      if (byte == kTelnetIac) state_ = State::kSubnegotiationIac;
      return std::nullopt;
    case State::kSubnegotiationIac:
      state_ = byte == kSe ? State::kData : State::kSubnegotiation;
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace host
