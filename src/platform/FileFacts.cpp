#include "platform/FileFacts.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace brindle {
namespace {

// The in-kernel ntfs3 driver's superblock magic ("NTFS"); not in every <linux/magic.h>.
constexpr long kNtfs3Magic = 0x5346544e;

// How a filesystem exposes the attribute word. Probing xattrs or ioctls on every file of an
// ext4 volume would cost a system call per file for nothing, so the method is chosen once per
// device from statfs and remembered.
enum class TAttributeMethod : std::uint8_t { amDotName, amNtfsXattr, amFatIoctl };

class TAttributeMethodCache {
 public:
  TAttributeMethod Lookup(const std::string& path, std::uint64_t device) {
    // Each worker asks for every file, nearly always on the same device: a one-entry memo per
    // thread spares the shared lock. A downgrade anywhere invalidates every memo.
    thread_local std::uint64_t memoDevice = 0;
    thread_local std::uint64_t memoGeneration = ~std::uint64_t{0};
    thread_local TAttributeMethod memoMethod = TAttributeMethod::amDotName;
    const std::uint64_t generation = FGeneration.load(std::memory_order_acquire);
    if (memoGeneration == generation && memoDevice == device) return memoMethod;
    {
      std::lock_guard lock(FLock);
      auto found = FMethods.find(device);
      if (found != FMethods.end()) {
        memoDevice = device;
        memoGeneration = generation;
        memoMethod = found->second;
        return found->second;
      }
    }
    TAttributeMethod method = TAttributeMethod::amDotName;
    struct statfs info {};
    if (::statfs(path.c_str(), &info) == 0) {
      const auto type = static_cast<long>(info.f_type);
      // ntfs-3g runs as fuseblk; other FUSE filesystems answer the xattr with ENOTSUP and are
      // moved to the name rule by Downgrade.
      if (type == kNtfs3Magic || type == static_cast<long>(FUSE_SUPER_MAGIC)) {
        method = TAttributeMethod::amNtfsXattr;
      } else if (type == static_cast<long>(MSDOS_SUPER_MAGIC)) {
        method = TAttributeMethod::amFatIoctl;
      }
    } else {
      return TAttributeMethod::amDotName;  // not cached: the path may just have vanished
    }
    std::lock_guard lock(FLock);
    FMethods.emplace(device, method);
    return method;
  }

  void Downgrade(std::uint64_t device) {
    std::lock_guard lock(FLock);
    FMethods[device] = TAttributeMethod::amDotName;
    FGeneration.fetch_add(1, std::memory_order_release);
  }

 private:
  std::mutex FLock;
  std::unordered_map<std::uint64_t, TAttributeMethod> FMethods;
  std::atomic<std::uint64_t> FGeneration{0};
};

TAttributeMethodCache& MethodCache() {
  static TAttributeMethodCache cache;
  return cache;
}

std::int32_t DotNameAttributes(const std::string& path) {
  const std::string_view view(path);
  const auto slash = view.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? view : view.substr(slash + 1);
  return !name.empty() && name.front() == '.' ? kFileAttributeHidden : 0;
}

bool Unsupported(int error) {
  return error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS;
}

// Result: the attribute word, kFileAttributesUnknown on a read error, or -2 when the
// filesystem does not offer the word at all.
constexpr std::int32_t kNotOffered = -2;

std::int32_t NtfsXattrAttributes(const std::string& path) {
  unsigned char word[4] = {};
  ssize_t got = ::lgetxattr(path.c_str(), "system.ntfs_attrib_be", word, sizeof word);
  if (got == 4) {
    const std::uint32_t value = (std::uint32_t{word[0]} << 24) | (std::uint32_t{word[1]} << 16) |
                                (std::uint32_t{word[2]} << 8) | std::uint32_t{word[3]};
    return static_cast<std::int32_t>(value & 0x7fffffffU);
  }
  // Older ntfs3 drivers offer only the low byte of the word under this name.
  got = ::lgetxattr(path.c_str(), "system.dos_attrib", word, sizeof word);
  if (got == 1) return word[0];
  if (got == 4) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | word[i];  // native little-endian
    return static_cast<std::int32_t>(value & 0x7fffffffU);
  }
  if (got < 0 && (Unsupported(errno) || errno == ENODATA)) return kNotOffered;
  return kFileAttributesUnknown;
}

std::int32_t FatIoctlAttributes(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return kFileAttributesUnknown;
  std::uint32_t value = 0;
  const int result = ::ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &value);
  const int error = errno;
  ::close(fd);
  if (result == 0) return static_cast<std::int32_t>(value & 0x7fffffffU);
  return Unsupported(error) || error == ENOTTY ? kNotOffered : kFileAttributesUnknown;
}

}  // namespace

std::int32_t ReadFileAttributes(const std::string& path, std::uint64_t device) {
  auto& cache = MethodCache();
  std::int32_t result = kNotOffered;
  switch (cache.Lookup(path, device)) {
    case TAttributeMethod::amDotName:
      return DotNameAttributes(path);
    case TAttributeMethod::amNtfsXattr:
      result = NtfsXattrAttributes(path);
      break;
    case TAttributeMethod::amFatIoctl:
      result = FatIoctlAttributes(path);
      break;
  }
  if (result == kNotOffered) {
    cache.Downgrade(device);
    return DotNameAttributes(path);
  }
  return result;
}

TFileFacts ReadFileFacts(const std::string& path, TFolderCache* folders) {
  TFileFacts facts;
  int folder = AT_FDCWD;
  const char* name = path.c_str();
  if (folders != nullptr) {
    folder = folders->FolderOf(path, name);
    if (folder == -1) {
      folder = AT_FDCWD;
      name = path.c_str();
    }
  }
  struct statx info {};
  if (::statx(folder, name, AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT,
              STATX_BASIC_STATS | STATX_BTIME, &info) != 0) {
    facts.Vanished = errno == ENOENT || errno == ENOTDIR;
    return facts;
  }
  facts.Failed = false;
  const unsigned type = info.stx_mode & S_IFMT;
  facts.Kind = type == S_IFREG   ? TFileKind::fkRegular
               : type == S_IFDIR ? TFileKind::fkDirectory
               : type == S_IFLNK ? TFileKind::fkSymlink
                                 : TFileKind::fkOther;
  facts.Size = static_cast<std::int64_t>(info.stx_size);
  facts.Identity.Device = makedev(info.stx_dev_major, info.stx_dev_minor);
  facts.Identity.Inode = info.stx_ino;
  facts.Identity.Size = facts.Size;
  facts.Modified = UnixToDateTime(info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec);
  facts.Accessed = UnixToDateTime(info.stx_atime.tv_sec, info.stx_atime.tv_nsec);
  if ((info.stx_mask & STATX_BTIME) != 0) {
    facts.Created = UnixToDateTime(info.stx_btime.tv_sec, info.stx_btime.tv_nsec);
  }
  facts.Identity.ModifiedNs = info.stx_mtime.tv_sec * 1000000000LL + info.stx_mtime.tv_nsec;
  facts.Identity.ChangeNs = info.stx_ctime.tv_sec * 1000000000LL + info.stx_ctime.tv_nsec;
  if (facts.Kind == TFileKind::fkRegular || facts.Kind == TFileKind::fkDirectory) {
    facts.Attributes = ReadFileAttributes(path, facts.Identity.Device);
  }
  return facts;
}

}  // namespace brindle
