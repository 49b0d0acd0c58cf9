#pragma once
// What tells a run of this program that another run is still alive: a lock held for the whole
// run, the process id and the boot it belongs to. Any thread; nothing throws.
//
// The lock is an open-file-description lock on one byte of a shared lock file, the byte at the
// run's id: the kernel drops it when the process ends in whatever way, so a free byte proves
// that no process holds that run any more, and two instances never wait for each other.

#include <cstdint>
#include <string>

#include "platform/FileDescriptor.h"

namespace brindle {

class TRunLock {
 public:
  TRunLock() = default;
  // Takes the byte at run of lockFile (created 0600 when missing). Valid() is false when the
  // file cannot be opened or another process holds that byte.
  TRunLock(const std::string& lockFile, std::int64_t run);
  [[nodiscard]] bool Valid() const { return FFile.Valid(); }

 private:
  TFileDescriptor FFile;
};

// True when some process holds the byte at run of lockFile. A lock file that cannot be read
// counts as held, so that a run is never taken for dead on a guess.
[[nodiscard]] bool IsRunLockHeld(const std::string& lockFile, std::int64_t run);

// This boot's id (/proc/sys/kernel/random/boot_id), "" when unknown.
[[nodiscard]] std::string BootId();

// True when a process with that id exists (also one of another user).
[[nodiscard]] bool ProcessExists(std::int64_t pid);

// The id of this process.
[[nodiscard]] std::int64_t OwnProcessId();

}  // namespace brindle
