#include "volume/WalkVolumeDevice.h"

#include <cerrno>

#include "platform/Mounts.h"
#include "volume/MFTException.h"
#include "volume/NameCodec.h"

namespace brindle {
namespace {

// How many entries of one folder are read between two looks at the cancel token: a folder of
// a million entries still stops within a fraction of a millisecond.
constexpr unsigned kEntriesPerCancelCheck = 256;

std::uint32_t AttributesOf(TEntryType type, const char* name) {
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
  if (name[0] == '.') {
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

TWalkVolumeDevice::~TWalkVolumeDevice() = default;

void TWalkVolumeDevice::Restart() {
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
    int error = 0;
    const TWalkFolder folder = FTop.OpenBelow(pending.RelativePath, error);
    if (!folder.IsOpen()) {
      // EXDEV: a mount point the table did not show yet; it is left out on purpose.
      if (error != EXDEV) SkipFolder(pending.RelativePath, SystemErrorText(error));
      continue;
    }
    TFileIdentity identity;
    if (!folder.Identify(identity, error)) {
      SkipFolder(pending.RelativePath, SystemErrorText(error));
      continue;
    }
    if (identity.Device != FRootDevice) continue;  // another filesystem: listed, not entered
    if (!FVisitedFolders.emplace(identity.Device, identity.Inode).second) {
      SkipFolder(pending.RelativePath, "this folder was reached before (a loop)");
      continue;
    }
    ReadFolder(folder, pending);
    return !FCancelled;
  }
  return false;
}

void TWalkVolumeDevice::ReadFolder(const TWalkFolder& folder, const TPendingFolder& pending) {
  FReader.Start(folder);
  TFolderEntry entry;
  unsigned sinceCheck = 0;
  while (FReader.Next(entry)) {
    if (++sinceCheck == kEntriesPerCancelCheck) {
      sinceCheck = 0;
      if (ScanContext().Cancelled()) {
        FCancelled = true;
        return;
      }
    }
    TEntryType type = entry.Type;
    if (type == TEntryType::etUnknown) {
      int error = 0;
      type = EntryTypeAt(folder, entry.Name, error);
      // Gone since the folder was read: nothing is there to list.
      if (error == ENOENT) continue;
      // Anything else: listed as a file, so that the compare worker examines it and reports
      // what it finds.
    }
    const std::uint64_t number = FNextNumber++;
    if (type == TEntryType::etFolder) {
      FFolders.push_back(TPendingFolder{number, pending.RelativePath.empty()
                                                    ? std::string(entry.Name)
                                                    : pending.RelativePath + '/' + entry.Name});
    }
    FReady.push_back(TReadyRecord{number, pending.RecordNumber, AttributesOf(type, entry.Name),
                                  Utf16FromBytes(entry.Name)});
  }
  // What was read before a failure is kept; the rest of the folder is passed over.
  if (FReader.Error() != 0) SkipFolder(pending.RelativePath, SystemErrorText(FReader.Error()));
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
