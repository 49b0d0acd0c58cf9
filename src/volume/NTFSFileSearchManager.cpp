#include "volume/NTFSFileSearchManager.h"

#include <algorithm>
#include <cerrno>
#include <limits>

#include "volume/NameCodec.h"

namespace brindle {
namespace {

// Parent chains up to this depth are checked for a loop by a scan of the chain itself (the
// common case: no allocation); deeper ones move to a hash set, so a chain of any depth costs
// time linear in its depth.
constexpr std::size_t kShortChain = 32;
// How many records the lookups handle between two looks at the cancel token.
constexpr std::size_t kRecordsPerCancelCheck = 1024;
// Keys up to this far beyond twice the number of records are found through a vector; a key
// further out would waste more memory on empty slots than the hash map costs.
constexpr std::uint32_t kDirectSlack = 1U << 20;

std::uint32_t KeyOf(std::uint64_t reference) {
  return static_cast<std::uint32_t>(reference);
}

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return LowerAscii(c); });
  return lower;
}

// The extension of a name: from its last "." to the end, or "" without one. Names hold no
// "/", so this is also the extension of the full path.
std::string_view ExtensionOf(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

}  // namespace

bool TRecordKeys::Add(std::uint32_t key, std::uint32_t position) {
  if (!FIsSparse && key >= FDirect.size()) {
    const std::size_t reach = 2 * (FCount + 1) + kDirectSlack;
    if (key < reach) {
      FDirect.resize(
          std::max<std::size_t>(std::size_t{key} + 1, FDirect.size() + FDirect.size() / 2), 0);
    } else {
      MoveToSparse();
    }
  }
  if (FIsSparse) {
    if (!FSparse.try_emplace(key, position).second) return false;
  } else {
    if (FDirect[key] != 0) return false;
    FDirect[key] = position + 1;
  }
  ++FCount;
  return true;
}

std::uint32_t TRecordKeys::Find(std::uint32_t key) const {
  if (FIsSparse) {
    auto found = FSparse.find(key);
    return found == FSparse.end() ? kNone : found->second;
  }
  return key < FDirect.size() && FDirect[key] != 0 ? FDirect[key] - 1 : kNone;
}

void TRecordKeys::Clear() {
  std::vector<std::uint32_t>().swap(FDirect);
  std::unordered_map<std::uint32_t, std::uint32_t>().swap(FSparse);
  FIsSparse = false;
  FCount = 0;
}

void TRecordKeys::MoveToSparse() {
  FSparse.reserve(FCount + 1);
  for (std::size_t key = 0; key < FDirect.size(); ++key) {
    if (FDirect[key] != 0) FSparse.emplace(static_cast<std::uint32_t>(key), FDirect[key] - 1);
  }
  std::vector<std::uint32_t>().swap(FDirect);
  FIsSparse = true;
}

TNTFSFileSearchManager::TNTFSFileSearchManager() = default;

TNTFSFileSearchManager::~TNTFSFileSearchManager() {
  FreeLookupTable();
}

void TNTFSFileSearchManager::DisposeRecords() {
  FRecords.clear();
  FNames.clear();
  FLookupTable.Clear();
  FByExtension.clear();
  FExtensionIndexValid = false;
  FReportedLoops.clear();
  FKnownFacts.clear();
}

void TNTFSFileSearchManager::FreeLookupTable() {
  DisposeRecords();
  std::vector<TUSNData>().swap(FRecords);
  std::string().swap(FNames);
}

bool TNTFSFileSearchManager::Search(const std::string& root, const TScanContext& context) {
  if (!FRecords.empty()) DisposeRecords();
  return SearchVolume(root, OpenVolume(root, false, false, context), context);
}

bool TNTFSFileSearchManager::SearchVolume(const std::string& root, TVolumeHandle volume,
                                          const TScanContext& context) {
  if (!FRecords.empty()) DisposeRecords();
  FReportedLoops.clear();
  FContext = context;
  if (!volume) RaiseMFTException(EBADF);
  volume->SetScanContext(context);
  if (!CreateUsnJournal(volume.get(), 0, 0)) return false;
  TUsnJournalData journal{};
  if (!QueryUsnJournal(volume.get(), journal)) return false;
  std::unique_ptr<TMftEnumData> request = CreateMftEnumData(volume.get());
  EnumMftRecords(volume.get(), request.get(), 0,
                 [this](const TUsnRecord* record, std::int64_t userData) {
                   return AddUsnRecord(record, userData);
                 });
  FKnownFacts = volume->TakeKnownFacts();
  FRootDrive = root;
  if (FRootDrive.empty() || FRootDrive.back() != '/') FRootDrive += '/';
  return !context.Cancelled();
}

bool TNTFSFileSearchManager::AddUsnRecord(const TUsnRecord* record, std::int64_t) {
  // The record, its name and its key go in together or not at all: a failure on the way
  // (memory, a key already taken) takes back what was added.
  const auto position = static_cast<std::uint32_t>(FRecords.size());
  const std::size_t nameOffset = FNames.size();
  TUSNData& data = FRecords.emplace_back();
  bool added = false;
  try {
    data.FileReferenceNumber = record->FileReferenceNumber();
    data.ParentFileReferenceNumber = record->ParentFileReferenceNumber();
    data.FileAttributes = record->FileAttributes();
    GetUsnRecordFileName(record, FNameScratch);
    AppendBytesFromUtf16(FNameScratch, FNames);
    // Offsets are 32 bits: four gigabytes of names, some 300 million records.
    if (FNames.size() > std::numeric_limits<std::uint32_t>::max()) {
      throw std::length_error("the names of this volume do not fit in the index");
    }
    data.FileNameOffset = static_cast<std::uint32_t>(nameOffset);
    data.FileNameLength = static_cast<std::uint32_t>(FNames.size() - nameOffset);
    added = FLookupTable.Add(KeyOf(data.FileReferenceNumber), position);
  } catch (...) {
    FRecords.pop_back();
    FNames.resize(nameOffset);
    throw;
  }
  if (!added) {
    FRecords.pop_back();
    FNames.resize(nameOffset);
    throw EDuplicateKeyError();
  }
  FExtensionIndexValid = false;
  return true;
}

const TUSNData* TNTFSFileSearchManager::ParentOf(const TUSNData& record) const {
  const std::uint32_t position = FLookupTable.Find(KeyOf(record.ParentFileReferenceNumber));
  return position == TRecordKeys::kNone ? nullptr : &FRecords[position];
}

void TNTFSFileSearchManager::BuildExtensionIndex() const {
  FByExtension.clear();
  std::size_t sinceCheck = 0;
  std::string lower;
  for (std::size_t position = 0; position < FRecords.size(); ++position) {
    if (++sinceCheck == kRecordsPerCancelCheck) {
      sinceCheck = 0;
      if (FContext.Cancelled()) return;  // stays invalid: a later query starts again
    }
    const TUSNData& record = FRecords[position];
    if ((record.FileAttributes & kFileAttributeDirectory) != 0) continue;
    const std::string_view extension = ExtensionOf(FileName(record));
    lower.assign(extension);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return LowerAscii(c); });
    FByExtension[lower].push_back(static_cast<std::uint32_t>(position));
  }
  FExtensionIndexValid = true;
}

TNTFSFileSearchManager::TPathResult TNTFSFileSearchManager::BuildPath(const TUSNData& record,
                                                                      TPathScratch& scratch,
                                                                      std::string& out) const {
  const TUSNData* parent = ParentOf(record);
  if (parent != nullptr && parent == scratch.Folder) {
    // The folder's chain was checked when its path was built; only the record itself may
    // still close a loop through it.
    if (std::find(scratch.FolderChain.begin(), scratch.FolderChain.end(), &record) !=
        scratch.FolderChain.end()) {
      return TPathResult::prLoop;
    }
    out.clear();
    out.reserve(scratch.FolderPath.size() + record.FileNameLength);
    out += scratch.FolderPath;
    out += FileName(record);
    return TPathResult::prBuilt;
  }
  // Walk up collecting the folders, stopping at the first parent not in the table. A parent
  // already on the chain means a loop (a damaged volume): the file is left out.
  std::vector<const TUSNData*>& chain = scratch.Chain;
  std::unordered_set<const TUSNData*>& visited = scratch.Visited;
  chain.assign(1, &record);
  if (!visited.empty()) visited.clear();
  const TUSNData* current = &record;
  std::size_t length = FRootDrive.size() + record.FileNameLength;
  for (const TUSNData* next = parent; next != nullptr; next = ParentOf(*current)) {
    if (chain.size() < kShortChain) {
      if (std::find(chain.begin(), chain.end(), next) != chain.end()) return TPathResult::prLoop;
    } else {
      if (visited.empty()) visited.insert(chain.begin(), chain.end());
      if (!visited.insert(next).second) return TPathResult::prLoop;
    }
    chain.push_back(next);
    length += next->FileNameLength + 1;
    current = next;
  }
  if (length == FRootDrive.size()) return TPathResult::prEmpty;
  // One allocation per path: this runs for every listed file.
  out.clear();
  out.reserve(length);
  out += FRootDrive;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (it != chain.rbegin()) out += '/';
    out += FileName(**it);
  }
  scratch.Folder = parent;
  if (parent != nullptr) {
    scratch.FolderChain.assign(chain.begin() + 1, chain.end());
    scratch.FolderPath.assign(out, 0, out.size() - record.FileNameLength);
  }
  return TPathResult::prBuilt;
}

std::vector<std::string> TNTFSFileSearchManager::GetFilterFiles(
    const std::string& extension, std::vector<TFileFacts>* facts) const {
  std::vector<std::string> files;
  if (facts != nullptr) facts->clear();
  if (FRecords.empty()) return files;
  if (!FExtensionIndexValid) BuildExtensionIndex();
  if (!FExtensionIndexValid) return files;
  auto bucket = FByExtension.find(LowerAscii(extension));
  if (bucket == FByExtension.end()) return files;
  files.reserve(bucket->second.size());
  const bool withFacts = facts != nullptr && !FKnownFacts.empty();
  if (withFacts) facts->reserve(bucket->second.size());
  TPathScratch scratch;
  std::size_t sinceCheck = 0;
  for (std::uint32_t position : bucket->second) {
    if (++sinceCheck == kRecordsPerCancelCheck) {
      sinceCheck = 0;
      if (FContext.Cancelled()) break;
    }
    const TUSNData& record = FRecords[position];
    std::string path;
    switch (BuildPath(record, scratch, path)) {
      case TPathResult::prBuilt:
        files.push_back(std::move(path));
        if (withFacts) {
          auto known = FKnownFacts.find(record.FileReferenceNumber);
          facts->push_back(known == FKnownFacts.end() ? TFileFacts{} : known->second);
        }
        break;
      case TPathResult::prEmpty:
        break;
      case TPathResult::prLoop:
        ReportLoop(record);
        break;
    }
  }
  return files;
}

std::size_t TNTFSFileSearchManager::CountFilterFiles(const std::string& extension) const {
  if (FRecords.empty()) return 0;
  if (!FExtensionIndexValid) BuildExtensionIndex();
  if (!FExtensionIndexValid) return 0;
  const auto bucket = FByExtension.find(LowerAscii(extension));
  return bucket == FByExtension.end() ? 0 : bucket->second.size();
}

void TNTFSFileSearchManager::ReportLoop(const TUSNData& record) const {
  if (FContext.Tally == nullptr || !FReportedLoops.insert(KeyOf(record.FileReferenceNumber)).second)
    return;
  FContext.Skip(TSkipKind::skDamagedRecord, FRootDrive + std::string(FileName(record)),
                "its folder chain loops");
}

}  // namespace brindle
