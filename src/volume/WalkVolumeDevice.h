#pragma once
// TWalkVolumeDevice: the volume device of any folder, made by walking its tree. One filesystem
// only (mount points below the top, bind mounts included, are listed but never entered),
// symbolic links never followed, each folder entered once, folders that cannot be read passed
// over and reported to the scan's skip tally with the system's reason. Records get sequential
// numbers from 1 in the order the walk finds them (the top folder is number 0 and is not
// emitted), so keys never collide. The walk runs lazily, one reply at a time, and looks at the
// scan's cancel token between folders and every few hundred entries. Names are the entries'
// bytes converted to UTF-16 losslessly (see NameCodec.h).
// Attributes: 0x10 folder, 0x400 symbolic link, 0x40 FIFO/socket/device node, 0x80 otherwise;
// plus 0x2 for names beginning with ".".

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/DirectoryWalk.h"
#include "volume/VolumeDevice.h"

namespace brindle {

class TWalkVolumeDevice final : public TVolumeDevice {
 public:
  // Walks below top, an open folder. root is the top's path as the user gave it (skips are
  // reported below it); canonicalRoot its canonical form (for the mount table), or "".
  TWalkVolumeDevice(TWalkFolder top, std::string root, std::string canonicalRoot);
  ~TWalkVolumeDevice() override;

  [[nodiscard]] const char* Kind() const override { return "walk"; }
  // Folders passed over because they could not be opened or read, or were met twice.
  [[nodiscard]] std::uint64_t SkippedFolders() const { return FSkippedFolders; }

 protected:
  int CreateJournal(std::uint64_t maximumSize, std::uint64_t allocationDelta) override;
  int QueryJournal(TUsnJournalData& data) override;
  int EnumRecords(const TMftEnumData& request, std::span<std::uint8_t> output,
                  std::uint32_t& bytesWritten) override;

 private:
  struct TPendingFolder {
    std::uint64_t RecordNumber;
    std::string RelativePath;  // from the top, "" for the top itself
  };
  struct TReadyRecord {
    std::uint64_t RecordNumber;
    std::uint64_t ParentNumber;
    std::uint32_t Attributes;
    std::u16string Name;
  };

  void Restart();
  // Reads the next folder of the walk into FReady; false when the walk is over or cancelled.
  bool ReadNextFolder();
  void ReadFolder(const TWalkFolder& folder, const TPendingFolder& pending);
  void SkipFolder(const std::string& relativePath, std::string reason);
  [[nodiscard]] std::string FullPath(const std::string& relativePath) const;

  TWalkFolder FTop;
  std::string FRoot;
  std::string FCanonicalRoot;
  std::uint64_t FRootDevice = 0;
  std::unordered_set<std::string> FMountPointsBelow;  // relative paths of mounts below the top
  TFolderEntryReader FReader;
  std::vector<TPendingFolder> FFolders;
  std::vector<TReadyRecord> FReady;
  std::size_t FReadyIndex = 0;
  std::uint64_t FNextNumber = 1;
  std::uint64_t FNextToDeliver = 0;
  std::set<std::pair<std::uint64_t, std::uint64_t>> FVisitedFolders;  // (device, inode)
  std::uint64_t FSkippedFolders = 0;
  bool FCancelled = false;
};

// Opens root as a folder for the walk device, reporting to context; raises EMFTException with
// the system's text when it cannot be opened.
[[nodiscard]] std::unique_ptr<TWalkVolumeDevice> OpenWalkVolumeDevice(
    const std::string& root, const TScanContext& context = {});

}  // namespace brindle
