#pragma once
// The system calls of a one-filesystem folder walk: open the top folder, open a folder below it
// without following any symbolic link and without leaving the top, read a folder's entries in
// large batches, and ask the type of an entry the folder did not type.
//
// TWalkFolder and TFolderEntryReader are owned by one thread (the walk's); the free functions
// are stateless and may run on any thread. Nothing here throws; failures come back as false or
// as an errno value.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/FileDescriptor.h"
#include "platform/FileIdentity.h"

namespace brindle {

// What a folder entry is, as the folder or a stat without following links says.
enum class TEntryType : std::uint8_t {
  etUnknown,  // the folder did not say (ask EntryTypeAt)
  etFolder,
  etRegular,
  etSymbolicLink,
  etFifo,
  etSocket,
  etCharacterDevice,
  etBlockDevice
};

// An open folder; owns its descriptor (closed when it goes). Move-only.
class TWalkFolder {
 public:
  TWalkFolder() = default;

  // Opens path as a folder, read-only. Symbolic links on the way are followed: the top is the
  // user's choice. On failure the folder is closed and error holds the errno value.
  [[nodiscard]] static TWalkFolder OpenTop(const std::string& path, int& error);

  // Opens the folder at relative (a path below this folder; "" is this folder itself). No
  // symbolic link is followed anywhere on the way and nothing outside this folder is reached;
  // where the kernel can say so (openat2), a mount point on the way fails with EXDEV. On
  // failure the result is closed and error holds the errno value.
  [[nodiscard]] TWalkFolder OpenBelow(const std::string& relative, int& error) const;

  [[nodiscard]] bool IsOpen() const { return FDescriptor.Valid(); }
  [[nodiscard]] int Descriptor() const { return FDescriptor.Get(); }

  // The folder's device and inode (and the rest of TFileIdentity); false with error set when
  // the system cannot say.
  [[nodiscard]] bool Identify(TFileIdentity& identity, int& error) const;

 private:
  explicit TWalkFolder(int descriptor) : FDescriptor(descriptor) {}
  TFileDescriptor FDescriptor;
};

// One entry of a folder, valid until the reader's next call.
struct TFolderEntry {
  const char* Name = nullptr;  // never "." or ".."
  TEntryType Type = TEntryType::etUnknown;
};

// Reads the entries of one folder after another with getdents64, through one buffer that is
// kept across folders.
class TFolderEntryReader {
 public:
  TFolderEntryReader();
  ~TFolderEntryReader();
  TFolderEntryReader(const TFolderEntryReader&) = delete;
  TFolderEntryReader& operator=(const TFolderEntryReader&) = delete;

  // Starts on folder, which must stay open until the reader is started again or dropped.
  void Start(const TWalkFolder& folder);
  // The next entry; false at the end of the folder or on a failure (then Error() != 0 and the
  // entries handed out before stay valid results).
  [[nodiscard]] bool Next(TFolderEntry& entry);
  [[nodiscard]] int Error() const { return FError; }

 private:
  std::unique_ptr<unsigned char[]> FBuffer;
  int FDescriptor = -1;
  std::size_t FPosition = 0;
  std::size_t FLength = 0;
  int FError = 0;
};

// The type of the entry name of folder, without following a symbolic link; etUnknown with
// error set when it cannot be asked (ENOENT: it is gone).
[[nodiscard]] TEntryType EntryTypeAt(const TWalkFolder& folder, const char* name, int& error);

// The identity of the folder at path, following symbolic links; false when it cannot be read.
[[nodiscard]] bool IdentifyPath(const std::string& path, TFileIdentity& identity);

}  // namespace brindle
