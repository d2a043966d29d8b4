// The registry is a small fixed table filled before any player runs, so lookups take no lock.
#include "player/core/legacy/native_classes.h"

#include <array>

namespace coreplayer {

namespace {

struct Entry {
  int32_t classId = 0;
  NativeHandler dispatcher = nullptr;
};

// The legacy world has 68 native classes.
std::array<Entry, 68>& table() {
  static std::array<Entry, 68> entries;
  return entries;
}

}  // namespace

void registerLegacyNativeClass(int32_t classId, NativeHandler dispatcher) {
  Entry* free = nullptr;
  for (Entry& e : table()) {
    if (e.dispatcher && e.classId == classId) {
      e.dispatcher = dispatcher;
      return;
    }
    if (!e.dispatcher && !free) free = &e;
  }
  if (dispatcher && free) *free = {classId, dispatcher};
}

NativeHandler legacyNativeClass(int32_t classId) {
  for (const Entry& e : table())
    if (e.dispatcher && e.classId == classId) return e.dispatcher;
  return nullptr;
}

}  // namespace coreplayer
