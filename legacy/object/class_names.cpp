// Two derived queries of the first engine's objects: the class name (by kind, or for plain objects by the
// names under which the owners of the constructor hold it) and the event bits an object answers with its
// prototypes, as its display node and movie allow.
#include <set>
#include <string>
#include <vector>

#include "legacy/object/property_store_host.h"
#include "legacy/object/script_object.h"
#include "player/core/util/vexil_string16.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

namespace {

constexpr int32_t kMaxPrototypesWalked = 256;

// The class names of the object kinds; a kind without a row is an "Object".
const char* kindClassName(uint8_t kind) {
  switch (kind) {
    case 1:
    case 40:
      return "XMLSocket";
    case 2:
      return "TextField";
    case 3:
      return "Button";
    case 4:
      return "Number";
    case 5:
      return "Boolean";
    case 6:
      return "String";
    case 7:
      return "Array";
    case 8:
      return "Date";
    case 9:
      return "Sound";
    case 10:
      return "XML";
    case 11:
      return "XMLNode";
    case 12:
      return "Camera";
    case 13:
      return "Microphone";
    case 14:
      return "Communication";
    case 15:
      return "Connection";
    case 16:
      return "Stream";
    case 17:
      return "Video";
    case 18:
      return "TextFormat";
    case 19:
      return "SharedObject";
    case 20:
      return "SharedObjectData";
    case 22:
      return "MovieClipLoader";
    case 23:
      return "StyleSheet";
    case kObjectPendingCall:
      return kPendingCallClassName;
    case 25:
      return "LoadVars";
    case 26:
      return "TextSnapshot";
    case 27:
      return "BitmapData";
    case 28:
      return "DropShadowFilter";
    case 29:
      return "BlurFilter";
    case 30:
      return "GlowFilter";
    case 31:
      return "BevelFilter";
    case 32:
      return "GradientGlowFilter";
    case 33:
      return "GradientBevelFilter";
    case 34:
      return "ConvolutionFilter";
    case 35:
      return "ColorMatrixFilter";
    case 36:
      return "DisplacementMapFilter";
    case 37:
      return "ColorTransform";
    case 38:
      return "Transform";
    case 41:
      return "NetGroup";
    case 45:
      return "FileReference";
    case 46:
      return "LocalConnection";
    default:
      return "Object";
  }
}

std::string utf8(StringRep16* s) {
  char* text = VexilString16(s).duplicateUtf8();
  std::string out = text ? text : "";
  if (text) qzFree(text);
  return out;
}

// The dotted name of a constructor through the objects that hold it; empty when no owner holds it.
std::string ownerPath(ScriptObject* constructor) {
  std::vector<std::string> names;
  std::set<ScriptObject*> visited{constructor};
  for (ScriptObject* held = constructor;;) {
    ScriptObject* owner = held->owner();
    if (!owner || !visited.insert(owner).second) break;
    StringRep16* found = nullptr;
    PropertyIterator it;
    ScriptObject::initPropertyIterator(it, owner, false);
    while (PropertyEntry* e = ScriptObject::nextProperty(it)) {
      if (atomObject(e->plainValue()) == held) {
        found = e->nameString();
        break;
      }
    }
    if (!found) break;
    names.push_back(utf8(found));
    held = owner;
  }
  std::string path;
  for (size_t i = names.size(); i-- > 0;) {
    path += names[i];
    if (i) path += '.';
  }
  return path;
}

}  // namespace

ScriptAtom ScriptObject::getClassName() {
  if (className_ != kUndefinedValue) return className_;
  PropertyStoreHost* host = PropertyStoreHost::of(QZgc::gcOf(this));
  if (!host) return kUndefinedValue;
  std::string name = kindClassName(kind);
  if (kind == kObjectPlain && isFunction()) {
    name = "Function";
  } else if (kind == kObjectPlain) {
    const ScriptAtom key = host->name(PropertyStoreHost::kNameConstructorInternal);
    int32_t visited = 0;
    for (ScriptObject* o = this; o && visited < kMaxPrototypesWalked; o = o->prototype_, visited++) {
      PropertyEntry* e = o->findOwn(key, host->isCaseSensitive());
      ScriptObject* constructor = e ? atomObject(e->plainValue()) : nullptr;
      if (!constructor) continue;
      const std::string path = ownerPath(constructor);
      if (!path.empty()) {
        name = path;
        break;
      }
    }
  }
  storeAtom(&className_, host->stringValue(name.c_str()));
  return className_;
}

uint32_t ScriptObject::eventHandlerBits() {
  PropertyStoreHost* host = PropertyStoreHost::of(QZgc::gcOf(this));
  uint32_t bits = 0;
  int32_t visited = 0;
  for (ScriptObject* o = this; o; o = o->prototype_) {
    if (visited++ > kMaxPrototypesWalked) {
      if (host) host->prototypeChainOverflow();
      break;
    }
    bits |= o->eventHandlerMask_;
  }
  SObject* node = getDisplayObject();
  if (!node) return bits;
  if (!getSecurityContext() || !clipTimeline() || !host || host->movieVersion(clipTimeline()) < 6) return 0;
  const int32_t kind = host->displayKind(node);
  if (kind != 97 && kind != 98 && kind != 6) {
    uint32_t cleared = 0x3FF | (uint32_t{1} << 18);
    if (kind == 2) cleared &= ~uint32_t{0xC0};
    bits &= ~cleared;
  }
  return bits;
}

}  // namespace coreplayer
