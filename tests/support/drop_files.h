// Drop files built field by field (PCBOARD.SYS byte by byte, DOOR.SYS and
// DOOR32.SYS line by line), and a scratch directory to keep them in.
#pragma once

#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace testing_support {

// A PCBOARD.SYS image; starts as a 14-layout file for JOHN Q PUBLIC.
struct PcboardSys {
  std::array<uint8_t, 128> bytes;

  PcboardSys() {
    bytes.fill(' ');
    flag(0, true);    // display
    flag(2, false);   // printer
    flag(4, false);   // page bell
    flag(6, false);   // caller alarm
    bytes[8] = ' ';   // sysop next
    flag(9, true);    // error-correcting
    bytes[11] = 'Y';  // graphics
    bytes[12] = 'A';
    text(13, "19200", 5);
    text(18, "2400", 5);
    word(23, 42);
    text(25, "JOHN", 15);
    text(40, "SECRET", 12);
    word(52, 14 * 60);
    word(54, static_cast<uint16_t>(-15));
    text(56, "14:05", 5);
    word(61, 60);
    word(63, 1000);
    bytes[65] = 3;
    word(76, 0);
    word(78, 7);
    text(80, "EN", 4);
    text(84, "JOHN Q PUBLIC", 25);
    word(109, 45);
    bytes[111] = 3;
    text(112, "23:30", 5);
    flag(117, false);
    flag(119, false);
    bytes[125] = '1';
  }

  // The same file for a local session: no connect speed, no COM port.
  static PcboardSys local_session() {
    PcboardSys f;
    f.text(18, "Local", 5);
    f.bytes[125] = '0';
    return f;
  }

  void text(int offset, const std::string& s, int width) {
    for (int i = 0; i < width; ++i)
      bytes[static_cast<size_t>(offset + i)] =
          i < static_cast<int>(s.size()) ? static_cast<uint8_t>(s[static_cast<size_t>(i)]) : ' ';
  }
  void word(int offset, uint16_t value) {
    bytes[static_cast<size_t>(offset)] = static_cast<uint8_t>(value);
    bytes[static_cast<size_t>(offset + 1)] = static_cast<uint8_t>(value >> 8);
  }
  void flag(int offset, bool on) { text(offset, on ? "-1" : " 0", 2); }
  uint16_t word_at(int offset) const {
    return static_cast<uint16_t>(bytes[static_cast<size_t>(offset)] |
                                 (bytes[static_cast<size_t>(offset + 1)] << 8));
  }
  std::string as_string() const { return std::string(bytes.begin(), bytes.end()); }

  // Whether `after` is this file as a session of less than a minute writes
  // it back: the same bytes, the minutes left one fewer when the clock's
  // minute turned during the session, since that minute counts as used.
  bool written_back_as(const std::string& after) const {
    if (after == as_string()) return true;
    PcboardSys charged = *this;
    charged.word(109, static_cast<uint16_t>(word_at(109) - 1));
    return after == charged.as_string();
  }
};

// Bytes that make no sense as any drop file, the same for the same seed.
inline std::string binary_junk(uint32_t seed, int size) {
  std::string text;
  uint32_t state = seed;
  for (int i = 0; i < size; ++i) {
    state = state * 1103515245u + 12345u;
    text.push_back(static_cast<char>(state >> 24));
  }
  return text;
}

// A scratch directory, the current directory while the test runs.
class Scratch {
 public:
  Scratch() : saved_(std::filesystem::current_path()) {
    char name[] = "/tmp/nodeseek-test-XXXXXX";
    path_ = ::mkdtemp(name);
    std::filesystem::current_path(path_);
  }
  ~Scratch() {
    std::filesystem::current_path(saved_);
    std::filesystem::remove_all(path_);
  }
  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::filesystem::path saved_;
  std::filesystem::path path_;
};

// A DOOR.SYS, one value to a line: the 52 lines of the long form, or the
// first 31 of the short form. Starts as MARY SMITH, a remote caller on COM1
// with ANSI graphics and ten lines to the page; the long form's own lines
// start empty.
struct DoorSys {
  static constexpr size_t kShortForm = 31;
  static constexpr size_t kLongForm = 52;

  std::string com_port = "COM1:";  // COM0: for a local session
  std::string speed = "2400";
  std::string data_bits = "8";
  std::string node = "1";
  std::string locked_speed = "19200";
  std::string screen = "Y";
  std::string printer = "N";
  std::string page_bell = "N";
  std::string caller_alarm = "N";
  std::string name = "MARY SMITH";
  std::string city = "BOSTON, MA";
  std::string home_phone;
  std::string work_phone;
  std::string password = "PW";
  std::string security = "10";
  std::string calls = "5";
  std::string last_call_date = "01/31/94";
  std::string seconds_left = "3600";
  std::string minutes_left = "60";
  std::string graphics = "GR";
  std::string page_length = "10";
  std::string expert = "N";
  std::string conferences = "1";
  std::string conference = "0";
  std::string expiry_date;
  std::string user_record = "3";
  std::string protocol = "Z";
  std::string uploads = "0";
  std::string downloads = "0";
  std::string kbytes_today = "0";
  std::string daily_kbytes = "0";
  // The long form's own lines, 32 to 52.
  std::string birthday;
  std::string main_directory;
  std::string gen_directory;
  std::string sysop_name;
  std::string sysop_alias;
  std::string event_time;
  std::string error_correcting;
  std::string ansi_in_ng_mode;
  std::string record_locking;
  std::string default_colour;
  std::string time_credit;
  std::string last_new_files_scan;
  std::string time_of_call;
  std::string time_of_last_call;
  std::string daily_files;
  std::string files_today;
  std::string kbytes_uploaded;
  std::string kbytes_downloaded;
  std::string comment;
  std::string doors_opened;
  std::string messages_left;

  // Every line of the long form, in order.
  std::vector<std::string> lines() const {
    return {com_port,
            speed,
            data_bits,
            node,
            locked_speed,
            screen,
            printer,
            page_bell,
            caller_alarm,
            name,
            city,
            home_phone,
            work_phone,
            password,
            security,
            calls,
            last_call_date,
            seconds_left,
            minutes_left,
            graphics,
            page_length,
            expert,
            conferences,
            conference,
            expiry_date,
            user_record,
            protocol,
            uploads,
            downloads,
            kbytes_today,
            daily_kbytes,
            birthday,
            main_directory,
            gen_directory,
            sysop_name,
            sysop_alias,
            event_time,
            error_correcting,
            ansi_in_ng_mode,
            record_locking,
            default_colour,
            time_credit,
            last_new_files_scan,
            time_of_call,
            time_of_last_call,
            daily_files,
            files_today,
            kbytes_uploaded,
            kbytes_downloaded,
            comment,
            doors_opened,
            messages_left};
  }

  // The first `count` lines, each followed by `end`.
  std::string text(size_t count = kShortForm, const std::string& end = "\r\n") const {
    const std::vector<std::string> all = lines();
    std::string text;
    for (size_t i = 0; i < count && i < all.size(); ++i) text += all[i] + end;
    return text;
  }
};

// A DOOR32.SYS, one value to a line, each followed by `end`: comm type,
// handle, speed, BBS, record, name, alias, security, minutes, emulation,
// node. MARY SMITH at 38400 baud on node 3.
inline std::string door32_sys(int comm_type, int handle, const std::string& end = "\r\n",
                              const std::string& bbs = "BBS", const std::string& record = "1") {
  const std::vector<std::string> lines = {std::to_string(comm_type),
                                          std::to_string(handle),
                                          "38400",
                                          bbs,
                                          record,
                                          "MARY SMITH",
                                          "Mary",
                                          "30",
                                          "45",
                                          "1",
                                          "3"};
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

// An argument open_door may change in place.
struct Argument {
  explicit Argument(const std::string& s) { std::snprintf(text, sizeof text, "%s", s.c_str()); }
  char text[256];
};

// A CALLINFO.BBS of 38 lines for MARY ANN, remote on `port`.
inline std::vector<std::string> callinfo_lines(const std::string& port = "COM2") {
  return {"MARY ANN",
          "3",
          "BOSTON, MA",
          "100",
          "45",
          "COLOR",
          "PW",
          "12",
          "99",
          "09:30",
          "x",
          "1,2",
          "4",
          "60",
          "1000",
          "300",
          "617 555-0100",
          "x",
          "E",
          "X",
          "01/01/94",
          "150",
          "24",
          "5000",
          "3",
          "4",
          "8",
          "x",
          "R",
          port,
          "05/05/65",
          "38400",
          "T",
          "Y",
          "x",
          "x",
          "5",
          "10"};
}

}  // namespace testing_support
