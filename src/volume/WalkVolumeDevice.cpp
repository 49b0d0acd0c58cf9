#include "volume/WalkVolumeDevice.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <string_view>
#include <system_error>

#include "platform/Mounts.h"
#include "volume/MFTException.h"
#include "volume/NameCodec.h"

namespace brindle {
namespace {

// How many entries of one folder are read between two looks at the cancel token: a folder of
// a million entries still stops within a fraction of a millisecond.
constexpr unsigned kEntriesPerCancelCheck = 256;
// Entries the helper may hold read ahead and not yet taken by the walk: a bound on its memory
// and on how far it runs ahead.
constexpr std::size_t kMaxAheadEntries = std::size_t{1} << 16;

std::uint32_t AttributesOf(TEntryType type, std::string_view name) {
  std::uint32_t attributes = 0;
  switch (type) {
    case TEntryType::etFolder:
      attributes = kFileAttributeDirectory;
      break;
    case TEntryType::etSymbolicLink:
      attributes = kFileAttributeReparsePoint;
      break;
    case TEntryType::etFifo:
    case TEntryType::etSocket:
    case TEntryType::etCharacterDevice:
    case TEntryType::etBlockDevice:
      attributes = kFileAttributeDevice;
      break;
    case TEntryType::etRegular:
    case TEntryType::etUnknown:
      attributes = kFileAttributeNormal;
      break;
  }
  if (!name.empty() && name[0] == '.') {
    attributes = (attributes & ~kFileAttributeNormal) | kFileAttributeHidden;
  }
  return attributes;
}

}  // namespace

TWalkVolumeDevice::TWalkVolumeDevice(TWalkFolder top, std::string root, std::string canonicalRoot)
    : FTop(std::move(top)), FRoot(std::move(root)), FCanonicalRoot(std::move(canonicalRoot)) {
  TFileIdentity identity;
  int error = 0;
  if (FTop.Identify(identity, error)) FRootDevice = identity.Device;
  // Same-filesystem bind mounts keep st_dev, so the mount table names the places not to enter
  // too (the openat2 resolution refuses them as well, where the kernel has it).
  if (!FCanonicalRoot.empty()) {
    const std::size_t skip = FCanonicalRoot == "/" ? 1 : FCanonicalRoot.size() + 1;
    for (const std::string& mountPoint : ListMountPointsBelow(FCanonicalRoot)) {
      FMountPointsBelow.insert(mountPoint.substr(skip));
    }
  }
  Restart();
}

TWalkVolumeDevice::~TWalkVolumeDevice() {
  StopHelper();
}

void TWalkVolumeDevice::StopHelper() {
  if (!FHelper.joinable()) return;
  {
    std::lock_guard lock(FAheadLock);
    FHelperStop = true;
  }
  FAheadChanged.notify_all();
  FHelper.join();
}

void TWalkVolumeDevice::Restart() {
  StopHelper();
  FAheadQueue.clear();
  FAhead.clear();
  FAheadHeld = 0;
  FHelperStop = false;
  FFolders.assign(1, TPendingFolder{0, std::string()});
  FReady.clear();
  FReadyIndex = 0;
  FNextNumber = 1;
  FNextToDeliver = 0;
  FVisitedFolders.clear();
  FSkippedFolders = 0;
  FCancelled = false;
}

int TWalkVolumeDevice::CreateJournal(std::uint64_t, std::uint64_t) {
  return 0;  // the walk's journal always exists, and nothing is ever written
}

int TWalkVolumeDevice::QueryJournal(TUsnJournalData& data) {
  data = TUsnJournalData{};
  data.UsnJournalID = FRootDevice;
  return 0;
}

std::string TWalkVolumeDevice::FullPath(const std::string& relativePath) const {
  if (relativePath.empty()) return FRoot;
  if (!FRoot.empty() && FRoot.back() == '/') return FRoot + relativePath;
  return FRoot + '/' + relativePath;
}

void TWalkVolumeDevice::SkipFolder(const std::string& relativePath, std::string reason) {
  ++FSkippedFolders;
  ScanContext().Skip(TSkipKind::skFolder, FullPath(relativePath), std::move(reason));
}

bool TWalkVolumeDevice::ReadNextFolder() {
  while (!FFolders.empty()) {
    if (ScanContext().Cancelled()) {
      FCancelled = true;
      return false;
    }
    TPendingFolder pending = std::move(FFolders.back());
    FFolders.pop_back();
    if (!pending.RelativePath.empty() && FMountPointsBelow.count(pending.RelativePath) != 0) {
      continue;
    }
    TakeFolder(pending, TakeOrRead(pending));
    if (FCancelled) return false;
    // A folder passed over, or an empty one: on to the next.
    if (!FReady.empty()) return true;
  }
  return false;
}

TWalkVolumeDevice::TFolderRead TWalkVolumeDevice::ReadFolderAt(const TWalkFolder& top,
                                                               const std::string& relative,
                                                               std::uint64_t rootDevice,
                                                               TFolderEntryReader& reader,
                                                               const TCancellationToken* cancel) {
  TFolderRead read;
  int error = 0;
  const TWalkFolder folder = top.OpenBelow(relative, error);
  if (!folder.IsOpen()) {
    read.OpenError = error;
    return read;
  }
  if (!folder.Identify(read.Identity, error)) {
    read.IdentifyError = error;
    return read;
  }
  if (read.Identity.Device != rootDevice) {
    read.OtherDevice = true;
    return read;
  }
  reader.Start(folder);
  TFolderEntry entry;
  unsigned sinceCheck = 0;
  while (reader.Next(entry)) {
    if (++sinceCheck == kEntriesPerCancelCheck) {
      sinceCheck = 0;
      if (cancel != nullptr && cancel->IsSignalled()) {
        read.Cancelled = true;
        return read;
      }
    }
    TEntryType type = entry.Type;
    if (type == TEntryType::etUnknown) {
      type = EntryTypeAt(folder, entry.Name, error);
      // Gone since the folder was read: nothing is there to list.
      if (error == ENOENT) continue;
      // Anything else: listed as a file, so that the compare worker examines it and reports
      // what it finds.
    }
    const std::string_view name(entry.Name);
    const std::size_t offset16 = read.Names16.size();
    AppendUtf16FromBytes(name, read.Names16);
    if (read.Names.size() + name.size() > std::numeric_limits<std::uint32_t>::max() ||
        read.Names16.size() > std::numeric_limits<std::uint32_t>::max()) {
      read.ReadError = EOVERFLOW;
      return read;
    }
    read.Entries.push_back({static_cast<std::uint32_t>(read.Names.size()),
                            static_cast<std::uint32_t>(name.size()),
                            static_cast<std::uint32_t>(offset16),
                            static_cast<std::uint32_t>(read.Names16.size() - offset16), type});
    read.Names.append(name);
  }
  // What was read before a failure is kept; the rest of the folder is passed over.
  read.ReadError = reader.Error();
  return read;
}

TWalkVolumeDevice::TFolderRead TWalkVolumeDevice::TakeOrRead(const TPendingFolder& pending) {
  if (FHelper.joinable()) {
    std::unique_lock lock(FAheadLock);
    auto slot = FAhead.find(pending.RelativePath);
    if (slot != FAhead.end()) {
      if (slot->second.State == TAheadSlot::TState::Queued) {
        FAhead.erase(slot);  // the helper passes it by: read here
      } else {
        // Only this thread adds slots, so the one found stays where it is meanwhile.
        FAheadChanged.wait(lock, [&] { return slot->second.State == TAheadSlot::TState::Done; });
        const bool failed = slot->second.Failed;
        TFolderRead read = std::move(slot->second.Read);
        FAheadHeld -= read.Entries.size();
        FAhead.erase(slot);
        const bool wake = FHelperWaiting;
        lock.unlock();
        if (wake) FAheadChanged.notify_all();  // room for the helper again
        if (!failed) return read;
      }
    }
  }
  return ReadFolderAt(FTop, pending.RelativePath, FRootDevice, FReader, ScanContext().Cancel);
}

void TWalkVolumeDevice::TakeFolder(const TPendingFolder& pending, TFolderRead&& read) {
  if (read.OpenError != 0) {
    // EXDEV: a mount point the table did not show yet; it is left out on purpose.
    if (read.OpenError != EXDEV) SkipFolder(pending.RelativePath, SystemErrorText(read.OpenError));
    return;
  }
  if (read.IdentifyError != 0) {
    SkipFolder(pending.RelativePath, SystemErrorText(read.IdentifyError));
    return;
  }
  if (read.OtherDevice) return;  // another filesystem: listed, not entered
  if (!FVisitedFolders.emplace(read.Identity.Device, read.Identity.Inode).second) {
    SkipFolder(pending.RelativePath, "this folder was reached before (a loop)");
    return;
  }
  if (read.Cancelled) {
    FCancelled = true;
    return;
  }
  std::vector<std::string> found;
  for (const TFolderRead::TEntry& entry : read.Entries) {
    const std::string_view name(read.Names.data() + entry.NameOffset, entry.NameLength);
    const std::uint64_t number = FNextNumber++;
    if (entry.Type == TEntryType::etFolder) {
      std::string relative = pending.RelativePath.empty()
                                 ? std::string(name)
                                 : pending.RelativePath + '/' + std::string(name);
      if (FMountPointsBelow.count(relative) == 0) found.push_back(relative);
      FFolders.push_back(TPendingFolder{number, std::move(relative)});
    }
    FReady.push_back(TReadyRecord{number, pending.RecordNumber, AttributesOf(entry.Type, name),
                                  entry.Name16Offset, entry.Name16Length});
  }
  FReadyNames = std::move(read.Names16);
  if (read.ReadError != 0) SkipFolder(pending.RelativePath, SystemErrorText(read.ReadError));
  // The walk goes on with the folder found last; the helper takes those found first.
  if (!found.empty() && found.back() == FFolders.back().RelativePath) found.pop_back();
  if (FReadAhead && !found.empty()) QueueAhead(std::move(found));
}

void TWalkVolumeDevice::QueueAhead(std::vector<std::string> relativePaths) {
  if (!FHelper.joinable()) {
    FHelperCancel = ScanContext().Cancel;
    try {
      FHelper = std::thread(&TWalkVolumeDevice::RunHelper, this);
    } catch (const std::system_error&) {
      FReadAhead = false;  // no thread to be had: the walk reads every folder itself
      return;
    }
  }
  bool wake = false;
  {
    std::lock_guard lock(FAheadLock);
    for (std::string& path : relativePaths) {
      FAhead.try_emplace(path);
      FAheadQueue.push_back(std::move(path));
    }
    wake = FHelperWaiting;
  }
  if (wake) FAheadChanged.notify_all();
}

void TWalkVolumeDevice::RunHelper() {
  TFolderEntryReader reader;
  std::unique_lock lock(FAheadLock);
  for (;;) {
    FHelperWaiting = true;
    FAheadChanged.wait(lock, [&] {
      return FHelperStop || (!FAheadQueue.empty() && FAheadHeld < kMaxAheadEntries);
    });
    FHelperWaiting = false;
    // A cancelled scan reads nothing more; the walk ends without what is still queued.
    if (FHelperStop || (FHelperCancel != nullptr && FHelperCancel->IsSignalled())) return;
    const std::string path = std::move(FAheadQueue.front());
    FAheadQueue.pop_front();
    auto slot = FAhead.find(path);
    if (slot == FAhead.end() || slot->second.State != TAheadSlot::TState::Queued) continue;
    slot->second.State = TAheadSlot::TState::Reading;
    lock.unlock();
    TFolderRead read;
    bool failed = false;
    try {
      read = ReadFolderAt(FTop, path, FRootDevice, reader, FHelperCancel);
    } catch (const std::exception&) {
      failed = true;
    }
    lock.lock();
    // Not taken while being read; found again, as the walk may have added slots meanwhile.
    slot = FAhead.find(path);
    slot->second.Read = std::move(read);
    slot->second.Failed = failed;
    slot->second.State = TAheadSlot::TState::Done;
    FAheadHeld += slot->second.Read.Entries.size();
    FAheadChanged.notify_all();
  }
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
    const std::size_t size = UsnRecordSize(record.NameLength);
    if (position + size > output.size()) break;
    position += WriteUsnRecord(output.data() + position, record.RecordNumber, record.ParentNumber,
                               record.Attributes, FReadyNames.data() + record.NameOffset,
                               record.NameLength);
    FNextToDeliver = record.RecordNumber + 1;
    ++FReadyIndex;
  }
  if (FCancelled) return ECANCELED;
  if (position == kEnumReplyPrefixSize) return ENODATA;
  StoreU64(output.data(), FNextToDeliver);
  bytesWritten = static_cast<std::uint32_t>(position);
  return 0;
}

std::unique_ptr<TWalkVolumeDevice> OpenWalkVolumeDevice(const std::string& root,
                                                        const TScanContext& context) {
  int error = 0;
  TWalkFolder top = TWalkFolder::OpenTop(root, error);
  if (!top.IsOpen()) RaiseMFTException(error);
  auto device = std::make_unique<TWalkVolumeDevice>(std::move(top), root, CanonicalPath(root));
  device->SetScanContext(context);
  return device;
}

}  // namespace brindle
