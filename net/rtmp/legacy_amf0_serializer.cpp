// Both directions of the legacy AMF0 codec. Input is untrusted: every length is checked by the stream
// before anything is made for it, references against the table, and nesting against a fixed depth.
#include "net/rtmp/legacy_amf0_serializer.h"

#include <cmath>
#include <cstring>
#include <unordered_set>

#include "legacy/natives/date_calendar.h"
#include "legacy/object/script_object.h"
#include "legacy/xml/xml_natives.h"
#include "legacy/xml/xml_node.h"
#include "legacy/xml/xml_text.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/util/vexil_string16.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

namespace {

enum : uint8_t {
  kNumber = 0,
  kBoolean = 1,
  kString = 2,
  kObject = 3,
  kMovieClip = 4,
  kNull = 5,
  kUndefined = 6,
  kReference = 7,
  kEcmaArray = 8,
  kObjectEnd = 9,
  kStrictArray = 10,
  kDate = 11,
  kLongString = 12,
  kUnsupported = 13,
  kRecordset = 14,
  kXmlDocument = 15,
  kTypedObject = 16,
  kSwitchToAmf3 = 17,
};

// Deeper input is damage: the reader stops there instead of exhausting the native stack.
constexpr int32_t kMaxDepth = 256;

bool isDigitName(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

LegacyAmf0Serializer::LegacyAmf0Serializer(LegacyBridge& bridge, bool strictArrays)
    : stream(own_), strictArrays(strictArrays), bridge_(bridge) {
  stream.initWriter();
}

LegacyAmf0Serializer::LegacyAmf0Serializer(LegacyBridge& bridge, const uint8_t* bytes, int32_t length,
                                           bool strictArrays)
    : stream(own_), strictArrays(strictArrays), bridge_(bridge) {
  stream.initReader(bytes, length);
}

LegacyAmf0Serializer::LegacyAmf0Serializer(LegacyBridge& bridge, BigEndianStream& external, bool strictArrays)
    : stream(external), strictArrays(strictArrays), bridge_(bridge) {}

bool LegacyAmf0Serializer::writePropertyRecords(ScriptObject* data,
                                                const std::function<uint8_t(const std::string&)>& stateOf) {
  indexes_[data] = nextReference_++;
  bool wrote = false;
  PropertyIterator it;
  ScriptObject::initPropertyIterator(it, data, false);
  while (PropertyEntry* slot = ScriptObject::nextProperty(it)) {
    ScriptAtom v = slot->plainValue();
    if ((slot->attributes() & kPropDontEnum) && atomKind(v) != kKindUndefined) continue;
    if (isNativeBound(v)) continue;
    char* text = bridge_.atomToCString(slot->name());
    std::string name = text ? text : "";
    QZgc::systemFree(text);
    // A name too long for its u16 byte count is refused, not cut.
    if (name.empty() || name.size() > 0xFFFF) continue;
    stream.writeString(name, kStringShort);
    writeValue(v, false);
    stream.writeU8(stateOf(name));
    wrote = true;
  }
  return wrote;
}

void LegacyAmf0Serializer::readPropertyRecords(
    ScriptObject* data, int32_t end, const std::function<void(const std::string&, uint8_t)>& stateRead) {
  table_.push_back(data);
  while (!stream.overrun && stream.position < end) {
    std::string name = stream.readString(kStringShort);
    uint8_t marker = stream.readU8();
    if (stream.overrun || marker == kObjectEnd) break;
    // An unknown marker is damage (a length that no longer frames its bytes): nothing from it on is applied.
    if (marker > kSwitchToAmf3) break;
    ScriptAtom value = kUndefinedValue;
    readBody(marker, &value, 0);
    uint8_t state = stream.readU8();
    if (stream.overrun || state > 3) break;
    if (name.empty()) continue;
    data->setSlot(bridge_.cstringToNameAtom(name.c_str(), bridge_.host().contentVersion()), value,
                  kStoreUntracked);
    stateRead(name, state);
  }
}

void LegacyAmf0Serializer::resetReferences() {
  indexes_.clear();
  table_.clear();
  nextReference_ = 0;
}

bool LegacyAmf0Serializer::isNativeBound(ScriptAtom value) {
  ScriptObject* object = atomKind(value) == kKindObject ? atomObject(value) : nullptr;
  return object && object->getDisplayObject() != nullptr;
}

uint8_t LegacyAmf0Serializer::markerOf(ScriptAtom value) {
  value = plainAtom(value);
  switch (atomKind(value)) {
    case kKindInteger:
    case kKindNumber:
      return kNumber;
    case kKindUndefined:
      return kUndefined;
    case kKindNull:
      return kNull;
    case kKindBoolean:
      return kBoolean;
    case kKindClip:
      return kUndefined;
    case kKindString:
    case kKindName: {
      char* text = bridge_.atomToCString(value);
      size_t length = text ? std::strlen(text) : 0;
      QZgc::systemFree(text);
      return length < 65536 ? kString : kLongString;
    }
    case kKindObject:
      break;
    default:
      return kUnsupported;
  }
  ScriptObject* object = atomObject(value);
  if (indexes_.count(object)) return kReference;
  if (object->getDisplayObject()) return kUndefined;
  if (object->kind == kObjectPlain && !object->isFunction())
    return registeredClassName(object).empty() ? kObject : kTypedObject;
  if (object->kind == kObjectArray) return strictArrays && isStrictArray(object) ? kStrictArray : kEcmaArray;
  if (object->kind == kObjectDate) return kDate;
  if (xmlDocumentOf(value)) return kXmlDocument;
  return kUnsupported;
}

std::string LegacyAmf0Serializer::registeredClassName(ScriptObject* object) {
  for (const char* property : {"constructor", "__constructor__"}) {
    ScriptAtom constructor = kUndefinedValue;
    if (!bridge_.getPropertyByName(object, property, &constructor, 0, nullptr)) continue;
    ScriptObject* function = atomKind(constructor) == kKindObject ? atomObject(constructor) : nullptr;
    if (!function || !function->isFunction()) continue;
    // registerClass gives the function its name; the name counts while the table still holds a class for it.
    const std::string name = function->text();
    if (name.empty()) return {};
    ScriptAtom symbol = bridge_.cstringToNameAtom(name.c_str(), bridge_.host().contentVersion());
    return bridge_.registeredClass(symbol) && name.size() <= 0xFFFF ? name : std::string();
  }
  return {};
}

bool LegacyAmf0Serializer::isStrictArray(ScriptObject* array) {
  PropertyIterator it;
  ScriptObject::initPropertyIterator(it, array, false);
  int64_t elements = 0;
  while (PropertyEntry* slot = ScriptObject::nextProperty(it)) {
    if (slot->attributes() & kPropDontEnum) continue;
    if (isNativeBound(slot->plainValue())) continue;
    char* name = bridge_.atomToCString(slot->name());
    bool digits = name && isDigitName(name);
    QZgc::systemFree(name);
    if (!digits) return false;
    elements++;
  }
  // A strict array writes every index below its length: a length far beyond its elements (a script's or a
  // peer's, up to 2^31) would take as many values, so such an array goes out as an ECMA array of its
  // elements.
  return bridge_.arrayLength(array) <= elements + kStrictArraySlack;
}

uint8_t LegacyAmf0Serializer::writeValue(ScriptAtom value, bool reset) {
  const int32_t start = stream.position;
  if (writeScriptValue(value)) {
    const uint8_t written = stream.position > start ? stream.data[start] : uint8_t(kUndefined);
    if (reset) resetReferences();
    return written;
  }
  uint8_t marker = markerOf(value);
  if (marker != kSwitchToAmf3) stream.writeU8(marker);
  writeBody(marker, plainAtom(value));
  if (reset) resetReferences();
  return marker;
}

void LegacyAmf0Serializer::writeString8(ScriptAtom value, int32_t kind) {
  char* text = bridge_.atomToCString(value);
  stream.writeString(text ? std::string(text) : std::string(), kind);
  QZgc::systemFree(text);
}

void LegacyAmf0Serializer::writeBody(uint8_t marker, ScriptAtom value) {
  switch (marker) {
    case kNumber:
      stream.writeDouble(bridge_.toNumber(value, false));
      return;
    case kBoolean:
      stream.writeU8(value == kTrueValue ? 1 : 0);
      return;
    case kString:
      writeString8(value, kStringShort);
      return;
    case kLongString:
      writeString8(value, kStringLong);
      return;
    case kReference:
      stream.writeU16(uint16_t(indexes_[atomObject(value)]));
      return;
    case kDate: {
      // The time (0 when none is stored), then UTC minus local time at that time in minutes.
      ScriptAtom stored = atomObject(value)->primitive();
      const bool has = atomKind(stored) == kKindInteger || atomKind(stored) == kKindNumber;
      const double time = has ? atomDouble(stored) : 0;
      const double zone = legacyTimezoneOffsetMinutes(time);
      stream.writeDouble(time);
      stream.writeU16(uint16_t(int16_t(std::isfinite(zone) ? int32_t(zone) : 0)));
      return;
    }
    case kXmlDocument: {
      // The document takes no reference number: readers count none for it, so one here would shift every
      // later reference of the value.
      std::u16string text;
      serializeDocument(bridge_, xmlDocumentOf(value), text);
      writeString8(stringAtom(xmlBufferText(bridge_, text).rep()), kStringLong);
      return;
    }
    case kObject:
    case kEcmaArray:
    case kStrictArray:
    case kTypedObject:
      writeObject(marker, atomObject(value));
      return;
    default:
      return;
  }
}

void LegacyAmf0Serializer::writeObject(uint8_t marker, ScriptObject* object) {
  indexes_[object] = nextReference_++;
  if (marker == kEcmaArray || marker == kStrictArray) stream.writeU32(uint32_t(bridge_.arrayLength(object)));
  if (marker == kTypedObject) stream.writeString(registeredClassName(object), kStringShort);
  const bool caseSensitive = bridge_.host().isCaseSensitive();
  if (marker == kStrictArray) {
    const int32_t length = bridge_.arrayLength(object);
    for (int32_t i = 0; i < length; ++i) {
      PropertyEntry* slot = object->findOwn(bridge_.intToNameAtom(i), caseSensitive);
      ScriptAtom v = slot && !(slot->attributes() & kPropDontEnum) ? slot->plainValue() : kUndefinedValue;
      if (isNativeBound(v)) v = kUndefinedValue;
      writeValue(v, false);
    }
    return;
  }
  // Own properties first, then each prototype's: a name written once hides the same name further up.
  std::unordered_set<std::string> written;
  int32_t chain = 0;
  for (ScriptObject* o = object; o && chain < 256; o = o->prototype(), ++chain) {
    PropertyIterator it;
    ScriptObject::initPropertyIterator(it, o, false);
    while (PropertyEntry* slot = ScriptObject::nextProperty(it)) {
      if (slot->attributes() & kPropDontEnum) continue;
      ScriptAtom v = slot->plainValue();
      if (isNativeBound(v)) continue;
      char* text = bridge_.atomToCString(slot->name());
      std::string name = text ? text : "";
      QZgc::systemFree(text);
      std::string key = name;
      if (!caseSensitive) {
        for (char& c : key) c = c >= 'A' && c <= 'Z' ? char(c + 32) : c;
      }
      if (name.empty() || name.size() > 0xFFFF || !written.insert(key).second) continue;
      stream.writeString(name, kStringShort);
      writeValue(v, false);
    }
  }
  stream.writeU16(0);
  stream.writeU8(kObjectEnd);
}

bool LegacyAmf0Serializer::writeDirtyProperties(ScriptObject* data, std::map<std::string, uint8_t>& states,
                                                bool reset) {
  bool wrote = false;
  PropertyIterator it;
  ScriptObject::initPropertyIterator(it, data, false);
  while (PropertyEntry* slot = ScriptObject::nextProperty(it)) {
    ScriptAtom v = slot->plainValue();
    const uint32_t kind = atomKind(v);
    if ((slot->attributes() & kPropDontEnum) && kind != kKindUndefined) continue;
    if (isNativeBound(v)) continue;
    char* text = bridge_.atomToCString(slot->name());
    std::string name = text ? text : "";
    QZgc::systemFree(text);
    auto state = states.find(name);
    if (name.empty() || name.size() > 0xFFFF || state == states.end()) continue;
    if (!(state->second & 1) || (state->second & 2)) continue;
    state->second = 2;
    const bool remove = kind == kKindUndefined || kind == kKindNull;
    stream.writeU8(remove ? 10 : 3);
    const int32_t lengthAt = stream.position;
    stream.writeU32(0);
    stream.writeString(name, kStringShort);
    if (!remove) writeValue(v, false);
    if (reset) resetReferences();
    stream.patchU32(lengthAt, uint32_t(stream.position - lengthAt - 4));
    wrote = true;
  }
  return wrote;
}

ScriptAtom LegacyAmf0Serializer::stringValue(const std::string& text) {
  VexilString16 s =
      VexilString16::fromUtf8(bridge_.host().strings(), text.c_str(), bridge_.host().contentVersion());
  return stringAtom(s.rep());
}

void LegacyAmf0Serializer::readValue(ScriptAtom* value, bool reset) {
  uint8_t marker = stream.readU8();
  if (!stream.overrun) readBody(marker, value, 0);
  if (reset) resetReferences();
}

void LegacyAmf0Serializer::readBody(uint8_t marker, ScriptAtom* value, int32_t depth) {
  if ((marker == kXmlDocument || marker == kTypedObject) && readScriptDocument(marker, value)) return;
  switch (marker) {
    case kNumber: {
      double d = stream.readDouble();
      if (!stream.overrun) *value = bridge_.numberToAtom(d);
      return;
    }
    case kBoolean: {
      uint8_t b = stream.readU8();
      if (!stream.overrun) *value = b ? kTrueValue : kFalseValue;
      return;
    }
    case kString:
    case kMovieClip:
    case kLongString: {
      std::string text = stream.readString(marker == kLongString ? kStringLong : kStringShort);
      if (!stream.overrun) *value = stringValue(text);
      return;
    }
    case kNull:
      *value = kNullValue;
      return;
    case kUndefined:
    case kUnsupported:
      *value = kUndefinedValue;
      return;
    case kReference: {
      uint16_t index = stream.readU16();
      if (!stream.overrun && index < table_.size()) *value = objectAtom(table_[index]);
      return;
    }
    case kDate: {
      // The zone field is ignored: the time is UTC.
      const double time = stream.readDouble();
      stream.readU16();
      if (stream.overrun) return;
      *value = newDate(time);
      return;
    }
    case kXmlDocument: {
      const std::string text = stream.readString(kStringLong);
      if (!stream.overrun) *value = newXmlDocument(text);
      return;
    }
    case kObject:
    case kEcmaArray:
    case kStrictArray:
    case kTypedObject:
      if (depth >= kMaxDepth) {
        stream.overrun = true;
        return;
      }
      readObject(marker, value, depth);
      return;
    case kSwitchToAmf3:
      script3Value(value);
      return;
    default:
      return;
  }
}

ScriptAtom LegacyAmf0Serializer::newXmlDocument(const std::string& text) {
  // An instance of the global "XML" (its prototype and constructor) holding the document of the text.
  ScriptObject* object = bridge_.createScriptObject();
  bridge_.attachClassByName(object, "XML", false);
  const VexilString16 source =
      VexilString16::fromUtf8(bridge_.host().strings(), text.c_str(), bridge_.host().contentVersion());
  XmlDocument* document = XmlDocument::make(bridge_, nullptr, object);
  parseXml(document, source.rep(), bridge_);
  installXmlDocumentProperties(object);
  return objectAtom(object);
}

ScriptAtom LegacyAmf0Serializer::newDate(double time) {
  // `new Date()` of the global "Date"; its time is set when the result is a Date.
  ScriptObject* date = bridge_.createScriptObject();
  ScriptAtom constructor = kUndefinedValue;
  ScriptObject* global = bridge_.host().globalObject();
  if (global) bridge_.getPropertyByName(global, "Date", &constructor, 0, nullptr);
  ScriptObject* function = atomKind(constructor) == kKindObject ? atomObject(constructor) : nullptr;
  if (function && function->isFunction()) {
    bridge_.attachClassByName(date, "Date", false);
    const size_t stackDepth = bridge_.actionStack().depth();
    bridge_.callAndRun(date, nullptr, kUndefinedValue, 0, true, function, kCallPlain);
    bridge_.actionStack().truncate(stackDepth);
  }
  if (date->kind == kObjectDate) date->setPrimitive(bridge_.numberToAtom(time));
  return objectAtom(date);
}

void LegacyAmf0Serializer::readObject(uint8_t marker, ScriptAtom* value, int32_t depth) {
  ScriptObject* object = nullptr;
  // A typed object of a registered class gets the class's prototype now and its constructor once its
  // properties are set; an unregistered name gives a plain object.
  ScriptObject* constructor = nullptr;
  if (marker == kTypedObject) {
    std::string className = stream.readString(kStringShort);
    if (stream.overrun) return;
    ScriptObject* cls = className.empty() ? nullptr
                                          : bridge_.registeredClass(bridge_.cstringToNameAtom(
                                                className.c_str(), bridge_.host().contentVersion()));
    if (cls && cls->isFunction()) constructor = cls;
  }
  if (marker == kEcmaArray || marker == kStrictArray) {
    uint32_t count = stream.readU32();
    if (stream.overrun) return;
    object = bridge_.newArray(0);
    if (count > 0 && count <= uint32_t(kMaxIntAtom)) object->setLength(int32_t(count), false);
    table_.push_back(object);
    *value = objectAtom(object);
    if (marker == kStrictArray) {
      for (uint32_t i = 0; i < count && !stream.overrun; ++i) {
        ScriptAtom element = kUndefinedValue;
        uint8_t m = stream.readU8();
        if (stream.overrun) break;
        readBody(m, &element, depth + 1);
        if (stream.overrun) break;
        object->setSlot(bridge_.intToNameAtom(int32_t(i)), element, 0);
      }
      return;
    }
  } else {
    object = bridge_.createScriptObject();
    const int32_t version = bridge_.host().contentVersion();
    if (constructor) {
      // The class as the hidden, undeletable "constructor", and its prototype as the object's.
      object->setSlot(bridge_.cstringToNameAtom("constructor", version), objectAtom(constructor),
                      kPropDontEnum | kPropDontDelete);
      ScriptAtom prototype = kUndefinedValue;
      bridge_.getPropertyByName(constructor, "prototype", &prototype, 0, nullptr);
      if (atomKind(prototype) == kKindObject && atomObject(prototype))
        object->setSlot(bridge_.cstringToNameAtom("__proto__", version), prototype,
                        kPropDontEnum | kPropDontDelete);
    } else if (marker == kObject || version > 7) {
      bridge_.attachClassByName(object, "Object", false);
    }
    table_.push_back(object);
    *value = objectAtom(object);
  }
  while (!stream.overrun) {
    std::string name = stream.readString(kStringShort);
    uint8_t m = stream.readU8();
    if (stream.overrun || m == kObjectEnd) break;
    ScriptAtom element = kUndefinedValue;
    readBody(m, &element, depth + 1);
    if (stream.overrun || name.empty()) continue;
    object->setSlot(bridge_.cstringToNameAtom(name.c_str(), bridge_.host().contentVersion()), element, 0);
  }
  if (constructor && !stream.overrun) {
    const size_t stackDepth = bridge_.actionStack().depth();
    const bool ran = bridge_.callAndRun(object, nullptr, kUndefinedValue, 0, false, constructor, kCallPlain);
    bridge_.actionStack().truncate(stackDepth);
    if (ran) bridge_.host().runQueuedActions();
  }
}

}  // namespace coreplayer
