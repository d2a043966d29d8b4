// The AMF3 writer: markers by value kind, variable-length integers, strings, objects and class
// descriptions by reference, arrays split into their dense and associative parts, dictionaries, vectors,
// dates, XML and byte arrays; externalizable objects and the dynamic property writer call back into
// script code through the stream objects.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "vm/core/avm_core.h"
#include "vm/core/class_alias.h"
#include "vm/core/class_closure.h"
#include "vm/core/error_messages.h"
#include "vm/core/inline_hashtable.h"
#include "vm/core/multiname.h"
#include "vm/core/multiname_table.h"
#include "vm/core/namespace.h"
#include "vm/core/pool_object.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/core/vtable.h"
#include "vm/lib/amf_codec.h"
#include "vm/lib/amf_stream_objects.h"
#include "vm/lib/amf_value_kinds.h"
#include "vm/lib/array_object.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/dictionary_object.h"
#include "vm/lib/vm_string.h"

namespace korvex {

// ---- traits records

AmfTraitsInfo* AmfTraitsInfo::create(QZgc::GC* gc, uint32_t memberCapacity) {
  return new (gc->alloc(sizeof(AmfTraitsInfo), HeapHashtable::kHolderFlags))
      AmfTraitsInfo(gc, memberCapacity);
}

bool AmfTraitsInfo::gcTrace(QZgc::GC* gc, size_t) {
  traits.trace(gc);
  alias.trace(gc);
  classObject.trace(gc);
  memberNames.gcTrace(gc);
  return false;
}

// ---- the writer

namespace {

constexpr uint32_t kWriterListCapacity = 64;

// A binding's metadata carries "Transient".
bool isTransient(Traits* declarer, uint32_t id, bool slot, String* transient) {
  TraitsMetadata* md = declarer->getTraitsMetadata();
  if (!md) return false;
  PoolObject* pool = nullptr;
  uint32_t position = slot ? md->slotMetadata(id, &pool) : md->methodMetadata(id, &pool);
  return position != TraitsMetadata::kNoPosition && pool && pool->hasMetadataName(position, transient);
}

}  // namespace

AmfWriter::AmfWriter(Toplevel* toplevel, DataOutput* target)
    : toplevel_(toplevel),
      core_(toplevel->core()),
      target_(target),
      traitsInfos_(toplevel->core()->gc(), kWriterListCapacity),
      strings_(toplevel->core()->gc(), kWriterListCapacity),
      objects_(toplevel->core()->gc(), kWriterListCapacity) {}

AmfWriter::~AmfWriter() = default;

void AmfWriter::growTargetAhead() {
  auto* bytes = dynamic_cast<ByteArray*>(target_);
  growTarget_ = bytes && !bytes->isShareable() ? bytes : nullptr;
}

uint64_t AmfWriter::targetEnd() const {
  return uint64_t{growTarget_->position()} + (inRun_ ? runLength_ : 0);
}

AmfWriter::RunEstimate::RunEstimate(AmfWriter* writer, uint32_t count) : writer_(writer), count_(count) {
  if (!writer->growTarget_ || count < kMinimumCount) return;
  begin_ = count / 16;
  end_ = count / 8;
}

void AmfWriter::RunEstimate::measure(uint32_t i) {
  uint64_t end = writer_->targetEnd();
  if (i == begin_) {
    start_ = end;
    return;
  }
  // Script may have moved the target's position meanwhile.
  if (end < start_) return;
  uint64_t rest = (end - start_) * (count_ - i) / (end_ - begin_);
  ByteArray* target = writer_->growTarget_;
  target->reserveForWrites(std::min(end + rest - rest / 16, uint64_t{target->capacity()} * 8));
}

// ---- the run

// Outside a run, or too long for what is left of it.
void AmfWriter::writeOutsideRun(const void* buffer, uint32_t count) {
  if (!inRun_) return target_->write(buffer, count);
  flushRun();
  if (count > kRunBytes / 2) return target_->write(buffer, count);
  std::memcpy(run_, buffer, count);
  runLength_ = count;
}

void AmfWriter::flushRun() {
  uint32_t n = runLength_;
  if (n == 0) return;
  runLength_ = 0;
  target_->write(run_, n);
}

AmfWriter::Callout::Callout(AmfWriter* writer) : writer_(writer), wasInRun_(writer->inRun_) {
  writer->callouts_++;
  writer->calloutDepth_++;
  writer->walks_.cacheAll();
  writer->countHeldObjects();
  if (!wasInRun_) return;
  writer->flushRun();
  writer->inRun_ = false;
}

// The three- and four-byte forms. RangeError 2006 above kAmfU29Max.
uint32_t AmfWriter::encodeLongU29(uint32_t v, uint8_t* b) const {
  if (v < 0x200000) {
    b[0] = uint8_t(v >> 14 | 0x80);
    b[1] = uint8_t((v >> 7 & 0x7F) | 0x80);
    b[2] = uint8_t(v & 0x7F);
    return 3;
  }
  if (v > kAmfU29Max) throwRangeError();
  b[0] = uint8_t(v >> 22 | 0x80);
  b[1] = uint8_t((v >> 15 & 0x7F) | 0x80);
  b[2] = uint8_t((v >> 8 & 0x7F) | 0x80);
  b[3] = uint8_t(v);
  return 4;
}

// A payload header: count << 1 | 1, which must fit in 29 bits.
void AmfWriter::writeHeader(uint64_t count) {
  uint64_t h = count << 1 | 1;
  if (h > kAmfU29Max) throwRangeError();
  writeU29(uint32_t(h));
}

void AmfWriter::writeString(String* s) {
  if (!s || s->length() == 0) return writeU29(1);
  writeInternedString(s->isInterned() ? s : toplevel_->core()->internString(s));
}

void AmfWriter::writeStringNotRecent(String* key, RecentString& recent) {
  uint32_t position = strings_.length();
  if (uint32_t found = stringPositions_.findOrAdd(key, position); found != AmfPositions::kAbsent) {
    recent = {key, found};
    return writeU29(found << 1);
  }
  strings_.add(key);
  recent = {key, position};
  // A 7-bit text is its own UTF-8 (read in place: the table above holds the string).
  StringUtf8Buffer utf8(key, StringUtf8Buffer::kBorrowSevenBit);
  writeHeader(uint64_t(utf8.length()));
  write(utf8.c_str(), uint32_t(utf8.length()));
}

[[gnu::always_inline]] inline bool AmfWriter::writeReferenceHere(ScriptObject* object, bool held) {
  uint32_t found = objectPositions_.findOrAdd(object, objectCount_);
  if (found != AmfPositions::kAbsent) {
    writeU29(found << 1);
    return true;
  }
  objectCount_++;
  if (held && holdByContainers_)
    held_.push_back(object->toAtom());
  else
    objects_.add(object->toAtom());
  return false;
}

bool AmfWriter::writeReference(ScriptObject* object, bool held) {
  return writeReferenceHere(object, held);
}

void AmfWriter::countHeldObjects() {
  for (Atom object : held_) objects_.add(object);
  held_.clear();
}

void AmfWriter::writeDynamicProperty(String* name, Atom value) {
  if (!name) toplevel_->throwNullArgumentError("name");
  writeString(name);
  writeAtom(value);
}

void AmfWriter::writeValueStartingRun(Atom value, bool held) {
  inRun_ = true;
  try {
    writeValue(value, held);
  } catch (...) {
    inRun_ = false;
    flushRun();
    if (calloutDepth_) countHeldObjects();
    throw;
  }
  inRun_ = false;
  flushRun();
  // Called by script, which goes on when this returns.
  if (calloutDepth_) countHeldObjects();
}

[[gnu::always_inline]] inline bool AmfWriter::writePrimitiveHere(Atom value) {
  if (!inRun_ || kRunBytes - runLength_ < 9) return false;
  uint8_t* b = run_ + runLength_;
  switch (QZgc::atomTag(value)) {
    case QZgc::kAtomInteger: {
      int64_t v = atomInteger(value);
      if (v < -(int64_t(1) << 28) || v >= (int64_t(1) << 28)) return false;
      b[0] = kAmfInteger;
      runLength_ += 1 + encodeU29(uint32_t(v) & kAmfU29Max, b + 1);
      return true;
    }
    case QZgc::kAtomDouble: {
      double d = atomDouble(value);
      uint64_t v;
      std::memcpy(&v, &d, 8);
      v = order64(v);
      b[0] = kAmfDouble;
      std::memcpy(b + 1, &v, 8);
      runLength_ += 9;
      return true;
    }
    case QZgc::kAtomString: {
      if (!isString(value)) return false;
      auto* s = reinterpret_cast<String*>(atomPointer(value));
      RecentString& recent = recentStrings_[(reinterpret_cast<uintptr_t>(s) >> 4) % kRecentStrings];
      // Only interned strings that are not empty take a recent slot (writeString's own route to it).
      if (recent.string != s || !s->isInterned()) return false;
      b[0] = kAmfString;
      runLength_ += 1 + encodeU29(recent.position << 1, b + 1);
      return true;
    }
    default:
      return false;
  }
}

// The primitive forms here, objects by their kind (writeObjectValue).
[[gnu::always_inline]] inline void AmfWriter::writeValueHere(Atom value, bool held) {
  amfCheckDepthBelow(toplevel_, core_->stackLimit());
  if (writeHook(value)) return;
  if (writePrimitiveHere(value)) return;
  if (value == kUndefinedAtom) return writeMarker(kAmfUndefined);
  if (isNull(value)) return writeMarker(kAmfNull);
  if (isBoolean(value)) return writeMarker(value == kTrueAtom ? kAmfTrue : kAmfFalse);
  if (isInteger(value)) {
    int64_t v = atomInteger(value);
    if (v >= -(int64_t(1) << 28) && v < (int64_t(1) << 28))
      return writeMarkedU29(kAmfInteger, uint32_t(v) & kAmfU29Max);
    return writeMarkedDouble(kAmfDouble, double(v));
  }
  if (isDouble(value)) return writeMarkedDouble(kAmfDouble, atomDouble(value));
  if (isString(value)) {
    writeMarker(kAmfString);
    return writeString(reinterpret_cast<String*>(atomPointer(value)));
  }
  if (!isObject(value)) toplevel_->throwArgumentError(kStreamInvalidParameters);
  auto* object = reinterpret_cast<ScriptObject*>(atomPointer(value));
  // A plain Object, as amfValueKind answers first.
  if (object->vtable() == toplevel_->objectVTable()) {
    writeMarker(kAmfObject);
    return writeObject(object, held);
  }
  writeObjectValue(object, held);
}

void AmfWriter::writeValue(Atom value, bool held) {
  writeValueHere(value, held);
}

void AmfWriter::writeObjectValue(ScriptObject* object, bool held) {
  AmfValueKind kind = amfValueKind(toplevel_, object);
  switch (kind) {
    case AmfValueKind::kFunction:
      return writeMarker(kAmfUndefined);
    case AmfValueKind::kXml:
      writeMarker(kAmfXml);
      return writeXml(object);
    case AmfValueKind::kDate:
      writeMarker(kAmfDate);
      return writeDate(object);
    case AmfValueKind::kArray:
      writeMarker(kAmfArray);
      return writeArray(object, held);
    case AmfValueKind::kByteArray:
      writeMarker(kAmfByteArray);
      return writeByteArray(object);
    case AmfValueKind::kDictionary:
      writeMarker(kAmfDictionary);
      return writeDictionary(object);
    case AmfValueKind::kIntVector:
    case AmfValueKind::kUintVector:
    case AmfValueKind::kDoubleVector:
    case AmfValueKind::kObjectVector: {
      uint8_t marker = uint8_t(kAmfIntVector + (int(kind) - int(AmfValueKind::kIntVector)));
      writeMarker(marker);
      return writeVector(object, marker);
    }
    case AmfValueKind::kObject:
      break;
  }
  writeMarker(kAmfObject);
  writeObject(object, held);
}

// ---- objects

AmfTraitsInfo* AmfWriter::traitsInfoFor(Traits* traits, uint32_t* index, bool* known) {
  if (traits == lastTraits_) {
    *index = lastTraitsIndex_;
    *known = true;
    return lastTraitsInfo_;
  }
  if (uint32_t found = traitsPositions_.find(traits); found != AmfPositions::kAbsent) {
    *index = found;
    *known = true;
    lastTraits_ = traits;
    lastTraitsIndex_ = *index;
    lastTraitsInfo_ = traitsInfos_.get(*index);
    return lastTraitsInfo_;
  }
  *known = false;
  AvmCore* core = toplevel_->core();
  AmfTraitsInfo* info = AmfTraitsInfo::create(core->gc(), kWriterListCapacity);
  info->traits = traits;
  info->alias = toplevel_->classAliases()->aliasFromTraits(toplevel_, traits);
  info->isDynamic = traits->isDynamic() ? 1 : 0;
  if (amfIsExternalizable(toplevel_, traits)) {
    if (!info->alias || info->alias->length() == 0) toplevel_->throwArgumentError(kStreamInvalidParameters);
    info->externalizable = 1;
  } else {
    String* transient = core->internStringLatin1("Transient");
    for (Traits* t = traits; t; t = t->base()) {
      TraitsBindings* tb = t->getTraitsBindings();
      MultinameBindingTable* table = tb ? tb->table() : nullptr;
      if (!table) continue;
      for (uint32_t n = table->nextIndex(0); n; n = table->nextIndex(n)) {
        const MultinameQuad& q = table->at(n - 1);
        if (!q.ns || !q.ns->isPublic()) continue;
        Binding b = q.value;
        BindingKind k = bindingKind(b);
        bool member = false;
        if (k == kBindVar)
          member = !isTransient(t, bindingId(b), true, transient);
        else if (k == kBindGetSet)
          member = !isTransient(t, bindingId(b), false, transient) &&
                   !isTransient(t, bindingId(b) + 1, false, transient);
        if (member) info->memberNames.add(core->internString(q.name));
      }
    }
  }
  *index = traitsInfos_.length();
  traitsInfos_.add(info);
  traitsPositions_.findOrAdd(traits, *index);
  return info;
}

void AmfWriter::writeObject(ScriptObject* object, bool held) {
  if (writeReferenceHere(object, held)) return;
  uint32_t index = lastTraitsIndex_;
  bool known = true;
  Traits* traits = object->traits();
  AmfTraitsInfo* info = traits == lastTraits_ ? lastTraitsInfo_ : traitsInfoFor(traits, &index, &known);
  uint32_t members = info->memberNames.length();
  if (known) {
    writeU29(index << 2 | 1);
  } else {
    uint64_t h = uint64_t(info->isDynamic) << 3 | uint64_t(members) << 4 | (info->externalizable ? 7 : 3);
    if (h > kAmfU29Max) throwRangeError();
    writeU29(uint32_t(h));
    writeString(info->alias);
    for (uint32_t i = 0; i < members; i++) writeString(info->memberNames.get(i));
  }
  if (info->externalizable) {
    Callout callout(this);
    ClassClosure* cls = toplevel_->builtinClass(kAmfObjectOutputClassIndex);
    Atom argv[2] = {cls->toAtom(), 0};
    auto* output = reinterpret_cast<ObjectOutputObject*>(atomPointer(cls->construct(0, argv)));
    AmfCallbackScope<ObjectOutputObject, AmfWriter*> scope(output, &ObjectOutputObject::m_out, this);
    argv[0] = object->toAtom();
    argv[1] = output->toAtom();
    AvmCore* core = toplevel_->core();
    toplevel_->callProperty(object->toAtom(),
                            Multiname(core->findPublicNamespace(), core->internStringLatin1("writeExternal")),
                            1, argv);
    return;
  }
  for (uint32_t i = 0; i < members; i++) {
    Atom value;
    {
      // A getter may run.
      Callout callout(this);
      value = toplevel_->getPublicProperty(object, info->memberNames.get(i));
    }
    writeAtom(value);
  }
  if (info->isDynamic) {
    writeDynamicMembers(object);
    writeU29(1);
  }
}

bool AmfWriter::callDynamicPropertyWriter(ScriptObject* object) {
  AvmCore* core = core_;
  // The class, once there, stays; its writer may change whenever script runs.
  if (!encoding_)
    encoding_ = static_cast<ObjectEncodingClass*>(toplevel_->builtinClass(kAmfObjectEncodingClassIndex));
  if (ScriptObject* writer = encoding_ ? encoding_->dynamicPropertyWriter() : nullptr) {
    Callout callout(this);
    Atom fn = toplevel_->getPublicProperty(writer, core->internStringLatin1("writeDynamicProperties"));
    if (!isObject(fn)) return true;
    ClassClosure* cls = toplevel_->builtinClass(kAmfDynamicPropertyOutputClassIndex);
    Atom argv[3] = {cls->toAtom(), 0, 0};
    auto* output = reinterpret_cast<DynamicPropertyOutputObject*>(atomPointer(cls->construct(0, argv)));
    AmfCallbackScope<DynamicPropertyOutputObject, AmfWriter*> scope(
        output, &DynamicPropertyOutputObject::m_out, this);
    argv[0] = writer->toAtom();
    argv[1] = object->toAtom();
    argv[2] = output->toAtom();
    reinterpret_cast<ScriptObject*>(atomPointer(fn))->call(2, argv);
    return true;
  }
  return false;
}

// One enumerated member: functions and empty names are left out.
[[gnu::always_inline]] inline void AmfWriter::writeDynamicMember(Atom name, Atom value, bool held) {
  if (isObject(value) && amfIsFunction(toplevel_, value)) return;
  // Table keys are mostly interned names already.
  String* text = isString(name) ? reinterpret_cast<String*>(atomPointer(name)) : nullptr;
  if (!text || !text->isInterned()) text = core_->internAtom(name);
  if (!text || text->length() == 0) return;
  writeInternedString(text);
  if (inRun_) return writeValueHere(value, held);
  writeValueStartingRun(value, held);
}

void AmfWriter::writeDynamicMembers(ScriptObject* object) {
  // Without a dynamic property writer, the usual case, no call is made.
  if (!encoding_ || encoding_->dynamicPropertyWriter()) {
    if (callDynamicPropertyWriter(object)) return;
  }
  if (object->vtable() == toplevel_->objectVTable()) {
    // A plain Object: its table in enumeration order, walked lazily (a Callout gives it the cache first).
    InlineHashtable* table = object->existingTable();
    if (!table) return;
    InlineHashtable::LazyWalks::Entry walking(&walks_, table);
    walking.walk.run([&](Atom name, Atom value) {
      if (isNullOrUndefined(name)) name = value = kNullStringAtom;
      // The table holds the value.
      writeDynamicMember(name, value, true);
      return true;
    });
    return;
  }
  // Other objects may enumerate through script (proxies).
  Callout callout(this);
  for (int32_t i = object->nextNameIndex(0); i; i = object->nextNameIndex(i))
    writeDynamicMember(object->nextName(i), object->nextValue(i), false);
}

// ---- arrays and dictionaries

void AmfWriter::writeArray(ScriptObject* array, bool held) {
  if (writeReference(array, held)) return;
  AvmCore* core = toplevel_->core();
  // A subclass may read its length or elements through script.
  std::optional<Callout> callout;
  if (array->traits() != core->builtinTraits(kBuiltinArray)) callout.emplace(this);
  uint32_t length = array->getLengthProperty();
  // The dense part. An Array's dense list answers for its filled slots as the element reads would; the
  // first `listed` elements are such slots.
  ArrayObject* list = array->asArray();
  uint32_t dense = 0;
  uint32_t listed = 0;
  uint32_t listedObjects = 0;
  bool fromList = !callout && list && list->isDense() && list->denseOffset() == 0;
  while (dense < length) {
    Atom value = fromList ? list->filledDenseSlot(dense) : kEmptyAtom;
    if (value != kEmptyAtom) {
      // The element looked at kCountAhead places on starts loading (past the list's end the read answers
      // the empty atom).
      if (Atom ahead = list->filledDenseSlot(dense + kCountAhead); isObject(ahead))
        __builtin_prefetch(reinterpret_cast<const void*>(atomPointer(ahead)));
      if (amfIsFunction(toplevel_, value)) break;
      if (isObject(value) && !isNull(value)) listedObjects++;
      listed = ++dense;
      continue;
    }
    fromList = false;
    if (!array->hasUintProperty(dense) || amfIsFunction(toplevel_, array->getUintProperty(dense))) break;
    dense++;
  }
  // No script has run since the `listed` slots were found filled (see the dense part's loop below).
  const uint64_t quiet = callouts_;
  writeHeader(dense);
  // Room among the held objects for the listed ones (at most one entry each), in one step; the reference
  // list itself grows as it is filled.
  if (!callout && holdByContainers_) held_.reserve(held_.size() + listedObjects);
  // The associative part: every other enumerated entry whose value is not a function (empty names too).
  // The enumeration's first `listed` entries are those filled slots, all in the dense part: it starts
  // after them.
  for (int32_t i = array->nextNameIndex(int32_t(listed)); i; i = array->nextNameIndex(i)) {
    Atom name = array->nextName(i);
    if (isInteger(name) && atomInteger(name) >= 0 && atomInteger(name) < int64_t(dense)) continue;
    Atom value = array->nextValue(i);
    if (amfIsFunction(toplevel_, value)) continue;
    String* text = core->internAtom(name);
    uint32_t index;
    if (text->parseArrayIndex(&index) && index < dense) continue;
    writeString(text);
    writeAtom(value);
  }
  writeU29(1);
  // While no script has run since they were found filled (none may have in the associative part either),
  // the first `listed` elements are still filled slots, which the inline element read answers without a
  // lookup. Each is read once, kPrefetchFar places ahead, and kept until it is written: the ones ahead are
  // looked at to start loading what writing them will read.
  RunEstimate estimate(this, dense);
  Atom ahead[kPrefetchFar];
  if (callouts_ == quiet)
    for (uint32_t i = 0; i < std::min(listed, kPrefetchFar); i++) ahead[i] = list->getUintProperty(i);
  for (uint32_t i = 0; i < dense; i++) {
    estimate.before(i);
    Atom value;
    if (callouts_ == quiet && i < listed) {
      Atom& slot = ahead[i % kPrefetchFar];
      value = slot;
      if (i + kPrefetchFar < listed) {
        slot = list->getUintProperty(i + kPrefetchFar);
        prefetchElement(slot, false);
      }
      if (i + kPrefetchNear < listed) prefetchElement(ahead[(i + kPrefetchNear) % kPrefetchFar], true);
    } else {
      // An Array's own element read finds the value in the array or its prototypes, which hold it.
      value = array->getUintProperty(i);
    }
    if (inRun_)
      writeValueHere(value, !callout);
    else
      writeValueStartingRun(value, !callout);
  }
}

void AmfWriter::prefetchElement(Atom value, bool near) {
  if (!isObject(value)) return;
  auto* object = reinterpret_cast<ScriptObject*>(atomPointer(value));
  if (!near) {
    __builtin_prefetch(object);
    objectPositions_.prefetch(object);
    return;
  }
  // The object's first line has arrived meanwhile; a plain Object's members are read next.
  if (object->vtable() != toplevel_->objectVTable()) return;
  if (InlineHashtable* table = object->existingTable()) {
    // Every line of the entries the walk reads (a few lines), and of the enumeration's cache words after
    // them when it has them, which it writes.
    const char* begin = reinterpret_cast<const char*>(table->entries());
    const char* end = begin + table->wordBytes();
    for (const char* line = begin; line < end; line += 64) __builtin_prefetch(line, 1);
    __builtin_prefetch(end - 1, 1);
  }
}

void AmfWriter::writeDictionary(ScriptObject* object) {
  if (writeReference(object)) return;
  auto* dictionary = static_cast<DictionaryObject*>(object);
  AvmCore* core = toplevel_->core();
  // Walking the table first drops the entries of collected weak keys, so the count matches the pairs.
  uint32_t count = 0;
  for (int32_t i = dictionary->nextNameIndex(0); i; i = dictionary->nextNameIndex(i)) count++;
  writeHeader(count);
  uint8_t weak = dictionary->weakKeys() ? 1 : 0;
  write(&weak, 1);
  for (int32_t i = dictionary->nextNameIndex(0); i; i = dictionary->nextNameIndex(i)) {
    Atom key = dictionary->nextName(i);
    if (isInteger(key)) key = core->internAtom(key)->toAtom();
    writeAtom(key);
    writeAtom(dictionary->nextValue(i));
  }
}

// ---- vectors, dates, XML, byte arrays

void AmfWriter::writeVector(ScriptObject* vector, uint8_t marker) {
  if (writeReference(vector)) return;
  AvmCore* core = toplevel_->core();
  uint32_t length = vector->getLengthProperty();
  writeHeader(length);
  uint8_t fixed;
  {
    Callout callout(this);
    fixed = AvmCore::toBoolean(toplevel_->getPublicProperty(vector, core->internStringLatin1("fixed")));
  }
  write(&fixed, 1);
  if (growTarget_ && marker != kAmfObjectVector)
    growTarget_->reserveForWrites(targetEnd() + uint64_t{length} * (marker == kAmfDoubleVector ? 8 : 4));
  switch (marker) {
    case kAmfIntVector:
    case kAmfUintVector:
      for (uint32_t i = 0; i < length; i++) writeInt(AvmCore::toInt32(vector->getUintProperty(i)));
      return;
    case kAmfDoubleVector:
      for (uint32_t i = 0; i < length; i++) writeDouble(AvmCore::toNumber(vector->getUintProperty(i)));
      return;
    default: {
      Traits* element = amfVectorElementTraits(vector);
      writeString(element ? toplevel_->classAliases()->aliasFromTraits(toplevel_, element)
                          : core->internStringLatin1("*"));
      RunEstimate estimate(this, length);
      for (uint32_t i = 0; i < length; i++) {
        estimate.before(i);
        writeAtom(vector->getUintProperty(i));
      }
    }
  }
}

void AmfWriter::writeDate(ScriptObject* date) {
  if (writeReference(date)) return;
  writeU29(1);
  writeDouble(amfDateTime(date));
}

void AmfWriter::writeXml(ScriptObject* xml) {
  if (writeReference(xml)) return;
  AvmCore* core = toplevel_->core();
  Atom argv[1] = {xml->toAtom()};
  Atom text;
  {
    Callout callout(this);
    text = toplevel_->callProperty(
        xml->toAtom(), Multiname(core->findPublicNamespace(), core->internStringLatin1("toXMLString")), 0,
        argv);
  }
  StringUtf8Buffer utf8(core->atomToString(text));
  writeHeader(uint64_t(utf8.length()));
  write(utf8.c_str(), uint32_t(utf8.length()));
}

void AmfWriter::writeByteArray(ScriptObject* object) {
  if (writeReference(object)) return;
  // The byte array may be the target: its length and bytes include what was written before.
  Callout callout(this);
  ByteArray& bytes = static_cast<ByteArrayObject*>(object)->array();
  uint32_t length = bytes.length();
  writeHeader(length);
  if (length) write(bytes.bytes(), length);
}

void amfWriteValue(Toplevel* toplevel, DataOutput* out, Atom value) {
  AmfWriter writer(toplevel, out);
  writer.growTargetAhead();
  writer.holdByContainers();
  writer.writeAtom(value);
}

}  // namespace korvex
