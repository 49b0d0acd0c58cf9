#include "platform/FileReader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstdint>
#include <utility>

namespace brindle {
namespace {

constexpr off_t kSequentialHintBytes = off_t{1} << 20;

}  // namespace

TFileReader::~TFileReader() {
  Close();
}

TViewArena::~TViewArena() {
  if (FReserved == nullptr) return;
  char* const end = FReserved + FSize + kAlignment;
  if (FHoleLength == 0) {
    ::munmap(FReserved, static_cast<std::size_t>(end - FReserved));
    return;
  }
  // Around the hole only: what lies there now may belong to someone else.
  char* const hole = FBase + FHole;
  if (hole > FReserved) ::munmap(FReserved, static_cast<std::size_t>(hole - FReserved));
  if (hole + FHoleLength < end) {
    ::munmap(hole + FHoleLength, static_cast<std::size_t>(end - hole - FHoleLength));
  }
}

void TViewArena::Abandon(std::size_t offset, std::size_t length) {
  // A mapping over part of the reservation failed. Some kernels have taken that part away by
  // then, and another thread may have been given it since: nothing is placed any more, and
  // the part is never touched again.
  FHole = offset;
  FHoleLength = length;
}

char* TViewArena::Place(int fd, std::int64_t offset, std::size_t length) {
  static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  if (FHoleLength != 0) return nullptr;
  if (FBase == nullptr) {
    // Address space only: nothing is reserved in memory until files are mapped into it.
    void* base = ::mmap(nullptr, FSize + kAlignment, PROT_NONE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED) return nullptr;
    FReserved = static_cast<char*>(base);
    const auto address = reinterpret_cast<std::uintptr_t>(FReserved);
    FBase = FReserved + ((kAlignment - address % kAlignment) % kAlignment);
  }
  // The page cache keeps a file in pieces of up to two megabytes, aligned in the file; a view
  // aligned the same way in memory is mapped a whole piece at a fault, not part of one.
  const std::size_t alignment = std::min(kAlignment, std::bit_floor(std::max(length, page)));
  const std::size_t wanted = static_cast<std::size_t>(offset) % alignment;
  const std::size_t start = FUsed + (wanted + alignment - FUsed % alignment) % alignment;
  const std::size_t span = (length + page - 1) / page * page;
  if (start > FSize || span > FSize - start) return nullptr;
  // Over part of the reservation that nothing was mapped into since the last Reset: replacing
  // it unmaps nothing that was touched, so it costs no flush.
  void* map = ::mmap(FBase + start, length, PROT_READ, MAP_PRIVATE | MAP_FIXED, fd,
                     static_cast<off_t>(offset));
  if (map == MAP_FAILED) {
    Abandon(start, span);
    return nullptr;
  }
  FUsed = start + span;
  return static_cast<char*>(map);
}

void TViewArena::Reset() {
  ++FGeneration;
  if (FUsed == 0 || FHoleLength != 0) return;
  // One replacement of everything placed, back to a bare reservation.
  void* base = ::mmap(FBase, FUsed, PROT_NONE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
  if (base == MAP_FAILED) Abandon(0, FUsed);
  FUsed = 0;
}

TFileReader::TFileReader(TFileReader&& other) noexcept
    : FFd(std::exchange(other.FFd, -1)),
      FIdentity(other.FIdentity),
      FMap(std::exchange(other.FMap, nullptr)),
      FMapOffset(other.FMapOffset),
      FMapLength(std::exchange(other.FMapLength, 0)),
      FMapArena(std::exchange(other.FMapArena, nullptr)),
      FMapGeneration(other.FMapGeneration) {}

TFileReader& TFileReader::operator=(TFileReader&& other) noexcept {
  if (this != &other) {
    Close();
    FFd = std::exchange(other.FFd, -1);
    FIdentity = other.FIdentity;
    FMap = std::exchange(other.FMap, nullptr);
    FMapOffset = other.FMapOffset;
    FMapLength = std::exchange(other.FMapLength, 0);
    FMapArena = std::exchange(other.FMapArena, nullptr);
    FMapGeneration = other.FMapGeneration;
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
  Unmap();
  if (FFd >= 0) ::close(FFd);
  FFd = -1;
}

void TFileReader::Unmap() {
  // A view in an arena goes with the arena's next Reset.
  if (FMap != nullptr && FMapArena == nullptr) ::munmap(FMap, FMapLength);
  FMap = nullptr;
  FMapLength = 0;
  FMapArena = nullptr;
}

const char* TFileReader::View(std::int64_t offset, std::size_t length, std::size_t window,
                              TViewArena* arena) {
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer's own signal wrapper cannot be left by RunGuarded's jump: in such a build
  // there are no views, and callers read by copy.
  (void)offset, (void)length, (void)window, (void)arena;
  errno = ENOTSUP;
  return nullptr;
#endif
  if (FFd < 0 || offset < 0 || FIdentity.Size - offset < static_cast<std::int64_t>(length)) {
    errno = 0;
    return nullptr;
  }
  if (Covers(offset, length)) return FMap + (offset - FMapOffset);
  Unmap();
  // A window of a few pieces of the page cache starts and ends where pieces do: a fault maps a
  // whole piece only when the mapping covers all of it. A smaller one starts at the page of
  // offset. Never past the size seen at Open: a page beyond the end of a file faults when
  // touched.
  static const std::int64_t page = ::sysconf(_SC_PAGESIZE);
  const auto piece = static_cast<std::int64_t>(TViewArena::kAlignment);
  const std::int64_t unit = static_cast<std::int64_t>(window) >= piece ? piece : page;
  const std::int64_t start = offset - offset % unit;
  const std::int64_t end = std::max(start + static_cast<std::int64_t>(window),
                                    offset + static_cast<std::int64_t>(length));
  const std::int64_t wanted = (end + unit - 1) / unit * unit - start;
  const auto mapLength = static_cast<std::size_t>(std::min(wanted, FIdentity.Size - start));
  if (arena != nullptr) {
    if (char* placed = arena->Place(FFd, start, mapLength)) {
      FMap = placed;
      FMapArena = arena;
      FMapGeneration = arena->Generation();
      FMapOffset = start;
      FMapLength = mapLength;
      return FMap + (offset - start);
    }
  }
  void* map = ::mmap(nullptr, mapLength, PROT_READ, MAP_PRIVATE, FFd, static_cast<off_t>(start));
  if (map == MAP_FAILED) return nullptr;
  FMap = static_cast<char*>(map);
  FMapOffset = start;
  FMapLength = mapLength;
  return FMap + (offset - start);
}

bool TFileReader::Covers(std::int64_t offset, std::size_t length) const {
  const bool live =
      FMap != nullptr && (FMapArena == nullptr || FMapArena->Generation() == FMapGeneration);
  return live && offset >= FMapOffset &&
         offset - FMapOffset + static_cast<std::int64_t>(length) <=
             static_cast<std::int64_t>(FMapLength);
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

namespace {

// The guard of the thread running RunGuarded's body, or nullptr.
thread_local sigjmp_buf* tGuard = nullptr;
struct sigaction gPreviousBusError {};

void OnBusError(int /*signal*/, siginfo_t* /*info*/, void* /*context*/) {
  if (tGuard != nullptr) siglongjmp(*tGuard, 1);
  // Not a guarded touch: put back what was there before; the faulting access repeats under it.
  ::sigaction(SIGBUS, &gPreviousBusError, nullptr);
}

void InstallBusErrorHandler() {
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    // SA_NODEFER: leaving the handler by a jump then leaves the signal unblocked, so the
    // guard needs no signal mask saved and restored (a system call) on every run.
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    return ::sigaction(SIGBUS, &action, &gPreviousBusError) == 0;
  }();
  (void)installed;
}

}  // namespace

bool RunGuarded(void (*body)(void*), void* context) {
  InstallBusErrorHandler();
  sigjmp_buf guard;
  sigjmp_buf* const outer = tGuard;
  if (sigsetjmp(guard, 0) != 0) {
    tGuard = outer;
    return false;
  }
  tGuard = &guard;
  body(context);
  tGuard = outer;
  return true;
}

}  // namespace brindle
