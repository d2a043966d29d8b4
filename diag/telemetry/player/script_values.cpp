// Script values to telemetry values: the kind of each atom, the identity map with its cycle groups, and the
// object value whose members are converted while the writer walks it.
#include "diag/telemetry/player/script_values.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "diag/telemetry/tlm_dictionary.h"
#include "diag/telemetry/tlm_memory_stream.h"
#include "diag/telemetry/tlm_object.h"
#include "diag/telemetry/tlm_writer.h"
#include "player/core/util/c_string.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_alias.h"
#include "vm/core/class_closure.h"
#include "vm/core/exceptions.h"
#include "vm/core/multiname.h"
#include "vm/core/namespace.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/gc/gc_root.h"
#include "vm/lib/amf_codec.h"
#include "vm/lib/amf_stream_objects.h"
#include "vm/lib/amf_value_kinds.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/data_stream.h"
#include "vm/lib/vm_string.h"

namespace diag {

using korvex::AmfValueKind;
using korvex::Atom;
using korvex::ScriptObject;

// ---- the identity map

TelemetryIdentityMap::~TelemetryIdentityMap() {
  table_.forEach([](uintptr_t value, void*) { reinterpret_cast<TlmCounted*>(value)->release(); }, nullptr);
}

TlmCounted* TelemetryIdentityMap::find(Atom object) {
  uintptr_t found;
  if (!table_.lookup(uintptr_t(object), &found)) return nullptr;
  auto* value = reinterpret_cast<TlmCounted*>(found);
  // A reference back into a value still being converted: everything in progress joins one group, so the
  // references among them are never counted and the tree is released whole.
  pendingGroup_ = TlmCycleGroup::joinOnBackReference(pendingGroup_, value, inProgress_);
  value->retain();
  return value;
}

void TelemetryIdentityMap::enterInProgress(Atom object, TlmCounted* value) {
  // The map's reference is a tallied one, as the stream reader's tables hold theirs: a group formed later
  // counts it among its outside references.
  value->tableRetain();
  value->release();
  table_.insert(uintptr_t(object), uintptr_t(value));
  inProgress_.push(value);
}

void TelemetryIdentityMap::finished() {
  inProgress_.pop();
  if (inProgress_.empty() && pendingGroup_) {
    pendingGroup_->complete();
    pendingGroup_ = nullptr;
  }
}

namespace {

char* utf8Copy(korvex::String* s) {
  korvex::StringUtf8Buffer utf8(s);
  return coreplayer::duplicateString(utf8.c_str());
}

TlmValue textValue(korvex::String* s) {
  return TlmValue::text(utf8Copy(s), false);
}

// Output that keeps nothing: the class descriptions of the object serialiser are asked for, never its bytes.
class DiscardingOutput final : public korvex::DataOutput {
 public:
  explicit DiscardingOutput(korvex::StreamToplevel* toplevel) : toplevel_(toplevel) {}
  korvex::StreamToplevel* toplevel() const override { return toplevel_; }
  void write(const void*, uint32_t) override {}

 private:
  korvex::StreamToplevel* toplevel_;
};

// The object serialiser's description of a class: its alias, its sealed members in the serialiser's order
// and whether instances are dynamic (ArgumentError 2004 for an externalizable class without alias).
class ClassDescriber final : public korvex::AmfWriter {
 public:
  ClassDescriber(korvex::Toplevel* toplevel, korvex::DataOutput* output) : AmfWriter(toplevel, output) {}
  korvex::AmfTraitsInfo* describe(korvex::Traits* traits) {
    uint32_t index = 0;
    bool known = false;
    return traitsInfoFor(traits, &index, &known);
  }
};

// The traits of a script object sent as an object value: the alias of its class (empty when it has none),
// the sealed members as the object serialiser writes them, and the dynamic flag. Written inline every time
// (they live with their value, so no table may keep them).
class ScriptObjectTraits final : public TlmTraits {
 public:
  ScriptObjectTraits(korvex::Toplevel* toplevel, ScriptObject* object) {
    DiscardingOutput output(toplevel->streams());
    ClassDescriber describer(toplevel, &output);
    korvex::AmfTraitsInfo* info = describer.describe(object->traits());
    alias_ =
        info->alias && info->alias->length() > 0 ? utf8Copy(info->alias) : coreplayer::duplicateString("");
    dynamic_ = info->isDynamic != 0;
    for (uint32_t i = 0; i < info->memberNames.length(); i++)
      members_.push(utf8Copy(info->memberNames.get(i)));
  }
  ~ScriptObjectTraits() override {
    tlmFree(alias_);
    for (uint32_t i = 0; i < members_.size(); i++) tlmFree(members_[i]);
  }
  const char* className() const override { return alias_; }
  uint32_t memberCount() const override { return members_.size(); }
  const char* memberName(uint32_t index) const override {
    return index < members_.size() ? members_[index] : nullptr;
  }
  bool isDynamic() const override { return dynamic_; }
  bool isTableExempt() const override { return true; }

 private:
  char* alias_ = nullptr;
  TlmList<char*> members_;
  bool dynamic_ = true;
};

// A script object whose members are converted when the writer walks them, with a map of that walk: first
// its sealed members (the public properties the serialiser would write), then its enumerable dynamic
// members, or, while ObjectEncoding has a dynamic property writer, the pairs that writer gives (asked once
// per value; what it throws is absorbed, the pairs written before stand). (The conversion's own map is gone
// by then; one that lived as long as its objects would hold them and be held by them.) The object and its
// toplevel stay reachable through a root while the value lives.
class ScriptObjectValue final : public TlmObject {
 public:
  ScriptObjectValue(const ScriptValueSource& source, ScriptObject* object)
      : source_(source),
        root_(source.toplevel->core()->gc(), rooted_, sizeof rooted_),
        traits_(source.toplevel, object) {
    rooted_[0] = object;
    rooted_[1] = source.toplevel;
  }
  ~ScriptObjectValue() override { tlmFree(key_); }
  TlmTraits* traits() const override { return const_cast<ScriptObjectTraits*>(&traits_); }
  void writeSealedMembers(TlmAmfWriter& writer) override {
    auto* object = static_cast<ScriptObject*>(rooted_[0]);
    korvex::AvmCore* core = source_.toplevel->core();
    TelemetryIdentityMap walk;
    for (uint32_t i = 0; i < traits_.memberCount(); i++) {
      const char* name = traits_.memberName(i);
      korvex::String* member =
          core->internStringUTF8(reinterpret_cast<const uint8_t*>(name), int32_t(std::strlen(name)));
      writer.writeValue(
          convertToTelemetryValue(source_, source_.toplevel->getPublicProperty(object, member), &walk));
    }
  }
  const char* nextDynamicKey() override {
    auto* object = static_cast<ScriptObject*>(rooted_[0]);
    tlmFree(key_);
    key_ = nullptr;
    if (!traits_.isDynamic()) return nullptr;
    if (!walk_) walk_ = std::make_unique<TelemetryIdentityMap>();
    if (korvex::ArrayObject* pairs = writtenPairs()) {
      for (; uint32_t(index_) + 1 < pairs->getLengthProperty(); index_ += 2) {
        if (offer(pairs->getUintProperty(uint32_t(index_)), pairs->getUintProperty(uint32_t(index_) + 1))) {
          index_ += 2;
          return key_;
        }
      }
      index_ = 0;
      walk_.reset();
      return nullptr;
    }
    for (index_ = object->nextNameIndex(index_); index_; index_ = object->nextNameIndex(index_))
      if (offer(object->nextName(index_), object->nextValue(index_))) return key_;
    walk_.reset();
    return nullptr;
  }
  void writeDynamicValue(TlmAmfWriter& writer) override {
    writer.writeValue(convertToTelemetryValue(source_, current_, walk_.get()));
  }

 private:
  // The pair becomes the current member unless the name is empty or the value a Function.
  bool offer(Atom nameAtom, Atom value) {
    korvex::String* name = source_.toplevel->core()->internAtom(nameAtom);
    if (korvex::amfIsFunction(source_.toplevel, value) || !name || name->length() == 0) return false;
    current_ = value;
    key_ = utf8Copy(name);
    return true;
  }

  // The (name, value) pairs ObjectEncoding's dynamic property writer writes for the object, in an array
  // that the root keeps; null without a writer.
  korvex::ArrayObject* writtenPairs() {
    if (pairsAsked_) return static_cast<korvex::ArrayObject*>(rooted_[2]);
    pairsAsked_ = true;
    korvex::Toplevel* toplevel = source_.toplevel;
    auto* encoding = static_cast<korvex::ObjectEncodingClass*>(
        toplevel->builtinClass(korvex::kAmfObjectEncodingClassIndex));
    korvex::ScriptObject* writer = encoding ? encoding->dynamicPropertyWriter() : nullptr;
    if (!writer) return nullptr;
    korvex::AvmCore* core = toplevel->core();
    korvex::ArrayObject* pairs = korvex::ArrayClass::of(toplevel)->newArray(0);
    rooted_[2] = pairs;
    struct Collect final : korvex::DynamicPropertySink {
      explicit Collect(korvex::ArrayObject* into) : pairs(into) {}
      void take(korvex::String* name, Atom value) override {
        const uint32_t at = pairs->getLengthProperty();
        pairs->setUintProperty(at, name ? name->toAtom() : korvex::kNullObjectAtom);
        pairs->setUintProperty(at + 1, value);
      }
      korvex::ArrayObject* pairs;
    } collect(pairs);
    korvex::ExceptionFrame frame(core, korvex::ExceptionFrame::kHandle);
    try {
      Atom fn = toplevel->getPublicProperty(writer, core->internStringLatin1("writeDynamicProperties"));
      if (korvex::isObject(fn) && !korvex::isNullOrUndefined(fn)) {
        korvex::ClassClosure* outputClass =
            toplevel->builtinClass(korvex::kAmfDynamicPropertyOutputClassIndex);
        Atom argv[3] = {outputClass->toAtom(), 0, 0};
        auto* output = reinterpret_cast<korvex::DynamicPropertyOutputObject*>(
            korvex::atomPointer(outputClass->construct(0, argv)));
        korvex::AmfCallbackScope<korvex::DynamicPropertyOutputObject, korvex::DynamicPropertySink*> scope(
            output, &korvex::DynamicPropertyOutputObject::m_sink, &collect);
        argv[0] = writer->toAtom();
        argv[1] = static_cast<ScriptObject*>(rooted_[0])->toAtom();
        argv[2] = output->toAtom();
        reinterpret_cast<ScriptObject*>(korvex::atomPointer(fn))->call(2, argv);
      }
      frame.endTry();
    } catch (const korvex::ScriptThrow&) {
      frame.beginCatch();
    }
    return pairs;
  }

  ScriptValueSource source_;
  void* rooted_[3] = {};  // the object, its toplevel, the dynamic property writer's pairs
  QZgc::GCRoot root_;
  ScriptObjectTraits traits_;
  std::unique_ptr<TelemetryIdentityMap> walk_;
  int32_t index_ = 0;
  bool pairsAsked_ = false;
  Atom current_ = korvex::kUndefinedAtom;
  char* key_ = nullptr;
};

bool isInstance(korvex::ClassClosure* cls, Atom value) {
  return cls && cls->isType(value);
}

// The kind of an object by the tests' order; kTlmNull for what cannot be sent.
TlmValueType kindOf(const ScriptValueSource& source, ScriptObject* object, AmfValueKind* amfKind) {
  const Atom atom = object->toAtom();
  *amfKind = korvex::amfValueKind(source.toplevel, object);
  if (*amfKind == AmfValueKind::kFunction || isInstance(source.movieClipClass, atom)) return kTlmNull;
  if (isInstance(source.xmlDocumentClass, atom)) return kTlmXmlDocument;
  switch (*amfKind) {
    case AmfValueKind::kXml:
      return kTlmXml;
    case AmfValueKind::kDate:
      return kTlmDate;
    case AmfValueKind::kArray:
      return kTlmArray;
    case AmfValueKind::kByteArray:
      return kTlmByteArray;
    case AmfValueKind::kDictionary:
      return source.contentVersion >= 10 ? kTlmDictionary : kTlmObject;
    case AmfValueKind::kIntVector:
      return kTlmIntVector;
    case AmfValueKind::kUintVector:
      return kTlmUintVector;
    case AmfValueKind::kDoubleVector:
      return kTlmDoubleVector;
    case AmfValueKind::kObjectVector:
      return kTlmObjectVector;
    default:
      return kTlmObject;
  }
}

korvex::String* publicName(korvex::AvmCore* core, const char* name) {
  return core->internStringLatin1(name);
}

// The dense part: the elements from index 0 up to the first missing one or the length, cut before the
// first function. The rest of the enumeration (named members, elements past the dense part) is the
// associative part, without empty names and functions.
void fillArray(const ScriptValueSource& source, ScriptObject* array, TlmArray* value,
               TelemetryIdentityMap* map) {
  korvex::Toplevel* toplevel = source.toplevel;
  korvex::AvmCore* core = toplevel->core();
  const uint32_t length = array->getLengthProperty();
  uint32_t dense = 0;
  while (dense < length && array->hasUintProperty(dense) &&
         !korvex::amfIsFunction(toplevel, array->getUintProperty(dense)))
    dense++;
  for (int32_t i = array->nextNameIndex(0); i; i = array->nextNameIndex(i)) {
    Atom name = array->nextName(i);
    if (korvex::isInteger(name) && korvex::atomInteger(name) >= 0 &&
        korvex::atomInteger(name) < int64_t(dense))
      continue;
    Atom member = array->nextValue(i);
    korvex::String* text = core->internAtom(name);
    uint32_t index;
    if ((text->parseArrayIndex(&index) && index < dense) || text->length() == 0 ||
        korvex::amfIsFunction(toplevel, member))
      continue;
    char* key = utf8Copy(text);
    value->appendProperty(key, convertToTelemetryValue(source, member, map));
    tlmFree(key);
  }
  for (uint32_t i = 0; i < dense; i++)
    value->appendValue(convertToTelemetryValue(source, array->getUintProperty(i), map));
}

void fillDictionary(const ScriptValueSource& source, ScriptObject* dictionary, TlmDictionary* value,
                    TelemetryIdentityMap* map) {
  korvex::AvmCore* core = source.toplevel->core();
  for (int32_t i = dictionary->nextNameIndex(0); i; i = dictionary->nextNameIndex(i)) {
    Atom key = dictionary->nextName(i);
    if (korvex::isInteger(key)) key = core->internAtom(key)->toAtom();
    TlmValue k = convertToTelemetryValue(source, key, map);
    TlmValue v = convertToTelemetryValue(source, dictionary->nextValue(i), map);
    value->set(k, v);
  }
}

template <class Vector, class Element>
TlmCounted* numberVector(ScriptObject* vector, bool fixed, Element (*element)(Atom)) {
  const uint32_t length = vector->getLengthProperty();
  auto* value = tlmNew<Vector>(length, fixed);
  for (uint32_t i = 0; i < length; i++) value->elements[i] = element(vector->getUintProperty(i));
  return value;
}

int32_t toInt(Atom a) {
  return korvex::AvmCore::toInt32(a);
}
uint32_t toUint(Atom a) {
  return korvex::AvmCore::toUint32(a);
}
double toDouble(Atom a) {
  return korvex::AvmCore::toNumber(a);
}

// Makes the value of an object of the given kind, entered into the map before anything nested is
// converted.
TlmCounted* makeValue(const ScriptValueSource& source, ScriptObject* object, TlmValueType kind,
                      TelemetryIdentityMap* map) {
  korvex::Toplevel* toplevel = source.toplevel;
  korvex::AvmCore* core = toplevel->core();
  const Atom atom = object->toAtom();
  auto fixedOf = [&] {
    return korvex::AvmCore::toBoolean(toplevel->getPublicProperty(object, publicName(core, "fixed")));
  };
  TlmCounted* value = nullptr;
  switch (kind) {
    case kTlmXmlDocument:
      value = tlmNew<TlmXml>(utf8Copy(object->toString()), true, true);
      break;
    case kTlmXml: {
      Atom argv[1] = {atom};
      Atom text = toplevel->callProperty(
          atom, korvex::Multiname(core->findPublicNamespace(), publicName(core, "toXMLString")), 0, argv);
      value = tlmNew<TlmXml>(utf8Copy(core->atomToString(text)), true, false);
      break;
    }
    case kTlmDate:
      value = tlmNew<TlmDate>(korvex::amfDateTime(object));
      break;
    case kTlmByteArray: {
      korvex::ByteArray& bytes = static_cast<korvex::ByteArrayObject*>(object)->array();
      auto* stream = tlmNew<TlmMemoryStream>();
      if (uint32_t length = bytes.length()) stream->write(bytes.bytes(), length);
      value = stream;
      break;
    }
    case kTlmIntVector:
      value = numberVector<TlmIntVector>(object, fixedOf(), toInt);
      break;
    case kTlmUintVector:
      value = numberVector<TlmUintVector>(object, fixedOf(), toUint);
      break;
    case kTlmDoubleVector:
      value = numberVector<TlmDoubleVector>(object, fixedOf(), toDouble);
      break;
    case kTlmArray: {
      auto* array = tlmNew<TlmArray>(nullptr, true);
      map->enterInProgress(atom, array);
      fillArray(source, object, array, map);
      map->finished();
      return array;
    }
    case kTlmDictionary: {
      auto* dictionary = tlmNew<TlmDictionary>(0, false);
      map->enterInProgress(atom, dictionary);
      fillDictionary(source, object, dictionary, map);
      map->finished();
      return dictionary;
    }
    case kTlmObjectVector: {
      const uint32_t length = object->getLengthProperty();
      auto* vector = tlmNew<TlmObjectVector>(nullptr, length, fixedOf());
      if (korvex::Traits* element = korvex::amfVectorElementTraits(object)) {
        korvex::String* alias = toplevel->classAliases()->aliasFromTraits(toplevel, element);
        if (alias && alias->length() > 0) vector->typeName = utf8Copy(alias);
      } else {
        vector->typeName = coreplayer::duplicateString("");
      }
      map->enterInProgress(atom, vector);
      for (uint32_t i = 0; i < length; i++)
        vector->element(i)->appendValue(convertToTelemetryValue(source, object->getUintProperty(i), map));
      map->finished();
      return vector;
    }
    default:
      value = tlmNew<ScriptObjectValue>(source, object);
      break;
  }
  map->enterInProgress(atom, value);
  map->finished();
  return value;
}

}  // namespace

TlmValue convertToTelemetryValue(const ScriptValueSource& source, Atom value, TelemetryIdentityMap* map) {
  if (value <= korvex::kUndefinedAtom) return TlmValue::null();
  if (korvex::isString(value))
    return textValue(reinterpret_cast<korvex::String*>(korvex::atomPointer(value)));
  if (korvex::isBoolean(value)) return TlmValue::boolean(value == korvex::kTrueAtom);
  if (korvex::isInteger(value)) {
    const int64_t i = korvex::atomInteger(value);
    if (i >= INT32_MIN && i <= INT32_MAX) return TlmValue::integer(int32_t(i));
    return TlmValue::number(double(i));
  }
  if (korvex::isDouble(value)) return TlmValue::number(korvex::atomDouble(value));
  if (!korvex::isObject(value)) return TlmValue::null();
  auto* object = reinterpret_cast<ScriptObject*>(korvex::atomPointer(value));
  AmfValueKind amfKind;
  const TlmValueType kind = kindOf(source, object, &amfKind);
  if (kind == kTlmNull) return TlmValue::null();
  std::unique_ptr<TelemetryIdentityMap> own;
  if (!map) {
    own = std::make_unique<TelemetryIdentityMap>();
    map = own.get();
  }
  if (TlmCounted* found = map->find(value)) return TlmValue::counted(found, false);
  if (map->full()) return TlmValue::null();
  TlmCounted* made = makeValue(source, object, kind, map);
  return TlmValue::counted(made, true);
}

void appendTelemetryValue(TlmArray& list, const ScriptValueSource& source, Atom value,
                          TelemetryIdentityMap* map) {
  list.appendValue(convertToTelemetryValue(source, value, map));
}

}  // namespace diag
