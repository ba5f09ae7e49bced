/*
 * Turns the process's argv into the door's command line: it keeps the program's base name and
 * copies of the first arguments, then builds a null-ended char* array over those copies for the
 * session to change.
 */
#include "programs/nodeseek/command_line.h"

#include <algorithm>

DoorCommandLine::DoorCommandLine(int argc, char** argv, int session_arguments)
    : session_arguments_(session_arguments) {
  const std::string path = argc > 0 && argv[0] ? argv[0] : "nodeseek";
  // With no '/' in the path, find_last_of gives npos and npos + 1 wraps to 0, so the whole path is
  // kept; "/bbs/nodeseek" gives "nodeseek".
  program_name_ = path.substr(path.find_last_of('/') + 1);
  // Keeps at most session_arguments + 1 entries: nodeseek1 started with argc 4 keeps argv[0] and
  // the drop file.
  arguments_.assign(argv, argv + std::min(argc, session_arguments + 1));
  for (std::string& argument : arguments_) pointers_.push_back(argument.data());
  pointers_.push_back(nullptr);
}

std::optional<std::string> DoorCommandLine::answer() const {
  if (arguments_.size() != 2) return std::nullopt;
  const std::string& only = arguments_[1];
  if (only == "-h" || only == "--help") {
    return usage() + "\nThe BBS starts the door with the caller's drop file; see nodeseek(1).\n";
  }
  if (only == "--version") return program_name_ + " " + NODESEEK_VERSION + "\n";
  return std::nullopt;
}

bool DoorCommandLine::has_drop_file() const {
  return arguments_.size() >= 2 && !arguments_[1].empty();
}

std::string DoorCommandLine::usage() const {
  return "usage: " + program_name_ + " DROPFILE" +
         (session_arguments_ >= 2 ? " [PORT:hhhh:n]" : "");
}
