// The protected item store's file reader over arbitrary bytes: it accepts only whole, well-formed files and
// never reads past the input or makes more than the input's worth of items.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/host/security/item_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<host::ItemStore::SealedItem> items;
  if (host::ItemStore::parse(data, size, &items)) {
    size_t total = 0;
    for (const auto& item : items) total += item.ciphertext.size() + 32;
    if (total + 12 > size) std::abort();
  }
  return 0;
}
