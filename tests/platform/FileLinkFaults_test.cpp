// Bad input and faults of the link operations, on a loop-mounted btrfs (the filesystem that can
// do both kinds): each row ends with every content and every path still present.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>

#include "LinkTestSupport.h"
#include "platform/FileLinks.h"
#include "support/FaultySysCalls.h"
#include "support/RandomBytes.h"
#include "support/TempTree.h"

namespace brindle {
namespace {

namespace fs = std::filesystem;
using test::LinkNames;
using test::RewriteKeepingTimes;
using test::Seen;
using test::TCall;
using test::TFaultySysCalls;
using enum TLinkResult;
using enum TLinkKind;

const std::string& Content() {
  static const std::string content = test::RandomBytes(256 * 1024 + 17, 7);
  return content;
}
// A piece and a bit, so that the requests are split.
const std::string& LargeContent() {
  static const std::string content = test::RandomBytes(kSharePiece + 4096 + 17, 8);
  return content;
}

class TLinkFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    FFileSystem = &test::FileSystem("btrfs");
    if (!FFileSystem->Ready()) GTEST_SKIP() << FFileSystem->SkipReason();
    FTree = std::make_unique<test::TTempTree>(FFileSystem->Root());
  }
  // The contents of every regular file below the tree, and the paths that must still exist.
  void ExpectEverythingThere(const std::vector<std::string>& contents,
                             const std::vector<std::string>& paths) {
    const test::TContentInventory found = test::TakeInventory({FTree->Root()});
    for (const std::string& content : contents) {
      EXPECT_TRUE(found.count(content) != 0) << "lost a content of " << content.size() << " bytes";
    }
    for (const std::string& path : paths) EXPECT_TRUE(test::PathExists(path)) << path;
  }
  // Ends a row: its files go, so that the small filesystem never fills up.
  void RemoveRow(const std::string& folder) {
    if (!HasFailure()) fs::remove_all(FTree->Path(folder));
  }
  test::TLoopFileSystem* FFileSystem = nullptr;
  std::unique_ptr<test::TTempTree> FTree;
};

struct TRow {
  std::string Keep;
  std::string Copy;
  TFaultySysCalls* Faults = nullptr;
  test::TLoopFileSystem* FileSystem = nullptr;
  std::string CopyContent;  // what the copy holds last, as its user wrote it
  std::string Content;      // what both files held when the search saw them
};

void ChangeCopy(TRow& row) {
  std::string content = test::ReadFile(row.Copy);
  content[content.size() / 2] = static_cast<char>(content[content.size() / 2] ^ 1);
  std::ofstream(row.Copy, std::ios::binary | std::ios::trunc) << content;
  row.CopyContent = content;
}
void RewriteCopy(TRow& row) {
  RewriteKeepingTimes(row.Copy);
  row.CopyContent = test::ReadFile(row.Copy);
}

TEST_F(TLinkFaults, EveryRowKeepsEveryContentAndEveryPath) {
  struct TCase {
    const char* Name;
    TLinkKind Kind;
    std::function<void(TRow&)> Prepare;  // after the search saw both files
    TLinkResult Expected;
    const char* Reason;
    bool Large = false;
  };
  const auto both = {lkSharedExtents, lkHardLink};
  std::vector<TCase> cases;
  for (const TLinkKind kind : both) {
    cases.push_back({"changed after the search", kind, ChangeCopy, lrSkipped, "changed since"});
    cases.push_back({"rewritten, times put back", kind, RewriteCopy, lrSkipped, "changed since"});
    cases.push_back({"replaced by a folder", kind,
                     [](TRow& row) {
                       row.CopyContent.clear();
                       fs::remove(row.Copy);
                       fs::create_directory(row.Copy);
                     },
                     lrSkipped, "changed since"});
    cases.push_back({"read-only mount", kind,
                     [](TRow& row) { ASSERT_TRUE(row.FileSystem->Remount(true)); }, lrFailed,
                     "Read-only file system"});
  }
  cases.push_back({"rewritten, times put back, after the checks", lkSharedExtents,
                   [](TRow& row) {
                     // Request 1 asks whether the filesystem can share at all.
                     row.Faults->Before(TCall::DedupeRange, 2, [&row] { RewriteCopy(row); });
                   },
                   lrSkipped, "changed since"});
  cases.push_back(
      {"changed between two pieces", lkSharedExtents,
       [](TRow& row) { row.Faults->Before(TCall::DedupeRange, 3, [&row] { RewriteCopy(row); }); },
       lrPartlyShared, "only the first 16777216 of", true});
  cases.push_back({"full filesystem while sharing", lkSharedExtents,
                   [](TRow& row) { row.Faults->FailOn(TCall::DedupeRange, 2, ENOSPC); }, lrFailed,
                   "No space left"});
  cases.push_back(
      {"rewritten, times put back, after the checks", lkHardLink,
       [](TRow& row) { row.Faults->Before(TCall::RenameAt2, 1, [&row] { RewriteCopy(row); }); },
       lrSkipped, "changed since"});
  cases.push_back({"kept file swapped before the link", lkHardLink,
                   [](TRow& row) {
                     row.Faults->Before(TCall::LinkAt, 1, [&row] {
                       std::ofstream(row.Keep + ".new", std::ios::binary) << row.Content;
                       fs::rename(row.Keep + ".new", row.Keep);
                     });
                   },
                   lrSkipped, "copy to keep is missing or changed"});
  cases.push_back({"full filesystem during the exchange", lkHardLink,
                   [](TRow& row) { row.Faults->FailOn(TCall::RenameAt2, 1, ENOSPC); }, lrFailed,
                   "No space left"});
  cases.push_back({"the copy cannot be removed", lkHardLink,
                   [](TRow& row) { row.Faults->FailOn(TCall::UnlinkAt, 1, EIO); }, lrFailed,
                   "cannot remove the copy"});
  cases.push_back({"changed, and the exchange back fails", lkHardLink,
                   [](TRow& row) {
                     row.Faults->Before(TCall::RenameAt2, 1, [&row] { RewriteCopy(row); });
                     row.Faults->FailOn(TCall::RenameAt2, 2, EIO);
                   },
                   lrFailed, "the copy is now"});

  int number = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + (c.Kind == lkHardLink ? " (hard link)" : " (shared)"));
    const std::string folder = "row" + std::to_string(number++);
    TRow row;
    row.Content = c.Large ? LargeContent() : Content();
    row.Keep = FTree->WriteFile(folder + "/keep.bin", row.Content);
    row.Copy = FTree->WriteFile(folder + "/copy.bin", row.Content);
    row.CopyContent = row.Content;
    row.FileSystem = FFileSystem;
    const TSeenFile target = Seen(row.Copy);
    const TSeenFile keep = Seen(row.Keep);
    TLinkOutcome outcome;
    {
      TFaultySysCalls faults;
      row.Faults = &faults;
      c.Prepare(row);
      outcome =
          c.Kind == lkHardLink ? HardLinkChecked(target, keep) : ShareExtentsChecked(target, keep);
    }
    ASSERT_TRUE(FFileSystem->Remount(false));
    EXPECT_EQ(outcome.Result, c.Expected) << outcome.Reason;
    EXPECT_NE(outcome.Reason.find(c.Reason), std::string::npos) << outcome.Reason;
    std::vector<std::string> contents{row.Content};
    if (!row.CopyContent.empty()) contents.push_back(row.CopyContent);
    ExpectEverythingThere(contents, {row.Keep, row.Copy});
    if (outcome.CopyLeftAt.empty()) {
      EXPECT_TRUE(LinkNames(FTree->Path(folder)).empty());
      if (!row.CopyContent.empty()) {
        EXPECT_TRUE(test::ReadFile(row.Copy) == row.CopyContent);
      }
    } else {
      EXPECT_TRUE(test::ReadFile(outcome.CopyLeftAt) == row.CopyContent);
    }
    RemoveRow(folder);
  }
}

// A process killed at a step of the exchange leaves a private name; the next run in that folder
// removes it when it is provably redundant and names it otherwise.
TEST_F(TLinkFaults, AKillAtEachStepIsCleanedUpByTheNextRun) {
  struct TCase {
    const char* Name;
    TCall KillBefore;
    int Nth;
    bool LongName;        // the copy's name does not fit into the private name
    bool RewriteInChild;  // the copy is rewritten (times put back) before the exchange
    bool ChangeAfter;     // the file under the copy's name changes after the kill
    bool LeftoverKept;
  };
  const TCase cases[] = {
      {"before the link", TCall::LinkAt, 1, false, false, false, false},
      {"after the link", TCall::RenameAt2, 1, false, false, false, false},
      {"after the link, a long name", TCall::RenameAt2, 1, true, false, false, true},
      {"after the exchange", TCall::UnlinkAt, 1, false, false, false, false},
      {"after the exchange, then a change", TCall::UnlinkAt, 1, false, false, true, true},
      {"during the exchange back", TCall::RenameAt2, 2, false, true, false, true},
  };
  int number = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string folder = "kill" + std::to_string(number++);
    const std::string copyName = c.LongName ? std::string(240, 'x') + ".bin" : "copy.bin";
    const std::string keep = FTree->WriteFile(folder + "/keep.bin", Content());
    const std::string copy = FTree->WriteFile(folder + "/" + copyName, Content());
    const std::string next = FTree->WriteFile(folder + "/next.bin", Content());
    const TSeenFile target = Seen(copy);
    const TSeenFile keepSeen = Seen(keep);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      TFaultySysCalls faults;
      if (c.RewriteInChild) faults.Before(TCall::RenameAt2, 1, [&] { RewriteKeepingTimes(copy); });
      faults.Before(c.KillBefore, c.Nth, [] { _exit(0); });
      (void)HardLinkChecked(target, keepSeen);
      _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "not killed where planned";
    std::vector<std::string> contents{Content()};
    if (c.RewriteInChild) contents.push_back(test::ReadFile(FTree->Path(folder + "/" + copyName)));
    if (c.ChangeAfter) {
      // A new file under the copy's name (writing through the name would edit the kept file).
      std::ofstream(copy + ".new", std::ios::binary) << "edited since";
      fs::rename(copy + ".new", copy);
      contents.push_back("edited since");
    }
    if (c.RewriteInChild) {
      // Whatever the child left, the rewritten bytes exist somewhere in the folder.
      contents.back() = [&] {
        for (const std::string& name : LinkNames(FTree->Path(folder))) {
          const std::string bytes = test::ReadFile(FTree->Path(folder + "/" + name));
          if (bytes != Content()) return bytes;
        }
        return test::ReadFile(copy);
      }();
      ASSERT_FALSE(contents.back() == Content());
    }

    // The next run in that folder: the leftover goes when it is redundant, else it is named.
    const TLinkOutcome outcome = HardLinkChecked(Seen(next), Seen(keep));
    EXPECT_EQ(outcome.Result, lrDone) << outcome.Reason;
    const std::vector<std::string> left = LinkNames(FTree->Path(folder));
    EXPECT_EQ(left.size(), c.LeftoverKept ? 1u : 0u);
    EXPECT_EQ(outcome.LeftoversKept.size(), left.size());
    if (!left.empty() && !outcome.LeftoversKept.empty()) {
      EXPECT_EQ(outcome.LeftoversKept.front(), FTree->Path(folder + "/" + left.front()));
    }
    ExpectEverythingThere(contents, {keep, copy, next});
    RemoveRow(folder);
  }
}

}  // namespace
}  // namespace brindle
