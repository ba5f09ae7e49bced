// The PORT:hhhh:n argument, which names a UART outside the four standard
// COM ports: its base address in hexadecimal and its IRQ on the master 8259.
#include <cctype>
#include <cstring>

#include "doorlib/door.h"

namespace {

constexpr size_t kExamined = 15;
constexpr int kMaxIrq = 7;

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Only an upper-case copy of the first 15 characters is looked at. Beyond
// the two colons, the address must be one to four hexadecimal digits, the
// argument must begin with PORT:, and the IRQ must be one the master 8259
// serves (0-7).
int parse_port_override(const char* argument) {
  if (!argument) return 0;
  char copy[kExamined + 1] = {};
  for (size_t i = 0; i < kExamined && argument[i]; ++i) {
    copy[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(argument[i])));
  }
  if (!std::strstr(copy, "PORT")) return 0;
  int colons = 0;
  for (const char* p = copy; *p; ++p) colons += *p == ':';
  if (colons != 2 || std::strncmp(copy, "PORT:", 5) != 0) return -1;

  const char* address = copy + 5;
  const char* second = std::strchr(address, ':');
  const size_t address_length = static_cast<size_t>(second - address);
  if (address_length == 0 || address_length > 4) return -1;
  unsigned base = 0;
  for (size_t i = 0; i < address_length; ++i) {
    const int digit = hex_digit(address[i]);
    if (digit < 0) return -1;
    base = base * 16 + static_cast<unsigned>(digit);
  }

  int irq = 0;
  const char* number = second + 1;
  for (int i = 0; i < 2 && number[i] >= '0' && number[i] <= '9'; ++i)
    irq = irq * 10 + (number[i] - '0');
  if (irq > kMaxIrq) return -1;

  com_base = static_cast<uint16_t>(base);
  com_vector = static_cast<uint8_t>(irq + 8);
  com_irq_mask = static_cast<uint8_t>(1u << irq);
  port_override = 1;
  return 1;
}
