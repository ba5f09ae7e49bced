// The two ends of a door session: open_door reads the drop file, sets up the
// port and the hooks and starts the clock; close_door writes PCBOARD.SYS
// back, tells the caller why the session ends and restores the machine. Both
// leave a line in the sysop's log.
#include <cctype>
#include <cstring>
#include <string>

#include "doorlib/internal.h"

int16_t FORCEOFFHOOK;
int16_t USERSFILE;
int16_t LOGOFFMSG;
int16_t option;
char logoff_msg[44] = "Returning to system, Please wait...      \r\n";
int16_t logoff_color = 13;
const char* exit_messages[5] = {
    logoff_msg,
    "\r\n\aCARRIER LOST!!",
    "\r\n\aAutomatic disconnect, Keyboard Timeout!",
    "\r\n\aSysop has requested your return to the board...",
    "\r\n\a Returning to system, time Expired!",
};
uint8_t* display_buffer;

namespace {

constexpr int kPcboardSysSize = 128;
constexpr int kUsersRecordSize = 400;
constexpr size_t kDisplayBufferSize = 2048;

enum ExitReason {
  kNormal = 0,
  kCarrierLost = 1,
  kKeyboardTimeout = 2,
  kSysopExit = 3,
  kTimeExpired = 4
};

char empty_path[1] = "";

// The drop file's path as the BBS gave it: the file is opened, and named in
// every message, by it. The upper-case text only chooses the reader.
std::string given_path;

[[noreturn]] void fail_open() {
  pc::exit_program(1);
}

void read_drop_file(const char* upper_path) {
  int failed;
  if (std::strstr(upper_path, "PCBOARD.SYS")) {
    failed = read_pcboard_sys(given_path.c_str(), kPcboardSysSize);
  } else {
    if (std::strstr(upper_path, "CALLINFO.BBS")) {
      WILDCAT = 1;
    } else if (std::strstr(upper_path, "DOOR32.SYS")) {
      DOOR32 = 1;
    }
    failed = read_line_dropfile(given_path.c_str());
  }
  if (failed) fail_open();
}

// A session nobody can use ends before it starts, and the sysop hears why,
// rather than holding the node until the inactivity clock runs out.
[[noreturn]] void end_unusable(const std::string& why) {
  pc::sysop_log((given_path + ": " + why + ": nobody can use it, so it ends").c_str());
  fail_open();
}

// A remote session needs a UART: a standard COM port or the PORT argument's.
// Without one nothing reaches the caller, nor is the caller's line watched.
void check_port() {
  if (local == 1 || port_override || (port >= 1 && port <= 4)) return;
  const std::string which = port == 0 ? "no COM port" : "port " + std::to_string(port);
  end_unusable("a remote session on " + which +
               ", which is none of COM1-COM4, and no PORT argument names a UART");
}

// A local session is the sysop's own, on the console.
void check_console() {
  if (local == 1 && !pc::console_attached()) end_unusable("a local session with no console");
}

void log_session_start() {
  std::string text = std::string("session start: ") + fullname + ", ";
  if (local == 1) {
    text += "local";
  } else {
    text += std::string("remote at ") + baud_rate + " on port " + std::to_string(port);
  }
  text += ", drop file " + given_path;
  pc::sysop_log(text.c_str());
}

const char* how_it_ended() {
  if (DUMP_USER == 0) return "the caller left";
  switch (option) {
    case kCarrierLost:
      return "carrier lost";
    case kKeyboardTimeout:
      return "keyboard time-out";
    case kSysopExit:
      return "the sysop ended it";
    case kTimeExpired:
      return "time expired";
    default:
      return "Ctrl-Break or an end request";
  }
}

// The exit code is the program's to add when it ends.
void log_session_end() {
  const int minutes = minutes_since_start();
  const std::string text = std::string("session end: ") + how_it_ended() + ", " +
                           std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes") +
                           " used";
  pc::sysop_log_at_exit(text.c_str());
}

// extra2 first, then extra1.
void take_port_override(const char* extra1, const char* extra2) {
  for (const char* argument : {extra2, extra1}) {
    const int found = parse_port_override(argument);
    if (found == 0) continue;
    if (found < 0) {
      local_message("Error in \"PORT\" usage: PORT:03F8:4\n");
      fail_open();
    }
    return;
  }
}

void allocate_display_buffer() {
  display_buffer = static_cast<uint8_t*>(pc::mem_alloc(kDisplayBufferSize));
  if (display_buffer) return;
  s_putsn("Unable to allocate memory\n");
  pc::sysop_message("Unable to allocate memory\n");
  fail_open();
}

void write_back_pcboard_sys() {
  time_credit_old = static_cast<int16_t>(time_credit_old + time_credit);
  time_credit = 0;
  put_time_credit(time_credit_old);
  // A failure does not change how the session ended: DOS tells the log.
  write_block(dropfile_handle, dropfile_buffer, kPcboardSysSize);
  dos_close(dropfile_handle);
}

// Later tests override earlier ones: carrier loss over time expiry over the
// keyboard time-out over the sysop's request.
void pick_exit_reason() {
  if (sysop_exit) option = kSysopExit;
  if (keyboard_timeout) option = kKeyboardTimeout;
  if (time_expired) option = kTimeExpired;
  if (carrier_lost) option = kCarrierLost;
}

}  // namespace

void open_door(char* path, char* extra1, char* extra2) {
  set_local_attr(0x07);
  if (!path) path = empty_path;
  given_path = path;
  for (char* p = path; *p; ++p)
    *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  read_drop_file(path);
  if (USERSFILE == 1 && !read_users_record(extra1, kUsersRecordSize, &user)) fail_open();
  local = std::strchr(baud_rate, 'L') ? 1 : 0;
  pc::sysop_log_node(node);
  take_port_override(extra1, extra2);
  check_port();
  check_console();
  allocate_display_buffer();
  set_clock_texts(system_time_HHMMSS, todays_date_MMDDYY);
  clear_status();
  open_comm(port);
  status_busy = 0;
  refresh_status();
  event_check_at_open();
  newline();
  if (PCB12 == 1) pcb12_time_at_open();
  log_session_start();
}

void close_door() {
  if (line_dropfile == 0 && dropfile_buffer) write_back_pcboard_sys();
  newline();
  if (graphics) color(logoff_color);
  pick_exit_reason();
  log_session_end();
  if (option == kCarrierLost) {
    display = 1;
    if (FORCEOFFHOOK == 1) force_offhook();
    s_putsn(exit_messages[option]);
  } else {
    s_puts(exit_messages[option]);
  }
  close_comm();
}
