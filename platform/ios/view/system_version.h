// The device's system version as the shell tests it: compared with another version with runs of digits
// taken by value ("10.2" is above "9.3"), or read as a leading decimal number ("12.4.1" reads 12.4).
#pragma once

#include <string_view>

namespace ios {

// -1, 0 or 1 as `a` is below, equal to or above `b`: runs of digits by value, everything else character by
// character; of two versions equal as far as the shorter goes, the shorter is below.
int compareVersions(std::string_view a, std::string_view b);
// The leading decimal number of `version` (0 when it starts with none).
float versionFloatValue(std::string_view version);

// The current device's system version against `version`, and as a number.
int compareSystemVersion(std::string_view version);
float systemVersionFloat();

}  // namespace ios
