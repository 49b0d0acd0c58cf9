/*
 * Checks that ResolveRevealPath splits an existing path into its containing folder, ending in a
 * slash, and the name to select in that folder. The test tree holds a file, links to it and to its
 * folder, and a dangling link. Trailing slashes are dropped before the split, a link is named by
 * itself, and the root gives itself with an empty name. A missing, dangling, empty or wrongly
 * cased path gives false, as does a file named with a trailing slash, and both outputs are then
 * left as they were.
 */
#include "platform/RevealPath.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TempTree.h"

namespace brindle {
namespace {

TEST(RevealPathTest, FileOrFolderSplitIntoFolderAndName) {
  test::TTempTree tree;
  tree.WriteFile("Music/Album/Track 01.MP3", "x");
  tree.SymLink("Album/Track 01.MP3", "Music/link.mp3");
  tree.SymLink("Album", "Music/AlbumLink");
  tree.SymLink("missing", "Music/dangling");
  const std::string root = tree.Root();
  struct TCase {
    std::string Path;
    bool Found;
    std::string Folder;
    std::string Name;
  };
  const std::vector<TCase> cases{
      {root + "/Music/Album/Track 01.MP3", true, root + "/Music/Album/", "Track 01.MP3"},
      // A link to a file is a file; its own name is selected, not its target's.
      {root + "/Music/link.mp3", true, root + "/Music/", "link.mp3"},
      {root + "/Music/Album/", true, root + "/Music/", "Album"},
      {root + "/Music/Album///", true, root + "/Music/", "Album"},
      {root + "/Music/Album", true, root + "/Music/", "Album"},
      {root + "/Music/AlbumLink/", true, root + "/Music/", "AlbumLink"},
      {"/", true, "/", ""},
      {"///", true, "/", ""},
      // Names are case-sensitive: another case is another name, and nothing is upper-cased.
      {root + "/music/album", false, "", ""},
      {root + "/Music/Album/Track 01.MP3/", false, "", ""},
      {root + "/Music/dangling", false, "", ""},
      {root + "/no/such/thing", false, "", ""},
      {"", false, "", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Path);
    // Both outputs start as "unchanged", so the test can tell that a failed lookup writes neither
    // of them.
    std::string folder = "unchanged";
    std::string name = "unchanged";
    EXPECT_EQ(ResolveRevealPath(c.Path, folder, name), c.Found);
    EXPECT_EQ(folder, c.Found ? c.Folder : "unchanged");
    EXPECT_EQ(name, c.Found ? c.Name : "unchanged");
  }
}

}  // namespace
}  // namespace brindle
