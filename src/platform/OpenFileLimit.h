#pragma once
// The number of files this process may hold open at once. Compare workers keep up to a few
// hundred files of a set open each, ten workers at a time, which the usual soft limit of 1,024
// would cut short: the files past it would be reported unreadable. Where even the hard limit is
// that low, each worker keeps fewer open (KeptOpenFilesPerWorker).

namespace brindle {

// Raises the soft limit on open files to the hard limit (nothing when it is there already, or
// when the system refuses). Returns the soft limit in force afterwards, or -1 when it cannot
// be read. Also makes the table of descriptors ready for many open files, which costs the
// process a wait when it happens later with threads running. Call once at program start,
// before any thread starts.
long RaiseOpenFileLimit();

// The soft limit on open files in force now (0x7fffffff for none), or -1 when it cannot be read.
[[nodiscard]] long OpenFileLimit();

}  // namespace brindle
