// The two ends of a door session: open_door reads the drop file, sets up the
// port and the hooks and starts the clock; close_door writes PCBOARD.SYS
// back, tells the caller why the session ends and restores the machine.
#include <cctype>
#include <cstring>

#include "doorlib/hw/hw.h"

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
constexpr int kCreditOffset14 = 78;
constexpr int kCreditOffset12 = 119;

enum ExitReason {
  kNormal = 0,
  kCarrierLost = 1,
  kKeyboardTimeout = 2,
  kSysopExit = 3,
  kTimeExpired = 4
};

char empty_path[1] = "";

[[noreturn]] void fail_open() {
  pc::exit_program(1);
}

void read_drop_file(char* path) {
  int failed;
  if (std::strstr(path, "PCBOARD.SYS")) {
    failed = read_pcboard_sys(path, kPcboardSysSize);
  } else {
    if (std::strstr(path, "CALLINFO.BBS")) WILDCAT = 1;
    failed = read_line_dropfile(path);
  }
  if (failed) fail_open();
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
  dropfile_put_word(time_credit_old, PCB12 ? kCreditOffset12 : kCreditOffset14);
  write_block(dropfile_handle, dropfile_buffer, kPcboardSysSize);  // a failure is not reported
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
  for (char* p = path; *p; ++p)
    *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  read_drop_file(path);
  if (USERSFILE == 1 && !read_users_record(extra1, kUsersRecordSize, &user)) fail_open();
  local = std::strchr(baud_rate, 'L') ? 1 : 0;
  take_port_override(extra1, extra2);
  allocate_display_buffer();
  set_clock_texts(system_time_HHMMSS, todays_date_MMDDYY);
  clear_status();
  open_comm(port);
  status_busy = 0;
  refresh_status();
  event_check_at_open();
  newline();
  if (PCB12 == 1) pcb12_time_at_open();
}

void close_door() {
  if (line_dropfile == 0 && dropfile_buffer) write_back_pcboard_sys();
  newline();
  if (graphics) color(logoff_color);
  pick_exit_reason();
  if (option == kCarrierLost) {
    display = 1;
    if (FORCEOFFHOOK == 1) force_offhook();
    s_putsn(exit_messages[option]);
  } else {
    s_puts(exit_messages[option]);
  }
  close_comm();
}
