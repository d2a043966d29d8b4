// Reads of legacy values that the connection's parts share: a value's text and an object's property.
#pragma once

#include <string>

#include "legacy/object/script_object.h"
#include "player/core/legacy/legacy_bridge.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer::legacy_values {

// The value's text as the legacy engine converts it.
inline std::string textOf(LegacyBridge& bridge, ScriptAtom value) {
  char* t = bridge.atomToCString(value);
  std::string out = t ? t : "";
  if (t) QZgc::systemFree(t);
  return out;
}

// The property of that name of the object (undefined for a null object or a missing property).
inline ScriptAtom property(LegacyBridge& bridge, ScriptObject* o, const char* name) {
  ScriptAtom v = kUndefinedValue;
  if (o) bridge.getPropertyByName(o, name, &v, 0, nullptr);
  return v;
}

}  // namespace coreplayer::legacy_values
