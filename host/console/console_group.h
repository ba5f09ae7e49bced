// Several consoles that the machine sees as one: the door's own terminal and
// its watch socket. The screen and the bell go to all, keys come from all,
// and the sysop's shell runs on the one whose key came last.
#pragma once

#include <memory>
#include <vector>

#include "host/console/console.h"

namespace host {

class ConsoleGroup final : public Console {
 public:
  explicit ConsoleGroup(std::vector<std::unique_ptr<Console>> members);

  void render(const Screen& screen) override;
  void beep() override;
  ConsoleInput take_input() override;
  void add_poll_fds(std::vector<pollfd>& fds) const override;
  // The first member's terminal that has one.
  int terminal_fd() const override;
  // The others go on meanwhile: what they show stays, what is typed on them
  // is kept for afterwards.
  int run_shell(const char* command, const KeepGoing& keep_going) override;
  void suspend() override;
  void resume() override;
  void redraw() override;
  // The earliest of the members'.
  uint64_t due_ns() const override;

 private:
  void take_from(size_t index, ConsoleInput& input);

  std::vector<std::unique_ptr<Console>> members_;
  ConsoleInput held_;
  size_t typist_ = 0;
};

// One console for the machine from those there are (null ones left out):
// nullptr, the only one, or a group.
std::unique_ptr<Console> combine_consoles(std::unique_ptr<Console> first,
                                          std::unique_ptr<Console> second);

}  // namespace host
