// The table is constant and its dispatchers are linked before any player runs, so lookups take no lock.
#include "player/core/legacy/native_classes.h"

#include <array>

namespace coreplayer {

namespace {

// The class numbers in their fixed order.
constexpr std::array<uint32_t, kLegacyNativeClassCount> kClassNumbers = {
    101,  105,  667,  104,  113,  110,  106,  107,  250,  251, 252,  253,  1999, 2100, 2101, 2108, 2102,
    2104, 2106, 2107, 2150, 2151, 2200, 2204, 2205, 13,   12,  666,  901,  1100, 1101, 1102, 1103, 1105,
    1106, 1107, 1108, 1109, 1110, 1111, 1112, 2401, 2198, 100, 1021, 1066, 1067, 103,  200,  102,  2,
    3,    1,    4,    9,    700,  800,  900,  5,    11,   500, 300,  301,  400,  600,  112,  14,   15,
};

std::array<NativeHandler, kLegacyNativeClassCount>& dispatchers() {
  static std::array<NativeHandler, kLegacyNativeClassCount> entries{};
  return entries;
}

}  // namespace

uint32_t legacyNativeClassAt(int32_t position) {
  return position >= 0 && position < kLegacyNativeClassCount ? kClassNumbers[static_cast<size_t>(position)]
                                                             : 0;
}

int32_t findLegacyNativeClass(uint32_t classId) {
  for (size_t i = 0; i < kClassNumbers.size(); i++)
    if (kClassNumbers[i] == classId) return static_cast<int32_t>(i);
  return -1;
}

bool registerLegacyNativeClass(int32_t classId, NativeHandler dispatcher) {
  const int32_t at = classId < 0 ? -1 : findLegacyNativeClass(static_cast<uint32_t>(classId));
  if (at < 0) return false;
  dispatchers()[static_cast<size_t>(at)] = dispatcher;
  return true;
}

NativeHandler legacyNativeClass(int32_t classId) {
  return legacyNativeClassHandlerAt(classId < 0 ? -1 : findLegacyNativeClass(static_cast<uint32_t>(classId)));
}

NativeHandler legacyNativeClassHandlerAt(int32_t position) {
  return position >= 0 && position < kLegacyNativeClassCount ? dispatchers()[static_cast<size_t>(position)]
                                                             : nullptr;
}

}  // namespace coreplayer
