// The AMF3 reader: markers, variable-length integers, strings, objects and class descriptions by
// reference, arrays, dictionaries, vectors, dates, XML and byte arrays. Classes come from registered
// aliases only (an unknown alias reads as a plain Object); member sets that fail are reported on the
// console and skipped. Sizes from the input are checked against the bytes available before anything is
// allocated for them.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vm/core/avm_core.h"
#include "vm/core/class_alias.h"
#include "vm/core/class_closure.h"
#include "vm/core/error_messages.h"
#include "vm/core/exceptions.h"
#include "vm/core/inline_hashtable.h"
#include "vm/core/multiname.h"
#include "vm/core/platform_services.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/core/vtable.h"
#include "vm/lib/amf_codec.h"
#include "vm/lib/amf_stream_objects.h"
#include "vm/lib/amf_value_kinds.h"
#include "vm/lib/array_class.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/dictionary_object.h"
#include "vm/lib/vm_string.h"

namespace korvex {

namespace {

constexpr uint32_t kReaderListCapacity = 64;
constexpr uint32_t kReaderMemberCapacity = 128;
constexpr int32_t kNotExternalizableError = 2173;

}  // namespace

AmfReader::AmfReader(Toplevel* toplevel, DataInput* source)
    : toplevel_(toplevel),
      source_(source),
      strings_(toplevel->core()->gc(), kReaderListCapacity),
      objects_(toplevel->core()->gc(), kReaderListCapacity),
      traitsInfos_(toplevel->core()->gc(), kReaderListCapacity),
      waiting_(toplevel->core()->gc()) {}

AmfReader::~AmfReader() {
  closeWindow();
}

void AmfReader::readBytesDirectly() {
  auto* bytes = dynamic_cast<ByteArray*>(source_);
  // A store shared with other isolates may change under the reader.
  direct_ = bytes && !bytes->isShareable() ? bytes : nullptr;
}

void AmfReader::openWindow() {
  uint32_t position = direct_->position();
  uint32_t length = direct_->length();
  windowBytes_ = direct_->bytes();
  windowPosition_ = position;
  windowEnd_ = length > position ? length : position;
  window_ = true;
}

void AmfReader::closeWindow() {
  if (!window_) return;
  window_ = false;
  direct_->setPosition(windowPosition_);
}

void AmfReader::read(void* buffer, uint32_t count) {
  if (direct_ && !window_) openWindow();
  if (window_ && count <= windowEnd_ - windowPosition_) {
    if (count) std::memcpy(buffer, windowBytes_ + windowPosition_, count);
    windowPosition_ += count;
    return;
  }
  // The source's own read gives its error, with its position where the window left it.
  closeWindow();
  source_->read(buffer, count);
}

void AmfReader::requireAvailable(uint64_t count, uint32_t unit) {
  if (count * unit > available()) throwEOFError();
}

uint32_t AmfReader::readU29ByBytes() {
  uint32_t v = 0;
  for (int i = 0; i < 3; i++) {
    uint8_t b = nextByte();
    v = v << 7 | (b & 0x7F);
    if (!(b & 0x80)) return v;
  }
  return v << 8 | nextByte();
}

Atom AmfReader::objectAt(uint32_t index) {
  if (index >= objects_.length()) throwRangeError();
  return objects_.get(index)->toAtom();
}

String* AmfReader::readBytesAsString(uint32_t byteCount) {
  requireAvailable(byteCount, 1);
  if (window_) {
    // Nothing moves the bytes while the string is made.
    String* s = toplevel_->core()->newStringUTF8(windowBytes_ + windowPosition_, int32_t(byteCount));
    windowPosition_ += byteCount;
    return s;
  }
  uint8_t* buffer = static_cast<uint8_t*>(std::malloc(size_t(byteCount) + 1));
  if (!buffer) throwMemoryError();
  struct Release {
    uint8_t* p;
    ~Release() { std::free(p); }
  } release{buffer};
  read(buffer, byteCount);
  buffer[byteCount] = 0;
  return toplevel_->core()->newStringUTF8(buffer, int32_t(byteCount));
}

String* AmfReader::readString() {
  uint32_t h = readU29();
  if (!(h & 1)) {
    uint32_t index = h >> 1;
    if (index >= strings_.length()) throwRangeError();
    return strings_.get(index);
  }
  uint32_t byteCount = h >> 1;
  AvmCore* core = toplevel_->core();
  if (byteCount == 0) return core->emptyString();
  String* s = readBytesAsString(byteCount);
  strings_.add(s);
  return s;
}

inline String* AmfReader::readName() {
  // A one-byte reference to a name interned already (the common case), in place.
  if (window_ && windowPosition_ < windowEnd_) {
    uint8_t h = windowBytes_[windowPosition_];
    if (!(h & 0x81) && uint32_t(h >> 1) < strings_.length()) {
      String* s = strings_.get(h >> 1);
      if (s->isInterned()) {
        windowPosition_++;
        return s;
      }
    }
  }
  return readNameInFull();
}

String* AmfReader::readNameInFull() {
  uint32_t h = readU29();
  AvmCore* core = toplevel_->core();
  if (!(h & 1)) {
    uint32_t index = h >> 1;
    if (index >= strings_.length()) throwRangeError();
    String* s = strings_.get(index);
    if (s->isInterned()) return s;
    // Read first as a value: the list takes its interned form (the same text) from now on.
    String* name = core->internString(s);
    strings_.set(index, name);
    return name;
  }
  uint32_t byteCount = h >> 1;
  if (byteCount == 0) return core->internString(core->emptyString());
  String* name = core->internString(readBytesAsString(byteCount));
  strings_.add(name);
  return name;
}

void AmfReader::setMember(ScriptObject* object, String* name, Atom value) {
  Callout callout(this);  // a setter may run
  storeMember([&] { toplevel_->setPublicProperty(object, name, value); });
}

inline AmfReader::PlainName AmfReader::plainName(ScriptObject* object, String* name) {
  String* const* set = unboundSet(name);
  if (set[0] == name || set[1] == name) return PlainName::kUnbound;
  return lookUpPlainName(object, name);
}

AmfReader::PlainName AmfReader::lookUpPlainName(ScriptObject* object, String* name) {
  PlainName kind = PlainName::kFailed;
  storeMember([&] {
    AvmCore* core = toplevel_->core();
    Binding b = toplevel_->getBinding(object->traits(), Multiname(core->findPublicNamespace(), name));
    kind = bindingKind(b) == kBindNone ? PlainName::kUnbound : PlainName::kBound;
  });
  if (kind == PlainName::kUnbound) {
    // The name found last goes first; the one it displaces stays second.
    String** set = unboundSet(name);
    set[1] = set[0];
    set[0] = name;
  }
  return kind;
}

void AmfReader::setPlainMember(ScriptObject* object, String* name, Atom value) {
  switch (plainName(object, name)) {
    case PlainName::kUnbound:
      // What setPublicProperty does for a dynamic object and a public name without a binding.
      return storeMember([&] { object->setAtomProperty(name->toAtom(), value); });
    case PlainName::kBound:
      return setMember(object, name, value);
    case PlainName::kFailed:
      return;
  }
}

inline Atom AmfReader::readMemberValue() {
  // Integers, doubles and strings, the markers plain members hold most, read as readAtom reads them (the
  // marker taken, then the depth check); everything else by readAtom itself.
  if (window_ && windowPosition_ < windowEnd_) {
    uint8_t marker = windowBytes_[windowPosition_];
    if (marker == kAmfInteger || marker == kAmfDouble || marker == kAmfString) {
      windowPosition_++;
      amfCheckDepth(toplevel_);
      if (marker == kAmfInteger) {
        uint32_t v = readU29();
        return intToAtom(int32_t(v << 3) >> 3);
      }
      if (marker == kAmfDouble) return toplevel_->core()->doubleToAtom(readDoubleValue());
      return readString()->toAtom();
    }
  }
  return readAtom();
}

void AmfReader::readGatheredMembers(ScriptObject* object, AmfTraitsInfo* info) {
  const size_t frame = gathering_.size();
  gathering_.push_back({object, waiting_.size()});
  auto member = [&](String* name, Atom value) {
    PlainName kind = plainName(object, name);
    if (kind == PlainName::kBound) setMember(object, name, value);
    if (kind != PlainName::kUnbound) return;
    waiting_.push(name->toAtom());
    waiting_.push(value);
    if (waiting_.size() - gathering_[frame].base == 2 * kGatheredMembers) storeWaiting(frame);
  };
  try {
    // The sealed members by the class description's names (the record outlives the object), then the
    // dynamic ones.
    uint32_t sealed = info->memberNames.length();
    for (uint32_t i = 0; i < sealed; i++) {
      Atom value = readMemberValue();
      member(info->memberNames.get(i), value);
    }
    while (info->isDynamic && !readEndOfMembers()) {
      String* name = readName();
      if (name->length() == 0) break;
      Atom value = readMemberValue();
      member(name, value);
    }
  } catch (...) {
    storeWaiting(frame);
    gathering_.pop_back();
    throw;
  }
  storeWaiting(frame);
  gathering_.pop_back();
}

void AmfReader::storeWaiting(size_t frame) {
  // A fresh table of kGatheredMembers entries stops growing at kGatheredTableWords.
  static_assert(!hashtable::reachesGrowthLimit(kGatheredMembers, kGatheredTableWords / 2));
  if (frame >= gathering_.size() || waiting_.size() == gathering_[frame].base) return;
  for (size_t i = frame; i < gathering_.size(); i++) {
    uint32_t begin = gathering_[i].base;
    uint32_t end = i + 1 < gathering_.size() ? gathering_[i + 1].base : waiting_.size();
    if (end == begin) continue;
    // The stores as setPlainMember makes them, one after the other (on a fresh table in one block).
    ScriptObject* object = gathering_[i].object;
    Atom* pairs = waiting_.at(begin);
    uint32_t count = (end - begin) / 2;
    // Only growth beyond the largest table can fail here: a batch that cannot reach it needs no frame.
    if (count <= kGatheredMembers && !object->existingTable() &&
        InlineHashtable::maxWords() >= kGatheredTableWords)
      object->setAtomPropertiesInOrder(pairs, count, &layouts_);
    else
      storeMember([&] { object->setAtomPropertiesInOrder(pairs, count, &layouts_); });
  }
  uint32_t first = gathering_[frame].base;
  waiting_.truncate(first);
  for (size_t i = frame; i < gathering_.size(); i++) gathering_[i].base = first;
}

// Runs store; a script error it throws is reported on the console and reading goes on.
template <class Store>
void AmfReader::storeMember(Store store) {
  AvmCore* core = toplevel_->core();
  ExceptionFrame frame(core, ExceptionFrame::kHandle);
  try {
    store();
    frame.endTry();
  } catch (const ScriptThrow& t) {
    frame.beginCatch();
    StringUtf8Buffer text(core->atomToString(t.exception->value()));
    std::string line(text.c_str(), size_t(text.length()));
    line += "\n";
    consoleWrite(line.c_str());
  }
}

Atom AmfReader::readAtom() {
  uint8_t marker = nextByte();
  amfCheckDepth(toplevel_);
  Atom hooked;
  if (readHook(marker, &hooked)) return hooked;
  if (marker > kAmfLastMarker) throwRangeError();
  AvmCore* core = toplevel_->core();
  switch (marker) {
    case kAmfUndefined:
      return kUndefinedAtom;
    case kAmfNull:
      return kNullObjectAtom;
    case kAmfFalse:
      return kFalseAtom;
    case kAmfTrue:
      return kTrueAtom;
    case kAmfInteger: {
      uint32_t v = readU29();
      return intToAtom(int32_t(v << 3) >> 3);
    }
    case kAmfDouble:
      return core->doubleToAtom(readDoubleValue());
    case kAmfString:
      return readString()->toAtom();
    case kAmfXmlDocument:
    case kAmfXml:
      return readXml();
    case kAmfDate:
      return readDate();
    case kAmfArray:
      return readArray();
    case kAmfObject:
      return readObject();
    case kAmfByteArray:
      return readByteArray();
    case kAmfIntVector:
    case kAmfUintVector:
    case kAmfDoubleVector:
    case kAmfObjectVector:
      return readVector(marker);
    case kAmfDictionary:
      return readDictionary();
    default:
      toplevel_->throwArgumentError(kStreamInvalidParameters);
  }
}

// ---- objects

Atom AmfReader::readObject() {
  uint32_t h = readU29();
  if (!(h & 1)) return objectAt(h >> 1);
  AvmCore* core = toplevel_->core();
  AmfTraitsInfo* info;
  if ((h & 3) == 1) {
    uint32_t index = h >> 2;
    if (index >= traitsInfos_.length()) throwRangeError();
    info = traitsInfos_.get(index);
  } else {
    uint32_t members = h >> 4;
    // Every member name takes at least one byte.
    requireAvailable(members, 1);
    info = AmfTraitsInfo::create(core->gc(), kReaderMemberCapacity);
    info->isDynamic = (h >> 3) & 1;
    info->externalizable = (h >> 2) & 1;
    String* alias = readName();
    info->alias = alias;
    ClassClosure* cls = toplevel_->classAliases()->classForAlias(toplevel_, alias, nullptr);
    if (info->externalizable) {
      VTable* ivt = cls->ivtable();
      if (!ivt || !amfIsExternalizable(toplevel_, ivt->traits()))
        toplevel_->throwArgumentError(kNotExternalizableError, alias);
    }
    info->classObject = cls;
    for (uint32_t i = 0; i < members; i++) info->memberNames.add(readName());
    traitsInfos_.add(info);
  }
  ScriptObject* object;
  if (info->classObject == toplevel_->objectClass()) {
    object = amfConstructNoArguments(info->classObject);
  } else {
    Callout callout(this);  // a registered class's constructor
    object = amfConstructNoArguments(info->classObject);
  }
  addObject(object);
  if (info->externalizable) {
    Callout callout(this);
    ClassClosure* cls = toplevel_->builtinClass(kAmfObjectInputClassIndex);
    auto* input = static_cast<ObjectInputObject*>(amfConstructNoArguments(cls));
    AmfCallbackScope<ObjectInputObject, AmfReader*> scope(input, &ObjectInputObject::m_in, this);
    Atom argv[2] = {object->toAtom(), input->toAtom()};
    toplevel_->callProperty(object->toAtom(),
                            Multiname(core->findPublicNamespace(), core->internStringLatin1("readExternal")),
                            1, argv);
    return object->toAtom();
  }
  bool plain = object->vtable() == toplevel_->objectVTable();
  if (plain && gather_) {
    readGatheredMembers(object, info);
    return object->toAtom();
  }
  uint32_t members = info->memberNames.length();
  for (uint32_t i = 0; i < members; i++) {
    Atom value = readAtom();
    setMember(object, info->memberNames.get(i), value);
  }
  if (info->isDynamic) {
    while (!readEndOfMembers()) {
      String* name = readName();
      if (name->length() == 0) break;
      Atom value = readAtom();
      if (plain)
        setPlainMember(object, name, value);
      else
        setMember(object, name, value);
    }
  }
  return object->toAtom();
}

// ---- arrays and dictionaries

Atom AmfReader::readArray() {
  uint32_t h = readU29();
  if (!(h & 1)) return objectAt(h >> 1);
  uint32_t dense = h >> 1;
  requireAvailable(dense, 1);
  ArrayObject* array = ArrayClass::of(toplevel_)->newArray(dense);
  addObject(array);
  for (;;) {
    String* name = readName();
    if (name->length() == 0) break;
    Atom value = readAtom();
    setMember(array, name, value);
  }
  for (uint32_t i = 0; i < dense; i++) array->setUintProperty(i, readAtom());
  return array->toAtom();
}

Atom AmfReader::readDictionary() {
  uint32_t h = readU29();
  if (!(h & 1)) return objectAt(h >> 1);
  uint32_t count = h >> 1;
  bool weakKeys = readUnsignedByte() != 0;
  requireAvailable(count, 2);
  ClassClosure* cls = toplevel_->builtinClass(kAmfDictionaryClassIndex);
  Atom argv[2] = {cls->toAtom(), booleanAtom(weakKeys)};
  Atom result;
  {
    Callout callout(this);
    result = cls->construct(1, argv);
  }
  ScriptObject* dictionary = reinterpret_cast<ScriptObject*>(atomPointer(result));
  addObject(dictionary);
  AvmCore* core = toplevel_->core();
  for (uint32_t i = 0; i < count; i++) {
    Atom key = readAtom();
    if (isString(key))
      key = core->internString(reinterpret_cast<String*>(atomPointer(key)))->toAtom();
    else if (!isObject(key))
      toplevel_->throwArgumentError(kStreamInvalidParameters);
    Atom value = readAtom();
    dictionary->setAtomProperty(key, value);
  }
  return result;
}

// ---- vectors, dates, XML, byte arrays

Atom AmfReader::readVector(uint8_t marker) {
  uint32_t h = readU29();
  if (!(h & 1)) return objectAt(h >> 1);
  uint32_t length = h >> 1;
  bool fixed = readUnsignedByte() != 0;
  AvmCore* core = toplevel_->core();
  ClassClosure* cls;
  uint32_t unit = marker == kAmfDoubleVector ? 8 : marker == kAmfObjectVector ? 1 : 4;
  if (marker == kAmfObjectVector) {
    String* typeName = readName();
    requireAvailable(length, unit);
    if (typeName == core->internStringLatin1("*")) {
      cls = toplevel_->builtinClass(kAmfObjectVectorClassIndex);
    } else {
      ClassClosure* element = toplevel_->classAliases()->classForAlias(toplevel_, typeName, nullptr);
      ClassClosure* generic = toplevel_->builtinClass(kAmfVectorClassIndex);
      Atom args[1] = {element->toAtom()};
      Atom applied = generic->applyTypeArgs(1, args);
      if (!isObject(applied)) toplevel_->throwTypeError(kConvertNullToObjectError);
      cls = reinterpret_cast<ScriptObject*>(atomPointer(applied))->asClassClosure();
      if (!cls) toplevel_->throwTypeError(kConvertNullToObjectError);
    }
  } else {
    requireAvailable(length, unit);
    cls = toplevel_->builtinClass(marker == kAmfIntVector    ? kAmfIntVectorClassIndex
                                  : marker == kAmfUintVector ? kAmfUintVectorClassIndex
                                                             : kAmfDoubleVectorClassIndex);
  }
  Atom argv[3] = {cls->toAtom(), uintToAtom(length), booleanAtom(fixed)};
  Atom result;
  {
    Callout callout(this);
    result = cls->construct(2, argv);
  }
  if (!isObject(result)) toplevel_->throwTypeError(kConvertNullToObjectError);
  ScriptObject* vector = reinterpret_cast<ScriptObject*>(atomPointer(result));
  addObject(vector);
  for (uint32_t i = 0; i < length; i++) {
    Atom value;
    switch (marker) {
      case kAmfIntVector:
        value = intToAtom(int32_t(readUnsignedInt()));
        break;
      case kAmfUintVector:
        value = uintToAtom(readUnsignedInt());
        break;
      case kAmfDoubleVector:
        value = core->doubleToAtom(readDoubleValue());
        break;
      default:
        value = readAtom();
    }
    vector->setUintProperty(i, value);
  }
  return result;
}

Atom AmfReader::readDate() {
  uint32_t h = readU29();
  if (!(h & 1)) return objectAt(h >> 1);
  double t = readDoubleValue();
  if (std::isnan(t) || std::isinf(t) || std::fabs(t) > 8.64e15)
    t = std::nan("");
  else
    t = std::trunc(t) + 0.0;  // a negative zero becomes +0
  ScriptObject* date = amfNewDate(toplevel_, t);
  addObject(date);
  return date->toAtom();
}

Atom AmfReader::readXml() {
  uint32_t h = readU29();
  if (!(h & 1)) return objectAt(h >> 1);
  String* text = readBytesAsString(h >> 1);
  ClassClosure* cls = toplevel_->builtinClass(kAmfXmlClassIndex);
  Atom argv[2] = {cls->toAtom(), text->toAtom()};
  Atom result;
  {
    Callout callout(this);
    result = cls->construct(1, argv);
  }
  addObject(reinterpret_cast<ScriptObject*>(atomPointer(result)));  // an XML object
  return result;
}

Atom AmfReader::readByteArray() {
  uint32_t h = readU29();
  if (!(h & 1)) return objectAt(h >> 1);
  uint32_t length = h >> 1;
  requireAvailable(length, 1);
  ScriptObject* object;
  {
    Callout callout(this);
    object = amfConstructNoArguments(toplevel_->builtinClass(kAmfByteArrayClassIndex));
  }
  addObject(object);
  ByteArray& bytes = static_cast<ByteArrayObject*>(object)->array();
  bytes.setLength(length);
  if (length) read(bytes.checkedBuffer(), length);
  bytes.setPosition(0);
  return object->toAtom();
}

Atom amfReadValue(Toplevel* toplevel, DataInput* in) {
  AmfReader reader(toplevel, in);
  reader.readBytesDirectly();
  reader.gatherMembers();
  return reader.readAtom();
}

}  // namespace korvex
