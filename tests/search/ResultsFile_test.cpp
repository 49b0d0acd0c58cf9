// The results file: written and read back whole, refused when damaged or foreign, and an
// opened result proven again against the disk before anything acts on it.

#include "search/ResultsFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "search/ResultsProof.h"
#include "support/TempTree.h"

namespace brindle {
namespace {

// Builds a TFileProperties from lstat of the path as it is now, so its size and identity match the
// disk. The check value is always 1234, whatever the contents.
PFileProperties Seen(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  auto file = std::make_unique<TFileProperties>();
  file->FilePath = path;
  file->FileSize = info.st_size;
  file->FileIdentity = IdentityOf(info);
  file->FileCheckValue = 1234;
  return file;
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Three four-byte files, one whose name is not valid UTF-8, are written out and read back. Paths,
// identities, sizes, the group number and the per-file check marks must all come back unchanged.
TEST(ResultsFile, WrittenThenReadGivesTheSameGroupsChecksAndIdentities) {
  test::TTempTree tree;
  const std::string a = tree.WriteFile("a.txt", "same");
  const std::string b = tree.WriteFile("b\xff.txt", "same");  // not UTF-8: path_bytes
  const std::string c = tree.WriteFile("c.txt", "same");
  TDuplicateGroup group;
  group.ContentProven = true;
  group.Files.push_back(Seen(a));
  group.Files.push_back(Seen(b));
  group.Files.push_back(Seen(c));
  std::vector<TResultsFileGroup> groups(1);
  groups[0].Extension = "txt";
  groups[0].Number = 7;
  groups[0].ContentProven = true;
  groups[0].Files = {
      {group.Files[0].get(), false}, {group.Files[1].get(), true}, {group.Files[2].get(), false}};
  const std::string saved = tree.Path("saved.json");
  std::string error;
  ASSERT_TRUE(WriteResultsFile(saved, groups, error)) << error;

  TOpenedResults opened;
  ASSERT_TRUE(ReadResultsFile(saved, opened, error)) << error;
  ASSERT_EQ(opened.Maps.size(), 1u);
  // Read groups are keyed first by extension, then by group number.
  const TDuplicateGroup& read = opened.Maps.at("txt").at(7);
  EXPECT_TRUE(read.ContentProven);
  ASSERT_EQ(read.Files.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(read.Files[i]->FilePath, group.Files[i]->FilePath);
    EXPECT_EQ(read.Files[i]->FileIdentity, group.Files[i]->FileIdentity);
    EXPECT_EQ(read.Files[i]->FileSize, 4);
  }
  // Checks are keyed by extension and group number, and keep the files' order within the group.
  EXPECT_EQ(opened.Checks.at({"txt", 7}), (std::vector<bool>{false, true, false}));
}

// A file too large to hold as one text goes out in pieces under a temporary name: whatever
// happens, the folder ends with the whole file or with nothing new, and a leftover of an
// earlier run never stops the next export.
TEST(ResultsFile, ExportsLeaveTheWholeFileOrNothing) {
  // 3000 groups of two files with long names make each export larger than 1 MiB, so the writer has
  // to produce it in several pieces.
  test::TTempTree tree;
  std::vector<PFileProperties> seen;
  std::vector<TResultsFileGroup> groups(3000);
  for (std::size_t g = 0; g < groups.size(); ++g) {
    groups[g].Extension = "bin";
    groups[g].Number = static_cast<std::int32_t>(g + 1);
    for (int f = 0; f < 2; ++f) {
      const std::string name =
          "files/" + std::to_string(g) + "-" + std::to_string(f) + ".bin" + std::string(300, 'x');
      // Names are cut to 250 characters, under the usual 255-byte limit for one name. The files
      // themselves are empty.
      seen.push_back(Seen(tree.WriteFile(name.substr(0, 250), "")));
      groups[g].Files.emplace_back(seen.back().get(), f == 1);
    }
  }
  const std::string out = tree.MakeDir("out");
  // A leftover at the JSON export's temporary name must not make that export fail.
  WriteText(out + "/saved.json.partial", "left by a run that died");
  std::string error;
  for (const bool json : {true, false}) {
    SCOPED_TRACE(json);
    const std::string saved = out + (json ? "/saved.json" : "/saved.csv");
    ASSERT_TRUE(json ? WriteResultsFile(saved, groups, error)
                     : WriteResultsCsv(saved, groups, error))
        << error;
    struct stat info {};
    ASSERT_EQ(::stat(saved.c_str(), &info), 0);
    EXPECT_GT(info.st_size, 1 << 20);  // more than one piece
  }
  TOpenedResults opened;
  ASSERT_TRUE(ReadResultsFile(out + "/saved.json", opened, error)) << error;
  EXPECT_EQ(opened.Maps.at("bin").size(), groups.size());
  // The target's folder does not exist, so this write must fail and fill error.
  EXPECT_FALSE(WriteResultsFile(tree.Path("missing/saved.json"), groups, error));
  EXPECT_FALSE(error.empty());
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(out))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  // After two successful exports, out holds both results, the leftover name is still present, and
  // no other temporary file remains.
  EXPECT_EQ(names, (std::vector<std::string>{"saved.csv", "saved.json", "saved.json.partial"}));
}

// Each case writes its text to case.json. ReadResultsFile must then fail, the error must contain
// the case's fault text, and no groups may remain in the result.
TEST(ResultsFile, DamagedOrForeignFilesAreRefusedWithTheirFault) {
  test::TTempTree tree;
  // A valid file entry whose size agrees with its identity's size; most cases are small edits of
  // it.
  const std::string file =
      R"({"path": "/a", "size": 1, "crc32": 0, "identity": {"device": 1, "inode": 2, "size": 1,)"
      R"( "modified_ns": 3, "changed_ns": 4}})";
  // Wraps the given file entries in one group with extension x and number 1. head replaces the
  // format and version fields.
  auto document = [](const std::string& files,
                     const char* head = R"("format": "brindle-results", "version": 1)") {
    return std::string("{") + head + R"(, "groups": [{"extension": "x", "group": 1, )" +
           R"("content_proven": true, "files": [)" + files + "]}]}";
  };
  struct TCase {
    const char* Name;
    std::string Text;
    const char* Fault;
  };
  // The edits work on character offsets of file. Characters 10 and 11 are "/a", so replacing them
  // gives the relative path "a". The first "1" in file is the size value, which becomes -1. The
  // first "size": 1, is the entry's own size, not the identity's, so setting it to 5 makes it
  // disagree with the identity. substr(14) drops {"path": "/a", so the bad path_bytes is followed
  // by the rest of the entry. For the duplicate group, the final "]}" is replaced by a second copy
  // of group 1.
  const std::vector<TCase> cases = {
      {"truncated", document(file).substr(0, 60), "damaged"},
      {"not JSON", "hello", "damaged"},
      {"no format", document(file, R"("version": 1)"), "not a results file of this program"},
      {"other format", document(file, R"("format": "other", "version": 1)"),
       "not a results file of this program"},
      {"other version", document(file, R"("format": "brindle-results", "version": 2)"),
       "another version"},
      {"old cli output without identity", document(R"({"path": "/a", "size": 1, "crc32": 0})"),
       "\"identity\" is missing"},
      {"relative path", document(std::string(file).replace(10, 2, "a")), "not a full path"},
      {"bad hex", document(R"({"path": "/a", "path_bytes": "2fz1", )" + file.substr(14)),
       "not hexadecimal"},
      {"negative size", document(std::string(file).replace(file.find("1"), 1, "-1")),
       "out of range"},
      {"size differs from identity",
       document(std::string(file).replace(file.find("\"size\": 1,"), 10, "\"size\": 5,")),
       "differs from its identity"},
      {"empty group", document(""), "a group has no files"},
      {"file not an object", document("3"), "a group"},
      {"group twice",
       document(file).replace(
           document(file).size() - 2, 2,
           R"(, {"extension": "x", "group": 1, "content_proven": true, "files": [)" + file +
               "]}]}"),
       "listed twice"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = tree.Path("case.json");
    WriteText(path, c.Text);
    TOpenedResults opened;
    std::string error;
    EXPECT_FALSE(ReadResultsFile(path, opened, error));
    EXPECT_NE(error.find(c.Fault), std::string::npos) << error;
    // A refused file must leave the output empty.
    EXPECT_TRUE(opened.Maps.empty());
  }
  TOpenedResults opened;
  std::string error;
  // A folder is refused with this exact message.
  EXPECT_FALSE(ReadResultsFile(tree.MakeDir("folder"), opened, error));
  EXPECT_EQ(error, "it is not a regular file");
  WriteText(tree.Path("good.json"), document(file));
  // The unedited document is accepted, which shows each case above failed only because of its
  // edit. The same opened object is reused after failed reads.
  EXPECT_TRUE(ReadResultsFile(tree.Path("good.json"), opened, error)) << error;
}

// A file changed on disk after it was saved is left out by name; so is one whose bytes differ
// although its identity matches what the file claims.
TEST(ResultsFile, ProofLeavesOutChangedAndDifferentFiles) {
  // Five files; only keep and copy should stay proven. changed.txt grows after its identity was
  // taken, other.txt has the same size but different bytes, and unmounted.txt gets a recorded
  // device of 0.
  test::TTempTree tree;
  TDuplicateGroup group;
  group.Files.push_back(Seen(tree.WriteFile("keep.txt", "same bytes")));
  group.Files.push_back(Seen(tree.WriteFile("copy.txt", "same bytes")));
  group.Files.push_back(Seen(tree.WriteFile("changed.txt", "same bytes")));
  group.Files.push_back(Seen(tree.WriteFile("other.txt", "othr bytes")));
  group.Files.push_back(Seen(tree.WriteFile("unmounted.txt", "same bytes")));
  group.Files[4]->FileIdentity.Device = 0;
  WriteText(group.Files[2]->FilePath, "same bytes, and more");
  TCancellationToken cancel;
  const TGroupProof proof = ReproveGroup(group, 0, cancel);
  // Proven lists indices into group.Files, in order.
  EXPECT_EQ(proof.Proven, (std::vector<std::size_t>{0, 1}));
  std::map<std::size_t, std::string> left;
  // Reasons are gathered by index so each left-out file can be checked on its own.
  for (const TLeftOutFile& file : proof.LeftOut) left[file.Index] = file.Reason;
  EXPECT_EQ(left.size(), 3u);
  EXPECT_EQ(left[2], "it changed since the results were saved");
  EXPECT_NE(left[3].find("bytes differ"), std::string::npos);
  EXPECT_EQ(left[4], "its filesystem is not mounted now");
}

}  // namespace
}  // namespace brindle
