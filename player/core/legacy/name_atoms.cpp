// String and name atoms, the integer-name cache, numbers as atoms, the first engine's loose equality,
// primitive values and wrappers, and the message broadcast to an object's listeners.
#include <cmath>
#include <string>

#include "player/core/legacy/legacy_bridge.h"
#include "player/core/legacy/level_names.h"
#include "player/core/util/c_string.h"
#include "player/core/util/number_text.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

namespace {

constexpr int32_t kMaxCachedIntName = 999999;

}  // namespace

ScriptAtom LegacyBridge::internUtf8(const char* text) {
  return cstringToNameAtom(text, host_.contentVersion());
}

ScriptAtom LegacyBridge::textToNameAtom(char* text) {
  ScriptAtom a = internUtf8(text);
  QZgc::systemFree(text);
  return a;
}

ScriptAtom LegacyBridge::cstringToNameAtom(const char* text, int32_t version) {
  if (!text || !*text) return host_.internString(host_.strings().emptyString16());
  VexilString16 s = VexilString16::fromUtf8(host_.strings(), text, version);
  return host_.internString(s.rep());
}

ScriptAtom LegacyBridge::intToNameAtom(int32_t n) {
  const size_t size = intNames_.size();
  if (n < 0 || n > kMaxCachedIntName || static_cast<size_t>(n) >= size * 5 / 4)
    return textToNameAtom(integerToStringRadix(n, 10));
  if (static_cast<size_t>(n) >= size) intNames_.resize(size * 5 / 4, nullptr);
  if (StringRep16* s = intNames_[n]) return nameValue(s);
  ScriptAtom a = textToNameAtom(integerToStringRadix(n, 10));
  intNames_[n] = atomString(a);
  return a;
}

ScriptAtom LegacyBridge::numberToNameAtom(double d) {
  return textToNameAtom(numberToText(d));
}

ScriptAtom LegacyBridge::stringToName(ScriptAtom a) {
  return host_.internString(atomString(a));
}

void LegacyBridge::setMovieClip(ScriptAtom* out, SObject* node) {
  ScriptObject* o = node ? host_.nodeObject(node) : nullptr;
  *out = o ? clipAtom(o->getHandle()) : kUndefinedValue;
}

ScriptAtom LegacyBridge::toStringAtom(ScriptAtom a) {
  a = plainAtom(a);
  switch (atomKind(a)) {
    case kKindInteger:
      return intToNameAtom(atomInt(a));
    case kKindNumber:
      return numberToNameAtom(atomDouble(a));
    case kKindUndefined:
      return names_[host_.isCaseSensitive() ? kBnUndefined : kBnEmpty];
    case kKindString:
      return stringToName(a);
    case kKindName:
      return a;
    case kKindNull:
      return names_[kBnNull];
    case kKindBoolean:
      return names_[atomBool(a) ? kBnTrue : kBnFalse];
    default:
      return textToNameAtom(atomToCString(a));
  }
}

ScriptAtom LegacyBridge::coerceToStringAtom(ScriptAtom a) {
  uint32_t kind = atomKind(a);
  if (kind == kKindObject || kind == kKindClip) return textToNameAtom(coerceToCString(a));
  return toStringAtom(a);
}

ScriptAtom LegacyBridge::numberToAtom(double d) {
  return numberAtom(host_.collector(), d);
}

uint32_t LegacyBridge::toUint32(double d) {
  if (!std::isfinite(d)) return 0;
  double t = std::trunc(d);
  if (std::fabs(t) > 4294967295.0) t = std::fmod(t, 4294967296.0);
  if (t < 0) t += 4294967296.0;
  return static_cast<uint32_t>(t);
}

void LegacyBridge::atomToVexilString(ScriptAtom a, VexilString& out) {
  char* text = atomToCString(a);
  out.appendCString(text);
  QZgc::systemFree(text);
}

bool LegacyBridge::toPrimitive(ScriptAtom a, ScriptAtom* out, int32_t hint) {
  a = plainAtom(a);
  ScriptObject* o = atomObject(a);
  if (!o) {
    *out = a;
    return true;
  }
  *out = callMethod(o, names_[kBnValueOf]);
  return atomKind(*out) != kKindObject;
}

bool LegacyBridge::sameKindGroup(ScriptAtom a, ScriptAtom b) {
  uint32_t x = atomKind(a);
  uint32_t y = atomKind(b);
  auto numeric = [](uint32_t k) { return k == kKindInteger || k == kKindNumber; };
  auto text = [](uint32_t k) { return k == kKindString || k == kKindName; };
  return x == y || (numeric(x) && numeric(y)) || (text(x) && text(y));
}

bool LegacyBridge::valuesEqual(ScriptAtom a, ScriptAtom b) {
  // Each restart turns a boolean into a number or an object into a primitive, so a few rounds suffice.
  for (int round = 0; round < 8; round++) {
    a = plainAtom(a);
    b = plainAtom(b);
    if (a == b) return true;
    const uint32_t x = atomKind(a);
    const uint32_t y = atomKind(b);
    if (sameKindGroup(a, b)) {
      switch (x) {
        case kKindInteger:
        case kKindNumber:
          return atomDouble(a) == atomDouble(b);
        case kKindUndefined:
        case kKindNull:
          return true;
        case kKindClip: {
          ScriptThread* m = nullptr;
          ScriptThread* n = nullptr;
          const bool goneA = clipGone(a, &m);
          const bool goneB = clipGone(b, &n);
          if (!goneA && !goneB && m == n) return true;
          return (goneA ? std::string() : host_.targetPath(m, '.')) ==
                 (goneB ? std::string() : host_.targetPath(n, '.'));
        }
        case kKindString:
        case kKindName:
          return VexilString16::equals(VexilString16(atomString(a)), VexilString16(atomString(b)));
        case kKindBoolean:
          return atomBool(a) == atomBool(b);
        default:
          return false;  // objects: the same object had the same word
      }
    }
    auto numeric = [](uint32_t k) { return k == kKindInteger || k == kKindNumber; };
    auto text = [](uint32_t k) { return k == kKindString || k == kKindName; };
    if ((x == kKindUndefined && y == kKindNull) || (x == kKindNull && y == kKindUndefined)) return true;
    if ((numeric(x) && text(y)) || (text(x) && numeric(y))) return toNumber(a, false) == toNumber(b, false);
    if (x == kKindBoolean) {
      a = intAtom(atomBool(a) ? 1 : 0);
      continue;
    }
    if (y == kKindBoolean) {
      b = intAtom(atomBool(b) ? 1 : 0);
      continue;
    }
    if (x != kKindObject && y != kKindObject) return false;
    ScriptAtom pa = kUndefinedValue;
    ScriptAtom pb = kUndefinedValue;
    if (!toPrimitive(a, &pa, 1) || !toPrimitive(b, &pb, 1)) return false;
    a = pa;
    b = pb;
  }
  return false;
}

bool LegacyBridge::wrapPrimitive(ScriptAtom a, ScriptAtom* out) {
  a = plainAtom(a);
  BridgeName ctor;
  switch (atomKind(a)) {
    case kKindInteger:
    case kKindNumber:
      ctor = kBnNumber;
      break;
    case kKindString:
    case kKindName:
      ctor = kBnString;
      break;
    case kKindBoolean:
      ctor = kBnBoolean;
      break;
    default:
      return false;
  }
  ScriptObject* global = host_.globalObject();
  if (!global) return false;
  const size_t depth = actionStack_.depth();
  actionStack_.push(a);
  callAndRun(global, nullptr, names_[ctor], 1, true, nullptr, kCallPlain);
  ScriptAtom result = actionStack_.depth() > depth ? actionStack_.pop() : kUndefinedValue;
  ScriptObject* wrapper = atomObject(result);
  if (!wrapper) return false;
  if (atomTag(a) == kKindName) wrapper->setPrimitive(a);
  *out = result;
  return true;
}

ScriptObject* LegacyBridge::createScriptObject(uint32_t capacity) {
  ScriptObject* o = ScriptObject::make(host_.collector());
  if (capacity > 4) o->reserveSlots(capacity);
  o->setSecurityContext(host_.currentSecurityContext(), nullptr);
  host_.objectCreated(o);
  return o;
}

void LegacyBridge::toClipOrLevel(ScriptObject* start, ScriptAtom* value) {
  ScriptAtom v = plainAtom(*value);
  if (atomKind(v) == kKindClip) return;
  VexilString text;
  switch (atomKind(v)) {
    case kKindString:
    case kKindName:
      atomToVexilString(v, text);
      break;
    case kKindInteger:
    case kKindNumber:
      formatLevelName(text, atomToInt(v));
      break;
    default:
      break;
  }
  ScriptThread* movie = findTarget(start ? start->clipTimeline() : nullptr, text.c_str(), 1, nullptr);
  ScriptObject* clip = movie ? host_.movieObject(movie) : nullptr;
  *value = clip ? clipAtom(clip->getHandle()) : kNullValue;
}

void LegacyBridge::toObjectOrNull(ScriptAtom* value) {
  switch (atomKind(*value)) {
    case kKindObject:
    case kKindUndefined:
    case kKindNull:
      return;
    default: {
      ScriptObject* o = toScriptObject(*value);
      *value = o ? objectAtom(o) : kNullValue;
    }
  }
}

void LegacyBridge::pushBroadcastArgument(ScriptAtom a) {
  switch (atomKind(a)) {
    case kKindClip: {
      ScriptThread* movie = nullptr;
      actionStack_.push(clipGone(a, &movie) ? kNullValue : a);
      return;
    }
    case kKindObject:
      actionStack_.push(host_.acceptsObject(atomObject(a)) ? a : kNullValue);
      return;
    default:
      actionStack_.push(a);
  }
}

bool LegacyBridge::broadcastMessage(ScriptObject* source, ScriptAtom message, const ScriptAtom* args,
                                    int32_t count, bool check) {
  if (check && host_.failsBroadcastTrust(source)) return false;
  const size_t depth = actionStack_.depth();
  for (int32_t i = count - 1; i >= 0; i--) pushBroadcastArgument(args[i]);
  actionStack_.push(message);
  callAndRun(source, nullptr, names_[kBnBroadcastMessage], count + 1, false, nullptr, kCallWithTimingSetup);
  ScriptAtom result = actionStack_.depth() > depth ? actionStack_.pop() : kUndefinedValue;
  return result == kTrueValue;
}

bool LegacyBridge::isTrueText(const char* text) {
  double d = 0;
  if (textToNumber(text, &d, true)) return d != 0;
  return equalsNoCase(text, "true") || equalsNoCase(text, "yes");
}

bool LegacyBridge::namesMatch(ScriptAtom a, ScriptAtom b, bool exact) {
  if (plainAtom(a) == plainAtom(b)) return true;
  return !exact && sameName(a, b, false);
}

}  // namespace coreplayer
