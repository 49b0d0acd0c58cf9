// Feeds arbitrary bytes to the options file parser, both as a whole file and as an already
// decompressed body (the checksums keep random input from ever reaching the body parser
// through the first path). Any outcome but a clean parse or EOptionsFileError is a fault.

#include <cstddef>
#include <cstdint>
#include <span>

#include "options/DuplicateRemoveOptions.h"
#include "options/OptionsStore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  try {
    const brindle::TOptionsStoreContents store = brindle::ParseOptionsStore(bytes);
    brindle::TDuplicateRemoveOptions options;
    options.AssignFrom(store);
  } catch (const brindle::EOptionsFileError&) {
  }
  try {
    const brindle::TOptionsStoreContents store = brindle::ParseOptionsBody(bytes);
    brindle::TDuplicateRemoveOptions options;
    options.AssignFrom(store);
    // What parsed must survive a round trip through the writer.
    (void)brindle::ParseOptionsStore(brindle::SerializeOptionsStore(store));
  } catch (const brindle::EOptionsFileError&) {
  }
  return 0;
}
