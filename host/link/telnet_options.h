// Telnet option negotiation by the Q method of RFC 1143: a state and a queue
// bit for each option on each side, so that no request loops and no request
// for the state already in force is answered.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace host {

namespace telnet {
constexpr uint8_t kIac = 0xFF, kDont = 0xFE, kDo = 0xFD, kWont = 0xFC, kWill = 0xFB;
constexpr uint8_t kSb = 0xFA, kSe = 0xF0;
constexpr uint8_t kBinary = 0, kEcho = 1, kSuppressGoAhead = 3, kTerminalType = 24,
                  kWindowSize = 31;

// The options the door takes on itself, and those it lets the client take
// on, in the order the door offers and asks for them at the start.
constexpr std::array<uint8_t, 3> kDoorOptions{kEcho, kSuppressGoAhead, kBinary};
constexpr std::array<uint8_t, 4> kClientOptions{kSuppressGoAhead, kBinary, kWindowSize,
                                                kTerminalType};
}  // namespace telnet

class TelnetOptions {
 public:
  enum class State : uint8_t { kNo, kYes, kWantNo, kWantYes };

  // Which options the door takes on itself when asked (DO), and which it lets
  // the client take on (WILL). Every other request is refused.
  static bool door_supports(uint8_t option);
  static bool client_may_use(uint8_t option);

  // A WILL, WONT, DO or DONT from the client; the answer, if one is owed, is
  // appended to `out`.
  void receive(uint8_t verb, uint8_t option, std::string& out);
  // The door asks to turn an option on or off on its side (WILL / WONT) or on
  // the client's (DO / DONT).
  void ask_door(uint8_t option, bool enable, std::string& out);
  void ask_client(uint8_t option, bool enable, std::string& out);

  State door(uint8_t option) const { return us_[option].state; }
  State client(uint8_t option) const { return him_[option].state; }

 private:
  struct Side {
    State state = State::kNo;
    bool opposite = false;  // the queue bit: turn back once the answer is in
  };
  // The Q method for one side: `side` is us or him, `positive` and
  // `negative` the verbs the door sends for it (WILL/WONT or DO/DONT).
  static void received_positive(Side& side, bool agree, uint8_t positive, uint8_t negative,
                                uint8_t option, std::string& out);
  static void received_negative(Side& side, uint8_t positive, uint8_t negative, uint8_t option,
                                std::string& out);
  static void ask(Side& side, bool enable, uint8_t positive, uint8_t negative, uint8_t option,
                  std::string& out);

  std::array<Side, 256> us_{};
  std::array<Side, 256> him_{};
};

}  // namespace host
