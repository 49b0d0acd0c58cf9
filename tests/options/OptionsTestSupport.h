/*
 * Helpers shared by the options tests. Sample builds an options object whose properties differ
 * from a fresh one's, so comparing after a save, load or conversion shows whether each property
 * came through. TOptionsFolderTest makes a unique folder under /tmp in SetUp and removes it with
 * all its contents in TearDown. Tests name their files inside it with PathOf. WriteBytes and
 * ReadAllBytes put raw bytes into a file and read them back, which lets a test plant a damaged
 * file or compare a copy exactly.
 */
#pragma once
// Shared pieces of the options tests: a sample object whose every property differs from a
// fresh object's, and a fixture with a private temporary folder.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "options/DuplicateRemoveOptions.h"

namespace brindle::test {

// Every property set to a value unlike a fresh object's, apart from one empty mask list.
inline TDuplicateRemoveOptions Sample() {
  TDuplicateRemoveOptions o;
  // Several roots are joined by ';', some with non-ASCII names, so both the separator and UTF-8
  // text must survive a round trip.
  o.SelectedDrive = "/;/mnt/données;/media/写真";
  o.AvailableExecutableTypes = "*.bat;*.exe";
  // A list may repeat a mask, and Sample keeps the repeat as it stands.
  o.AvailableDocumentsTypes = "*.dot;*.dot";
  o.AvailableImagesTypes = "*.jpg";
  // This is the one empty list, so tests using Sample also cover an empty value.
  o.AvailableMusicTypes = "";
  o.AvailableVideosTypes = "*.mkv;*.mp4";
  o.AvailablePhoneTypes = "*.apk";
  o.AvailableConsoleTypes = "*.nes";
  o.AvailableArchiveTypes = "*.zip;*.7z";
  o.EnableExecutableType = true;
  o.EnableDocumentsType = true;
  o.EnableImagesType = true;
  o.EnableMusicType = true;
  o.EnableVideoType = true;
  o.EnablePhoneType = true;
  o.EnableConsoleType = true;
  o.EnableArchiveType = true;
  o.EnableSameFilenameSearch = true;
  o.EnableSameContentSearch = true;
  o.EnableSameFilesizeSearch = true;
  o.EnableDateTimeFilter = true;
  o.EnableFilesizeFilter = true;
  o.EnableFileattributesFilter = true;
  o.EnabledFilterCreateDatetime = true;
  o.EnabledFilterModifiedDatetime = true;
  o.EnabledFilterAccessedDatetime = true;
  // The date values have fractional parts, and one is negative and one large, so a round trip that
  // loses precision or sign fails the comparison.
  o.FilterCreateDatetimeLessValue = 45000.125;
  o.FilterCreateDatetimeMoreValue = 45001.5;
  o.FilterModifiedDatetimeLessValue = 44000.0000011574;
  o.FilterModifiedDatetimeMoreValue = 46000.999988426;
  o.FilterAccessDatetimeLessValue = -1.75;
  o.FilterAccessDatetimeMoreValue = 2958465.99999;
  o.FilterSizeCompareMode = 2;
  o.FilterSizeUnitMode = 3;
  o.FilterSizeValue = kMaxFilterSizeValue;  // the largest value a loaded file keeps
  o.FilterEnabledSkipHiddenFile = true;
  o.FilterEnabledSkipSystemFile = true;
  // The mode numbers are just non-default picks; the negative access mode shows that a negative
  // value must be kept too.
  o.FilterCreateDatetimeSelectedMode = 4;
  o.FilterModifiedDatetimeSelectedMode = 5;
  o.FilterAccessDatetimeSelectedMode = -6;
  return o;
}

class TOptionsFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X's in place and creates the folder, so afterwards pattern holds
    // the new folder's path.
    char pattern[] = "/tmp/brindle-options-XXXXXX";
    // If this ASSERT fails, SetUp aborts the test before FFolder is ever used.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    FFolder = pattern;
  }
  void TearDown() override {
    // remove_all with an error_code reports failure instead of throwing, so a failed cleanup can't
    // fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(FFolder, ignored);
  }
  [[nodiscard]] std::string PathOf(const std::string& name) const { return FFolder + "/" + name; }
  void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) const {
    // trunc drops any earlier content, so rewriting a path leaves exactly the given bytes.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  std::string FFolder;
};

// A file that can't be opened yields an empty vector, because the iterators compare equal at once.
[[nodiscard]] inline std::vector<std::uint8_t> ReadAllBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace brindle::test
