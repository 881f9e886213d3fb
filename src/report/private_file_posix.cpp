// private_file on POSIX: open(O_CREAT | O_EXCL | O_NOFOLLOW) under a random name, write(2)
// until every byte is taken, fchmod to the replaced file's mode, fsync, close, rename(2).
// Depends on: the file's folder being writable. Cannot: keep the replaced file's owner when
// another user owns it (only its mode).
#include "private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace report {

namespace {

std::string reason() { return std::strerror(errno); }

}  // namespace

private_file::private_file(const std::string& destination) : destination_(destination) {
  // A name that is taken, by a file, a folder or a link, is passed over for another: another
  // report writing the same file at the same time, or a link planted there.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = private_file_name(destination);
    // 0666 less the umask, as any new file of this user: the mode of a replaced file is given
    // by close().
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      path_ = name;
      handle_ = fd;
      open_ = true;
      return;
    }
    if (errno != EEXIST) {
      problem_ = reason();
      return;
    }
  }
  problem_ = "no unused temporary name beside it";
}

private_file::~private_file() {
  if (open_) ::close(int(handle_));
  if (!path_.empty() && !placed_) unlink(path_.c_str());
}

bool private_file::write(const char* data, size_t size) {
  if (!problem_.empty() || !open_) return false;
  while (size > 0) {
    const ssize_t n = ::write(int(handle_), data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      problem_ = n < 0 ? reason() : "the system took no more of the text";
      return false;
    }
    data += n;
    size -= size_t(n);
  }
  return true;
}

bool private_file::close() {
  if (!open_) return problem_.empty();
  const int fd = int(handle_);
  struct stat old;
  if (problem_.empty() && stat(destination_.c_str(), &old) == 0 && S_ISREG(old.st_mode) &&
      fchmod(fd, old.st_mode & 07777) != 0)
    problem_ = reason();
  // On the disk before the rename: after a crash the name holds the old text or the whole new
  // one, never an empty file.
  if (problem_.empty() && fsync(fd) != 0) problem_ = reason();
  open_ = false;
  if (::close(fd) != 0 && problem_.empty()) problem_ = reason();
  return problem_.empty();
}

bool private_file::put_in_place() {
  if (open_ && !close()) return false;
  if (!problem_.empty() || path_.empty()) return false;
  if (rename(path_.c_str(), destination_.c_str()) != 0) {
    problem_ = reason();
    return false;
  }
  placed_ = true;
  return true;
}

}  // namespace report
