#pragma once
// Where the program is and where the user's settings go. Stateless; any thread; never throws
// but std::bad_alloc.

#include <string>

namespace brindle {

// Folder of the running program ("" when it cannot be found).
[[nodiscard]] std::string ProgramFolder();

// The user's home folder: $HOME when it is an absolute path, else the password database's
// entry for the effective user; "" when neither gives one.
[[nodiscard]] std::string HomeFolder();

// $XDG_CONFIG_HOME when it is an absolute path, else HomeFolder() + "/.config"; "" when there
// is no home either.
[[nodiscard]] std::string UserConfigFolder();

}  // namespace brindle
