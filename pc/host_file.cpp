#include "pc/host_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace pc {

namespace {

const char* kind_of(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISSOCK(mode)) return "a socket";
  return "a special file";
}

bool may_write(int flags) {
  return (flags & O_ACCMODE) != O_RDONLY;
}

}  // namespace

// O_NONBLOCK makes the open of a FIFO or a device return at once; the file
// is then looked at through the descriptor itself, so nothing can swap it
// between the look and the use.
HostFile open_host_file(const std::string& path, int flags) {
  HostFile file;
  const int link_rule = may_write(flags) ? O_NOFOLLOW : 0;
  file.fd.reset(::open(path.c_str(), flags | link_rule | O_NONBLOCK | O_CLOEXEC, 0666));
  if (!file.fd.valid()) {
    file.error = errno;
    if (file.error == ELOOP && link_rule) {
      file.refusal = path + ": a symbolic link, which the door never writes through";
    }
    return file;
  }
  struct stat st {};
  if (::fstat(file.fd.get(), &st) != 0) {
    file.error = errno;
    file.fd.reset();
    return file;
  }
  if (!S_ISREG(st.st_mode)) {
    file.error = ENOENT;
    file.refusal = path + ": " + kind_of(st.st_mode) + ", not a regular file; taken as missing";
    file.fd.reset();
    return file;
  }
  ::fcntl(file.fd.get(), F_SETFL, ::fcntl(file.fd.get(), F_GETFL) & ~O_NONBLOCK);
  return file;
}

}  // namespace pc
