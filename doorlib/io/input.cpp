// Keys from both sides (the sysop's keyboard first), the line editor and the
// stacked parameters of a typed line. Every wait keeps the session alive:
// the time check, the status line's minute, the end of the session.
#include <cstring>

#include "doorlib/internal.h"

char cmdline[128];
char par[128];
uint8_t par_started;
int16_t key_source;
int16_t remote_prefix;

namespace {

constexpr int kEnter = 13;
constexpr int kBackspace = 8;
constexpr int kCtrlKKey = 0x0B;
constexpr int kExtendedPrefixRepeat = 0x0E;

char* token_position;

// A local function key goes to the sysop first; one it takes is void.
bool taken_by_sysop() {
  return key_source == 1 && local_extended && sysop_hot_key(scan_code);
}

// The time check and the minute's redraw of every waiting pass.
void keep_session_alive() {
  check_time_left();
  if (status_refresh) refresh_status();
}

}  // namespace

// A NUL from the caller announces an extended key: the next byte is its scan
// code (0x0E repeats the announcement).
int sio_getbyte() {
  if (r_count() == -1) return 0;
  key_source = 2;
  const int byte = rx_get();
  if (remote_prefix) {
    if (byte == kExtendedPrefixRepeat) return 0;
    scan_code = static_cast<uint16_t>(byte * 256);
    remote_prefix = 0;
    return kEnter;
  }
  if (byte == 0) {
    remote_prefix = 1;
    return 0;
  }
  return byte;
}

int inkey() {
  key_source = 0;
  if (keystat()) {
    key_source = 1;
    return get_last_key();
  }
  return sio_getbyte();
}

int getkey() {
  if (!keystat()) return 0;
  key_source = 1;
  return get_last_key();
}

void purge_buffer(char* buffer, int size) {
  std::memset(buffer, 0, static_cast<size_t>(size));
}

void input(char* buffer, int size) {
  par_started = 0;
  purge_buffer(buffer, size);
  int count = 0;
  status_refresh = 0;
  while (DUMP_USER != 1) {
    int key = inkey();
    if (taken_by_sysop()) {
      key = 0;
      key_source = 0;
    }
    if (key == kEnter) return;  // not echoed
    keep_session_alive();
    if (key == 0) {
      // The hot key or the time check may just have ended the session: the
      // loop must not go to sleep on that.
      if (key_source == 0 && DUMP_USER != 1) idle_until_timer_work();
    } else if (key == kBackspace) {
      if (count > 0) {
        back_space(1);
        buffer[--count] = '\0';
      }
    } else if (key >= 32 && key <= 127) {
      if (count == size - 1) {
        s_puts("\a");
      } else {
        buffer[count++] = static_cast<char>(key);
        const char echo[2] = {static_cast<char>(key), '\0'};
        s_puts(echo);
      }
    }
  }
}

void get_cmdline() {
  input(cmdline, sizeof cmdline);
  for (char* p = cmdline; *p; ++p) {
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
  }
}

void get_cmdline_raw(int extra) {
  get_cmdline();
  back_space(static_cast<int>(std::strlen(cmdline)) + extra);
}

// The next word of cmdline into par. The first byte of cmdline then marks
// whether words are left (1) or not (0): the first word has already been cut
// out, so the tokeniser's position is not disturbed.
int get_nextpar() {
  if (cmdline[0] == '\0') return 0;
  const char* token = strtok_r(par_started ? nullptr : cmdline, " ;", &token_position);
  int result = 0;
  if (token) {
    par_started = 1;
    std::memmove(par, token, std::strlen(token) + 1);
    result = 1;
  } else {
    par_started = 0;
    par[0] = '\0';
  }
  cmdline[0] = static_cast<char>(result);
  return result;
}

int wait_keypress() {
  status_refresh = 0;
  for (;;) {
    const int key = inkey();
    keep_session_alive();
    if (DUMP_USER == 1) return 1;
    if (key == 0) {
      if (key_source == 0) idle_until_timer_work();
      continue;
    }
    if (key_source == 1 && local_extended) {
      if (sysop_hot_key(scan_code)) continue;
      return 1;
    }
    return key;
  }
}

int check_keypress(int awaited) {
  const int key = inkey();
  if (taken_by_sysop()) return 0;
  return key == awaited ? 1 : 0;
}

int check_CR() {
  return check_keypress(kEnter);
}

int check_abort() {
  if (check_keypress(kCtrlKKey)) return 1;
  return output_abort;
}

void force_enter() {
  s_puts(" Press (Enter) to continue: ");
  while (!check_CR() && DUMP_USER != 1) {
    if (key_source == 0) idle_until_timer_work();
  }
  for (int i = 0; i < 28; ++i) {
    if (graphics) {
      s_putstd(" \x1b[2D");
    } else {
      s_puts(" \b\b");
    }
  }
}
