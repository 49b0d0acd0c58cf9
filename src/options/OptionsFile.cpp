#include "options/OptionsFile.h"

#include <zstd.h>

#include "options/OptionsStore.h"
#include "platform/ProgramFolder.h"
#include "platform/SettingsFile.h"

namespace brindle {
namespace {

[[noreturn]] void Throw(const std::string& path, const TSettingsFileFailure& failure) {
  throw EOptionsFileError(path, failure.Text());
}

std::string Join(std::string folder, std::string_view name) {
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  return folder + "/" + std::string(name);
}

// The largest file a valid store can be: the header plus a worst-case compressed body.
std::size_t MaxOptionsFileSize() {
  return kOptionsHeaderSize + ZSTD_compressBound(kMaxOptionsBodySize);
}

}  // namespace

std::string OptionsPathFor(const std::string& programFolder, std::string_view fileName) {
  // Only a file that is already there makes the program folder the place: a writable program
  // folder is no sign of a portable copy (root can write to /usr/bin).
  if (!programFolder.empty()) {
    const std::string beside = Join(programFolder, fileName);
    if (SettingsPathExists(beside)) return beside;
  }
  const std::string config = UserConfigFolder();
  if (config.empty()) return {};
  return Join(config + "/brindle", fileName);
}

std::string DefaultOptionsPath() {
  return OptionsPathFor(ProgramFolder());
}

bool OptionsFileExists(const std::string& path) {
  return SettingsPathExists(path);
}

std::vector<std::uint8_t> ReadOptionsFile(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  TSettingsFileFailure failure;
  if (!ReadSettingsFile(path, MaxOptionsFileSize(), bytes, failure)) {
    if (failure.What == "is too large") failure.What = "is too large to be an options file";
    Throw(path, failure);
  }
  return bytes;
}

void ReplaceOptionsFile(const std::string& path, std::span<const std::uint8_t> bytes) {
  TSettingsFileFailure failure;
  // The settings folder does not exist before the first save; other missing folders are made
  // the same way, private to the user.
  if (const auto slash = path.rfind('/'); slash != std::string::npos && slash != 0) {
    const std::string folder = path.substr(0, slash);
    if (!SettingsPathExists(folder) && !CreateSettingsFolder(folder, failure)) Throw(path, failure);
  }
  if (!ReplaceSettingsFile(path, bytes, failure)) Throw(path, failure);
}

}  // namespace brindle
