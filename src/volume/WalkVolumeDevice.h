#pragma once
// TWalkVolumeDevice: the volume device of any folder, made by walking its tree. One filesystem
// only (mount points below the top, bind mounts included, are listed but never entered),
// symbolic links never followed, each folder entered once, folders that cannot be read passed
// over and reported to the scan's skip tally with the system's reason. Records get sequential
// numbers from 1 in the order the walk finds them (the top folder is number 0 and is not
// emitted), so keys never collide. The walk hands out its records one reply at a time, and
// looks at the scan's cancel token between folders and every few hundred entries. Names are
// the entries' bytes converted to UTF-16 losslessly (see NameCodec.h).
//
// While the records of one folder are handed out, a helper thread reads folders that the walk
// will come to later (those it found first: the walk itself goes on with the ones it found
// last), so that two cores read folders at once. The order, the numbers and the skips are
// those of the walk without it: a folder read ahead is taken as it was then, and what it was
// is judged (loops, other filesystems, failures) when the walk comes to it.
// Attributes: 0x10 folder, 0x400 symbolic link, 0x40 FIFO/socket/device node, 0x80 otherwise;
// plus 0x2 for names beginning with ".".

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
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
  // Whether a helper thread reads folders ahead (the default). Off, every folder is read when
  // the walk comes to it. Set it before an enumeration.
  void SetReadAhead(bool on) { FReadAhead = on; }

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
  // A record of the folder being handed out; its name lies in FReadyNames.
  struct TReadyRecord {
    std::uint64_t RecordNumber;
    std::uint64_t ParentNumber;
    std::uint32_t Attributes;
    std::uint32_t NameOffset;
    std::uint32_t NameLength;
  };
  // What reading one folder found, before the walk judges it.
  struct TFolderRead {
    int OpenError = 0;  // the folder could not be opened (nothing else is set)
    int IdentifyError = 0;
    TFileIdentity Identity;
    bool OtherDevice = false;  // on another filesystem: not read
    std::string Names;         // the entries' names, one after another
    std::u16string Names16;    // the same in UTF-16
    struct TEntry {
      std::uint32_t NameOffset;
      std::uint32_t NameLength;
      std::uint32_t Name16Offset;
      std::uint32_t Name16Length;
      TEntryType Type;
    };
    std::vector<TEntry> Entries;
    int ReadError = 0;  // reading stopped here; the entries before it stand
    bool Cancelled = false;
  };
  // A folder queued for the helper, and what became of it.
  struct TAheadSlot {
    enum class TState : std::uint8_t { Queued, Reading, Done } State = TState::Queued;
    bool Failed = false;  // the helper could not read it (out of memory): the walk reads it
    TFolderRead Read;
  };

  void Restart();
  // Reads the next folder of the walk into FReady; false when the walk is over or cancelled.
  bool ReadNextFolder();
  // Reads the folder at relative below top (any thread; reader is that thread's own).
  static TFolderRead ReadFolderAt(const TWalkFolder& top, const std::string& relative,
                                  std::uint64_t rootDevice, TFolderEntryReader& reader,
                                  const TCancellationToken* cancel);
  // The read of pending: taken from the helper when it has it, else read here.
  TFolderRead TakeOrRead(const TPendingFolder& pending);
  // Judges a folder read and turns its entries into records, in the walk's order.
  void TakeFolder(const TPendingFolder& pending, TFolderRead&& read);
  // Offers folders found now to the helper (started on first use).
  void QueueAhead(std::vector<std::string> relativePaths);
  void RunHelper();
  void StopHelper();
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
  std::u16string FReadyNames;
  std::size_t FReadyIndex = 0;
  std::uint64_t FNextNumber = 1;
  std::uint64_t FNextToDeliver = 0;
  std::set<std::pair<std::uint64_t, std::uint64_t>> FVisitedFolders;  // (device, inode)
  std::uint64_t FSkippedFolders = 0;
  bool FCancelled = false;

  // The helper. FAheadLock guards FAheadQueue, FAhead, FAheadHeld and FHelperStop.
  bool FReadAhead = true;
  std::thread FHelper;
  const TCancellationToken* FHelperCancel = nullptr;
  std::mutex FAheadLock;
  std::condition_variable FAheadChanged;
  std::deque<std::string> FAheadQueue;  // oldest first: the helper takes from the front
  std::unordered_map<std::string, TAheadSlot> FAhead;
  std::size_t FAheadHeld = 0;  // entries read ahead and not yet taken
  bool FHelperStop = false;
  bool FHelperWaiting = false;  // asleep until there is work or room
};

// Opens root as a folder for the walk device, reporting to context; raises EMFTException with
// the system's text when it cannot be opened.
[[nodiscard]] std::unique_ptr<TWalkVolumeDevice> OpenWalkVolumeDevice(
    const std::string& root, const TScanContext& context = {});

}  // namespace brindle
