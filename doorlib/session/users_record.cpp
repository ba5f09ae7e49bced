// The caller's record in PCBoard's USERS file: 400-byte records for PCBoard
// 14, 256-byte ones for PCBoard 12 (read only up to the protocol letter).
#include <algorithm>
#include <cstring>

#include "doorlib/internal.h"

pcbuserstype user;

namespace {

constexpr int kRecord14 = 400;
constexpr int kRecord12 = 256;

// The raw record, kept for the rest of the run.
uint8_t* users_raw;

// The fixed-width field without the blanks that pad it; a field of blanks
// keeps one.
void without_padding(char* out, const uint8_t* field, int n) {
  int length = n;
  while (length > 1 && field[length - 1] == ' ') --length;
  std::memcpy(out, field, static_cast<size_t>(length));
  out[length] = '\0';
}

void exactly(char* out, const uint8_t* field, int n) {
  std::memcpy(out, field, static_cast<size_t>(n));
  out[n] = '\0';
}

int16_t word_at(const uint8_t* raw, int offset) {
  return static_cast<int16_t>(raw[offset] | (raw[offset + 1] << 8));
}

void read_common(const uint8_t* raw, pcbuserstype* record) {
  without_padding(record->name, raw + 0, 25);
  if (user_record == 1) std::strcpy(record->name, "SYSOP");
  without_padding(record->city, raw + 25, 24);
  without_padding(record->pwrd, raw + 49, 12);
  exactly(record->bphone, raw + 61, 13);
  exactly(record->phone, raw + 74, 13);
}

void read_14_layout(const uint8_t* raw, pcbuserstype* record) {
  exactly(record->last_date, raw + 87, 6);
  exactly(record->last_time, raw + 93, 5);
  exactly(record->expert, raw + 98, 1);
  exactly(record->protocol, raw + 99, 1);
  exactly(protocol, raw + 99, 1);
  exactly(record->filedate, raw + 101, 6);
  record->security = raw[107];
  record->total_calls = word_at(raw, 108);
  record->page_length = raw[110];
  page_length = raw[110];
  // Signed counts widened with their sign, as the BBS's own code did.
  record->uploads = static_cast<uint32_t>(static_cast<int32_t>(word_at(raw, 111)));
  record->downloads = static_cast<uint32_t>(static_cast<int32_t>(word_at(raw, 113)));
  std::memcpy(record->dload_bytes, raw + 115, 8);
  without_padding(record->comment1, raw + 123, 30);
  without_padding(record->comment2, raw + 153, 30);
  record->time_used = word_at(raw, 183);
  exactly(record->expire_date, raw + 185, 6);
  record->expire_level = raw[191];
  record->current_conf = raw[192];
  std::memcpy(record->conferences, raw + 193, 5);
  record->conferences[5] = 0;
  std::memcpy(record->expire_conf, raw + 198, 5);
  record->expire_conf[5] = 0;
  std::memcpy(record->scan_conf, raw + 203, 5);
  record->scan_conf[5] = 0;
  std::memcpy(record->dload_total, raw + 208, 8);
  std::memcpy(record->upload_total, raw + 216, 8);
  exactly(record->delete_user, raw + 224, 1);
  std::memcpy(record->last_read, raw + 225, 161);
}

// MM?DD?YY at 87-94 becomes YYMMDD.
void read_12_layout(const uint8_t* raw, pcbuserstype* record) {
  const char date[6] = {static_cast<char>(raw[93]), static_cast<char>(raw[94]),
                        static_cast<char>(raw[87]), static_cast<char>(raw[88]),
                        static_cast<char>(raw[90]), static_cast<char>(raw[91])};
  std::memcpy(record->last_date, date, 6);
  record->last_date[6] = '\0';
  exactly(record->last_time, raw + 95, 5);
  exactly(record->expert, raw + 100, 1);
  exactly(record->protocol, raw + 101, 1);
  exactly(protocol, raw + 101, 1);
}

}  // namespace

// The file is only read, so it is opened for reading, sharing allowed. The
// read asks for `size` bytes, but a whole record is enough: the last
// 256-byte record of a PCBoard 12 file can give no more. A record cut short
// by the end of the file is refused like a missing one; the part of the
// buffer the read did not fill is zero.
int read_users_record(const char* path, int size, pcbuserstype* record) {
  auto* raw = users_raw = static_cast<uint8_t*>(pc::mem_alloc(static_cast<size_t>(size)));
  if (!raw) {
    local_message("Unable to allocate memory\n");
    return 0;
  }
  const int handle = path ? dos_open(path, kOpenReadDenyNone) : -1;
  if (handle < 0) {
    local_message("Unable to open USERS file!\n");
    pc::mem_free(raw);
    users_raw = nullptr;
    return 0;
  }
  const int32_t length = PCB12 ? kRecord12 : kRecord14;
  const int32_t position = static_cast<int32_t>(user_record - 1) * length;
  if (position < 0 || dos_seek(handle, position) < 0) {
    local_message("Error finding USER record!\n");
    pc::mem_free(raw);
    users_raw = nullptr;
    return 0;
  }
  const int got = read_block(handle, raw, size);
  if (got < std::min(size, static_cast<int>(length))) {
    local_message("Error reading USERS\n");
    dos_close(handle);
    pc::mem_free(raw);
    users_raw = nullptr;
    return 0;
  }
  std::memset(raw + got, 0, static_cast<size_t>(size - got));
  read_common(raw, record);
  if (PCB12) {
    read_12_layout(raw, record);
  } else {
    read_14_layout(raw, record);
  }
  return 1;
}
