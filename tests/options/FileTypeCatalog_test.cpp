/*
 * Checks the built-in file-type catalog for each category in kAllFileTypeCategories. It covers the
 * default semicolon-separated mask strings, the tree of groups and rows used for editing, and
 * finding a category by command name or label. Default strings hold bare masks. Tree rows may add
 * a description after a semicolon, and CategoryRows lists grouped rows before a category's own
 * rows. The counts here are fixed figures of the catalog, so adding or removing a type means
 * updating them.
 */
#include "options/FileTypeCatalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "common/TextSplit.h"

namespace brindle {
namespace {

using enum TEditFiletypeMode;

// The counts below rely on Split returning one piece per mask, in order and with repeats kept.
TStringArray Split(const std::string& text) {
  TStringArray pieces;
  SplitText(text, MakeSeparatorSet(";"), false, pieces);
  return pieces;
}

TEST(FileTypeCatalog, DefaultStringsHaveTheCatalogCountsAndClean) {
  // Indexed by the category's enum value, so the order must follow TEditFiletypeMode.
  const std::size_t expected[] = {16, 201, 50, 59, 78, 15, 25, 65};
  for (TEditFiletypeMode mode : kAllFileTypeCategories) {
    SCOPED_TRACE(std::string(FileTypeCategoryName(mode)));
    const std::string types = DefaultCategoryTypes(mode);
    const TStringArray masks = Split(types);
    EXPECT_EQ(masks.size(), expected[static_cast<std::size_t>(mode)]);
    // No leading or trailing separator and no spaces, so splitting yields no empty or padded
    // masks.
    EXPECT_NE(types.front(), ';');
    EXPECT_NE(types.back(), ';');
    EXPECT_EQ(types.find(' '), std::string::npos);
    for (const std::string& mask : masks) {
      // Each mask is "*." plus at least one character, all lower-case. A size of 2 would be a bare
      // "*.".
      ASSERT_GT(mask.size(), 2u) << mask;
      EXPECT_EQ(mask.substr(0, 2), "*.");
      EXPECT_TRUE(std::none_of(mask.begin(), mask.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) << mask;
    }
  }
}

TEST(FileTypeCatalog, ExecutableDefaultCarriesMasksOnly) {
  // The default string drops the descriptions that tree rows carry, as the check on the first
  // *.bat row shows.
  EXPECT_EQ(DefaultCategoryTypes(sfmExecutable),
            "*.bat;*.chm;*.cmd;*.com;*.dll;*.exe;*.hta;*.lnk;*.mdb;*.msi;*.mst;*.ocx;*.pif;*.scr;"
            "*.sct;*.sys");
  EXPECT_EQ(CategoryRows(sfmExecutable).front(), "*.bat;Batch file");
}

TEST(FileTypeCatalog, RepeatedMasksStayInEachList) {
  const TStringArray documents = Split(DefaultCategoryTypes(sfmDocuments));
  // *.dot appears twice in Documents, and both copies stay in the default string.
  EXPECT_EQ(std::count(documents.begin(), documents.end(), "*.dot"), 2);

  struct TCase {
    const char* Mask;
    TEditFiletypeMode First;
    TEditFiletypeMode Second;
  };
  // Each mask here belongs to two categories and must appear exactly once in each list, not only
  // in the first.
  const TCase cases[] = {
      {"*.chm", sfmExecutable, sfmDocuments}, {"*.mdb", sfmExecutable, sfmDocuments},
      {"*.scr", sfmExecutable, sfmVideo},     {"*.djv", sfmDocuments, sfmImages},
      {"*.djvu", sfmDocuments, sfmImages},    {"*.mat", sfmDocuments, sfmMusic},
      {"*.pa", sfmDocuments, sfmVideo},       {"*.svd", sfmDocuments, sfmVideo},
      {"*.iff", sfmImages, sfmMusic},         {"*.raw", sfmImages, sfmMusic},
      {"*.psp", sfmImages, sfmVideo},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Mask);
    for (TEditFiletypeMode mode : {c.First, c.Second}) {
      const TStringArray masks = Split(DefaultCategoryTypes(mode));
      EXPECT_EQ(std::count(masks.begin(), masks.end(), c.Mask), 1);
    }
  }
}

TEST(FileTypeCatalog, TreeFollowsTheGroupsInOrder) {
  const TFileTypeNode& documents = FileTypeCategory(sfmDocuments);
  EXPECT_EQ(documents.Caption, "Documents");
  // Documents has no rows of its own. Its rows sit in groups named by DocumentGroupNames, in that
  // order. The first group has zero direct rows because its rows live in its own subgroups.
  ASSERT_EQ(documents.Groups.size(), DocumentGroupNames.size());
  EXPECT_TRUE(documents.Rows.empty());
  const std::size_t documentCounts[] = {0, 11, 27, 1, 10, 8, 6, 5, 2, 38};
  for (std::size_t i = 0; i < DocumentGroupNames.size(); ++i) {
    EXPECT_EQ(documents.Groups[i].Caption, DocumentGroupNames[i]);
    EXPECT_EQ(documents.Groups[i].Rows.size(), documentCounts[i]) << DocumentGroupNames[i];
  }

  const TFileTypeNode& office = documents.Groups[0];
  ASSERT_EQ(office.Groups.size(), OfficeGroupNames.size());
  // Row counts per Office subgroup, in OfficeGroupNames order. Every row in these subgroups must
  // contain a semicolon-separated description.
  const std::size_t officeCounts[] = {22, 11, 1, 9, 3, 2, 14, 2, 6, 16, 7};
  for (std::size_t i = 0; i < OfficeGroupNames.size(); ++i) {
    const TFileTypeNode& group = office.Groups[i];
    EXPECT_EQ(group.Caption, OfficeGroupNames[i]);
    EXPECT_EQ(group.Rows.size(), officeCounts[i]) << OfficeGroupNames[i];
    EXPECT_TRUE(group.Groups.empty());
    for (std::string_view row : group.Rows) {
      EXPECT_NE(row.find(';'), std::string_view::npos) << "Office rows carry a description: " << row;
    }
  }
  // The second Office subgroup must hold the .docx row with its description.
  const auto word = office.Groups[1].Rows;
  EXPECT_NE(std::find(word.begin(), word.end(),
                      "*.docx;Microsoft Word 2007/2010 Open XML document file"),
            word.end());

  const TFileTypeNode& videos = FileTypeCategory(sfmVideo);
  ASSERT_EQ(videos.Groups.size(), 2u);
  EXPECT_EQ(videos.Groups[0].Caption, "DVD Video");
  EXPECT_EQ(videos.Groups[1].Caption, "Blu-RAY");
  // Video has two groups plus 70 rows of its own.
  EXPECT_EQ(videos.Rows.size(), 70u);
  // Grouped rows come before the category's own rows.
  EXPECT_EQ(CategoryRows(sfmVideo).front(), "*.bup");
  // Pinning index 0 and index 8 makes any reordering of the grouped or own rows show up here.
  EXPECT_EQ(CategoryRows(sfmVideo)[8], "*.3gp");

  for (TEditFiletypeMode mode : kAllFileTypeCategories) {
    // Each root's caption equals FileTypeCategoryNames at its enum index.
    EXPECT_EQ(FileTypeCategory(mode).Caption, FileTypeCategoryNames[static_cast<std::size_t>(mode)]);
  }
}

TEST(FileTypeCatalog, OnlyExecutableAndOfficeRowsCarryDescriptions) {
  for (TEditFiletypeMode mode : kAllFileTypeCategories) {
    const TFileTypeNode& root = FileTypeCategory(mode);
    for (std::string_view row : root.Rows) {
      // Among a root's own rows, only Executable rows carry a description.
      EXPECT_EQ(row.find(';') != std::string_view::npos, mode == sfmExecutable) << row;
    }
    for (std::size_t i = 0; i < root.Groups.size(); ++i) {
      if (mode == sfmDocuments && i == 0) continue;  // Microsoft Office, checked above
      for (std::string_view row : root.Groups[i].Rows) EXPECT_EQ(row.find(';'), std::string_view::npos) << row;
    }
  }
}

TEST(FileTypeCatalog, FindsCategoriesByCommandNameOrLabel) {
  const char* names[] = {"executable", "documents", "images", "music", "videos", "phone", "console", "archive"};
  for (TEditFiletypeMode mode : kAllFileTypeCategories) {
    const char* name = names[static_cast<std::size_t>(mode)];
    EXPECT_EQ(FileTypeCategoryCommandName(mode), name);
    EXPECT_EQ(FindFileTypeCategory(name), mode);
    EXPECT_EQ(FindFileTypeCategory(FileTypeCategoryName(mode)), mode);
  }
  // Matching ignores case and accepts the full label. A partial name such as "image" and the empty
  // name find nothing.
  EXPECT_EQ(FindFileTypeCategory("IMAGES"), sfmImages);
  EXPECT_EQ(FindFileTypeCategory("Images and Photos"), sfmImages);
  EXPECT_EQ(FindFileTypeCategory("image"), std::nullopt);
  EXPECT_EQ(FindFileTypeCategory(""), std::nullopt);
}

}  // namespace
}  // namespace brindle
