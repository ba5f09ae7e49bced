/*
 * Decides, for each option on the door's side (us_) and the client's (him_), what the door answers
 * to a WILL, WONT, DO or DONT and what it sends when it asks for a change itself. receive and the
 * ask functions route to three Q-method handlers that take one Side record and the pair of verbs
 * the door uses for that side, so one state machine serves both sides. Each message is three
 * bytes, IAC verb option, appended to the caller's string. Options outside kDoorOptions and
 * kClientOptions are refused when the client offers or asks for them.
 */
#include "host/link/telnet_options.h"

#include <algorithm>

namespace host {

using namespace telnet;

namespace {
void send(std::string& out, uint8_t verb, uint8_t option) {
  out.push_back(static_cast<char>(kIac));
  out.push_back(static_cast<char>(verb));
  out.push_back(static_cast<char>(option));
}
}  // namespace

bool TelnetOptions::door_supports(uint8_t option) {
  return std::ranges::find(kDoorOptions, option) != kDoorOptions.end();
}

bool TelnetOptions::client_may_use(uint8_t option) {
  return std::ranges::find(kClientOptions, option) != kClientOptions.end();
}

void TelnetOptions::receive(uint8_t verb, uint8_t option, std::string& out) {
  switch (verb) {
    case kWill:
      // For example, WILL 24 (terminal type) in state kNo is allowed by kClientOptions, so the
      // state becomes kYes and DO 24 is appended.
      received_positive(him_[option], client_may_use(option), kDo, kDont, option, out);
      break;
    case kWont:
      received_negative(him_[option], kDo, kDont, option, out);
      break;
    case kDo:
      received_positive(us_[option], door_supports(option), kWill, kWont, option, out);
      break;
    case kDont:
      received_negative(us_[option], kWill, kWont, option, out);
      break;
    default:
      break;
  }
}

void TelnetOptions::ask_door(uint8_t option, bool enable, std::string& out) {
  // Asking to enable an option the door does not support counts as asking it off, so from kNo
  // nothing is sent at all.
  ask(us_[option], enable && door_supports(option), kWill, kWont, option, out);
}

void TelnetOptions::ask_client(uint8_t option, bool enable, std::string& out) {
  ask(him_[option], enable && client_may_use(option), kDo, kDont, option, out);
}

// WILL (for him) or DO (for us) received.
void TelnetOptions::received_positive(Side& side, bool agree, uint8_t positive, uint8_t negative,
                                      uint8_t option, std::string& out) {
  switch (side.state) {
    case State::kNo:
      if (agree) {
        side.state = State::kYes;
        send(out, positive, option);
      } else {
        send(out, negative, option);
      }
      break;
    case State::kYes:
      break;  // already in force: no answer
    case State::kWantNo:
      // Our refusal was answered by an agreement; take it as in force only
      // when we meant to turn back anyway.
      side.state = side.opposite ? State::kYes : State::kNo;
      side.opposite = false;
      break;
    case State::kWantYes:
      // We asked for yes but queued a change of mind, so the agreement is followed at once by our
      // refusal.
      if (side.opposite) {
        side.state = State::kWantNo;
        side.opposite = false;
        send(out, negative, option);
      } else {
        side.state = State::kYes;
      }
      break;
  }
}

// WONT (for him) or DONT (for us) received.
void TelnetOptions::received_negative(Side& side, uint8_t positive, uint8_t negative,
                                      uint8_t option, std::string& out) {
  switch (side.state) {
    case State::kNo:
      break;  // already in force: no answer
    case State::kYes:
      side.state = State::kNo;
      send(out, negative, option);
      break;
    case State::kWantNo:
      // The refusal we asked for came, but we queued a wish to turn it back on, so that request
      // goes out now.
      if (side.opposite) {
        side.state = State::kWantYes;
        side.opposite = false;
        send(out, positive, option);
      } else {
        side.state = State::kNo;
      }
      break;
    case State::kWantYes:
      // Our request was refused: the option stays off and any queued change of mind is dropped,
      // with no answer sent.
      side.state = State::kNo;
      side.opposite = false;
      break;
  }
}

void TelnetOptions::ask(Side& side, bool enable, uint8_t positive, uint8_t negative, uint8_t option,
                        std::string& out) {
  switch (side.state) {
    case State::kNo:
      if (enable) {
        side.state = State::kWantYes;
        send(out, positive, option);
      }
      break;
    case State::kYes:
      if (!enable) {
        side.state = State::kWantNo;
        send(out, negative, option);
      }
      break;
    // While a request awaits its answer, a new wish only sets the queue bit and sends nothing,
    // which keeps requests from looping.
    case State::kWantNo:
      side.opposite = enable;
      break;
    case State::kWantYes:
      side.opposite = !enable;
      break;
  }
}

}  // namespace host
