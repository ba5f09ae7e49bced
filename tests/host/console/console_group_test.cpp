// Tests of the console group: the screen and the bell to every member, keys
// from every member, and the shell on the one whose key came last.
#include "host/console/console_group.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/support/scripted_console.h"

namespace {

using host::Key;
using testing_support::ScriptedConsole;

// Fixture that groups two scripted consoles. The group owns both, so the raw pointers are kept to
// script and inspect each member afterwards; they stay valid as long as `group` lives.
struct ConsoleGroupTest : ::testing::Test {
  ConsoleGroupTest() {
    auto a = std::make_unique<ScriptedConsole>();
    auto b = std::make_unique<ScriptedConsole>();
    terminal = a.get();
    watchers = b.get();
    // Member order is the argument order, with `terminal` first. The terminal-fd test depends on
    // that order.
    group = host::combine_consoles(std::move(a), std::move(b));
  }

  ScriptedConsole* terminal;
  ScriptedConsole* watchers;
  std::unique_ptr<host::Console> group;
};

TEST_F(ConsoleGroupTest, ScreenAndBellGoToEveryMember) {
  host::Screen screen;
  screen.at(3, 4).ch = 'Q';
  group->render(screen);
  group->beep();
  for (ScriptedConsole* member : {terminal, watchers}) {
    EXPECT_EQ(member->screen().at(3, 4).ch, 'Q');
    EXPECT_EQ(member->beeps(), 1);
  }
}

// Keys arrive in member order, the terminal's before the watchers'. A Ctrl-Break from any one
// member sets the flag. take_input consumes what it returns, so a second call right after comes
// back empty.
TEST_F(ConsoleGroupTest, KeysAndBreakComeFromEveryMember) {
  terminal->type(Key{'a', 0x1E});
  watchers->type(Key{0, 0x42});
  watchers->press_ctrl_break();
  const host::ConsoleInput input = group->take_input();
  EXPECT_EQ(input.keys, (std::vector<Key>{{'a', 0x1E}, {0, 0x42}}));
  EXPECT_TRUE(input.ctrl_break);
  EXPECT_TRUE(group->take_input().keys.empty());
}

// run_shell returns the status of the member it ran on. The last key only counts once take_input
// has collected it, so each type() is followed by take_input(). Trace: with no key yet the first
// member runs it (1); after the watchers' key, 2; after the terminal's, 1 again. That gives the
// terminal two shells and the watchers one.
TEST_F(ConsoleGroupTest, TheShellRunsWhereTheLastKeyWasTyped) {
  terminal->set_shell_status(1);
  watchers->set_shell_status(2);
  EXPECT_EQ(group->run_shell(nullptr, [](std::span<const pollfd>) { return true; }),
            1);  // nobody typed yet
  watchers->type(Key{0, 0x3F});
  group->take_input();
  EXPECT_EQ(group->run_shell(nullptr, [](std::span<const pollfd>) { return true; }), 2);
  terminal->type(Key{0, 0x3F});
  group->take_input();
  EXPECT_EQ(group->run_shell(nullptr, [](std::span<const pollfd>) { return true; }), 1);
  EXPECT_EQ(terminal->shells(), 2);
  EXPECT_EQ(watchers->shells(), 1);
}

// The terminal's 'z' is typed but not collected before the shell runs on the watchers. It still
// comes out of the next take_input, so the group keeps other members' pending input across a
// shell.
TEST_F(ConsoleGroupTest, WhatTheOthersTypeDuringAShellIsKeptForAfterwards) {
  watchers->set_shell_status(0);
  watchers->type(Key{0, 0x3F});
  group->take_input();
  terminal->type(Key{'z', 0x2C});
  group->run_shell(nullptr, [](std::span<const pollfd>) { return true; });
  EXPECT_EQ(group->take_input().keys, (std::vector<Key>{{'z', 0x2C}}));
}

// -1 means no member has a terminal. Once both have one, the first member's fd (5) wins over the
// watchers' (9), even though the watchers' was set first.
TEST_F(ConsoleGroupTest, ItsTerminalIsTheFirstMembersThatHasOne) {
  EXPECT_EQ(group->terminal_fd(), -1);
  watchers->set_terminal_fd(9);
  EXPECT_EQ(group->terminal_fd(), 9);
  terminal->set_terminal_fd(5);
  EXPECT_EQ(group->terminal_fd(), 5);
}

// A null member is skipped: with one real console the result is that same object, not a wrapper.
// With both null the result is null.
TEST(ConsoleGroup, OneConsoleIsNotGrouped) {
  auto only = std::make_unique<ScriptedConsole>();
  host::Console* raw = only.get();
  EXPECT_EQ(host::combine_consoles(nullptr, std::move(only)).get(), raw);
  EXPECT_EQ(host::combine_consoles(nullptr, nullptr), nullptr);
}

}  // namespace
