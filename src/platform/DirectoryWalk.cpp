#include "platform/DirectoryWalk.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace brindle {
namespace {

// 64 KiB per getdents64 call: twice glibc's readdir buffer, so a large folder costs half the
// system calls, and small enough to stay in the cache while its names are copied out.
constexpr std::size_t kEntryBufferSize = 64 * 1024;
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The kernel either has openat2 or not; the first ENOSYS tells every walk after it.
std::atomic<bool> gCanUseOpenat2{true};

TEntryType TypeFromDirent(unsigned char type) {
  switch (type) {
    case DT_DIR:
      return TEntryType::etFolder;
    case DT_REG:
      return TEntryType::etRegular;
    case DT_LNK:
      return TEntryType::etSymbolicLink;
    case DT_FIFO:
      return TEntryType::etFifo;
    case DT_SOCK:
      return TEntryType::etSocket;
    case DT_CHR:
      return TEntryType::etCharacterDevice;
    case DT_BLK:
      return TEntryType::etBlockDevice;
    default:
      return TEntryType::etUnknown;
  }
}

TEntryType TypeFromMode(mode_t mode) {
  if (S_ISDIR(mode)) return TEntryType::etFolder;
  if (S_ISREG(mode)) return TEntryType::etRegular;
  if (S_ISLNK(mode)) return TEntryType::etSymbolicLink;
  if (S_ISFIFO(mode)) return TEntryType::etFifo;
  if (S_ISSOCK(mode)) return TEntryType::etSocket;
  if (S_ISCHR(mode)) return TEntryType::etCharacterDevice;
  if (S_ISBLK(mode)) return TEntryType::etBlockDevice;
  return TEntryType::etUnknown;
}

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

}  // namespace

TWalkFolder TWalkFolder::OpenTop(const std::string& path, int& error) {
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  error = fd < 0 ? errno : 0;
  return TWalkFolder(fd);
}

TWalkFolder TWalkFolder::OpenBelow(const std::string& relative, int& error) const {
  const char* path = relative.empty() ? "." : relative.c_str();
  if (gCanUseOpenat2.load(std::memory_order_relaxed)) {
    // No symbolic link and no mount point anywhere on the way, and nothing outside the top: a
    // folder swapped for a link during the walk is refused rather than followed.
    open_how how{};
    how.flags = static_cast<std::uint64_t>(kFolderFlags);
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_XDEV | RESOLVE_BENEATH;
    const long fd = syscall(SYS_openat2, Descriptor(), path, &how, sizeof how);
    if (fd >= 0) {
      error = 0;
      return TWalkFolder(static_cast<int>(fd));
    }
    if (errno != ENOSYS && errno != E2BIG) {
      error = errno;
      return TWalkFolder();
    }
    gCanUseOpenat2.store(false, std::memory_order_relaxed);
  }
  // Without openat2 only the last step refuses a link; the walk's own checks (device, mount
  // table, visited folders) cover the rest.
  const int fd = openat(Descriptor(), path, kFolderFlags);
  error = fd < 0 ? errno : 0;
  return TWalkFolder(fd);
}

bool TWalkFolder::Identify(TFileIdentity& identity, int& error) const {
  struct stat info {};
  if (fstat(Descriptor(), &info) != 0) {
    error = errno;
    return false;
  }
  error = 0;
  identity = IdentityOf(info);
  return true;
}

TFolderEntryReader::TFolderEntryReader()
    : FBuffer(std::make_unique<unsigned char[]>(kEntryBufferSize)) {}

TFolderEntryReader::~TFolderEntryReader() = default;

void TFolderEntryReader::Start(const TWalkFolder& folder) {
  FDescriptor = folder.Descriptor();
  FPosition = 0;
  FLength = 0;
  FError = 0;
}

bool TFolderEntryReader::Next(TFolderEntry& entry) {
  for (;;) {
    if (FPosition >= FLength) {
      if (FDescriptor < 0) return false;
      const ssize_t got = getdents64(FDescriptor, FBuffer.get(), kEntryBufferSize);
      if (got <= 0) {
        FError = got < 0 ? errno : 0;
        FDescriptor = -1;
        return false;
      }
      FPosition = 0;
      FLength = static_cast<std::size_t>(got);
    }
    // The kernel aligns every record to 8 bytes, so the record may be read in place.
    const auto* record = reinterpret_cast<const dirent64*>(FBuffer.get() + FPosition);
    if (record->d_reclen == 0 || record->d_reclen > FLength - FPosition) {
      FError = EIO;  // never from a sound kernel; stop rather than loop or read past the batch
      FDescriptor = -1;
      return false;
    }
    FPosition += record->d_reclen;
    if (IsDotOrDotDot(record->d_name)) continue;
    entry.Name = record->d_name;
    entry.Type = TypeFromDirent(record->d_type);
    return true;
  }
}

TEntryType EntryTypeAt(const TWalkFolder& folder, const char* name, int& error) {
  struct stat info {};
  if (fstatat(folder.Descriptor(), name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
    error = errno;
    return TEntryType::etUnknown;
  }
  error = 0;
  return TypeFromMode(info.st_mode);
}

bool IdentifyPath(const std::string& path, TFileIdentity& identity) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return false;
  identity = IdentityOf(info);
  return true;
}

}  // namespace brindle
