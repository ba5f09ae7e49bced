// A BBS node for end-to-end tests: a scratch directory, the current one while
// the test runs, holding the door's sample data, and the built door started
// there with its caller on a line.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/caller_terminal.h"
#include "tests/support/drop_files.h"

namespace e2e {

// The caller on standard input and output, and no console, as a BBS starts
// a door.
inline const std::vector<std::string> kCallerOnStdio = {"NODESEEK_LINK=stdio",
                                                        "NODESEEK_CONSOLE=none"};

struct DoorNode : ::testing::Test {
  DoorNode() {
    for (const char* name : {"BBSROLL", "inst.doc", "nodeseek.cfg"}) {
      std::filesystem::copy_file(std::filesystem::path(NODESEEK_SAMPLE_DIR) / name, name);
    }
  }

  static std::string here() { return std::filesystem::current_path().string(); }

  // nodeseek with `args` and the extra environment, its caller on `line`;
  // its standard error, unless that is the caller's line, in stderr.log.
  std::unique_ptr<CallerTerminal> start(const std::vector<std::string>& args,
                                        const std::vector<std::string>& environment = {},
                                        const CallerLine& line = {}) {
    return std::make_unique<CallerTerminal>(NODESEEK_PROGRAM, args, here(), environment, line);
  }

  // The environment with the sysop's log in door.log.
  static std::vector<std::string> logged(std::vector<std::string> environment = {}) {
    environment.push_back("NODESEEK_LOG=" +
                          (std::filesystem::current_path() / "door.log").string());
    return environment;
  }

  std::string log() const { return dir.read("door.log"); }
  std::string standard_error() const { return dir.read("stderr.log"); }

  testing_support::Scratch dir;
};

}  // namespace e2e
