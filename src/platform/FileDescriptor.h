#pragma once
// TFileDescriptor: owns one file descriptor and closes it when it goes. The close goes through
// Sys() (SysCalls.h), so that a test seam sees it like every other call of a file operation.
// Move-only; one owner, any thread.

namespace brindle {

class TFileDescriptor {
 public:
  TFileDescriptor() = default;
  explicit TFileDescriptor(int fd) : FFd(fd) {}
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;
  TFileDescriptor(TFileDescriptor&& other) noexcept : FFd(other.FFd) { other.FFd = -1; }
  TFileDescriptor& operator=(TFileDescriptor&& other) noexcept;
  ~TFileDescriptor() { Reset(); }

  [[nodiscard]] int Get() const { return FFd; }
  [[nodiscard]] bool Valid() const { return FFd >= 0; }
  // Closes now; returns close()'s result (0 when nothing was open). errno is close()'s.
  int Reset();
  // Gives up ownership without closing; -1 when nothing was owned.
  [[nodiscard]] int Release();

 private:
  int FFd = -1;
};

}  // namespace brindle
