#include "search/ChecksumCache.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "common/DebugTrace.h"
#include "platform/FilesystemUuid.h"
#include "store/Database.h"

namespace brindle {
namespace {

// One row per inode: a file rewritten or replaced takes its inode's row over. The sums are
// kept as signed 32-bit values, which SQLite stores in four bytes; so are the days. Without a
// row id, the key is the table's own b-tree, which keeps each entry near 60 bytes on disk.
const TDatabase::TSchema kSchema = {
    "CREATE TABLE filesystems(id INTEGER PRIMARY KEY, key BLOB NOT NULL UNIQUE);"
    "CREATE TABLE sums("
    " fs INTEGER NOT NULL, ino INTEGER NOT NULL, size INTEGER NOT NULL,"
    " mtime INTEGER NOT NULL, ctime INTEGER NOT NULL,"
    " head INTEGER, tail INTEGER, whole INTEGER, seen INTEGER NOT NULL,"
    " PRIMARY KEY(fs, ino)) WITHOUT ROWID;"
    "CREATE TABLE state(name TEXT PRIMARY KEY, value INTEGER NOT NULL);"};

std::int64_t Today() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::hours>(now).count() / 24;
}

std::int64_t Signed(std::uint64_t value) {
  return static_cast<std::int64_t>(value);
}

std::int64_t Stored(std::uint32_t crc) {
  return static_cast<std::int32_t>(crc);
}

std::uint32_t Loaded(std::int64_t value) {
  return static_cast<std::uint32_t>(value);
}

void BindSum(TStatement& statement, int index, bool known, std::uint32_t crc) {
  if (known) {
    statement.Bind(index, Stored(crc));
  } else {
    statement.BindNull(index);
  }
}

// The kinds of sum in the order they split candidates: the head is read first and known for
// nearly every file, the whole only for files read to their end.
bool Has(const TFileSums& sums, int kind) {
  return kind == 0 ? sums.HasHead : kind == 1 ? sums.HasTail : sums.HasWhole;
}

std::uint32_t Value(const TFileSums& sums, int kind) {
  return kind == 0 ? sums.Head : kind == 1 ? sums.Tail : sums.Whole;
}

std::mutex gSearchCacheLock;
std::shared_ptr<TChecksumCache> gSearchCache;

}  // namespace

std::shared_ptr<TChecksumCache> SearchChecksumCache() {
  const std::lock_guard lock(gSearchCacheLock);
  return gSearchCache;
}

void SetSearchChecksumCache(std::shared_ptr<TChecksumCache> cache) {
  const std::lock_guard lock(gSearchCacheLock);
  gSearchCache = std::move(cache);
}

std::vector<bool> FilesToRead(const std::vector<TFileSums>& sums) {
  std::vector<bool> read(sums.size(), true);
  std::vector<std::vector<std::size_t>> classes(1);
  for (std::size_t i = 0; i < sums.size(); ++i) classes[0].push_back(i);
  for (int kind = 0; kind < 3; ++kind) {
    std::vector<std::vector<std::size_t>> next;
    for (std::vector<std::size_t>& members : classes) {
      const bool all = std::all_of(members.begin(), members.end(),
                                   [&](std::size_t i) { return Has(sums[i], kind); });
      if (!all) {
        next.push_back(std::move(members));
        continue;
      }
      std::sort(members.begin(), members.end(), [&](std::size_t a, std::size_t b) {
        return Value(sums[a], kind) < Value(sums[b], kind);
      });
      for (std::size_t first = 0; first < members.size();) {
        std::size_t last = first + 1;
        while (last < members.size() &&
               Value(sums[members[last]], kind) == Value(sums[members[first]], kind))
          ++last;
        if (last - first == 1) {
          read[members[first]] = false;
        } else {
          next.emplace_back(members.begin() + static_cast<std::ptrdiff_t>(first),
                            members.begin() + static_cast<std::ptrdiff_t>(last));
        }
        first = last;
      }
    }
    classes = std::move(next);
  }
  if (sums.size() == 1) read[0] = false;
  return read;
}

std::vector<TContentClass> SplitByContentCached(const std::vector<TContentFile>& files,
                                                const TCancellationToken& token,
                                                const TContentCompareOptions& options,
                                                TSkipTally* skips, TFolderCache* folders) {
  TChecksumCache* cache = options.Cache;
  if (cache == nullptr || files.size() < 2) {
    return SplitByContent(files, token, options, skips, folders);
  }
  std::vector<TFileSums> cached;
  cache->Lookup(files, cached);
  const std::vector<bool> read = FilesToRead(cached);
  // The files still to read, and where each is among files.
  std::vector<TContentFile> unproven;
  std::vector<std::size_t> positions;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!read[i]) continue;
    unproven.push_back(files[i]);
    positions.push_back(i);
  }
  std::vector<TFileSums> found;
  std::vector<TContentClass> classes =
      SplitByContent(unproven, token, options, skips, folders, &found);
  if (token.IsSignalled()) return {};
  for (TContentClass& found_class : classes) {
    for (std::size_t& member : found_class.Members) member = positions[member];
  }
  for (std::size_t j = 0; j < unproven.size(); ++j) {
    // What was read adds to what was known; only a change is written.
    const TFileSums& before = cached[positions[j]];
    TFileSums after = found[j];
    if (!after.HasHead && !after.HasTail && !after.HasWhole) continue;
    if (!after.HasHead && before.HasHead) after.Head = before.Head, after.HasHead = true;
    if (!after.HasTail && before.HasTail) after.Tail = before.Tail, after.HasTail = true;
    if (!after.HasWhole && before.HasWhole) after.Whole = before.Whole, after.HasWhole = true;
    if (after != before) cache->Remember(unproven[j], after);
  }
  return classes;
}

std::string TChecksumCache::DefaultPath() {
  const std::string folder = CacheFolder();
  return folder.empty() ? std::string() : folder + "/cache.db";
}

std::unique_ptr<TChecksumCache> TChecksumCache::Open(const std::string& path, std::string& warning,
                                                     std::int64_t maxBytes) {
  if (path.empty()) {
    warning = "no home folder to keep the checksum cache in";
    return nullptr;
  }
  std::unique_ptr<TDatabase> database =
      TDatabase::Open(path, kSchema, TSynchronous::syNormal, warning);
  if (database == nullptr) return nullptr;
  return std::unique_ptr<TChecksumCache>(new TChecksumCache(std::move(database), maxBytes));
}

TChecksumCache::TChecksumCache(std::unique_ptr<TDatabase> database, std::int64_t maxBytes)
    : FDatabase(std::move(database)), FMaxBytes(maxBytes), FToday(Today()) {}

TChecksumCache::~TChecksumCache() {
  EndReading();
}

// Left to itself, SQLite would begin and end a read transaction for every lookup, taking and
// giving back the file's locks and checking the log each time: more work than the lookup.
bool TChecksumCache::BeginReading() {
  if (!FReading) FReading = FDatabase->Execute("BEGIN");
  return FReading;
}

void TChecksumCache::EndReading() {
  if (!FReading) return;
  FReading = false;
  if (!FDatabase->Execute("COMMIT")) FDatabase->Rollback();
}

std::int64_t TChecksumCache::FilesystemOf(const TContentFile& file) {
  const auto known = FFilesystems.find(file.Identity.Device);
  if (known != FFilesystems.end()) return known->second;
  std::int64_t id = -1;
  const std::string key = FilesystemKeyOf(file.Path, file.Identity.Device);
  if (!key.empty()) {
    TStatement named = FDatabase->Prepare("SELECT id FROM filesystems WHERE key = ?");
    if (named.Valid() && named.BindBytes(1, key).Step()) id = named.Int(0);
  }
  if (id < 0 && !key.empty()) {
    // Adding it inside the read transaction would make that a write transaction, holding
    // the file from other instances until the search ends.
    EndReading();
    TStatement add = FDatabase->Prepare("INSERT OR IGNORE INTO filesystems(key) VALUES(?)");
    if (add.Valid()) (void)add.BindBytes(1, key).Run();
    TStatement find = FDatabase->Prepare("SELECT id FROM filesystems WHERE key = ?");
    if (find.Valid() && find.BindBytes(1, key).Step()) id = find.Int(0);
  }
  // Not asked again in this search, even when it failed.
  FFilesystems.emplace(file.Identity.Device, id);
  return id;
}

void TChecksumCache::Lookup(const std::vector<TContentFile>& files, std::vector<TFileSums>& sums) {
  sums.assign(files.size(), TFileSums{});
  const std::lock_guard lock(FLock);
  if (FDatabase->Damaged()) return;
  if (!FFind.Valid()) {
    FFind = FDatabase->Prepare(
        "SELECT size, mtime, ctime, head, tail, whole, seen FROM sums WHERE fs = ? AND ino = ?");
    if (!FFind.Valid()) return;
  }
  TStatement& find = FFind;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const TFileIdentity& identity = files[i].Identity;
    const std::int64_t filesystem = FilesystemOf(files[i]);
    if (filesystem < 0) continue;
    if (!BeginReading()) return;
    find.Reset();
    find.Bind(1, filesystem).Bind(2, Signed(identity.Inode));
    if (!find.Step()) continue;
    // The entry is of this file only while its size and both times are what they were.
    if (find.Int(0) != identity.Size || find.Int(1) != identity.ModifiedNs ||
        find.Int(2) != identity.ChangeNs)
      continue;
    TFileSums& found = sums[i];
    found.HasHead = !find.IsNull(3);
    found.Head = Loaded(find.Int(3));
    found.HasTail = !find.IsNull(4);
    found.Tail = Loaded(find.Int(4));
    found.HasWhole = !find.IsNull(5);
    found.Whole = Loaded(find.Int(5));
    if (find.Int(6) < FToday) FSeen.push_back(TSeen{filesystem, identity.Inode});
  }
  // Not left on a row, so that the read transaction can end before a write.
  find.Reset();
}

void TChecksumCache::Remember(const TContentFile& file, const TFileSums& sums) {
  if (!sums.HasHead && !sums.HasTail && !sums.HasWhole) return;
  const std::lock_guard lock(FLock);
  const std::int64_t filesystem = FilesystemOf(file);
  if (filesystem < 0) return;
  FPending.push_back(TPending{filesystem, file.Identity, sums});
  if (FPending.size() >= kFlushEvery) (void)WritePending();
}

bool TChecksumCache::WritePending() {
  EndReading();
  const bool wrote = [&] {
    if (FPending.empty() && FSeen.empty()) return true;
    if (FDatabase->Damaged() || !FDatabase->Begin()) return false;
    TStatement put = FDatabase->Prepare(
        "INSERT OR REPLACE INTO sums(fs, ino, size, mtime, ctime, head, tail, whole, seen)"
        " VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)");
    TStatement seen = FDatabase->Prepare("UPDATE sums SET seen = ? WHERE fs = ? AND ino = ?");
    bool ok = put.Valid() && seen.Valid();
    for (const TPending& entry : FPending) {
      if (!ok) break;
      put.Bind(1, entry.Filesystem)
          .Bind(2, Signed(entry.Identity.Inode))
          .Bind(3, entry.Identity.Size)
          .Bind(4, entry.Identity.ModifiedNs)
          .Bind(5, entry.Identity.ChangeNs)
          .Bind(9, FToday);
      BindSum(put, 6, entry.Sums.HasHead, entry.Sums.Head);
      BindSum(put, 7, entry.Sums.HasTail, entry.Sums.Tail);
      BindSum(put, 8, entry.Sums.HasWhole, entry.Sums.Whole);
      ok = put.Run();
    }
    for (const TSeen& entry : FSeen) {
      if (!ok) break;
      ok = seen.Bind(1, FToday).Bind(2, entry.Filesystem).Bind(3, Signed(entry.Inode)).Run();
    }
    if (!ok || !FDatabase->Commit()) {
      FDatabase->Rollback();
      return false;
    }
    return true;
  }();
  if (!wrote) DebugTrace("checksum cache: not written: %s", FDatabase->LastError().c_str());
  FPending.clear();
  FSeen.clear();
  return wrote;
}

bool TChecksumCache::Flush() {
  const std::lock_guard lock(FLock);
  const bool wrote = WritePending();
  if (wrote) Trim();
  return wrote;
}

void TChecksumCache::Trim() {
  // Old entries go once a day, not at every search: the scan reads the whole table. The size
  // is checked every time; it costs two numbers from the file's header.
  TStatement last = FDatabase->Prepare("SELECT value FROM state WHERE name = 'trimmed'");
  const bool trimmedToday = last.Valid() && last.Step() && last.Int(0) == FToday;
  last.Reset();
  if (!trimmedToday) {
    TStatement drop = FDatabase->Prepare("DELETE FROM sums WHERE seen < ?");
    if (drop.Valid()) (void)drop.Bind(1, FToday - kKeepDays).Run();
    TStatement mark =
        FDatabase->Prepare("INSERT OR REPLACE INTO state(name, value) VALUES('trimmed', ?)");
    if (mark.Valid()) (void)mark.Bind(1, FToday).Run();
  }
  TStatement pages = FDatabase->Prepare(
      "SELECT page_count * page_size FROM pragma_page_count(), pragma_page_size()");
  if (pages.Valid() && pages.Step() && pages.Int(0) > FMaxBytes) {
    pages.Reset();
    // The older half goes, and the file is written anew to give its space back.
    TStatement half = FDatabase->Prepare(
        "DELETE FROM sums WHERE seen <= (SELECT seen FROM sums ORDER BY seen"
        " LIMIT 1 OFFSET (SELECT count(*) / 2 FROM sums))");
    if (half.Valid()) (void)half.Run();
    (void)FDatabase->Execute("VACUUM");
  }
}

}  // namespace brindle
