#include "options/OptionsFile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <random>
#include <utility>

#include "options/OptionsStore.h"

namespace brindle {
namespace {

std::string SystemErrorText(int error) {
  char buffer[256];
  // GNU strerror_r returns the text, which may or may not live in buffer.
  return strerror_r(error, buffer, sizeof buffer);
}

[[noreturn]] void FailWith(const std::string& path, const std::string& what, int error) {
  throw EOptionsFileError(path, what + ": " + SystemErrorText(error));
}

// Closes a descriptor when the scope ends (errors on close are checked where they matter).
class TFileDescriptor {
 public:
  explicit TFileDescriptor(int fd = -1) : FFd(fd) {}
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;
  ~TFileDescriptor() { Reset(); }
  [[nodiscard]] int Get() const { return FFd; }
  int Release() { return std::exchange(FFd, -1); }
  void Reset(int fd = -1) {
    if (FFd >= 0) ::close(FFd);
    FFd = fd;
  }

 private:
  int FFd;
};

std::ptrdiff_t SystemWrite(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }
int SystemFsync(int fd) { return ::fsync(fd); }
int SystemRenameAt(int fromDirFd, const char* from, int toDirFd, const char* to) {
  return ::renameat(fromDirFd, from, toDirFd, to);
}

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr) {
    return found->pw_dir;
  }
  return {};
}

// mkdir -p with mode 0700 for each folder it creates; failures are left for the writer to report.
void CreateFolders(const std::string& folder) {
  for (std::size_t slash = folder.find('/', 1); ; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (!part.empty()) ::mkdir(part.c_str(), 0700);
    if (slash == std::string::npos) break;
  }
}

// The largest file a valid store can be: the header plus a worst-case compressed body.
std::size_t MaxOptionsFileSize() { return kOptionsHeaderSize + ZSTD_compressBound(kMaxOptionsBodySize); }

std::string TemporaryName(std::string_view base) {
  static thread_local std::mt19937_64 generator{std::random_device{}() ^
                                                 static_cast<std::uint64_t>(::getpid())};
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, "%016llx",
                static_cast<unsigned long long>(generator()));
  return "." + std::string(base) + ".tmp-" + suffix;
}

}  // namespace

TOptionsFileSystemCalls& OptionsFileSystemCalls() {
  static TOptionsFileSystemCalls calls{&SystemWrite, &SystemFsync, &SystemRenameAt};
  return calls;
}

std::string ExecutableFolder() {
  std::vector<char> buffer(4096);
  const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return {};
  std::string path(buffer.data(), static_cast<std::size_t>(length));
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string OptionsFolder() { return OptionsFolderFor(ExecutableFolder()); }

std::string OptionsFolderFor(const std::string& beside) {
  if (!beside.empty() && ::faccessat(AT_FDCWD, beside.c_str(), W_OK | X_OK, AT_EACCESS) == 0) {
    return beside;
  }
  std::string config;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
    config = xdg;
  } else {
    config = HomeFolder() + "/.config";
  }
  const std::string folder = config + "/brindle";
  CreateFolders(folder);
  return folder;
}

std::string DefaultOptionsPath() {
  const std::string folder = OptionsFolder();
  return (folder == "/" ? "" : folder) + "/" + std::string(kOptionsFileName);
}

std::vector<std::uint8_t> ReadOptionsFile(const std::string& path) {
  // O_NONBLOCK: opening a FIFO for reading must not wait for a writer; it is refused below.
  TFileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.Get() < 0) {
    const int error = errno;
    if (error == ELOOP) throw EOptionsFileError(path, "is a symbolic link, which is not followed");
    FailWith(path, "cannot open", error);
  }
  struct stat status {};
  if (::fstat(fd.Get(), &status) != 0) FailWith(path, "cannot examine", errno);
  if (!S_ISREG(status.st_mode)) throw EOptionsFileError(path, "is not a regular file");
  if (status.st_size < 0 || static_cast<std::uint64_t>(status.st_size) > MaxOptionsFileSize()) {
    throw EOptionsFileError(path, "is too large to be an options file");
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(status.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::read(fd.Get(), bytes.data() + done, bytes.size() - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      FailWith(path, "cannot read", errno);
    }
    if (got == 0) break;  // shrank meanwhile: the parser reports the truncation
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

void ReplaceOptionsFile(const std::string& path, std::span<const std::uint8_t> bytes) {
  const auto slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.empty() || base == "." || base == "..") throw EOptionsFileError(path, "is not a file name");

  TFileDescriptor folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folderFd.Get() < 0) FailWith(path, "cannot open the folder", errno);

  // The temporary file lives in the target's folder, so the final rename never crosses a
  // filesystem and either leaves the old file or puts the complete new one in its place.
  std::string temporary;
  TFileDescriptor fd;
  for (int attempt = 0; attempt < 100 && fd.Get() < 0; ++attempt) {
    temporary = TemporaryName(base);
    fd.Reset(::openat(folderFd.Get(), temporary.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.Get() < 0 && errno != EEXIST) FailWith(path, "cannot create a temporary file", errno);
  }
  if (fd.Get() < 0) FailWith(path, "cannot create a temporary file", EEXIST);

  auto fail = [&](const std::string& what, int error) {
    fd.Reset();
    ::unlinkat(folderFd.Get(), temporary.c_str(), 0);
    FailWith(path, what, error);
  };

  // A settings file that already exists keeps its permissions.
  struct stat old {};
  if (::fstatat(folderFd.Get(), base.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode)) {
    ::fchmod(fd.Get(), old.st_mode & 07777);
  }

  const TOptionsFileSystemCalls& calls = OptionsFileSystemCalls();
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::ptrdiff_t wrote = calls.Write(fd.Get(), bytes.data() + done, bytes.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      fail("cannot write", errno);
    }
    if (wrote == 0) fail("cannot write", ENOSPC);
    done += static_cast<std::size_t>(wrote);
  }
  if (calls.Fsync(fd.Get()) != 0) fail("cannot flush", errno);
  if (::close(fd.Release()) != 0) fail("cannot close", errno);
  if (calls.RenameAt(folderFd.Get(), temporary.c_str(), folderFd.Get(), base.c_str()) != 0) {
    fail("cannot replace", errno);
  }
  // The new file is in place; flushing the folder makes the rename itself durable. Some
  // filesystems cannot flush a folder (EINVAL), which is no failure of ours.
  if (calls.Fsync(folderFd.Get()) != 0 && errno != EINVAL) FailWith(path, "cannot flush the folder", errno);
}

}  // namespace brindle
