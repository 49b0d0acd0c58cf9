#pragma once
// A TSysCalls that behaves like the real one except where a test asks otherwise: fail the Nth
// call of one kind with a chosen errno, or run something just before it. Installed for the
// lifetime of the object.

#include <fcntl.h>

#include <cerrno>
#include <functional>
#include <map>
#include <utility>

#include "platform/SysCalls.h"

namespace brindle::test {

enum class TCall {
  OpenAt,
  Read,
  PRead,
  Write,
  FStat,
  FStatAt,
  UnlinkAt,
  RenameAt,
  RenameAt2,
  LinkAt,
  MkdirAt,
  FSync,
  FChmod,
  FUTimens,
  DedupeRange
};

class TFaultySysCalls : public TSysCalls {
 public:
  TFaultySysCalls() { FPrevious = InstallSysCalls(this); }
  ~TFaultySysCalls() override { InstallSysCalls(FPrevious); }
  TFaultySysCalls(const TFaultySysCalls&) = delete;
  TFaultySysCalls& operator=(const TFaultySysCalls&) = delete;

  // Call number nth (from 1) of this kind fails with error; every later one too when sticky.
  void FailOn(TCall call, int nth, int error, bool sticky = false) {
    FFaults[call] = {nth, error, sticky};
  }
  // Runs action just before call number nth of this kind (several calls may each have one).
  void Before(TCall call, int nth, std::function<void()> action) {
    FActions[{call, nth}] = std::move(action);
  }
  // Every open of an unnamed file (O_TMPFILE) fails with error, as on a filesystem without them.
  void RefuseUnnamedFiles(int error) { FUnnamedError = error; }
  [[nodiscard]] int Count(TCall call) const {
    auto it = FCounts.find(call);
    return it == FCounts.end() ? 0 : it->second;
  }

  int OpenAt(int d, const char* p, int f, mode_t m) override {
    if (Hit(TCall::OpenAt)) return -1;
    if (FUnnamedError != 0 && (f & O_TMPFILE) == O_TMPFILE) {
      errno = FUnnamedError;
      return -1;
    }
    return TSysCalls::OpenAt(d, p, f, m);
  }
  ssize_t Read(int fd, void* b, std::size_t n) override {
    return Hit(TCall::Read) ? -1 : TSysCalls::Read(fd, b, n);
  }
  ssize_t PRead(int fd, void* b, std::size_t n, off_t o) override {
    return Hit(TCall::PRead) ? -1 : TSysCalls::PRead(fd, b, n, o);
  }
  ssize_t Write(int fd, const void* b, std::size_t n) override {
    return Hit(TCall::Write) ? -1 : TSysCalls::Write(fd, b, n);
  }
  int FStat(int fd, struct stat* s) override {
    return Hit(TCall::FStat) ? -1 : TSysCalls::FStat(fd, s);
  }
  int FStatAt(int d, const char* p, struct stat* s, int f) override {
    return Hit(TCall::FStatAt) ? -1 : TSysCalls::FStatAt(d, p, s, f);
  }
  int UnlinkAt(int d, const char* p, int f) override {
    return Hit(TCall::UnlinkAt) ? -1 : TSysCalls::UnlinkAt(d, p, f);
  }
  int RenameAt(int a, const char* b, int c, const char* d) override {
    return Hit(TCall::RenameAt) ? -1 : TSysCalls::RenameAt(a, b, c, d);
  }
  int RenameAt2(int a, const char* b, int c, const char* d, unsigned int f) override {
    return Hit(TCall::RenameAt2) ? -1 : TSysCalls::RenameAt2(a, b, c, d, f);
  }
  int LinkAt(int a, const char* b, int c, const char* d, int f) override {
    return Hit(TCall::LinkAt) ? -1 : TSysCalls::LinkAt(a, b, c, d, f);
  }
  int MkdirAt(int d, const char* p, mode_t m) override {
    return Hit(TCall::MkdirAt) ? -1 : TSysCalls::MkdirAt(d, p, m);
  }
  int FSync(int fd) override { return Hit(TCall::FSync) ? -1 : TSysCalls::FSync(fd); }
  int FChmod(int fd, mode_t m) override {
    return Hit(TCall::FChmod) ? -1 : TSysCalls::FChmod(fd, m);
  }
  int FUTimens(int fd, const struct timespec t[2]) override {
    return Hit(TCall::FUTimens) ? -1 : TSysCalls::FUTimens(fd, t);
  }
  int DedupeRange(int fd, struct file_dedupe_range* r) override {
    return Hit(TCall::DedupeRange) ? -1 : TSysCalls::DedupeRange(fd, r);
  }

 private:
  struct TFault {
    int Nth = 0;
    int Error = 0;
    bool Sticky = false;
  };

  // Counts the call; runs a pending action; true (errno set) when it must fail.
  bool Hit(TCall call) {
    const int count = ++FCounts[call];
    if (auto action = FActions.find({call, count}); action != FActions.end()) {
      // The action itself may make system calls; they must not be counted or failed.
      TSysCalls* self = InstallSysCalls(nullptr);
      action->second();
      InstallSysCalls(self);
    }
    if (auto fault = FFaults.find(call); fault != FFaults.end()) {
      const TFault& f = fault->second;
      if (count == f.Nth || (f.Sticky && count > f.Nth)) {
        errno = f.Error;
        return true;
      }
    }
    return false;
  }

  TSysCalls* FPrevious = nullptr;
  std::map<TCall, TFault> FFaults;
  std::map<std::pair<TCall, int>, std::function<void()>> FActions;
  int FUnnamedError = 0;
  std::map<TCall, int> FCounts;
};

}  // namespace brindle::test
