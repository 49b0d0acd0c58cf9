// Opening the program's database files: a damaged or foreign file is moved aside with a
// warning and a new one started; a folder that cannot hold one gives no database and a reason.
#include "store/Database.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "store/Journal.h"
#include "support/TempTree.h"

namespace brindle {
namespace {

namespace fs = std::filesystem;

TEST(DatabaseTest, DamagedFilesAreMovedAsideAndANewOneStarted) {
  struct TRow {
    const char* Name;
    std::string Bytes;  // written over a journal holding one run
    bool MovedAside;
  };
  const TRow rows[] = {
      {"garbage", std::string(4096, 'x'), true},
      {"empty", "", false},  // an empty file is a new database
      {"truncated to its header", "", true},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    test::TTempTree tree;
    const std::string folder = tree.MakeDir("j");
    std::string warning;
    {
      auto journal = TJournal::Open(folder, warning);
      ASSERT_TRUE(journal) << warning;
      const std::int64_t run = journal->BeginRun(TJournalAction::jaTrash, {});
      journal->EndRun(run);
    }
    const std::string path = folder + "/journal.db";
    if (std::string_view(row.Name) == "truncated to its header") {
      fs::resize_file(path, 100);
    } else {
      std::ofstream(path, std::ios::binary | std::ios::trunc) << row.Bytes;
    }
    fs::remove(path + "-wal");
    auto journal = TJournal::Open(folder, warning);
    ASSERT_TRUE(journal) << warning;
    EXPECT_TRUE(journal->Runs().empty());
    EXPECT_NE(journal->BeginRun(TJournalAction::jaMove, "/m"), 0);
    bool aside = false;
    for (const auto& item : fs::directory_iterator(folder))
      aside = aside || item.path().filename().string().rfind("journal.db.damaged-", 0) == 0;
    EXPECT_EQ(aside, row.MovedAside);
    EXPECT_EQ(!warning.empty(), row.MovedAside) << warning;
  }
}

TEST(DatabaseTest, NoDatabaseWhereNoneCanBeKept) {
  test::TTempTree tree;
  tree.WriteFile("file", "not a folder");
  std::string warning;
  EXPECT_FALSE(TJournal::Open(tree.Path("file"), warning));
  EXPECT_FALSE(warning.empty());
  EXPECT_FALSE(TJournal::Open("", warning));
}

}  // namespace
}  // namespace brindle
