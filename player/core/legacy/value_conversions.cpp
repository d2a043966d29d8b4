// The primitive conversions of first-engine values: boolean, number, integer, text and object, each by the
// current movie's case rule (version 7 and later) and the running action context (its version and the
// version-4 flag). Objects convert through their "valueOf" and "toString" methods, run to completion.
#include <cmath>
#include <limits>

#include "player/core/legacy/legacy_bridge.h"
#include "player/core/legacy/number_texts.h"
#include "player/core/util/c_string.h"
#include "player/core/util/number_text.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

const char kObjectNumberWarning[] =
    "Parameters of type Object are no longer coerced into the required primitive type - number.\n";
const char kObjectStringWarning[] =
    "Parameters of type Object are no longer coerced into the required type - String.\n";
const char kPrimitiveObjectWarning[] =
    "Parameters of primitive types are no longer coerced into the required type - Object.\n";

}  // namespace

char* duplicateStringText(StringRep16* s) {
  char* utf8 = VexilString16(s).duplicateUtf8();
  char* copy = duplicateString(utf8 ? utf8 : "");
  if (utf8) qzFree(utf8);
  return copy;
}

bool LegacyBridge::atomToBoolean(ScriptAtom a) {
  a = plainAtom(a);
  switch (atomKind(a)) {
    case kKindClip:
    case kKindObject:
      return true;
    case kKindString:
    case kKindName:
      if (host_.isCaseSensitive()) return atomString(a)->length() != 0;
      [[fallthrough]];
    case kKindInteger:
    case kKindNumber: {
      double d = toNumber(a, false);
      return d == d && d != 0;
    }
    case kKindBoolean:
      return atomBool(a);
    default:
      return false;
  }
}

double LegacyBridge::numberDefault(bool strict) {
  return !strict && host_.hasActionContext() && host_.actionContextIsVersion4() ? 0 : kNaN;
}

double LegacyBridge::textToNumberByVersion(const char* text, double fallback) {
  const bool refuseTrailing = std::isnan(fallback);
  double d = 0;
  if (!(host_.hasActionContext() && host_.actionContextVersion() < 6)) {
    int32_t i = 0;
    if (isHexPrefixed(text)) {
      const char* digits = text + 2;
      return parseIntegerRadix(digits, &i, 16, true) ? i : kNaN;
    }
    if (isOctalText(text)) return parseIntegerRadix(text, &i, 8, true) ? i : kNaN;
  }
  return textToNumber(text, &d, refuseTrailing) ? d : fallback;
}

double LegacyBridge::toNumber(ScriptAtom a, bool strict) {
  const double fallback = numberDefault(strict);
  a = plainAtom(a);
  switch (atomKind(a)) {
    case kKindInteger:
    case kKindNumber:
      return atomDouble(a);
    case kKindUndefined:
    case kKindNull:
      return strict || host_.isCaseSensitive() ? fallback : 0;
    case kKindString:
    case kKindName: {
      char* text = atomToCString(a);
      double d = textToNumberByVersion(text, fallback);
      QZgc::systemFree(text);
      return d;
    }
    case kKindObject: {
      ScriptAtom primitive = kUndefinedValue;
      // A "valueOf" that answers an object (the default one answers the object itself) has no number:
      // converting that object again would never end.
      if (!toPrimitive(a, &primitive, 1)) return fallback;
      return toNumber(primitive, strict);
    }
    case kKindBoolean:
      return atomBool(a) ? 1 : 0;
    default:
      return fallback;
  }
}

double LegacyBridge::coerceToNumber(ScriptAtom a, bool strict) {
  ScriptObject* o = atomObject(a);
  if (!o) return toNumber(a, strict);
  if (o->kind == kObjectNumber) return atomDouble(o->primitive());
  host_.diagnostic(kObjectNumberWarning);
  return 0;
}

int32_t LegacyBridge::atomToInt(ScriptAtom a) {
  a = plainAtom(a);
  if (atomTag(a) == kKindInteger) return atomInt(a);
  return static_cast<int32_t>(toUint32(toNumber(a, false)));
}

char* LegacyBridge::clipTargetPath(ScriptThread* movie) {
  return duplicateString(host_.targetPath(movie, '.').c_str());
}

bool LegacyBridge::clipGone(ScriptAtom a, ScriptThread** movie) {
  ScriptObjectHandle* h = atomHandle(a);
  ScriptObject* o = h ? h->object() : nullptr;
  *movie = o ? o->clipTimeline() : nullptr;
  return !*movie || !host_.movieAlive(*movie);
}

char* LegacyBridge::objectText(ScriptObject* o) {
  if (o->kind == kObjectString) {
    StringRep16* s = atomString(o->primitive());
    return s ? duplicateStringText(s) : duplicateString("");
  }
  ScriptAtom result = callMethod(o, names_[kBnToString]);
  if (StringRep16* s = atomString(result)) return duplicateStringText(s);
  return duplicateString(o->isFunction() ? "[type Function]" : "[type Object]");
}

char* LegacyBridge::atomToCString(ScriptAtom a) {
  a = plainAtom(a);
  const bool version4 = host_.hasActionContext() && host_.actionContextIsVersion4();
  switch (atomKind(a)) {
    case kKindInteger:
      return integerToStringRadix(atomInt(a), 10);
    case kKindNumber:
      return numberToText(atomDouble(a));
    case kKindUndefined:
      return duplicateString(host_.isCaseSensitive() ? "undefined" : "");
    case kKindNull:
      return duplicateString("null");
    case kKindBoolean:
      if (version4) return duplicateString(atomBool(a) ? "1" : "0");
      return duplicateString(atomBool(a) ? "true" : "false");
    case kKindClip: {
      ScriptThread* movie = nullptr;
      return clipGone(a, &movie) ? duplicateString("") : clipTargetPath(movie);
    }
    case kKindString:
    case kKindName:
      return duplicateStringText(atomString(a));
    case kKindObject:
      return objectText(atomObject(a));
    default:
      return duplicateString("");
  }
}

char* LegacyBridge::coerceToCString(ScriptAtom a) {
  ScriptObject* o = atomObject(a);
  if (o && o->kind != kObjectString) {
    host_.diagnostic(kObjectStringWarning);
    return duplicateString("");
  }
  return atomToCString(a);
}

bool LegacyBridge::toObjectAtom(ScriptAtom a, ScriptAtom* out) {
  a = plainAtom(a);
  switch (atomKind(a)) {
    case kKindObject:
    case kKindClip:
      *out = a;
      return true;
    case kKindUndefined:
    case kKindNull:
      return false;
    default:
      return wrapPrimitive(a, out);
  }
}

ScriptObject* LegacyBridge::toScriptObject(ScriptAtom a) {
  a = plainAtom(a);
  switch (atomKind(a)) {
    case kKindObject:
      return atomObject(a);
    case kKindClip: {
      ScriptThread* movie = nullptr;
      if (clipGone(a, &movie)) return nullptr;
      return atomHandle(a)->object();
    }
    case kKindUndefined:
    case kKindNull:
      return nullptr;
    default: {
      ScriptAtom wrapped = kUndefinedValue;
      return toObjectAtom(a, &wrapped) ? atomObject(wrapped) : nullptr;
    }
  }
}

ScriptObject* LegacyBridge::coerceToScriptObject(ScriptAtom a) {
  switch (atomKind(a)) {
    case kKindString:
    case kKindName:
    case kKindInteger:
    case kKindNumber:
    case kKindBoolean:
      host_.diagnostic(kPrimitiveObjectWarning);
      return nullptr;
    default:
      return toScriptObject(a);
  }
}

ScriptAtom LegacyBridge::toNameAtom(ScriptAtom a) {
  a = plainAtom(a);
  return atomTag(a) == kKindName ? a : toStringAtom(a);
}

ScriptAtom LegacyBridge::coerceToNameAtom(ScriptAtom a) {
  a = plainAtom(a);
  return atomTag(a) == kKindName ? a : coerceToStringAtom(a);
}

void LegacyBridge::objectToNameAtom(ScriptAtom* a) {
  if (atomKind(*a) == kKindObject) *a = toNameAtom(*a);
}

ScriptAtom LegacyBridge::internText16(const char16_t* units, uint32_t length) {
  if (!length) return names_[kBnEmpty];
  VexilString16 s = VexilString16::fromUtf16WithLength(host_.strings(), units, static_cast<int32_t>(length),
                                                       host_.contentVersion());
  return host_.internString(s.rep());
}

ScriptAtom LegacyBridge::callMethod(ScriptObject* object, ScriptAtom method) {
  const size_t depth = actionStack_.depth();
  callAndRun(object, nullptr, method, 0, false, nullptr, kCallPlain);
  // A method that left nothing reads as undefined.
  return actionStack_.depth() > depth ? actionStack_.pop() : kUndefinedValue;
}

}  // namespace coreplayer
