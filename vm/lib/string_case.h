// Case mapping of one UTF-16 code unit for the VM string's toUpperCase/toLowerCase and the case-blind
// matches: range rules for the regular alphabets, then a table of the simple mappings of the remaining
// Latin, IPA, Greek and Cyrillic characters.
#pragma once

#include <cstdint>

namespace korvex {

uint32_t unicodeToUpper(uint32_t unit);
uint32_t unicodeToLower(uint32_t unit);

}  // namespace korvex
