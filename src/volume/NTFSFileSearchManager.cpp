#include "volume/NTFSFileSearchManager.h"

#include <algorithm>
#include <cerrno>

#include "volume/NameCodec.h"

namespace brindle {
namespace {

// Parent chains up to this depth are checked for a loop by a scan of the chain itself (the
// common case: no allocation); deeper ones move to a hash set, so a chain of any depth costs
// time linear in its depth.
constexpr std::size_t kShortChain = 32;
// How many records the lookups handle between two looks at the cancel token.
constexpr std::size_t kRecordsPerCancelCheck = 1024;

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

TNTFSFileSearchManager::TNTFSFileSearchManager() = default;

TNTFSFileSearchManager::~TNTFSFileSearchManager() {
  FreeLookupTable();
}

void TNTFSFileSearchManager::DisposeRecords() {
  FLookupTable.clear();
  FByExtension.clear();
  FExtensionIndexValid = false;
  FReportedLoops.clear();
  FKnownFacts.clear();
}

void TNTFSFileSearchManager::FreeLookupTable() {
  DisposeRecords();
  std::unordered_map<std::uint32_t, TUSNData>().swap(FLookupTable);
}

bool TNTFSFileSearchManager::Search(const std::string& root, const TScanContext& context) {
  if (!FLookupTable.empty()) DisposeRecords();
  return SearchVolume(root, OpenVolume(root, false, false, context), context);
}

bool TNTFSFileSearchManager::SearchVolume(const std::string& root, TVolumeHandle volume,
                                          const TScanContext& context) {
  if (!FLookupTable.empty()) DisposeRecords();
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
  TUSNData data;
  data.FileReferenceNumber = record->FileReferenceNumber();
  data.ParentFileReferenceNumber = record->ParentFileReferenceNumber();
  data.FileAttributes = record->FileAttributes();
  data.FileName = BytesFromUtf16(GetUsnRecordFileName(record));
  FExtensionIndexValid = false;
  if (!FLookupTable.try_emplace(KeyOf(data.FileReferenceNumber), std::move(data)).second) {
    throw EDuplicateKeyError();
  }
  return true;
}

void TNTFSFileSearchManager::BuildExtensionIndex() const {
  FByExtension.clear();
  std::size_t sinceCheck = 0;
  for (const auto& [key, record] : FLookupTable) {
    if (++sinceCheck == kRecordsPerCancelCheck) {
      sinceCheck = 0;
      if (FContext.Cancelled()) return;  // stays invalid: a later query starts again
    }
    if ((record.FileAttributes & kFileAttributeDirectory) != 0) continue;
    FByExtension[LowerAscii(ExtensionOf(record.FileName))].push_back(key);
  }
  FExtensionIndexValid = true;
}

TNTFSFileSearchManager::TPathResult TNTFSFileSearchManager::BuildPath(
    const TUSNData& record, std::vector<const TUSNData*>& chain,
    std::unordered_set<const TUSNData*>& visited, std::string& out) const {
  // Walk up collecting the folders, stopping at the first parent not in the table. A parent
  // already on the chain means a loop (a damaged volume): the file is left out.
  chain.assign(1, &record);
  if (!visited.empty()) visited.clear();
  const TUSNData* current = &record;
  std::size_t length = FRootDrive.size() + record.FileName.size();
  for (;;) {
    auto parent = FLookupTable.find(KeyOf(current->ParentFileReferenceNumber));
    if (parent == FLookupTable.end()) break;
    const TUSNData* next = &parent->second;
    if (chain.size() < kShortChain) {
      if (std::find(chain.begin(), chain.end(), next) != chain.end()) return TPathResult::prLoop;
    } else {
      if (visited.empty()) visited.insert(chain.begin(), chain.end());
      if (!visited.insert(next).second) return TPathResult::prLoop;
    }
    chain.push_back(next);
    length += next->FileName.size() + 1;
    current = next;
  }
  if (length == FRootDrive.size()) return TPathResult::prEmpty;
  // One allocation per path: this runs for every listed file.
  out.clear();
  out.reserve(length);
  out += FRootDrive;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (it != chain.rbegin()) out += '/';
    out += (*it)->FileName;
  }
  return TPathResult::prBuilt;
}

std::vector<std::string> TNTFSFileSearchManager::GetFilterFiles(
    const std::string& extension, std::vector<TFileFacts>* facts) const {
  std::vector<std::string> files;
  if (facts != nullptr) facts->clear();
  if (FLookupTable.empty()) return files;
  if (!FExtensionIndexValid) BuildExtensionIndex();
  if (!FExtensionIndexValid) return files;
  auto bucket = FByExtension.find(LowerAscii(extension));
  if (bucket == FByExtension.end()) return files;
  files.reserve(bucket->second.size());
  const bool withFacts = facts != nullptr && !FKnownFacts.empty();
  if (withFacts) facts->reserve(bucket->second.size());
  std::vector<const TUSNData*> chain;
  std::unordered_set<const TUSNData*> visited;
  std::size_t sinceCheck = 0;
  for (std::uint32_t key : bucket->second) {
    if (++sinceCheck == kRecordsPerCancelCheck) {
      sinceCheck = 0;
      if (FContext.Cancelled()) break;
    }
    auto it = FLookupTable.find(key);
    if (it == FLookupTable.end()) continue;
    std::string path;
    switch (BuildPath(it->second, chain, visited, path)) {
      case TPathResult::prBuilt:
        files.push_back(std::move(path));
        if (withFacts) {
          auto known = FKnownFacts.find(it->second.FileReferenceNumber);
          facts->push_back(known == FKnownFacts.end() ? TFileFacts{} : known->second);
        }
        break;
      case TPathResult::prEmpty:
        break;
      case TPathResult::prLoop:
        ReportLoop(key, it->second);
        break;
    }
  }
  return files;
}

void TNTFSFileSearchManager::ReportLoop(std::uint32_t key, const TUSNData& record) const {
  if (FContext.Tally == nullptr || !FReportedLoops.insert(key).second) return;
  FContext.Skip(TSkipKind::skDamagedRecord, FRootDrive + record.FileName, "its folder chain loops");
}

}  // namespace brindle
