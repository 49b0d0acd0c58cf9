#pragma once
// What brindle-cli takes from the options layer: category masks and "options.dat".

#include <string>
#include <vector>

#include "search/SearchTypes.h"

namespace brindle::cli {

// The command-line names of the categories, in catalog order.
[[nodiscard]] const std::vector<std::string>& CategoryNames();
// The default masks of a category ("*.a;*.b"); false for an unknown name.
[[nodiscard]] bool CategoryMasks(const std::string& name, std::string& masks);

// Fills categories, criteria and filters of request from an options file (exact path), the way
// the wizard's search button builds its request. Throws with a message naming the file.
void LoadRequestFromOptionsFile(const std::string& path, TSearchParameters& request);

}  // namespace brindle::cli
