// Drop files built byte by byte, and a scratch directory to keep them in.
#pragma once

#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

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

// A DOOR.SYS (31 lines) for a remote caller on COM1 with ANSI graphics and
// ten lines to the page.
inline std::string door_sys_ten_lines() {
  const char* lines[] = {"COM1:",    "2400",       "8",          "1",  "19200", "Y",  "N",  "N",
                         "N",        "MARY SMITH", "BOSTON, MA", "",   "",      "PW", "10", "5",
                         "01/31/94", "3600",       "60",         "GR", "10",    "N",  "1",  "0",
                         "",         "3",          "Z",          "0",  "0",     "0",  "0"};
  std::string text;
  for (const char* line : lines) text += std::string(line) + "\r\n";
  return text;
}

// An argument open_door may change in place.
struct Argument {
  explicit Argument(const std::string& s) { std::snprintf(text, sizeof text, "%s", s.c_str()); }
  char text[256];
};

}  // namespace testing_support
