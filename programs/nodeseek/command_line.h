// The door program's command line: the answers that end it before anything
// else (--help, --version), the usage line, and the arguments the session is
// given, as copies of the process's own.
#pragma once

#include <optional>
#include <string>
#include <vector>

class DoorCommandLine {
 public:
  // The command line of a door program that hands the session
  // `session_arguments` arguments: the drop-file path (1), and a
  // PORT:hhhh:n override after it (2). Arguments past those are ignored.
  DoorCommandLine(int argc, char** argv, int session_arguments);

  // The text for standard output when the command line asks only for help
  // or the version; nullopt when it asks for a session.
  std::optional<std::string> answer() const;
  bool has_drop_file() const;
  std::string usage() const;

  // The session's argc and argv. The library upper-cases the drop-file path
  // where it stands; it gets a copy, so the process's own command line (what
  // ps shows, what pgrep -f matches) stays as the BBS wrote it.
  int argc() const { return static_cast<int>(arguments_.size()); }
  char** argv() { return pointers_.data(); }

 private:
  std::string program_name_;
  int session_arguments_;
  std::vector<std::string> arguments_;
  std::vector<char*> pointers_;  // into arguments_, ended by a null pointer
};
