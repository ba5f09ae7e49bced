#include "pc/dos_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "pc/dos_names.h"
#include "pc/host_file.h"

namespace pc {

namespace {

uint16_t error_from_errno(int err) {
  switch (err) {
    case ENOENT:
      return dos_error::kFileNotFound;
    case ENOTDIR:
      return dos_error::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return dos_error::kTooManyOpenFiles;
    case EBADF:
      return dos_error::kInvalidHandle;
    default:
      return dos_error::kAccessDenied;
  }
}

int host_flags(uint8_t access) {
  switch (access) {
    case open_mode::kRead:
      return O_RDONLY;
    case open_mode::kWrite:
      return O_WRONLY;
    default:
      return O_RDWR;
  }
}

// Deny-all and deny-read keep everybody else out; the other modes only keep
// out those who want the file to themselves.
bool exclusive_for(uint8_t sharing) {
  return sharing == open_mode::kDenyAll || sharing == open_mode::kDenyRead;
}

bool conflict(int err) {
  return err == EWOULDBLOCK || err == EAGAIN || err == EACCES;
}

// Who holds a conflicting fcntl lock: a process for a lock taken with
// fcntl or lockf, nobody in particular for an OFD lock.
std::string fcntl_holder(int fd, const struct flock& wanted) {
  struct flock range = wanted;
  if (::fcntl(fd, F_OFD_GETLK, &range) != 0 || range.l_type == F_UNLCK || range.l_pid <= 0) {
    return "an fcntl or lockf lock";
  }
  return "an fcntl or lockf lock of process " + std::to_string(range.l_pid);
}

// An OFD lock over the whole file, of the kind the sharing asks for. A
// descriptor that cannot hold that kind (a write lock on a file opened for
// reading) makes sure that nobody else holds a conflicting one instead. A
// file system without fcntl locks leaves the flock alone to hold. The
// holder, when another program holds the file, goes into `held_with`.
int take_fcntl_lock(int fd, bool exclusive, int access, std::string& held_with) {
  struct flock range {};
  range.l_type = exclusive ? F_WRLCK : F_RDLCK;
  range.l_whence = SEEK_SET;
  const bool can_hold = exclusive ? access != O_RDONLY : access != O_WRONLY;
  if (can_hold) {
    if (::fcntl(fd, F_OFD_SETLK, &range) == 0 || !conflict(errno)) return 0;
    held_with = fcntl_holder(fd, range);
    return EWOULDBLOCK;
  }
  struct flock probe = range;
  if (::fcntl(fd, F_OFD_GETLK, &probe) != 0 || probe.l_type == F_UNLCK) return 0;
  held_with = fcntl_holder(fd, range);
  return EWOULDBLOCK;
}

// Both kinds of lock, never waiting: 0, or the errno of the failure.
int take_sharing_lock(int fd, bool exclusive, int access, std::string& held_with) {
  if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    const int err = errno;
    if (conflict(err)) held_with = "flock";
    return err;
  }
  return take_fcntl_lock(fd, exclusive, access, held_with);
}

}  // namespace

DosResult<uint16_t> DosFiles::open(std::string_view dos_name, uint8_t mode) {
  const uint8_t access = mode & 0x07;
  if (access > open_mode::kReadWrite) return DosError{dos_error::kInvalidAccess};
  if (files_.size() >= kMaxOpen) return DosError{dos_error::kTooManyOpenFiles};
  const ResolvedName name = resolve_dos_name(dos_name);
  if (!name.parent_found) return DosError{dos_error::kPathNotFound};
  if (!name.found) return DosError{dos_error::kFileNotFound};

  HostFile file = open_host_file(name.path, host_flags(access));
  if (!file.fd.valid()) {
    // The host has run out of descriptors: not a missing file.
    if (file.refusal.empty() && (file.error == EMFILE || file.error == ENFILE)) {
      file.refusal = std::string(dos_name) + ": cannot open: " + std::strerror(file.error);
    }
    return DosError{error_from_errno(file.error), std::move(file.refusal)};
  }
  std::string held_with;
  if (const int err = take_sharing_lock(file.fd.get(), exclusive_for(mode & 0x70),
                                        host_flags(access), held_with)) {
    if (!conflict(err)) return DosError{error_from_errno(err)};
    return DosError{dos_error::kSharingViolation,
                    name.path + ": held by another program with " + held_with};
  }
  uint16_t handle = kFirstHandle;
  while (files_.count(handle)) ++handle;
  files_.emplace(handle, OpenFile{std::move(file.fd), std::string(dos_name)});
  return handle;
}

DosResult<uint16_t> DosFiles::read(uint16_t handle, void* buffer, uint16_t count) {
  auto it = files_.find(handle);
  if (it == files_.end()) return DosError{dos_error::kInvalidHandle};
  size_t total = 0;
  while (total < count) {
    char* const into = static_cast<char*>(buffer) + total;
    const ssize_t n =
        host::retry_on_eintr([&] { return ::read(it->second.fd.get(), into, count - total); });
    if (n < 0) return DosError{error_from_errno(errno)};
    if (n == 0) break;
    total += static_cast<size_t>(n);
  }
  return static_cast<uint16_t>(total);
}

// A write of 0 bytes sets the file's end at the current position, as in DOS.
DosResult<uint16_t> DosFiles::write(uint16_t handle, const void* buffer, uint16_t count) {
  auto it = files_.find(handle);
  if (it == files_.end()) return DosError{dos_error::kInvalidHandle};
  const int fd = it->second.fd.get();
  if (count == 0) {
    const off_t here = ::lseek(fd, 0, SEEK_CUR);
    if (here < 0 || ::ftruncate(fd, here) != 0) return failure(it->second, "cannot write");
    return static_cast<uint16_t>(0);
  }
  if (!host::write_all(fd, std::string_view(static_cast<const char*>(buffer), count))) {
    return failure(it->second, "cannot write");
  }
  return count;
}

// A position before the start of the file is refused.
DosResult<uint32_t> DosFiles::seek(uint16_t handle, int32_t offset, uint8_t origin) {
  auto it = files_.find(handle);
  if (it == files_.end()) return DosError{dos_error::kInvalidHandle};
  if (origin > 2) return DosError{dos_error::kInvalidFunction};
  const int fd = it->second.fd.get();
  const off_t base = origin == 0 ? 0 : ::lseek(fd, 0, origin == 1 ? SEEK_CUR : SEEK_END);
  if (base < 0) return DosError{error_from_errno(errno)};
  const off_t target = base + offset;
  if (target < 0 || target > 0xFFFFFFFFLL) return DosError{dos_error::kSeekError};
  if (::lseek(fd, target, SEEK_SET) < 0) return DosError{error_from_errno(errno)};
  return static_cast<uint32_t>(target);
}

// Some file systems report a write's failure only at the close (NFS, a
// full disk with delayed allocation).
DosResult<uint16_t> DosFiles::close(uint16_t handle) {
  auto it = files_.find(handle);
  if (it == files_.end()) return DosError{dos_error::kInvalidHandle};
  OpenFile file = std::move(it->second);
  files_.erase(it);
  if (::close(file.fd.release()) != 0 && errno != EINTR) return failure(file, "cannot close");
  return static_cast<uint16_t>(0);
}

DosError DosFiles::failure(const OpenFile& file, const char* what) {
  const int error = errno;
  return DosError{error_from_errno(error), file.name + ": " + what + ": " + std::strerror(error)};
}

}  // namespace pc
