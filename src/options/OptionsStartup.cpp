/*
 * Loads the options file at start-up so that a damaged file never stops the program. On any read
 * or parse failure the defaults stay, a warning is built, and the file's bytes are copied beside
 * it as path + ".bad".
 */
#include "options/OptionsStartup.h"

#include <exception>

#include "options/OptionsFile.h"
#include "options/OptionsStore.h"

namespace brindle {

TOptionsStartup LoadOptionsForStartup(TDuplicateRemoveOptions& options, const std::string& path) {
  TOptionsStartup startup;
  if (!OptionsFileExists(path)) return startup;
  std::string cause;
  try {
    options.LoadFromPath(path);
    startup.Loaded = true;
    return startup;
  } catch (const EOptionsFileError& error) {
    // Cause() leaves out the file name, which the warning already gives; any other exception falls
    // back to what().
    cause = error.Cause();
  } catch (const std::exception& error) {
    cause = error.what();
  }
  startup.Warning = "The settings file \"" + path + "\" could not be read: " + cause +
                    ". The program starts with the default settings.";
  try {
    const std::string copy = path + ".bad";
    ReplaceOptionsFile(copy, ReadOptionsFile(path));
    startup.KeptCopy = copy;
    startup.Warning += " A copy of the damaged file was kept as \"" + copy + "\".";
  } catch (const std::exception&) {
    // Nothing readable to keep (not a regular file, or unreadable): the warning says no more.
  }
  return startup;
}

}  // namespace brindle
