#pragma once
// The records, sets, callbacks and task messages that pass between the caller, the search
// control, the search task and the compare workers, and the shape of the result: the duplicate
// map. Plain data; the behaviour lives with the control, the task and the workers.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/DateTime.h"
#include "common/EnumSet.h"
#include "platform/FileFacts.h"
#include "platform/FileIdentity.h"

namespace brindle {

enum class TSearchDuplicateMode : std::uint8_t {
  smSameFilename,
  smSameFileContent,
  smSameFileSize
};
using TSearchDuplicateModes = TEnumSet<TSearchDuplicateMode>;

enum class TSearchDuplicateFilterMode : std::uint8_t {
  sfmFileDatetime,
  sfmFileSize,
  sfmFileAttributes
};
using TSearchDuplicateFilterModes = TEnumSet<TSearchDuplicateFilterMode>;

enum class TSizeCompareMode : std::int32_t { scGreater, scEqual, scLess };
enum class TSizeUnitMode : std::int32_t { suByte, suKilobyte, suMegabyte, suGigabyte };

// The request of one search. Owned by the search task once handed to Execute.
struct TSearchParameters {
  std::string Extensions;  // masks "*.ext" joined by ";"
  std::string Folders;     // roots joined by ";"
  TSearchDuplicateModes SearchDuplicateModes;
  TSearchDuplicateFilterModes SEarchDuplicateFilterModes;
  TDateTime Filter_FileCreatedatetimeLess = 0;
  TDateTime Filter_FileCreatedatetimeMore = 0;
  TDateTime Filter_FileModifieddatetimeLess = 0;
  TDateTime Filter_FileModifieddatetimeMore = 0;
  TDateTime Filter_FileAccessdatetimeLess = 0;
  TDateTime Filter_FileAccessdatetimeMore = 0;
  bool Filter_EnabledFileCreatedatetime = false;
  bool Filter_EnabledFileModifieddatetime = false;
  bool Filter_EnabledFileAccessdatetime = false;
  bool Filter_EnabledFileSize = false;
  std::int32_t Filter_FileSizeCompareMode = 0;  // ordinal of TSizeCompareMode
  std::int32_t Filter_FileSizeUnitMode = 0;     // ordinal of TSizeUnitMode
  std::int64_t Filter_FileSizeValue = 0;
  bool Filter_EnabledSkipHiddenFile = false;
  bool Filter_EnabledSkipSystemFile = false;
  // Whether the search may skip reading files that the checksum cache proves different, and
  // keeps what it reads there (see TChecksumCache). Off unless a front end turns it on.
  bool UseChecksumCache = false;
};
using PSearchParameters = std::unique_ptr<TSearchParameters>;

// The order of one compare worker; the worker owns it and its list.
struct TCompareThreadParameter {
  std::string ExtensionName;
  std::vector<std::string> OriginalFiles;
  // Empty, or one entry per path of OriginalFiles: what the volume index already learned of
  // that file (Failed set where it learned nothing, and the file is queried as usual).
  std::vector<TFileFacts> KnownFacts;
  TSearchDuplicateModes SearchDuplicateModes;
  TDateTime Filter_FileCreatedatetimeLess = 0;
  TDateTime Filter_FileCreatedatetimeMore = 0;
  TDateTime Filter_FileModifieddatetimeLess = 0;
  TDateTime Filter_FileModifieddatetimeMore = 0;
  TDateTime Filter_FileAccessdatetimeLess = 0;
  TDateTime Filter_FileAccessdatetimeMore = 0;
  bool Filter_EnabledFileCreatedatetime = false;
  bool Filter_EnabledFileModifieddatetime = false;
  bool Filter_EnabledFileAccessdatetime = false;
  bool Filter_EnabledFileSize = false;
  std::int32_t Filter_FileSizeCompareMode = 0;
  std::int32_t Filter_FileSizeUnitMode = 0;
  std::int64_t Filter_FileSizeValue = 0;
  bool Filter_EnabledSkipHiddenFile = false;
  bool Filter_EnabledSkipSystemFile = false;
};

// One candidate file, later one member of a duplicate group.
struct TFileProperties {
  std::string FilePath;
  std::int64_t FileSize = -1;
  TDateTime FileCreatedatetime = 0;
  TDateTime FileModifieddatetime = 0;
  TDateTime FileLastAccessdatetime = 0;
  std::int64_t FileCheckValue = 0;  // CRC-32 as unsigned, 0 = none
  // The identity the search saw, checked again before any file operation.
  TFileIdentity FileIdentity;
  // The other paths by which the search met this very file (same device and inode: hard
  // links, roots that overlap, a bind mount), in the order met; usually none.
  std::vector<std::string> FileOtherPaths;
};
using PFileProperties = std::unique_ptr<TFileProperties>;

// One group of the result. ContentProven: every member's content was compared byte for byte
// with the others' and found equal. Groups formed by name or size alone, and groups that a
// cancel left uncompared, are not proven; only proven groups may lose copies without the
// user's explicit consent.
struct TDuplicateGroup {
  std::vector<PFileProperties> Files;
  bool ContentProven = false;
};
using TDuplicateGroupMap = std::unordered_map<std::int32_t, TDuplicateGroup>;
using TDuplicateFileMaps = std::unordered_map<std::string, TDuplicateGroupMap>;

class TDuplicateFileSearchControl;
using TNotifyEvent = std::function<void(TDuplicateFileSearchControl& sender)>;
using TOnFindedFilesEvent = std::function<void(
    TDuplicateFileSearchControl& sender, const std::string& extension, std::int32_t foundcount)>;
using TOnFindedDuplicateGroupEvent =
    std::function<void(TDuplicateFileSearchControl& sender, std::int32_t foundcount)>;
using TOnSearchStatusChangedEvent =
    std::function<void(TDuplicateFileSearchControl& sender, std::int32_t status)>;
using TOnPendingItemCountEvent = std::function<void(TDuplicateFileSearchControl& sender,
                                                    std::int32_t count, std::int32_t total)>;

// Task message numbers.
inline constexpr std::uint16_t kMsgExtensionDone = 1000;    // "ext;groups"
inline constexpr std::uint16_t kMsgGroupCounted = 1001;     // integer 1
inline constexpr std::uint16_t kMsgSearchStatus = 2000;     // integer status
inline constexpr std::uint16_t kMsgPendingCountSet = 2001;  // integer (not read)

// Task and parameter names.
inline constexpr const char* kSearchTaskName = "ProcessSearchData";
inline constexpr const char* kSearchParamName = "parame_searchparameters";
inline constexpr const char* kCompareTaskName = "worker_comparefile_thread";
inline constexpr const char* kCompareParamName = "parame_comparefileparameters";

inline constexpr int kMaxCompareWorkers = 10;

}  // namespace brindle
