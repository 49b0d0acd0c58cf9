#include "platform/FileReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace brindle {
namespace {

constexpr off_t kSequentialHintBytes = off_t{1} << 20;

}  // namespace

TFileReader::~TFileReader() {
  Close();
}

TFileReader::TFileReader(TFileReader&& other) noexcept
    : FFd(std::exchange(other.FFd, -1)), FIdentity(other.FIdentity) {}

TFileReader& TFileReader::operator=(TFileReader&& other) noexcept {
  if (this != &other) {
    Close();
    FFd = std::exchange(other.FFd, -1);
    FIdentity = other.FIdentity;
  }
  return *this;
}

bool TFileReader::Open(const std::string& path, TFolderCache* folders) {
  Close();
  const char* name = path.c_str();
  const int folder = folders != nullptr ? folders->PlaceOf(path, name) : AT_FDCWD;
  // O_NONBLOCK: if the path was swapped for a FIFO since it was listed, open must not wait
  // for a writer. The S_ISREG check below then refuses it.
  // O_NOATIME: comparing files should not mark them read; only the owner (or root) may ask
  // for it, so others open without it.
  constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  int fd = ::openat(folder, name, kFlags | O_NOATIME);
  if (fd < 0 && errno == EPERM) fd = ::openat(folder, name, kFlags);
  if (fd < 0) return false;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return false;
  }
  // Read-ahead hints pay only for files read in many chunks; for the many small files of a
  // search the call would cost more than it saves.
  if (info.st_size > kSequentialHintBytes) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  FFd = fd;
  FIdentity = IdentityOf(info);
  return true;
}

void TFileReader::Close() {
  if (FFd >= 0) ::close(FFd);
  FFd = -1;
}

bool TFileReader::Unchanged() const {
  struct stat info {};
  return FFd >= 0 && ::fstat(FFd, &info) == 0 && IdentityOf(info) == FIdentity;
}

bool TFileReader::ReadAt(std::int64_t offset, void* buffer, std::size_t length) {
  auto* bytes = static_cast<char*>(buffer);
  while (length > 0) {
    const ssize_t got = ::pread(FFd, bytes, length, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    offset += got;
    length -= static_cast<std::size_t>(got);
  }
  return true;
}

std::int64_t TFileReader::Read(void* buffer, std::size_t length) {
  for (;;) {
    const ssize_t got = ::read(FFd, buffer, length);
    if (got < 0 && errno == EINTR) continue;
    return got;
  }
}

}  // namespace brindle
