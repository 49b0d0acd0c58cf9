#pragma once
// The compare worker: the body of a "worker_comparefile_thread" task, one per extension. It
// reads the facts of its files, drops what the filters exclude, groups by the chosen criteria
// in stages, publishes its groups to the duplicate map and reports each counted group.
// Everything here runs on the worker's own thread.

#include <string>

#include "common/Task.h"
#include "search/Grouping.h"
#include "search/SearchTypes.h"

namespace brindle {

// Task body. Reads the parameter "parame_comparefileparameters"
// (std::shared_ptr<TCompareThreadParameter>); without it the worker ends at once.
void CompareWorkerBody(TTask& task);

// The record of one path, or nullptr when the file is left out: by a filter of order, because
// it is not a regular file (links, FIFOs, sockets, devices, folders), or because it no longer
// exists. A file whose facts cannot be read has FileSize -1, times 0 and counts as hidden and
// system. When skips is given, a file that no longer exists is added as skVanished, and one
// that a filter leaves out because its facts cannot be read as skUnreadable. known, when given
// and not Failed, is what the volume index learned of the file: taken instead of a query.
// folders, when given, serves the query's lookup (see TFolderCache).
[[nodiscard]] PFileProperties BuildFileProperties(std::string path,
                                                  const TCompareThreadParameter& order,
                                                  TSkipTally* skips = nullptr,
                                                  const TFileFacts* known = nullptr,
                                                  TFolderCache* folders = nullptr);

// The candidates of order, in the order of OriginalFiles. A path leading to a file that an
// earlier candidate already is (same device and inode: hard links, overlapping roots, bind
// mounts) is no candidate of its own: it goes, each once, into that candidate's
// FileOtherPaths. Stops reading at a cancel. The paths are moved out of
// order.OriginalFiles, which is left empty, and so is order.KnownFacts (used where it has an
// entry per path). Skips are recorded as BuildFileProperties says.
[[nodiscard]] TCandidates ReadCandidates(TCompareThreadParameter& order,
                                         const TCancellationToken& token,
                                         TSkipTally* skips = nullptr);

// How many files of a set one worker may keep open at once when the process may hold limit
// files open (see OpenFileLimit; -1: unknown): the limit shared by the ten workers, after room
// for the walk, the folders each worker keeps and the program's own files, at most
// TContentCompareOptions' default and at least 1. Past the limit, opening a file fails, and the
// file would be reported unreadable instead of compared.
[[nodiscard]] std::size_t KeptOpenFilesPerWorker(long limit);

// The grouping stages that modes ask for, with countGroup called for each group that counts.
// Every set of modes but name alone needs sizes: a candidate whose size could not be read is
// then added to state.Skips as skUnreadable, and so is each file the content stage could not
// compare.
void RunGroupingStages(TCandidates& candidates, TSearchDuplicateModes modes, TGroupingState& state,
                       const TCancellationToken& token, const TCountGroup& countGroup,
                       const TContentCompareOptions& options = {});

}  // namespace brindle
