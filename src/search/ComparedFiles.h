#pragma once
// TComparedFiles: the files of one size whose contents are being compared, with a reader for
// each. It reads their pieces, checks that each is still the file the search listed, and leaves
// out (into the skip tally, with the reason) every file that cannot be compared to the end.
// Made for one call of SplitByContent and used on its compare worker's thread only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/SkipTally.h"
#include "platform/FileReader.h"
#include "search/ContentCompare.h"

namespace brindle {

// The views of this thread's comparisons, placed side by side and unmapped together (see
// TViewArena): when a set is done, or when a piece needs more room.
[[nodiscard]] TViewArena& ComparisonViews();

// The bytes of file content that comparisons of this process have asked to read (copied or
// viewed), from every thread; a measure, never a limit.
[[nodiscard]] std::uint64_t ContentBytesAsked();

class TComparedFiles {
 public:
  // files, skips and folders (both may be nullptr) must outlive the object.
  TComparedFiles(const std::vector<TContentFile>& files, TSkipTally* skips, TFolderCache* folders);

  [[nodiscard]] std::size_t Count() const { return FFiles.size(); }
  // The size of the first file: the one every file must have to match.
  [[nodiscard]] std::int64_t Size() const { return FSize; }
  [[nodiscard]] const TContentFile& File(std::size_t index) const { return FFiles[index]; }
  // Whether the file has been left out.
  [[nodiscard]] bool Failed(std::size_t index) const { return FFailed[index]; }
  [[nodiscard]] TFileReader& Reader(std::size_t index) { return FReaders[index]; }

  // Whether files stay open between their reads (and are checked once, by Finish); when not,
  // each is closed and checked right after each read.
  void SetKeepOpen(bool keep) { FKeepOpen = keep; }
  // The file's bytes [offset, offset + length): a view (in ComparisonViews) when window is not
  // 0 and the file can be mapped, else copied into buffer. Opens the file when needed.
  // nullptr when the file could not be read (it has then been left out).
  [[nodiscard]] const char* Read(std::size_t index, std::int64_t offset, std::size_t length,
                                 char* buffer, std::size_t window);
  // Ends the reading of a file: closes it, and leaves it out when it changed meanwhile. False
  // when it has been left out (now or before).
  bool DoneReading(std::size_t index);
  // From now on, notes the sums of what is read (see TFileSums); off by default, as they cost
  // a CRC of each head and tail.
  void CollectSums();
  [[nodiscard]] bool CollectingSums() const { return !FSums.empty(); }
  // Notes the CRC-32 of a file's whole content, found by the caller.
  void NoteWhole(std::size_t index, std::uint32_t crc);
  // The sums noted, one per file; nothing for a file left out.
  void TakeSums(std::vector<TFileSums>& sums);
  // Leaves a file out of every set because it could not be compared, and says why.
  void Drop(std::size_t index, TSkipKind kind, std::string reason);
  // Appends to result the set of members (of equal content, whose CRC-32 is crc) that were not
  // left out and did not change while kept open; members are closed. A set of fewer than two,
  // or of crc 0 (which stands for no checksum), is not appended.
  void Finish(const std::vector<std::size_t>& members, std::uint32_t crc,
              std::vector<TContentClass>& result);

 private:
  void NoteRead(std::size_t index, std::int64_t offset, std::size_t length, const char* bytes);
  // Drop after a failed Open, whose errno is error.
  void DropUnopened(std::size_t index, int error);
  // Drop after a failed read, whose errno is error (0: the file ended early).
  void DropUnread(std::size_t index, int error);

  const std::vector<TContentFile>& FFiles;
  TSkipTally* FSkips;
  TFolderCache* FFolders;
  std::vector<TFileReader> FReaders;
  std::vector<bool> FFailed;
  std::vector<TFileSums> FSums;  // empty unless collecting
  std::int64_t FSize;
  bool FKeepOpen = true;
};

}  // namespace brindle
