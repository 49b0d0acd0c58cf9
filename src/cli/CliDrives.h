#pragma once
// brindle-cli --drives: the volumes of the drive page with caption, free and total space.

#include <cstdio>

namespace brindle::cli {

[[nodiscard]] int ListDrives(bool json, std::FILE* out);

}  // namespace brindle::cli
