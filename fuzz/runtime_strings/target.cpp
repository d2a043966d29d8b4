// Fuzzes the reading of the runtime's user-interface texts with arbitrary bytes, as they stand and behind
// each byte-order mark (UTF-16 of both orders, UTF-8), at an old and a current content version. Checks
// that nothing reads out of bounds, that a refused document leaves the table empty and that a second
// reading of the same bytes gives the same answer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/ios/runtime/runtime_strings.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<std::vector<uint8_t>> kMarks = {
      {}, {0xFE, 0xFF}, {0xFF, 0xFE}, {0xEF, 0xBB, 0xBF}};
  for (const std::vector<uint8_t>& mark : kMarks) {
    std::vector<uint8_t> bytes(mark);
    bytes.insert(bytes.end(), data, data + size);
    for (int32_t version : {9, 13}) {
      std::map<std::string, std::string> table;
      const bool parsed = ios::RuntimeStrings::parseTable(bytes, version, &table);
      if (!parsed) check(table.empty());
      std::map<std::string, std::string> again = {{"left", "over"}};
      check(ios::RuntimeStrings::parseTable(bytes, version, &again) == parsed && again == table);
    }
  }
  return 0;
}
