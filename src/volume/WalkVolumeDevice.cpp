#include "volume/WalkVolumeDevice.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Mounts.h"
#include "volume/MFTException.h"
#include "volume/NameCodec.h"

namespace brindle {
namespace {

std::uint32_t AttributesOf(unsigned char type, const char* name) {
  std::uint32_t attributes = 0;
  switch (type) {
    case DT_DIR:
      attributes = kFileAttributeDirectory;
      break;
    case DT_LNK:
      attributes = kFileAttributeReparsePoint;
      break;
    case DT_FIFO:
    case DT_SOCK:
    case DT_CHR:
    case DT_BLK:
      attributes = kFileAttributeDevice;
      break;
    default:
      attributes = kFileAttributeNormal;
      break;
  }
  if (name[0] == '.') {
    attributes = (attributes & ~kFileAttributeNormal) | kFileAttributeHidden;
  }
  return attributes;
}

unsigned char TypeFromMode(mode_t mode) {
  if (S_ISDIR(mode)) return DT_DIR;
  if (S_ISLNK(mode)) return DT_LNK;
  if (S_ISREG(mode)) return DT_REG;
  if (S_ISFIFO(mode)) return DT_FIFO;
  if (S_ISSOCK(mode)) return DT_SOCK;
  if (S_ISCHR(mode)) return DT_CHR;
  if (S_ISBLK(mode)) return DT_BLK;
  return DT_UNKNOWN;
}

}  // namespace

TWalkVolumeDevice::TWalkVolumeDevice(int rootDescriptor, std::string canonicalRoot)
    : FRootDescriptor(rootDescriptor), FCanonicalRoot(std::move(canonicalRoot)) {
  struct stat info {};
  if (fstat(FRootDescriptor, &info) == 0) FRootDevice = info.st_dev;
  // Same-filesystem bind mounts keep st_dev, so the mount table names the places not to enter
  // too (the openat2 resolution below refuses them as well, where the kernel has it).
  if (!FCanonicalRoot.empty()) {
    const std::size_t skip = FCanonicalRoot == "/" ? 1 : FCanonicalRoot.size() + 1;
    for (const std::string& mountPoint : ListMountPointsBelow(FCanonicalRoot)) {
      FMountPointsBelow.insert(mountPoint.substr(skip));
    }
  }
  Restart();
}

TWalkVolumeDevice::~TWalkVolumeDevice() { close(FRootDescriptor); }

void TWalkVolumeDevice::Restart() {
  FFolders.assign(1, TPendingFolder{0, std::string()});
  FReady.clear();
  FReadyIndex = 0;
  FNextNumber = 1;
  FNextToDeliver = 0;
  FVisitedFolders.clear();
  FSkippedFolders = 0;
}

int TWalkVolumeDevice::CreateJournal(std::uint64_t, std::uint64_t) {
  return 0;  // the walk's journal always exists, and nothing is ever written
}

int TWalkVolumeDevice::QueryJournal(TUsnJournalData& data) {
  data = TUsnJournalData{};
  data.UsnJournalID = FRootDevice;
  return 0;
}

int TWalkVolumeDevice::OpenBelowTop(const std::string& relativePath) const {
  const char* path = relativePath.empty() ? "." : relativePath.c_str();
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  if (FCanUseOpenat2) {
    // No symbolic link and no mount point anywhere on the way, and nothing outside the top:
    // a folder swapped for a link during the walk is refused rather than followed.
    open_how how{};
    how.flags = kFlags;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_XDEV | RESOLVE_BENEATH;
    const long fd = syscall(SYS_openat2, FRootDescriptor, path, &how, sizeof how);
    if (fd >= 0 || (errno != ENOSYS && errno != E2BIG)) return static_cast<int>(fd);
    const_cast<TWalkVolumeDevice*>(this)->FCanUseOpenat2 = false;
  }
  return openat(FRootDescriptor, path, kFlags);
}

bool TWalkVolumeDevice::ReadNextFolder() {
  while (!FFolders.empty()) {
    TPendingFolder folder = std::move(FFolders.back());
    FFolders.pop_back();
    if (!folder.RelativePath.empty() && FMountPointsBelow.count(folder.RelativePath) != 0) {
      continue;
    }
    const int fd = OpenBelowTop(folder.RelativePath);
    if (fd < 0) {
      if (errno != EXDEV) ++FSkippedFolders;
      continue;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || info.st_dev != FRootDevice ||
        !FVisitedFolders.emplace(info.st_dev, info.st_ino).second) {
      close(fd);
      continue;
    }
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
      close(fd);
      ++FSkippedFolders;
      continue;
    }
    for (;;) {
      errno = 0;
      const dirent* entry = readdir(dir);
      if (entry == nullptr) {
        if (errno != 0) ++FSkippedFolders;  // keep what was read before the error
        break;
      }
      const char* name = entry->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      unsigned char type = entry->d_type;
      if (type == DT_UNKNOWN) {
        struct stat entryInfo {};
        if (fstatat(dirfd(dir), name, &entryInfo, AT_SYMLINK_NOFOLLOW) != 0) continue;
        type = TypeFromMode(entryInfo.st_mode);
      }
      const std::uint64_t number = FNextNumber++;
      if (type == DT_DIR) {
        FFolders.push_back(TPendingFolder{
            number, folder.RelativePath.empty() ? std::string(name)
                                                : folder.RelativePath + '/' + name});
      }
      FReady.push_back(
          TReadyRecord{number, folder.RecordNumber, AttributesOf(type, name), Utf16FromBytes(name)});
    }
    closedir(dir);
    return true;
  }
  return false;
}

int TWalkVolumeDevice::EnumRecords(const TMftEnumData& request, std::span<std::uint8_t> output,
                                   std::uint32_t& bytesWritten) {
  bytesWritten = 0;
  // Every record of the walk carries USN 0.
  if (request.LowUsn > 0 || request.HighUsn < 0) return ENODATA;
  const std::uint64_t start = request.StartFileReferenceNumber;
  if (start < FNextToDeliver) Restart();
  std::size_t position = kEnumReplyPrefixSize;
  for (;;) {
    if (FReadyIndex == FReady.size()) {
      FReady.clear();
      FReadyIndex = 0;
      if (!ReadNextFolder()) break;
      continue;
    }
    const TReadyRecord& record = FReady[FReadyIndex];
    if (record.RecordNumber < start) {
      ++FReadyIndex;
      continue;
    }
    const std::size_t size = UsnRecordSize(record.Name.size());
    if (position + size > output.size()) break;
    position += WriteUsnRecord(output.data() + position, record.RecordNumber, record.ParentNumber,
                               record.Attributes, record.Name.data(), record.Name.size());
    FNextToDeliver = record.RecordNumber + 1;
    ++FReadyIndex;
  }
  if (position == kEnumReplyPrefixSize) return ENODATA;
  StoreU64(output.data(), FNextToDeliver);
  bytesWritten = static_cast<std::uint32_t>(position);
  return 0;
}

std::unique_ptr<TWalkVolumeDevice> OpenWalkVolumeDevice(const std::string& root) {
  const int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) RaiseMFTException(errno);
  return std::make_unique<TWalkVolumeDevice>(fd, CanonicalPath(root));
}

}  // namespace brindle
