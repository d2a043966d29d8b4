// Script objects as the player's records: rectangles, points and matrices from named number properties, the
// reverse as new array objects, number copies of arrays, and values as UTF-16 strings for the content
// version. Numbers that do not fit 32 bits wrap modulo 2^32 (NaN gives 0), so no double is cast out of range.
#include <cstdio>

#include "player/core/legacy/legacy_bridge.h"
#include "player/movie/geom/matrix.h"
#include "player/movie/geom/srect.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

namespace {

int32_t wrapToInt32(double d) {
  return static_cast<int32_t>(LegacyBridge::toUint32(d));
}

int32_t addWrapping(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

const char* const kRectNames[] = {"x", "y", "width", "height"};
const char* const kPointNames[] = {"x", "y"};
const char* const kMatrixNames[] = {"a", "b", "c", "d", "tx", "ty"};

}  // namespace

bool LegacyBridge::readNumber(ScriptObject* object, ScriptAtom name, double* out) {
  ScriptAtom value = kUndefinedValue;
  if (!readProperty(object, name, &value, 0, nullptr)) return false;
  *out = toNumber(value, false);
  return true;
}

bool LegacyBridge::objectToRect(ScriptAtom value, SRECT* out) {
  ScriptObject* o = atomObject(value);
  double v[4];
  for (int i = 0; i < 4; i++) {
    if (!o || !readNumber(o, internUtf8(kRectNames[i]), &v[i])) return false;
  }
  out->xmin = wrapToInt32(v[0]);
  out->ymin = wrapToInt32(v[1]);
  out->xmax = wrapToInt32(out->xmin + v[2]);
  out->ymax = wrapToInt32(out->ymin + v[3]);
  return true;
}

bool LegacyBridge::safeToRect(ScriptAtom value, SRECT* out) {
  ScriptObject* o = atomObject(value);
  if (!o) return false;
  int32_t v[4];
  for (int i = 0; i < 4; i++) {
    ScriptAtom property = kUndefinedValue;
    if (!readProperty(o, internUtf8(kRectNames[i]), &property, 0, nullptr)) return false;
    if (atomKind(property) == kKindObject) {
      char line[96];
      std::snprintf(line, sizeof line,
                    "SafeToRect(): '%s' must be numeric. Object.valueOf() is not supported.\n",
                    kRectNames[i]);
      host_.diagnostic(line);
      return false;
    }
    v[i] = wrapToInt32(toNumber(property, false));
  }
  out->xmin = v[0];
  out->xmax = addWrapping(v[0], v[2]);
  out->ymin = v[1];
  out->ymax = addWrapping(v[1], v[3]);
  return true;
}

bool LegacyBridge::objectToPoint(ScriptAtom value, int32_t* x, int32_t* y) {
  ScriptObject* o = atomObject(value);
  double px = 0;
  double py = 0;
  if (!o || !readNumber(o, internUtf8("x"), &px) || !readNumber(o, internUtf8("y"), &py)) return false;
  *x = wrapToInt32(px);
  *y = wrapToInt32(py);
  return true;
}

bool LegacyBridge::objectToMatrix(ScriptAtom value, MATRIX* out) {
  ScriptObject* o = atomObject(value);
  if (!o) return false;
  out->setIdentity(host_.floatMatrices());
  double v[6];
  for (int i = 0; i < 6; i++) {
    if (!readNumber(o, internUtf8(kMatrixNames[i]), &v[i])) return false;
    switch (i) {
      case 0:
        out->setA(v[i]);
        break;
      case 1:
        out->setB(v[i]);
        break;
      case 2:
        out->setC(v[i]);
        break;
      case 3:
        out->setD(v[i]);
        break;
      case 4:
        out->tx = wrapToInt32(v[i] * 20);
        break;
      default:
        out->ty = wrapToInt32(v[i] * 20);
    }
  }
  return true;
}

ScriptObject* LegacyBridge::newArray(int32_t extra) {
  ScriptObject* array =
      ScriptObject::newArray(host_.collector(), static_cast<uint32_t>(extra > 0 ? extra : 0));
  attachClassByName(array, "Array", false);
  return array;
}

int32_t LegacyBridge::arrayLength(ScriptObject* array) {
  ScriptAtom length = kUndefinedValue;
  if (!readProperty(array, names_[kBnLength], &length, 0, nullptr)) return 0;
  const int32_t n = atomToInt(length);
  return n > 0 ? n : 0;
}

void LegacyBridge::setElement(ScriptObject* array, int32_t index, ScriptAtom value) {
  array->setElement(index, value);
  // An object that is no array keeps its length only through this call.
  if (array->kind != kObjectArray && array->getLength() <= index) array->setLength(index + 1, true);
}

int32_t LegacyBridge::copyArrayAsNumbers(ScriptAtom* value, int32_t count) {
  ScriptObject* source = toScriptObject(*value);
  ScriptObject* copy = newArray(0);
  const int32_t n = count < 0 && source ? arrayLength(source) : count < 0 ? 0 : count;
  for (int32_t i = 0; i < n; i++) {
    if (!source || source->isDestroyed()) {
      *value = kNullValue;
      return -1;
    }
    ScriptAtom element = kUndefinedValue;
    readProperty(source, intToNameAtom(i), &element, 0, nullptr);
    if (atomKind(element) == kKindObject) element = numberToAtom(toNumber(element, false));
    setElement(copy, i, element);
  }
  *value = objectAtom(copy);
  return n;
}

void LegacyBridge::copyArrayAsNumbersAll(ScriptAtom* value, int32_t count) {
  copyArrayAsNumbers(value, count == 0 ? -1 : count);
}

void LegacyBridge::numbersFromProperties(ScriptAtom* value, const char* const* names, int32_t count) {
  ScriptObject* source = toScriptObject(*value);
  ScriptObject* result = newArray(0);
  for (int32_t i = 0; source && i < count; i++) {
    const ScriptAtom name = internUtf8(names[i]);
    double d = 0;
    if (readNumber(source, name, &d)) result->setSlot(name, numberToAtom(d), 0);
  }
  *value = objectAtom(result);
}

void LegacyBridge::rectToArray(ScriptAtom* value) {
  numbersFromProperties(value, kRectNames, 4);
}

void LegacyBridge::pointToArray(ScriptAtom* value) {
  numbersFromProperties(value, kPointNames, 2);
}

void LegacyBridge::matrixToArray(ScriptAtom* value) {
  numbersFromProperties(value, kMatrixNames, 6);
}

void LegacyBridge::copyFileFilters(ScriptAtom* value) {
  ScriptObject* source = atomObject(*value);
  if (!source) return;
  ScriptObject* list = newArray(0);
  const int32_t n = arrayLength(source);
  for (int32_t i = 0; i < n && !source->isDestroyed(); i++) {
    ScriptAtom element = kUndefinedValue;
    readProperty(source, intToNameAtom(i), &element, 0, nullptr);
    if (ScriptObject* filter = atomObject(element)) {
      ScriptObject* copy = createScriptObject();
      auto copyText = [&](const char* key, ScriptAtom text) {
        char* t = atomToCString(text);
        VexilString16 s = VexilString16::fromUtf8(host_.strings(), t, host_.contentVersion());
        QZgc::systemFree(t);
        copy->setSlot(internUtf8(key), stringAtom(s.rep()), 0);
      };
      ScriptAtom description = kUndefinedValue;
      ScriptAtom extension = kUndefinedValue;
      ScriptAtom macType = kUndefinedValue;
      if (readProperty(filter, internUtf8("description"), &description, 0, nullptr) &&
          readProperty(filter, internUtf8("extension"), &extension, 0, nullptr)) {
        copyText("description", description);
        copyText("extension", extension);
      }
      if (readProperty(filter, internUtf8("macType"), &macType, 0, nullptr)) copyText("macType", macType);
      element = objectAtom(copy);
    }
    setElement(list, arrayLength(list), element);
  }
  *value = objectAtom(list);
}

VexilString16 LegacyBridge::atomToString16(ScriptAtom a) {
  a = plainAtom(a);
  const int32_t version = host_.contentVersion();
  StringRep16* candidate = atomString(a);
  if (!candidate && atomTag(a) == kKindInteger && atomInt(a) >= 0 &&
      static_cast<size_t>(atomInt(a)) < intNames_.size())
    candidate = intNames_[atomInt(a)];
  if (!candidate) {
    ScriptObject* o = atomObject(a);
    if (o && o->kind == kObjectString) candidate = atomString(o->primitive());
  }
  if (candidate && candidate->isCodePage() == (version <= 5)) return VexilString16(candidate);
  char* text = atomToCString(a);
  VexilString16 s = VexilString16::fromUtf8(host_.strings(), text, version);
  QZgc::systemFree(text);
  return s;
}

VexilString16 LegacyBridge::coerceToString16(ScriptAtom a) {
  ScriptObject* o = atomObject(a);
  if (o && o->kind != kObjectString) {
    host_.diagnostic(
        "Parameters of type Object are no longer coerced into the required primitive type - string.\n");
    return VexilString16(host_.strings().emptyString16());
  }
  return atomToString16(a);
}

}  // namespace coreplayer
