// The sysop's log: what the door has to tell the sysop (start-up errors, the
// command line, each session's start and end), kept off the caller's line.
// A file (appended, one line per message with date, time and node),
// standard error, or nothing. The log never waits: a line that its file or
// standard error cannot take at once (a FIFO nobody reads, a terminal that
// has stopped) is lost and counted, and the count is said on the next line
// that goes.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/system/clock.h"
#include "host/system/fd.h"
#include "host/system/nonblocking_writer.h"

namespace host {

struct LogChoice {
  enum class Kind { kAutomatic, kStderr, kFile, kNone };
  Kind kind = Kind::kAutomatic;
  std::string path;  // kFile
};

// NODESEEK_LOG: empty for the automatic choice, "stderr", "none", or a path.
LogChoice parse_log_choice(std::string_view setting);

class SysopLog {
 public:
  // Whether standard error is the caller's line, asked when the log settles.
  using CallerCheck = std::function<bool()>;

  // Standard error, from the start: what a machine has unless given another.
  explicit SysopLog(const Clock& clock);
  // The configured log. What it is given waits, with the time it came, until
  // it settles: by then the node is known and, for the automatic choice,
  // whether standard error is the caller's line (then nothing is written).
  // A file that cannot be opened gives the automatic choice and says why.
  SysopLog(const Clock& clock, const LogChoice& choice, CallerCheck stderr_is_callers_line);
  ~SysopLog();
  SysopLog(const SysopLog&) = delete;
  SysopLog& operator=(const SysopLog&) = delete;

  // Text for the sysop as it comes, in code page 437: standard error gets it
  // as it is, a file one line per line end.
  void message(std::string_view cp437_text);
  // One whole line.
  void line(std::string_view cp437_text);
  // The node every later line names.
  void set_node(std::string_view node);
  void settle();
  // While a console draws on the terminal `fd` (-1: none), a log on
  // standard error that is the same terminal waits for the console to go.
  void set_console_terminal(int fd);
  // Writes what waits, whatever it waits for: the program is ending. A
  // program that ends before its log settled has read no drop file, so no
  // session exists: what it says goes to standard error as well, whatever
  // that is, unless the log is none.
  void flush();

 private:
  struct Entry {
    LocalTime time;
    std::string text;
    bool whole_line;
  };

  bool waiting() const;
  void choose_where();
  void flush_entries(bool before_session);
  void add(std::string_view cp437_text, bool whole_line);
  void write_entry(const Entry& entry);
  void write_to_stderr(const Entry& entry);
  void write_to_file(const Entry& entry);
  void write_file_line(const LocalTime& time, std::string_view text);
  std::string stderr_line(std::string_view text) const;
  std::string file_line(const LocalTime& time, std::string_view text) const;
  // One place the log writes to, and how many of its lines it lost.
  struct Output {
    std::optional<NonBlockingWriter> writer;  // made on the first write
    int lost = 0;
  };

  // Says how many lines `out` lost before, as a line `as_line` makes;
  // whether it takes lines again.
  bool say_lost(Output& out, const std::function<std::string(std::string_view)>& as_line);
  // Writes `bytes` if `out` takes them now, counting them lost if it does
  // not take them whole; what it took.
  ssize_t put(Output& out, std::string_view bytes);
  NonBlockingWriter& writer(Output& out);

  const Clock& clock_;
  LogChoice::Kind kind_;
  UniqueFd file_;
  Output file_out_;
  Output stderr_out_;
  CallerCheck stderr_is_callers_line_;
  std::vector<Entry> waiting_;
  std::string partial_;  // a file's message text since its last line end
  std::string node_;
  bool settled_ = false;
  bool silent_ = false;  // the sysop asked for no log at all
  bool console_on_stderr_ = false;
  bool stderr_at_line_start_ = true;
};

}  // namespace host
