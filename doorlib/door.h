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

// The drop file's format.
extern int16_t PCB;
extern int16_t PCB12;
extern int16_t WILDCAT;
extern int16_t GAP;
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
