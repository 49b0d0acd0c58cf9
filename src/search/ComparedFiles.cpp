#include "search/ComparedFiles.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <utility>

#include "platform/FileFacts.h"
#include "platform/SystemError.h"
#include "search/FileCRC32.h"

namespace brindle {

TViewArena& ComparisonViews() {
  thread_local TViewArena arena(std::size_t{32} << 20);
  return arena;
}

namespace {

std::atomic<std::uint64_t> gBytesAsked{0};

}  // namespace

std::uint64_t ContentBytesAsked() {
  return gBytesAsked.load(std::memory_order_relaxed);
}

TComparedFiles::TComparedFiles(const std::vector<TContentFile>& files, TSkipTally* skips,
                               TFolderCache* folders)
    : FFiles(files),
      FSkips(skips),
      FFolders(folders),
      FReaders(files.size()),
      FFailed(files.size(), false),
      FSize(files.empty() ? 0 : files.front().Identity.Size) {}

const char* TComparedFiles::Read(std::size_t index, std::int64_t offset, std::size_t length,
                                 char* buffer, std::size_t window) {
  if (FFailed[index]) return nullptr;
  gBytesAsked.fetch_add(length, std::memory_order_relaxed);
  TFileReader& reader = FReaders[index];
  if (!reader.IsOpen()) {
    // The reader ends each failed Open with the failing call, so errno tells why; a path
    // that opened but is no longer a regular file leaves it at 0.
    errno = 0;
    if (!reader.Open(FFiles[index].Path, FFolders)) {
      DropUnopened(index, errno);
      return nullptr;
    }
    // The file must still be the one whose facts were read: a path that now leads to another
    // file, or a file rewritten since, is not what the search is comparing.
    if (reader.Identity() != FFiles[index].Identity) {
      Drop(index, TSkipKind::skChanged, "changed since the search listed it");
      return nullptr;
    }
  }
  if (window > 0) {
    // A mapping that fails (some filesystems have none) falls back to a copy.
    if (const char* view = reader.View(offset, length, window, &ComparisonViews())) return view;
  }
  errno = 0;
  if (!reader.ReadAt(offset, buffer, length)) {
    DropUnread(index, errno);
    return nullptr;
  }
  // Every piece read is compared with others, so a file closed now is checked now; a file
  // kept open is checked once when its set is done.
  if (!FKeepOpen && !DoneReading(index)) return nullptr;
  if (!FSums.empty()) NoteRead(index, offset, length, buffer);
  return buffer;
}

void TComparedFiles::CollectSums() {
  FSums.assign(FFiles.size(), TFileSums{});
}

void TComparedFiles::NoteRead(std::size_t index, std::int64_t offset, std::size_t length,
                              const char* bytes) {
  // Only copies are summed: a view may fault when its file is shortened, and views serve the
  // chunks of large files, whose heads and tails come as copies.
  TFileSums& sums = FSums[index];
  const auto size = static_cast<std::size_t>(FSize);
  const std::size_t edge = std::min(size, kSummedEdgeBytes);
  if (offset == 0 && length >= edge && !sums.HasHead) {
    sums.Head = UpdateCrc32(0, bytes, edge);
    sums.HasHead = true;
  }
  if (static_cast<std::size_t>(offset) + length == size && length >= edge && !sums.HasTail) {
    sums.Tail =
        edge == size && sums.HasHead ? sums.Head : UpdateCrc32(0, bytes + length - edge, edge);
    sums.HasTail = true;
  }
  if (offset == 0 && length == size && !sums.HasWhole) {
    sums.Whole = edge == size && sums.HasHead ? sums.Head : UpdateCrc32(0, bytes, length);
    sums.HasWhole = true;
  }
}

void TComparedFiles::NoteWhole(std::size_t index, std::uint32_t crc) {
  if (FSums.empty()) return;
  FSums[index].Whole = crc;
  FSums[index].HasWhole = true;
}

void TComparedFiles::TakeSums(std::vector<TFileSums>& sums) {
  sums.assign(FFiles.size(), TFileSums{});
  if (FSums.empty()) return;
  // What was read of a file that changed meanwhile may be of either state.
  for (std::size_t i = 0; i < FFiles.size(); ++i) {
    if (!FFailed[i]) sums[i] = FSums[i];
  }
}

bool TComparedFiles::DoneReading(std::size_t index) {
  if (FFailed[index]) return false;
  TFileReader& reader = FReaders[index];
  if (!reader.IsOpen()) return true;
  const bool unchanged = reader.Unchanged();
  reader.Close();
  if (!unchanged) Drop(index, TSkipKind::skChanged, "changed while it was compared");
  return unchanged;
}

void TComparedFiles::Drop(std::size_t index, TSkipKind kind, std::string reason) {
  FFailed[index] = true;
  FReaders[index].Close();
  if (FSkips != nullptr) FSkips->Add(kind, FFiles[index].Path, std::move(reason));
}

void TComparedFiles::DropUnopened(std::size_t index, int error) {
  // Tell a file that went away or was swapped for something else from one we may not read.
  const TFileFacts facts = ReadFileFacts(FFiles[index].Path);
  if (facts.Vanished) {
    Drop(index, TSkipKind::skVanished, "no longer there");
  } else if (!facts.Failed && facts.Kind != TFileKind::fkRegular) {
    Drop(index, TSkipKind::skChanged, "no longer a regular file");
  } else if (error != 0) {
    Drop(index, TSkipKind::skUnreadable, SystemErrorText(error));
  } else {
    Drop(index, TSkipKind::skUnreadable, "cannot be opened");
  }
}

void TComparedFiles::DropUnread(std::size_t index, int error) {
  if (error == 0) {
    Drop(index, TSkipKind::skChanged, "shorter than when the search listed it");
  } else {
    Drop(index, TSkipKind::skUnreadable, SystemErrorText(error));
  }
}

void TComparedFiles::Finish(const std::vector<std::size_t>& members, std::uint32_t crc,
                            std::vector<TContentClass>& result) {
  TContentClass found;
  found.Checksum = crc;
  for (std::size_t index : members) {
    TFileReader& reader = FReaders[index];
    // Kept-open files are checked once at the end: a write during the read shows up as a new
    // size or modification time.
    if (reader.IsOpen() && !reader.Unchanged()) {
      Drop(index, TSkipKind::skChanged, "changed while it was compared");
      continue;
    }
    reader.Close();
    if (FFailed[index]) continue;
    found.Members.push_back(index);
    NoteWhole(index, crc);
  }
  // A CRC of 0 stands for "no checksum" in the records, so such a set cannot be reported.
  if (found.Members.size() >= 2 && found.Checksum != 0) result.push_back(std::move(found));
}

}  // namespace brindle
