#pragma once
// The tree of empty files that the volume index benchmarks walk: files in folders of 500, two
// levels deep, with a handful of extensions (one in six without any).

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>

namespace brindle::bench {

inline constexpr const char* kTreeExtensions[] = {".txt", ".jpg", ".mp3", ".pdf", ".doc", ""};

inline void MakeEmptyFileTree(const std::string& top, std::size_t files) {
  std::string folder;
  for (std::size_t i = 0; i < files; ++i) {
    if (i % 500 == 0) {
      char name[64];
      std::snprintf(name, sizeof name, "/g%03zu/d%05zu", i / 10000, i / 500);
      folder = top + name;
      std::filesystem::create_directories(folder);
    }
    char name[64];
    std::snprintf(name, sizeof name, "/file%07zu%s", i, kTreeExtensions[i % 6]);
    const int fd = open((folder + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
  }
}

}  // namespace brindle::bench
