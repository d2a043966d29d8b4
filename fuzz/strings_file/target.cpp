// Strings-file parser on arbitrary bytes (UTF-16 of either order or UTF-8): a table or a refusal, never a
// crash, a hang or unbounded memory. A table's keys are unique.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "platform/host/plist/strings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  host::PlistValue table;
  if (host::propertyListFromStringsFileFormat(data, size, &table) != host::PlistStatus::kOk) return 0;
  if (!table.isDict()) std::abort();
  std::set<std::string> keys;
  for (const auto& [key, value] : *table.asDict()) {
    if (!keys.insert(key).second || !value.isString()) std::abort();
  }
  return 0;
}
