#pragma once
// Which folder to open and which item to select when the user asks to see a file or folder in
// the file manager. Only the path rules live here; the desktop call is the GUI's.

#include <string>

namespace brindle {

// path names an existing file (symbolic links followed; anything that is not a folder counts):
// it is the item. Otherwise every trailing "/" is stripped (a path of slashes only becomes "/")
// and the result must name an existing folder, which is then the item. The item is split
// into folder, everything up to and including its last "/", and name, the rest ("/music/"
// and "Album" for "/music/Album/"; "/" and "" for "/"; "" and "notes" for "notes"). Names are
// case-sensitive and kept as they are. False, folder and name untouched, when path is
// neither an existing file nor an existing folder. Any thread; never throws but std::bad_alloc.
[[nodiscard]] bool ResolveRevealPath(const std::string& path, std::string& folder,
                                     std::string& name);

}  // namespace brindle
