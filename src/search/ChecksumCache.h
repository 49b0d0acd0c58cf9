#pragma once
// TChecksumCache: what earlier searches learned of files' contents (the sums of TFileSums),
// kept in $XDG_CACHE_HOME/brindle/cache.db by filesystem, inode, size, modification time and
// change time. A search uses it only to prove files different, so that a file whose sums
// differ from those of every other candidate of its size need not be read; files that may be
// equal are always read and compared byte for byte. A stale or foreign entry can therefore at
// worst hide a duplicate, never make one. The file is disposable: a damaged one is set aside
// and started anew, and a search runs on without it when even that fails.
//
// One object per search, made by the search task and shared by its compare workers: every
// method locks. Writes wait in memory and go in one transaction per Flush (and one per
// kFlushEvery entries). Nothing throws but std::bad_alloc.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "search/ContentCompare.h"
#include "store/Database.h"

namespace brindle {

class TChecksumCache {
 public:
  static constexpr std::int64_t kDefaultMaxBytes = std::int64_t{256} << 20;
  // Entries of files no search has seen for this many days are dropped.
  static constexpr std::int64_t kKeepDays = 90;
  static constexpr std::size_t kFlushEvery = 100000;

  // $XDG_CACHE_HOME/brindle/cache.db; "" without a home.
  [[nodiscard]] static std::string DefaultPath();
  // Opens or creates the cache at path; nullptr (with the reason in warning) when it cannot.
  // maxBytes: the size the file is trimmed back under, oldest entries first.
  [[nodiscard]] static std::unique_ptr<TChecksumCache> Open(
      const std::string& path, std::string& warning, std::int64_t maxBytes = kDefaultMaxBytes);
  ~TChecksumCache();
  TChecksumCache(const TChecksumCache&) = delete;
  TChecksumCache& operator=(const TChecksumCache&) = delete;

  // The sums kept for each file (all Has* false where none are kept for it in its present
  // identity). Entries found are marked seen today.
  void Lookup(const std::vector<TContentFile>& files, std::vector<TFileSums>& sums);
  // Keeps sums for the file, replacing what was kept for its inode.
  void Remember(const TContentFile& file, const TFileSums& sums);
  // Writes what waits, then drops the entries unseen for kKeepDays and trims the file to its
  // size. False when the writes could not be made (they are dropped: the cache is disposable).
  bool Flush();
  // The day the cache counts as today (days since the Unix epoch); tests move it.
  void SetToday(std::int64_t day) { FToday = day; }

 private:
  TChecksumCache(std::unique_ptr<TDatabase> database, std::int64_t maxBytes);
  // The row id of the filesystem of file, added when new; -1 when it cannot be named.
  std::int64_t FilesystemOf(const TContentFile& file);
  // Lookups share one read transaction, ended before anything is written.
  bool BeginReading();
  void EndReading();
  bool WritePending();
  void Trim();

  struct TPending {
    std::int64_t Filesystem;
    TFileIdentity Identity;
    TFileSums Sums;
  };
  struct TSeen {
    std::int64_t Filesystem;
    std::uint64_t Inode;
  };

  std::mutex FLock;
  std::unique_ptr<TDatabase> FDatabase;
  TStatement FFind;  // prepared once: a search looks up every candidate of a shared size
  std::int64_t FMaxBytes;
  std::int64_t FToday;
  bool FReading = false;
  std::unordered_map<std::uint64_t, std::int64_t> FFilesystems;  // device -> row id
  std::vector<TPending> FPending;
  std::vector<TSeen> FSeen;
};

// The cache of the running search, shared by its compare workers; nullptr when the search has
// none. Each worker holds its copy until it ends, so the search task may let go of it first.
[[nodiscard]] std::shared_ptr<TChecksumCache> SearchChecksumCache();
void SetSearchChecksumCache(std::shared_ptr<TChecksumCache> cache);

// Which of files of one size, whose cached sums are sums, must be read to find their equal
// contents: false for a file that some kind of sum (head, then tail, then whole) known for
// every candidate proves different from all the others. Every file with no sum at all makes
// every file need reading.
[[nodiscard]] std::vector<bool> FilesToRead(const std::vector<TFileSums>& sums);

// SplitByContent through options.Cache (plain SplitByContent without one): the files the cache
// proves different from all others are left unread, the rest are compared as ever, and what
// that comparison learns is kept for the next search. Same contract as SplitByContent.
[[nodiscard]] std::vector<TContentClass> SplitByContentCached(
    const std::vector<TContentFile>& files, const TCancellationToken& token,
    const TContentCompareOptions& options, TSkipTally* skips, TFolderCache* folders);

}  // namespace brindle
