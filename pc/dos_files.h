// DOS file handles: open with access and sharing modes, read, write, seek,
// close. Sharing holds across processes: deny-all and deny-read take an
// exclusive lock on the file, every other mode a shared one, each of both
// kinds (flock, and an OFD fcntl lock that programs locking with fcntl or
// lockf see). Only regular files open (see host_file.h).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "host/system/fd.h"

namespace pc {

namespace dos_error {
constexpr uint16_t kInvalidFunction = 1;
constexpr uint16_t kFileNotFound = 2;
constexpr uint16_t kPathNotFound = 3;
constexpr uint16_t kTooManyOpenFiles = 4;
constexpr uint16_t kAccessDenied = 5;
constexpr uint16_t kInvalidHandle = 6;
constexpr uint16_t kInvalidAccess = 12;
constexpr uint16_t kSeekError = 25;
constexpr uint16_t kSharingViolation = 32;
}  // namespace dos_error

namespace open_mode {
constexpr uint8_t kRead = 0x00;
constexpr uint8_t kWrite = 0x01;
constexpr uint8_t kReadWrite = 0x02;
constexpr uint8_t kDenyAll = 0x10;
constexpr uint8_t kDenyWrite = 0x20;
constexpr uint8_t kDenyRead = 0x30;
constexpr uint8_t kDenyNone = 0x40;
}  // namespace open_mode

struct DosError {
  uint16_t code;
  // For the sysop: why a file that is there was refused, or what the host
  // said when a write or a close failed.
  std::string refusal = {};
};

// A result: the value, or a DOS error code.
template <typename T>
using DosResult = std::variant<T, DosError>;

class DosFiles {
 public:
  static constexpr uint16_t kFirstHandle = 5;  // 0-4 are the standard devices
  static constexpr size_t kMaxOpen = 60;

  DosResult<uint16_t> open(std::string_view dos_name, uint8_t mode);
  DosResult<uint16_t> read(uint16_t handle, void* buffer, uint16_t count);
  // A write that fails (a full disk, an I/O error, the file-size limit) says
  // so with the file's name, as does a failed close.
  DosResult<uint16_t> write(uint16_t handle, const void* buffer, uint16_t count);
  // origin 0 start, 1 current, 2 end; gives the new position
  DosResult<uint32_t> seek(uint16_t handle, int32_t offset, uint8_t origin);
  DosResult<uint16_t> close(uint16_t handle);
  void close_all() { files_.clear(); }
  bool is_open(uint16_t handle) const { return files_.count(handle) != 0; }

 private:
  struct OpenFile {
    host::UniqueFd fd;
    std::string name;  // as the program gave it
  };
  // The DOS error for the host's errno, with what failed said for the sysop.
  static DosError failure(const OpenFile& file, const char* what);

  std::map<uint16_t, OpenFile> files_;
};

}  // namespace pc
