/*
 * Collects sysop text with its arrival time, converted to UTF-8, and holds it in waiting_ until
 * the log settles and no console shares standard error. It then routes each entry to standard
 * error or to an appended file; automatic and none write nothing. Both outputs go through
 * non-blocking writers: text not taken whole is counted lost, and the count is written first on
 * the next attempt. For a file, partial_ gathers message text until each line end, and each line
 * is stamped with date, time and node.
 */
#include "host/system/sysop_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/system/cp437.h"
#include "host/system/fd.h"
#include "host/system/line_identity.h"
#include "host/system/text.h"

namespace host {

namespace {

// Why a log file could not be opened, as a sysop reads it.
std::string open_failure(int error) {
  // A FIFO without a reader makes a non-blocking write-only open fail with ENXIO.
  if (error == ENXIO) return "it is a FIFO that nobody reads";
  return std::strerror(error);
}

}  // namespace

LogChoice parse_log_choice(std::string_view setting) {
  LogChoice choice;
  // An empty setting keeps the default kind, kAutomatic.
  if (setting.empty()) return choice;
  if (setting == "stderr") {
    choice.kind = LogChoice::Kind::kStderr;
  } else if (setting == "none") {
    choice.kind = LogChoice::Kind::kNone;
  } else {
    choice.kind = LogChoice::Kind::kFile;
    choice.path = std::string(setting);
  }
  return choice;
}

// Settled from the start, so every entry goes straight to standard error.
SysopLog::SysopLog(const Clock& clock)
    : clock_(clock), kind_(LogChoice::Kind::kStderr), settled_(true) {}

SysopLog::SysopLog(const Clock& clock, const LogChoice& choice, CallerCheck stderr_is_callers_line)
    : clock_(clock),
      kind_(choice.kind),
      stderr_is_callers_line_(std::move(stderr_is_callers_line)),
      silent_(choice.kind == LogChoice::Kind::kNone) {
  if (kind_ != LogChoice::Kind::kFile) return;
  // Several nodes append to one log: every line is one write at its end.
  // A FIFO is neither waited for to open nor to take a line.
  file_.reset(
      ::open(choice.path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0640));
  if (file_.valid()) return;
  const int error = errno;
  // The failure line waits like any other, because the log has not settled yet.
  kind_ = LogChoice::Kind::kAutomatic;
  line("NODESEEK_LOG: cannot open " + choice.path + ": " + open_failure(error));
}

SysopLog::~SysopLog() {
  flush();
}

bool SysopLog::waiting() const {
  return !settled_ || (kind_ == LogChoice::Kind::kStderr && console_on_stderr_);
}

void SysopLog::message(std::string_view cp437_text) {
  add(cp437_text, false);
}

void SysopLog::line(std::string_view cp437_text) {
  add(cp437_text, true);
}

void SysopLog::add(std::string_view cp437_text, bool whole_line) {
  // The time is taken on arrival, so waiting entries keep when they came.
  Entry entry{clock_.local_time(), cp437_text_to_utf8(cp437_text), whole_line};
  if (waiting()) {
    waiting_.push_back(std::move(entry));
  } else {
    write_entry(entry);
  }
}

void SysopLog::set_node(std::string_view node) {
  node_ = std::string(trimmed(node));
}

void SysopLog::settle() {
  if (settled_) return;
  choose_where();
  // Entries stay waiting while a console draws on the same terminal as standard error.
  if (!waiting()) flush_entries(false);
}

void SysopLog::choose_where() {
  settled_ = true;
  if (kind_ == LogChoice::Kind::kAutomatic) {
    // Without a check standard error is not taken as the caller's line, so the log goes there.
    const bool callers = stderr_is_callers_line_ && stderr_is_callers_line_();
    kind_ = callers ? LogChoice::Kind::kNone : LogChoice::Kind::kStderr;
  }
}

void SysopLog::set_console_terminal(int fd) {
  console_on_stderr_ = fd >= 0 && same_line(STDERR_FILENO, fd);
  // Once the console leaves, what waited goes out.
  if (!waiting()) flush();
}

void SysopLog::flush() {
  const bool before_session = !settled_;
  if (before_session) choose_where();
  flush_entries(before_session);
}

// Whoever started a program that ends without a session (the sysop at a
// terminal, or a BBS) is told why on standard error, as well as in the log.
void SysopLog::flush_entries(bool before_session) {
  // Moved out before writing, so the list is read from a local copy and waiting_ is left empty.
  std::vector<Entry> entries = std::move(waiting_);
  waiting_.clear();
  for (const Entry& entry : entries) write_entry(entry);
  // Written to standard error a second time only when it was not already the destination.
  if (before_session && !silent_ && kind_ != LogChoice::Kind::kStderr) {
    for (const Entry& entry : entries) write_to_stderr(entry);
  }
  // Message text with no line end yet becomes a line of its own, stamped now.
  if (kind_ == LogChoice::Kind::kFile && !partial_.empty()) {
    const LocalTime now = clock_.local_time();
    write_file_line(now, std::exchange(partial_, std::string()));
  }
}

void SysopLog::write_entry(const Entry& entry) {
  switch (kind_) {
    case LogChoice::Kind::kStderr:
      write_to_stderr(entry);
      return;
    case LogChoice::Kind::kFile:
      write_to_file(entry);
      return;
    case LogChoice::Kind::kAutomatic:
    case LogChoice::Kind::kNone:
      return;
  }
}

NonBlockingWriter& SysopLog::writer(Output& out) {
  if (!out.writer) {
    // The file's writer wraps file_; every other output is standard error.
    if (&out == &file_out_) {
      out.writer.emplace(file_.get(), false);
    } else {
      out.writer.emplace(STDERR_FILENO, true);
    }
  }
  return *out.writer;
}

bool SysopLog::say_lost(Output& out, const std::function<std::string(std::string_view)>& as_line) {
  if (out.lost == 0) return true;
  const std::string note = as_line(std::to_string(out.lost) + (out.lost == 1 ? " line" : " lines") +
                                   " of this log lost: it took no more for a while");
  // If the note does not go out whole, false tells the caller to count its own line lost too.
  if (writer(out).write_now(note) != static_cast<ssize_t>(note.size())) return false;
  out.lost = 0;
  if (&out == &stderr_out_) stderr_at_line_start_ = true;
  return true;
}

ssize_t SysopLog::put(Output& out, std::string_view bytes) {
  const ssize_t n = writer(out).write_now(bytes);
  if (n != static_cast<ssize_t>(bytes.size())) ++out.lost;
  return n;
}

// A whole line starts on a line of its own and says whose it is, since
// standard error may be shared by several nodes.
std::string SysopLog::stderr_line(std::string_view text) const {
  const std::string who = node_.empty() ? "NODESEEK: " : "NODESEEK node " + node_ + ": ";
  // With node "3", mid-line and text "x", this gives "\nNODESEEK node 3: x\n".
  return (stderr_at_line_start_ ? "" : "\n") + who + std::string(text) + "\n";
}

// Messages go out as they come. A line that went out in part leaves
// standard error in the middle of a line.
void SysopLog::write_to_stderr(const Entry& entry) {
  // An empty message writes nothing; an empty whole line still gets its prefix.
  if (entry.text.empty() && !entry.whole_line) return;
  if (!say_lost(stderr_out_, [this](std::string_view note) { return stderr_line(note); })) {
    ++stderr_out_.lost;
    return;
  }
  const std::string text = entry.whole_line ? stderr_line(entry.text) : entry.text;
  const ssize_t n = put(stderr_out_, text);
  // Only a text that went out whole and ends in a newline leaves standard error at a line start.
  if (n > 0) stderr_at_line_start_ = n == static_cast<ssize_t>(text.size()) && text.back() == '\n';
}

void SysopLog::write_to_file(const Entry& entry) {
  if (entry.whole_line) {
    // Pending message text is closed as its own line, under this entry's time, before the whole
    // line.
    if (!partial_.empty()) write_file_line(entry.time, std::exchange(partial_, std::string()));
    write_file_line(entry.time, entry.text);
    return;
  }
  partial_ += entry.text;
  size_t end;
  // For example partial "ab" plus "c\nd" writes "abc" and keeps "d".
  while ((end = partial_.find('\n')) != std::string::npos) {
    write_file_line(entry.time, std::string_view(partial_).substr(0, end));
    partial_.erase(0, end + 1);
  }
}

// "1994-03-01 12:00:00 node 3: text"
std::string SysopLog::file_line(const LocalTime& time, std::string_view text) const {
  char stamp[32];
  // The remainders keep each field within its width, so the stamp always fits 32 bytes.
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d ", time.year % 10000,
                time.month % 100, time.day % 100, time.hour % 100, time.minute % 100,
                time.second % 100);
  std::string out = stamp;
  out += "node " + (node_.empty() ? std::string("-") : node_) + ": ";
  out.append(text);
  out.push_back('\n');
  return out;
}

// Empty lines are left out.
void SysopLog::write_file_line(const LocalTime& time, std::string_view text) {
  // Blanks at either end are dropped from every file line.
  text = trimmed(text);
  if (text.empty()) return;
  if (!say_lost(file_out_,
                [this, &time](std::string_view note) { return file_line(time, note); })) {
    ++file_out_.lost;
    return;
  }
  put(file_out_, file_line(time, text));
}

}  // namespace host
