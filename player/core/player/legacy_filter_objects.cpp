// Legacy filter objects over the renderer's filters (legacy_filter_objects.h).
#include "player/core/player/legacy_filter_objects.h"

#include <strings.h>

#include <cstring>
#include <memory>
#include <new>

#include "legacy/object/script_object.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/player/core_player.h"
#include "render/soft/filter_core.h"
#include "vm/gc/gc.h"

namespace coreplayer {

namespace {

constexpr const char kFilterPackage[] = "vexil.filters.";

// The class's own name: the qualified name without the filters package (compared without case).
const char* unqualifiedName(const char* name) {
  const size_t n = sizeof kFilterPackage - 1;
  return std::strlen(name) >= n && strncasecmp(name, kFilterPackage, n) == 0 ? name + n : name;
}

}  // namespace

LegacyFilterRecord* LegacyFilterRecord::make(QZgc::GC* gc, std::unique_ptr<BitmapFilterCore> core) {
  constexpr uint32_t flags = QZgc::kZero | QZgc::kFinalize | QZgc::kExactlyTraced | QZgc::kCanFail;
  void* memory = gc->alloc(sizeof(LegacyFilterRecord), flags);
  if (!memory) return nullptr;
  auto* record = new (memory) LegacyFilterRecord;
  record->core = std::move(core);
  return record;
}

BitmapFilterCore* legacyFilterCoreOf(ScriptAtom value) {
  ScriptObject* o = atomKind(value) == kKindObject ? atomObject(value) : nullptr;
  if (!o || o->kind < kObjectFirstFilter || o->kind > kObjectLastFilter) return nullptr;
  const ObjectAuxiliary* aux = o->auxiliaryRecord(false);
  if (!aux || !aux->nativeDataTraced() || !aux->nativeData()) return nullptr;
  auto* record = dynamic_cast<LegacyFilterRecord*>(reinterpret_cast<QZgc::GCObject*>(aux->nativeData()));
  return record ? record->core.get() : nullptr;
}

bool attachFilterCore(ScriptObject* o, std::unique_ptr<BitmapFilterCore> core) {
  const int32_t kind = core ? core->legacyKind() : 0;
  if (kind < kObjectFirstFilter || kind > kObjectLastFilter) return false;
  LegacyFilterRecord* record = LegacyFilterRecord::make(QZgc::gcOf(o), std::move(core));
  if (!record) return false;
  o->kind = static_cast<uint8_t>(kind);
  o->setNativePointer(record);
  return true;
}

ScriptObject* legacyFilterObject(CorePlayer* player, const BitmapFilterCore& filter) {
  LegacyBridge* bridge = player->legacyBridge();
  if (!bridge) return nullptr;
  ScriptObject* global = player->getGlobalObject(false);
  ScriptObject* cls =
      bridge->objectProperty(bridge->objectProperty(bridge->objectProperty(global, "vexil"), "filters"),
                             unqualifiedName(filter.className()));
  ScriptObject* prototype = bridge->objectProperty(cls, "prototype");
  ScriptObject* out = bridge->createScriptObject();
  if (!cls || !prototype) return out;
  if (!attachFilterCore(out, filter.clone())) return out;
  out->setSlot(player->internName("constructor"), objectAtom(cls), kPropDontEnum | kPropDontDelete);
  out->setPrototype(objectAtom(prototype), kPropDontEnum | kPropDontDelete);
  return out;
}

ScriptObject* legacyFilterArray(CorePlayer* player, const FilterList* list) {
  LegacyBridge* bridge = player->legacyBridge();
  if (!bridge) return nullptr;
  ScriptObject* array = bridge->newArray(0);
  int32_t i = 0;
  for (const BitmapFilterCore* f = list ? list->head : nullptr; f; f = f->next)
    if (ScriptObject* o = legacyFilterObject(player, *f)) bridge->setElement(array, i++, objectAtom(o));
  return array;
}

void appendLegacyFilters(ScriptAtom array, FilterList* out) {
  ScriptObject* a = atomKind(array) == kKindObject ? atomObject(array) : nullptr;
  if (!a || a->kind != kObjectArray) return;
  const int32_t length = a->getLength();
  for (int32_t i = 0; i < length; i++) {
    ScriptAtom element = kUndefinedValue;
    if (!a->getElement(i, &element)) continue;
    if (const BitmapFilterCore* f = legacyFilterCoreOf(element)) out->append(f->clone());
  }
}

}  // namespace coreplayer
