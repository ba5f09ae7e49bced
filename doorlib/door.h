// The door library's public header: every public function and global.
//
// The library keeps the shape of a DOS door library: plain functions with
// fixed argument lists, public globals for the session record, failures as
// return values. Widths follow the PC: "16-bit" values are int16_t, flags
// are 16-bit words that hold 0 or 1, texts of n characters are char[n + 1].
#pragma once

#include <cstdint>

#include "pc/registers.h"

// ---------------------------------------------------------------------------
// Session-end flags: 0 or 1, raised and never cleared.
extern int16_t DUMP_USER;         // the session must end now
extern int16_t carrier_lost;      // the caller's carrier is gone
extern int16_t keyboard_timeout;  // five idle minutes
extern int16_t time_expired;      // the caller's time is up
extern int16_t sysop_exit;        // the sysop pressed F8

// ---------------------------------------------------------------------------
// The session record, filled from the drop file.
extern char min_remaining[6];
extern char sec_remaining[6];
extern char* conferences;
extern char last_called[6];
extern char daily_files[6];
extern char max_files[5];
extern char download_Kbytes[11];
extern char upload_Kbytes[11];
extern int16_t parity;
extern int16_t expert;
extern uint8_t page_length;
extern char caller_bday[9];
extern char main_dir[16];
extern char gen_dir[16];
extern char sysop_name[16];
extern char sysop_alias[16];
extern int16_t ansi_ng;
extern int16_t record_lock;
extern char default_color[3];
extern char last_file_scan[9];
extern char total_doors[6];
extern char msgs_left[6];
extern uint8_t name_in_use;
extern char system_time_HHMMSS[9];
extern char todays_date_MMDDYY[9];
extern char start_time[9];
extern char high_msg[11];
extern char max_sec[6];
extern char monitor_type[6];
extern char firstname[16];
extern char fullname[26];
extern char bps_open[6];
extern char baud_rate[6];
extern char password[13];
extern char protocol[16];
extern char security_level[6];
extern char door_opened[6];
extern char time_logged[6];
extern char conf_joined[6];
extern char conf_scanned[6];
extern char language[5];
extern char event_time[6];
extern char aport[2];
extern char upload_total[6];
extern char dload_total[6];
extern char daily_bytes[6];
extern char node[3];
extern char netchat[2];
extern char sysop_next[2];
extern uint8_t mem_msg[4];
extern int16_t user_record;
extern int16_t port;
extern int16_t error_connection;
extern int16_t time_on;
extern int16_t prev_used;
extern int16_t time_limit;
extern int16_t dload_limit;
extern int16_t time_added;
extern int16_t time_credit;
extern int16_t time_credit_old;
extern int16_t min_left;
extern int16_t event_active;
extern int16_t event_slide;
extern int16_t current_conf;
extern int16_t graphics;
extern int16_t display;
extern int16_t printer;
extern int16_t pagebell;
extern int16_t callalarm;
extern int16_t local;
// DOOR32.SYS's connection: comm type 0 local, 1 serial, 2 telnet socket
// (-1 when no such file gave one), and the inherited handle (-1: none).
extern int16_t comm_type;
extern int32_t comm_handle;

// The drop file's format.
extern int16_t PCB;
extern int16_t PCB12;
extern int16_t WILDCAT;
extern int16_t GAP;
extern int16_t DOOR32;
extern uint8_t line_dropfile;

// ---------------------------------------------------------------------------
// Serial port driver and modem control.
constexpr int kRqueueSize = 64;
constexpr int kTqueueSize = 4096;

extern uint16_t com_base;
extern uint8_t com_vector;
extern uint8_t com_irq_mask;
extern int16_t port_override;
extern uint8_t port_active;
extern uint8_t ier_shadow;
extern int16_t fifo_present;
extern int16_t tx_busy;
extern uint8_t tx_held;
extern uint8_t rx_xoff_sent;
extern uint16_t tx_refused;
extern int16_t output_abort;  // the caller pressed Ctrl-K

extern uint8_t RQUEUE[kRqueueSize];
extern uint8_t tqueue[kTqueueSize];

void open_comm(int port_number);
void close_comm();
void queue_char(int ch);
void queue_string(const char* text);
int rx_get();
int r_count();
int tqueue_len();
int tx_room();
void flush_RQUEUE();
void lower_dtr();
void raise_dtr();
int check_cd();
int transmit_modem(const char* text);
int wait_tx_empty();
void uart_out(int byte);
void force_offhook();
void sound_bell(int byte);

// ---------------------------------------------------------------------------
// Interrupt hooks, timer tick and delays.
extern int16_t timer_hold;
extern int16_t status_refresh;
extern uint16_t tick_count;
extern uint16_t cd_countdown;
extern uint16_t cd_misses;
extern uint8_t idle_seconds;
extern uint8_t idle_minutes;
extern uint8_t window_bottom;
extern uint16_t delay_loops;

void reset_idle();
unsigned delay(uint16_t milliseconds);
void ck_wait(int seconds);
pc::InterruptHandler get_vector(int number);
void set_vector(int number, pc::InterruptHandler handler);

// ---------------------------------------------------------------------------
// Local screen and keyboard.
extern uint16_t last_key;
extern uint16_t scan_code;
extern int16_t local_extended;
extern uint8_t local_attr;

int keystat();
int get_last_key();
void local_putc(int ch);
void local_puts(const char* text);
void local_message(const char* text);
void local_dos_puts(const char* text);
void set_r_c(int row, int col);
int cursor_row();
int cursor_col();
void set_local_attr(int attr);
int get_local_attr();
int clear_screen();
void open_full_screen();
void protect_status_rows();

// ---------------------------------------------------------------------------
// Output to the caller and the local screen.
extern int16_t linenum;

void s_puts(const char* text);
void s_putv(const char* first, ...);
void s_putstd(const char* text);
void s_putc(int ch);
void s_putsn(const char* text);
void transmit_data(const char* text);
void newline();
void back_space(int count);
void clear_eol();
void clear_row(int row);
void pos_cursor(int row, int col);
void color(int number);
void clr_screen();
// The ANSI sequence of a colour number 0-17.
const char* color_sequence(int number);

// ---------------------------------------------------------------------------
// The drop file.
extern uint8_t* dropfile_buffer;
extern int16_t dropfile_handle;

int read_block(int handle, void* buffer, int count);
int write_block(int handle, const void* buffer, int count);
void dropfile_error(int kind, const char* path);
void dropfile_put_word(int value, int offset);
int read_pcboard_sys(const char* path, int size);

// ---------------------------------------------------------------------------
// Time limits and event warnings.
void check_time_left();
void adjust_time_allowed(int minutes);
int event_minutes();
void display_time();
long get_time();
void set_clock_texts(char* time_buffer, char* date_buffer);
void event_check_at_open();
void pcb12_time_at_open();
char* time_text(char* buffer);
char* date_text(char* buffer);
int parse_hhmm(const char* text);
// Times of day in minutes, as parse_hhmm gives them, wrap at midnight.
constexpr int kMinutesPerDay = 1440;
int minutes_since_start();
int minutes_left();
int minutes_to_event();
int event_after_logon();
void event_warning();

// ---------------------------------------------------------------------------
// Opening and closing the session.
extern int16_t FORCEOFFHOOK;  // take the modem off hook after a lost carrier
extern int16_t USERSFILE;     // read the caller's USERS record at open
extern int16_t LOGOFFMSG;     // for the application; the library ignores it
extern int16_t option;        // the exit reason close_door picked
extern char logoff_msg[44];
extern int16_t logoff_color;
extern const char* exit_messages[5];
extern uint8_t* display_buffer;

void open_door(char* path, char* extra1, char* extra2);
void close_door();
// A PORT:hhhh:n argument: 0 none, 1 taken into com_base, com_vector and
// com_irq_mask, -1 malformed.
int parse_port_override(const char* argument);

// ---------------------------------------------------------------------------
// The caller's PCBoard USERS record.
struct pcbuserstype {
  char name[26];
  char city[25];
  char pwrd[13];
  char bphone[14];
  char phone[14];
  char last_date[7];
  char last_time[6];
  char expert[2];
  char protocol[2];
  char space1;
  char filedate[7];
  uint8_t security;
  int16_t total_calls;
  uint8_t page_length;
  uint32_t uploads;
  uint32_t downloads;
  uint8_t dload_bytes[8];  // a 64-bit real in the file, kept unconverted
  char comment1[31];
  char comment2[31];
  int16_t time_used;
  char expire_date[7];
  uint8_t expire_level;
  uint8_t current_conf;
  uint8_t conferences[6];
  uint8_t expire_conf[6];
  uint8_t scan_conf[6];
  uint8_t dload_total[8];
  uint8_t upload_total[8];
  char delete_user[2];
  int32_t last_read[4][39];
  uint8_t space2[15];
};

extern pcbuserstype user;

int read_users_record(const char* path, int size, pcbuserstype* record);

// ---------------------------------------------------------------------------
// Line-oriented drop files: DOOR.SYS, CALLINFO.BBS and DOOR32.SYS.
int read_line_dropfile(const char* path);

// ---------------------------------------------------------------------------
// Input, stacked commands and prompts.
extern char cmdline[128];
extern char par[128];
extern uint8_t par_started;
extern int16_t key_source;  // 0 nothing read, 1 local keyboard, 2 caller
extern int16_t remote_prefix;

int inkey();
int getkey();
int sio_getbyte();
void purge_buffer(char* buffer, int size);
void input(char* buffer, int size);
void get_cmdline();
void get_cmdline_raw(int extra);
int get_nextpar();
int wait_keypress();
int check_keypress(int awaited);
int check_CR();
int check_abort();
void force_enter();
void prompt_def(const char* prompt, const char* default_text);
void get_def(const char* prompt, const char* default_text);
void get_defn(const char* prompt, const char* default_text);
void get_defen(const char* prompt);
void get_defyn(const char* prompt, int default_yes);
int nomore();

// ---------------------------------------------------------------------------
// The sysop's console: the status line and the hot keys.
extern char progname[21];  // the application's display name
extern int16_t status_mode;
extern int16_t status_busy;

int sysop_hot_key(int scan_word);
void refresh_status();
void clear_status();
void draw_status();
void cycle_status();
int dos_shell(const char* command);
void debug_on();
void debug_off();

// ---------------------------------------------------------------------------
// File display.
extern char error_msg11[41];

int display_file(const char* name);
