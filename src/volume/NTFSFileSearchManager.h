#pragma once
// TNTFSFileSearchManager: the in-memory index of every file and folder record of one volume (or
// folder), built in one pass of the journal enumeration, answering "the full paths of all files
// with this extension". Paths are not stored; they are rebuilt from parent references.
// Created, used and destroyed by one thread (the search task's); no locks.
//
// A search may give a scan context (the search's cancel token and skip tally): indexing and
// every later lookup look at the token often and return promptly once it is signalled, and
// the devices and the path building report what they pass over to the tally.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "volume/UsnJournal.h"

namespace brindle {

// One record of the index. The name's bytes (exactly as on disk) live in the index's block of
// names; a record holds only where. Folders are records too.
struct TUSNData {
  std::uint64_t FileReferenceNumber = 0;        // all 64 bits as the volume gave them
  std::uint64_t ParentFileReferenceNumber = 0;  // the folder holding the name
  std::uint32_t FileAttributes = 0;             // 0x10 marks a folder
  std::uint32_t FileNameOffset = 0;             // into the block of names
  std::uint32_t FileNameLength = 0;
};
using PUSNData = TUSNData*;

// Record positions by key (the low 32 bits of a reference). Both devices number their records
// densely from about 0 up, so a key usually finds its record straight through a vector indexed
// by the key; keys too far apart for that (a damaged or hand-made table) move everything to a
// hash map.
class TRecordKeys {
 public:
  static constexpr std::uint32_t kNone = 0xffffffffU;
  // Records key → position; false, changing nothing, when key is there already.
  bool Add(std::uint32_t key, std::uint32_t position);
  [[nodiscard]] std::uint32_t Find(std::uint32_t key) const;
  void Clear();

 private:
  void MoveToSparse();

  std::vector<std::uint32_t> FDirect;  // position + 1 by key; 0: no record
  std::unordered_map<std::uint32_t, std::uint32_t> FSparse;
  bool FIsSparse = false;
  std::size_t FCount = 0;
};

// Raised when two records share a key (the low 32 bits of their reference).
class EDuplicateKeyError : public std::runtime_error {
 public:
  EDuplicateKeyError() : std::runtime_error("Duplicates not allowed") {}
};

class TNTFSFileSearchManager {
 public:
  TNTFSFileSearchManager();
  ~TNTFSFileSearchManager();
  TNTFSFileSearchManager(const TNTFSFileSearchManager&) = delete;
  TNTFSFileSearchManager& operator=(const TNTFSFileSearchManager&) = delete;

  // Indexes the volume (or folder) at root; the index then holds only this enumeration's
  // records. False when the journal cannot be created or queried (the table stays empty and
  // RootDrive keeps its value), and false when context's token was signalled before the
  // enumeration ended (the index then holds the records read so far; RootDrive is set).
  // Raises EMFTException when root cannot be opened, and EDuplicateKeyError on a duplicate
  // key; both leave the records added so far. context is kept for the lookups that follow,
  // until the next search.
  bool Search(const std::string& root, const TScanContext& context = {});
  // Search over a device the caller opened (tests and benchmarks choose the device this way);
  // raises EMFTException when volume is empty. The device gets context too.
  bool SearchVolume(const std::string& root, TVolumeHandle volume,
                    const TScanContext& context = {});

  // Full paths (RootDrive + relative path) of every non-folder record whose extension (from the
  // last "." of its name, dot included; "" when none) equals extension, ignoring the case of
  // ASCII letters only. A record whose parent chain loops is left out and reported to the
  // search's tally as a damaged record (once per search). Empty before a successful Search;
  // once the search's token is signalled, what was built so far (possibly nothing).
  //
  // With facts, it also gets, for each path at the same position, what the device learned of
  // that file while listing it, or a TFileFacts with Failed set where the device learned
  // nothing; it is left empty when the device learned nothing at all.
  [[nodiscard]] std::vector<std::string> GetFilterFiles(
      const std::string& extension, std::vector<TFileFacts>* facts = nullptr) const;

  // How many files GetFilterFiles(extension) lists at most (it leaves out files whose folder
  // chain loops), without building a path.
  [[nodiscard]] std::size_t CountFilterFiles(const std::string& extension) const;

  // The root with a trailing "/" ("/" stays "/"); "" before the first successful Search.
  [[nodiscard]] const std::string& RootDrive() const { return FRootDrive; }
  [[nodiscard]] std::size_t RecordCount() const { return FRecords.size(); }

 private:
  bool AddUsnRecord(const TUsnRecord* record, std::int64_t userData);
  void DisposeRecords();
  void FreeLookupTable();
  void BuildExtensionIndex() const;
  [[nodiscard]] std::string_view FileName(const TUSNData& record) const {
    return std::string_view(FNames).substr(record.FileNameOffset, record.FileNameLength);
  }
  [[nodiscard]] const TUSNData* ParentOf(const TUSNData& record) const;
  enum class TPathResult : std::uint8_t { prBuilt, prEmpty, prLoop };
  // Scratch space of BuildPath, kept by the caller across calls. It remembers the folder of
  // the last path built: the files of a folder come one after another, and their folder's
  // path is then built once.
  struct TPathScratch {
    std::vector<const TUSNData*> Chain;
    std::unordered_set<const TUSNData*> Visited;
    const TUSNData* Folder = nullptr;          // the parent of the last record built
    std::vector<const TUSNData*> FolderChain;  // Folder and the folders above it
    std::string FolderPath;                    // RootDrive + Folder's path + "/"
  };
  // Sets out to RootDrive + the record's path (prBuilt); prLoop when its parent chain loops,
  // prEmpty when the path would be empty.
  TPathResult BuildPath(const TUSNData& record, TPathScratch& scratch, std::string& out) const;
  void ReportLoop(const TUSNData& record) const;

  std::string FRootDrive;
  TScanContext FContext;
  mutable std::unordered_set<std::uint32_t> FReportedLoops;
  // The records in the order they came, their names, and where each key's record is.
  std::vector<TUSNData> FRecords;
  std::string FNames;
  std::u16string FNameScratch;  // the name of the record being added
  TRecordKeys FLookupTable;
  TKnownFacts FKnownFacts;
  // Positions of the non-folder records by lower-cased extension, in the order they came;
  // built on the first query after the table changed.
  mutable std::unordered_map<std::string, std::vector<std::uint32_t>> FByExtension;
  mutable bool FExtensionIndexValid = false;
};

}  // namespace brindle
