// PCBOARD.SYS, the binary drop file of PCBoard, in its 14 and 12 layouts.
// The 128-byte image stays in memory and is written back at close.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "doorlib/internal.h"

namespace {

constexpr int kFirstNameByte = 9, kNameCheckBytes = 20;
constexpr int kLayoutMarker = 114;
constexpr double kSecondsPerDay = 86400;

const uint8_t* image() {
  return dropfile_buffer;
}

// "-1" on, " 0" off: the lowest bit of the first character.
int16_t flag_word(int offset) {
  return image()[offset] & 1;
}

int16_t integer_word(int offset) {
  return static_cast<int16_t>(image()[offset] | (image()[offset + 1] << 8));
}

// The field's characters up to the first blank, at most n of them.
void word_text(char* out, int offset, int n) {
  int i = 0;
  while (i < n && image()[offset + i] != ' ') {
    out[i] = static_cast<char>(image()[offset + i]);
    ++i;
  }
  out[i] = '\0';
}

// The first word of a 25-byte field, a blank, and the second word: a third
// word is dropped, and a name with no blank at all is clipped to 25.
void name_of_25(char* out, int offset) {
  const auto* field = reinterpret_cast<const char*>(image() + offset);
  char text[26 + 25] = {};
  int first = 0;
  while (first < 25 && field[first] != ' ') ++first;
  std::memcpy(text, field, static_cast<size_t>(first));
  text[first] = ' ';
  int length = first + 1;
  for (int i = first + 1; i < 25 && field[i] != ' '; ++i) text[length++] = field[i];
  text[std::min(length, 25)] = '\0';
  std::strcpy(out, text);
}

void record_one_is_the_sysop() {
  if (user_record != 1) return;
  std::strcpy(firstname, "SYSOP");
  std::strcpy(fullname, "SYSOP");
}

// Seconds as a Microsoft Binary Format single, in whole minutes.
int16_t mbf_minutes(int offset) {
  const uint8_t* b = image() + offset;
  const int exponent = b[3];
  if (exponent == 0) return 0;
  const uint32_t fraction =
      (static_cast<uint32_t>(b[2] & 0x7F) << 16) | (static_cast<uint32_t>(b[1]) << 8) | b[0];
  double seconds = std::ldexp(8388608.0 + fraction, exponent - 152);
  if (b[2] & 0x80) seconds = -seconds;
  // A damaged field can hold any number; beyond a day either way it is
  // clipped, so that the conversion stays defined.
  seconds = std::clamp(seconds, -kSecondsPerDay, kSecondsPerDay);
  return static_cast<int16_t>(static_cast<long>(seconds) / 60);
}

// The node number as decimal text, clipped to the record's two characters.
void node_text(int offset) {
  char digits[4];
  std::snprintf(digits, sizeof digits, "%u", image()[offset]);
  digits[2] = '\0';
  std::strcpy(node, digits);
}

void read_14_layout() {
  error_connection = flag_word(9);
  graphics = (image()[11] & 0x02) ? 0 : 1;
  netchat[0] = static_cast<char>(image()[12]);
  word_text(bps_open, 13, 5);
  word_text(baud_rate, 18, 5);
  user_record = integer_word(23);
  word_text(firstname, 25, 15);
  record_one_is_the_sysop();
  word_text(password, 40, 12);
  time_on = integer_word(52);
  prev_used = static_cast<int16_t>(-integer_word(54));
  word_text(time_logged, 56, 5);
  time_limit = integer_word(61);
  dload_limit = integer_word(63);
  current_conf = image()[65];
  std::memcpy(conf_joined, image() + 66, 5);
  std::memcpy(conf_scanned, image() + 71, 5);
  time_added = integer_word(76);
  time_credit = integer_word(kPcboardTimeCredit14);
  word_text(language, 80, 4);
  name_of_25(fullname, 84);
  record_one_is_the_sysop();
  min_left = integer_word(kPcboardMinutesLeft14);
  node_text(111);
  word_text(event_time, 112, 5);
  event_active = flag_word(117);
  event_slide = flag_word(119);
  std::memcpy(mem_msg, image() + 121, 4);
  aport[0] = static_cast<char>(image()[125]);
  port = static_cast<int16_t>(image()[125] - '0');
}

void read_12_layout() {
  PCB12 = 1;
  std::strcpy(node, " ");
  word_text(baud_rate, 10, 4);
  if (baud_rate[0] == 'L') {
    std::strcat(baud_rate, "l");
    port = 0;
  } else {
    port = 1;
  }
  user_record = integer_word(70);
  name_of_25(fullname, 14);
  record_one_is_the_sysop();
  word_text(firstname, 41, 15);
  record_one_is_the_sysop();
  graphics = flag_word(56);
  word_text(password, 58, 12);
  time_on = mbf_minutes(72);
  time_limit = mbf_minutes(76);
  word_text(time_logged, 84, 5);
  current_conf = integer_word(89);
  time_added = integer_word(109);
  time_credit = integer_word(kPcboardTimeCredit12);
  word_text(language, 121, 4);
  error_connection = flag_word(125);
  netchat[0] = static_cast<char>(image()[127]);
}

bool holds_no_caller() {
  for (int i = kFirstNameByte; i < kFirstNameByte + kNameCheckBytes; ++i) {
    if (image()[i] != ' ') return false;
  }
  return true;
}

}  // namespace

void put_time_credit(int minutes) {
  dropfile_put_word(minutes, PCB12 ? kPcboardTimeCredit12 : kPcboardTimeCredit14);
}

int read_pcboard_sys(const char* path, int size) {
  dropfile_buffer = static_cast<uint8_t*>(pc::mem_alloc(static_cast<size_t>(size)));
  if (!dropfile_buffer) {
    dropfile_error(0, path);
    return 1;
  }
  // The image of a file shorter than a record reads as blanks past its end.
  std::memset(dropfile_buffer, ' ', static_cast<size_t>(size));
  const int handle = dos_open(path, kOpenReadWriteDenyAll);
  if (handle < 0) {
    dropfile_error(1, path);
    return 1;
  }
  dropfile_handle = static_cast<int16_t>(handle);
  dos_seek(handle, 0);
  if (read_block(handle, dropfile_buffer, size) == 0) {
    dropfile_error(2, path);
    return 1;
  }
  dos_seek(handle, 0);
  PCB = 1;
  display = flag_word(0);
  printer = flag_word(2);
  pagebell = flag_word(4);
  callalarm = flag_word(6);
  sysop_next[0] = static_cast<char>(image()[8]);
  if (holds_no_caller()) {
    dropfile_error(2, path);
    return 1;
  }
  if (image()[kLayoutMarker] == ':') {
    read_14_layout();
  } else {
    read_12_layout();
  }
  return 0;
}
