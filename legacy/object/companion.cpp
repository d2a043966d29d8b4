#include "legacy/object/companion.h"

#include <new>

namespace coreplayer {

LegacyCompanion::LegacyCompanion(ScriptObject* object, const std::string& targetPath)
    : targetPath_(targetPath) {
  object_ = object;
}

LegacyCompanion* LegacyCompanion::of(ScriptObject* object, const std::string& targetPath) {
  if (LegacyCompanion* existing = object->companion()) return existing;
  QZgc::GC* gc = QZgc::gcOf(object);
  constexpr uint32_t flags = QZgc::kZero | QZgc::kContainsPointers | QZgc::kFinalize | QZgc::kExactlyTraced;
  auto* companion = new (gc->alloc(sizeof(LegacyCompanion), flags)) LegacyCompanion(object, targetPath);
  object->setCompanion(companion);
  return companion;
}

bool LegacyCompanion::gcTrace(QZgc::GC* gc, size_t) {
  object_.trace(gc);
  return false;
}

}  // namespace coreplayer
