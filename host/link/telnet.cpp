#include "host/link/telnet.h"

namespace host {

using namespace telnet;

namespace {
constexpr uint8_t kIs = 0, kSend = 1;
constexpr size_t kMaxTerminalType = 40;  // RFC 1091's limit on a name
}  // namespace

std::optional<uint8_t> TelnetDecoder::feed(uint8_t byte) {
  switch (state_) {
    case State::kCarriageReturn:
      state_ = State::kData;
      if (byte == 0x00 || byte == 0x0A) return std::nullopt;  // CR NUL, CR LF: the CR was enough
      [[fallthrough]];
    case State::kData:
      if (byte == kIac) {
        state_ = State::kCommand;
        return std::nullopt;
      }
      if (byte == 0x0D) state_ = State::kCarriageReturn;
      return byte;
    case State::kCommand:
      if (byte == kIac) {
        state_ = State::kData;
        return kIac;  // an escaped 0xFF data byte
      }
      command(byte);
      return std::nullopt;
    case State::kOption:
      state_ = State::kData;
      negotiate(verb_, byte);
      return std::nullopt;
    case State::kSubnegotiation:
      if (byte == kIac) {
        state_ = State::kSubnegotiationIac;
      } else {
        subnegotiation_byte(byte);
      }
      return std::nullopt;
    case State::kSubnegotiationIac:
      if (byte == kSe) {
        state_ = State::kData;
        subnegotiation_end();
      } else {
        state_ = State::kSubnegotiation;
        if (byte == kIac) subnegotiation_byte(byte);  // an escaped 0xFF
      }
      return std::nullopt;
  }
  return std::nullopt;
}

void TelnetDecoder::command(uint8_t byte) {
  if (byte >= kWill && byte <= kDont) {
    verb_ = byte;
    state_ = State::kOption;
  } else if (byte == kSb) {
    sub_size_ = 0;
    state_ = State::kSubnegotiation;
  } else {
    state_ = State::kData;  // a two-byte command: NOP, GA, AYT, a stray SE, ...
  }
}

// The terminal type is asked for at once as well: a client whose options the
// BBS negotiated before it handed the socket over already says WILL and
// never answers the DO again, yet it answers the question.
void TelnetDecoder::start() {
  std::string out;
  for (uint8_t option : kDoorOptions) options_.ask_door(option, true, out);
  for (uint8_t option : kClientOptions) options_.ask_client(option, true, out);
  out += terminal_type_question();
  reply(out);
}

std::string TelnetDecoder::terminal_type_question() {
  return std::string{static_cast<char>(kIac),          static_cast<char>(kSb),
                     static_cast<char>(kTerminalType), static_cast<char>(kSend),
                     static_cast<char>(kIac),          static_cast<char>(kSe)};
}

void TelnetDecoder::negotiate(uint8_t verb, uint8_t option) {
  const bool had_type = options_.client(kTerminalType) == TelnetOptions::State::kYes;
  std::string out;
  options_.receive(verb, option, out);
  // Once the client agrees to tell its terminal type, it is asked again
  // unless it has answered already: a client may ignore a question about an
  // option it has not agreed to yet.
  if (!had_type && options_.client(kTerminalType) == TelnetOptions::State::kYes &&
      !terminal_type_given_) {
    out += terminal_type_question();
  }
  reply(out);
}

void TelnetDecoder::reply(const std::string& bytes) {
  if (replies_.size() + bytes.size() <= kMaxReplies) replies_ += bytes;
}

// A subnegotiation that outgrows its bound is given up, so one that never
// ends cannot hold back the data behind it.
void TelnetDecoder::subnegotiation_byte(uint8_t byte) {
  if (sub_size_ == sub_.size()) {
    state_ = State::kData;
    return;
  }
  sub_[sub_size_++] = byte;
}

void TelnetDecoder::subnegotiation_end() {
  if (sub_size_ == 0) return;
  const uint8_t option = sub_[0];
  if (option == kWindowSize && sub_size_ == 5) {
    columns_ = static_cast<uint16_t>(sub_[1] << 8 | sub_[2]);
    rows_ = static_cast<uint16_t>(sub_[3] << 8 | sub_[4]);
  } else if (option == kTerminalType && sub_size_ >= 2 && sub_[1] == kIs && !terminal_type_given_) {
    // The first answer counts (asked twice, a client may give the next name
    // of its list). An answer that is not a terminal name counts as one the
    // door does not know.
    terminal_type_.clear();
    for (size_t i = 2; i < sub_size_ && terminal_type_.size() < kMaxTerminalType; ++i) {
      const uint8_t c = sub_[i];
      if (c < 0x21 || c > 0x7E) {
        terminal_type_.clear();
        break;
      }
      terminal_type_.push_back(static_cast<char>(c));
    }
    terminal_type_given_ = true;
  }
}

PeerTerminal TelnetDecoder::terminal() const {
  PeerTerminal peer;
  const TelnetOptions::State type_state = options_.client(kTerminalType);
  peer.type_settled = terminal_type_given_ || type_state == TelnetOptions::State::kNo;
  peer.type = terminal_type_;
  peer.columns = columns_;
  peer.rows = rows_;
  return peer;
}

}  // namespace host
