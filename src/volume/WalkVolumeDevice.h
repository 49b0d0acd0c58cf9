#pragma once
// TWalkVolumeDevice: the volume device of any folder, made by walking its tree. One filesystem
// only (mount points below the top, bind mounts included, are listed but never entered),
// symbolic links never followed, each folder entered once, folders that cannot be read passed
// over. Records get sequential numbers from 1 in the order the walk finds them (the top folder
// is number 0 and is not emitted), so keys never collide. The walk runs lazily, one reply at a
// time. Names are the entries' bytes converted to UTF-16 losslessly (see NameCodec.h).
// Attributes: 0x10 folder, 0x400 symbolic link, 0x40 FIFO/socket/device node, 0x80 otherwise;
// plus 0x2 for names beginning with ".".

#include <cstdint>
#include <memory>
#include <string>
#include <set>
#include <unordered_set>
#include <utility>
#include <vector>

#include "volume/VolumeDevice.h"

namespace brindle {

class TWalkVolumeDevice final : public TVolumeDevice {
 public:
  // Takes ownership of rootDescriptor, an open folder.
  TWalkVolumeDevice(int rootDescriptor, std::string canonicalRoot);
  ~TWalkVolumeDevice() override;

  [[nodiscard]] const char* Kind() const override { return "walk"; }
  // Folders passed over because they could not be opened or read.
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
  // Reads the next folder of the walk into FReady; false when the walk is over.
  bool ReadNextFolder();
  int OpenBelowTop(const std::string& relativePath) const;

  int FRootDescriptor;
  std::string FCanonicalRoot;
  std::uint64_t FRootDevice = 0;
  std::unordered_set<std::string> FMountPointsBelow;  // relative paths of mounts below the top
  std::vector<TPendingFolder> FFolders;
  std::vector<TReadyRecord> FReady;
  std::size_t FReadyIndex = 0;
  std::uint64_t FNextNumber = 1;
  std::uint64_t FNextToDeliver = 0;
  std::set<std::pair<std::uint64_t, std::uint64_t>> FVisitedFolders;  // (device, inode)
  std::uint64_t FSkippedFolders = 0;
  bool FCanUseOpenat2 = true;
};

// Opens root as a folder for the walk device; raises EMFTException when it cannot be opened.
[[nodiscard]] std::unique_ptr<TWalkVolumeDevice> OpenWalkVolumeDevice(const std::string& root);

}  // namespace brindle
