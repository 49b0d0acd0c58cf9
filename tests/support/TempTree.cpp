/*
 * Creates a private temporary root with mkdtemp and builds files, folders, links, fifos and socket
 * nodes under it with POSIX and std::filesystem calls. Every builder turns a path relative to the
 * root into a full path through Path, makes missing parent folders, and returns the path even when
 * the step fails. Failures are recorded with ADD_FAILURE, so the test goes on. The destructor
 * keeps the tree for inspection when the current test has failed, and removes it otherwise.
 */
#include "support/TempTree.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace brindle::test {
namespace {

void Fail(const char* what, const std::string& path) {
  // Reads errno, so it has to be called right after the failing call, before anything else can
  // change errno.
  ADD_FAILURE() << what << " " << path << ": " << std::strerror(errno);
}

}  // namespace

TTempTree::TTempTree(const std::string& base) {
  const char* temporary = std::getenv("TMPDIR");
  const std::string folder =
      !base.empty() ? base : (temporary != nullptr && *temporary != '\0' ? temporary : "/tmp");
  std::string pattern = folder + "/brindle-tree-XXXXXX";
  // mkdtemp needs a writable, NUL-terminated buffer, so the pattern is copied into one.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) Fail("mkdtemp", pattern);
  FRoot = buffer.data();
}

TTempTree::~TTempTree() {
  // HasFailure covers every failure of the running test, not just those coming from this tree.
  if (::testing::Test::HasFailure()) {
    std::fprintf(stderr, "kept the test tree %s\n", FRoot.c_str());
    return;
  }
  std::error_code ignored;
  std::filesystem::remove_all(FRoot, ignored);
}

std::string TTempTree::Path(std::string_view relative) const {
  // Plain concatenation with no normalisation: "a/b" gives root + "/a/b".
  return FRoot + "/" + std::string(relative);
}

void TTempTree::MakeParents(const std::string& path) {
  std::error_code error;
  // create_directories succeeds when the folders already exist; for root/a/b.txt it makes root/a.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
  if (error) ADD_FAILURE() << "cannot create the folders of " << path << ": " << error.message();
}

std::string TTempTree::WriteFile(std::string_view relative, std::string_view content) {
  const std::string path = Path(relative);
  MakeParents(path);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  // Checking the stream after the write catches both a failed open and a failed write.
  if (!out) ADD_FAILURE() << "cannot write " << path;
  return path;
}

std::string TTempTree::WriteFilled(std::string_view relative, std::size_t size, char fill) {
  return WriteFile(relative, std::string(size, fill));
}

std::string TTempTree::MakeDir(std::string_view relative) {
  const std::string path = Path(relative);
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) ADD_FAILURE() << "cannot create " << path << ": " << error.message();
  return path;
}

std::string TTempTree::HardLink(std::string_view existing, std::string_view relative) {
  const std::string path = Path(relative);
  MakeParents(path);
  // existing is also relative to the root; only the new link's parent folders are made.
  if (::link(Path(existing).c_str(), path.c_str()) != 0) Fail("link", path);
  return path;
}

std::string TTempTree::SymLink(std::string_view target, std::string_view relative) {
  const std::string path = Path(relative);
  MakeParents(path);
  // The target is not passed through Path, so a relative target resolves from the link's folder.
  if (::symlink(std::string(target).c_str(), path.c_str()) != 0) Fail("symlink", path);
  return path;
}

std::string TTempTree::Fifo(std::string_view relative) {
  const std::string path = Path(relative);
  MakeParents(path);
  // The mode 0644 is further reduced by the process umask.
  if (::mkfifo(path.c_str(), 0644) != 0) Fail("mkfifo", path);
  return path;
}

std::string TTempTree::Socket(std::string_view relative) {
  const std::string path = Path(relative);
  MakeParents(path);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path must also hold the terminating NUL, so a path as long as the array is refused; deep
  // roots can reach this limit.
  if (path.size() >= sizeof address.sun_path) {
    ADD_FAILURE() << "socket path too long: " << path;
    return path;
  }
  // Copies size() + 1 bytes so that the terminating NUL is included.
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // bind creates the socket node on disk; closing the descriptor afterwards leaves that node in
  // place.
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    Fail("socket", path);
  }
  if (fd >= 0) ::close(fd);
  return path;
}

void TTempTree::Remove(std::string_view relative) {
  std::error_code error;
  // Removes a file or an empty folder only; a path that is already missing is not an error here.
  std::filesystem::remove(Path(relative), error);
  if (error) ADD_FAILURE() << "cannot remove " << Path(relative) << ": " << error.message();
}

void TTempTree::SetTimes(std::string_view relative, std::time_t accessed, std::time_t modified) {
  // utimensat takes the access time first and the modification time second; nanoseconds are zero.
  const timespec times[2] = {{accessed, 0}, {modified, 0}};
  const std::string path = Path(relative);
  // AT_SYMLINK_NOFOLLOW sets the times of a symlink itself rather than of its target.
  if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) Fail("utimensat", path);
}

}  // namespace brindle::test
