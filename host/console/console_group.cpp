/*
 * Forwards each Console call to every member. Output goes to all of them, and input is merged in
 * member order. run_shell runs on the member that last gave a key or Ctrl-Break. While that shell
 * runs, the other members keep being polled, and their input is parked in held_ until the next
 * take_input.
 */
#include "host/console/console_group.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace host {

ConsoleGroup::ConsoleGroup(std::vector<std::unique_ptr<Console>> members)
    : members_(std::move(members)) {}

void ConsoleGroup::render(const Screen& screen) {
  for (auto& member : members_) member->render(screen);
}

void ConsoleGroup::beep() {
  for (auto& member : members_) member->beep();
}

void ConsoleGroup::take_from(size_t index, ConsoleInput& input) {
  ConsoleInput taken = members_[index]->take_input();
  // Only input that carries something moves the typist; an idle poll leaves run_shell's target
  // unchanged.
  if (!taken.keys.empty() || taken.ctrl_break) typist_ = index;
  input.keys.insert(input.keys.end(), taken.keys.begin(), taken.keys.end());
  input.ctrl_break |= taken.ctrl_break;
}

ConsoleInput ConsoleGroup::take_input() {
  // Keys parked while a shell ran come first, ahead of anything typed since, so their order is
  // kept.
  ConsoleInput input = std::exchange(held_, ConsoleInput{});
  for (size_t i = 0; i < members_.size(); ++i) take_from(i, input);
  return input;
}

void ConsoleGroup::add_poll_fds(std::vector<pollfd>& fds) const {
  for (const auto& member : members_) member->add_poll_fds(fds);
}

int ConsoleGroup::terminal_fd() const {
  for (const auto& member : members_) {
    if (member->terminal_fd() >= 0) return member->terminal_fd();
  }
  return -1;
}

void ConsoleGroup::suspend() {
  for (auto& member : members_) member->suspend();
}

void ConsoleGroup::resume() {
  for (auto& member : members_) member->resume();
}

void ConsoleGroup::redraw() {
  for (auto& member : members_) member->redraw();
}

// Members with nothing due report UINT64_MAX, so an all-idle group also reports UINT64_MAX.
uint64_t ConsoleGroup::due_ns() const {
  uint64_t due = UINT64_MAX;
  for (const auto& member : members_) due = std::min(due, member->due_ns());
  return due;
}

int ConsoleGroup::run_shell(const char* command, const KeepGoing& keep_going) {
  // The index is copied first, because take_from inside the wait below can change typist_ when
  // another member is typed on.
  const size_t shell_on = typist_;
  return members_[shell_on]->run_shell(command, [&](std::span<const pollfd> also_wait_for) {
    // The shell's own member is left out: its terminal belongs to the shell, and only the others'
    // descriptors are added so their keys end the wait.
    std::vector<pollfd> fds(also_wait_for.begin(), also_wait_for.end());
    for (size_t i = 0; i < members_.size(); ++i) {
      if (i != shell_on) members_[i]->add_poll_fds(fds);
    }
    const bool go_on = keep_going(fds);
    for (size_t i = 0; i < members_.size(); ++i) {
      // Keys from the other members go to held_, not to the machine, until take_input hands them
      // over after the shell.
      if (i != shell_on) take_from(i, held_);
    }
    return go_on;
  });
}

std::unique_ptr<Console> combine_consoles(std::unique_ptr<Console> first,
                                          std::unique_ptr<Console> second) {
  // With one side null, the other is returned unwrapped, so a lone console is never put in a
  // group; two nulls give nullptr.
  if (!first) return second;
  if (!second) return first;
  std::vector<std::unique_ptr<Console>> members;
  members.push_back(std::move(first));
  members.push_back(std::move(second));
  return std::make_unique<ConsoleGroup>(std::move(members));
}

}  // namespace host
