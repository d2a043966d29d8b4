// The AMF 3 readers: markers, U29, scalars, string bodies through the string table, complex values through
// the object table with the in-progress list and the cycle group, and copyValues.
#include "diag/telemetry/tlm_reader.h"

#include <cmath>
#include <cstring>

#include "diag/telemetry/tlm_array.h"
#include "diag/telemetry/tlm_context.h"
#include "diag/telemetry/tlm_dictionary.h"
#include "diag/telemetry/tlm_memory_stream.h"
#include "diag/telemetry/tlm_object.h"
#include "diag/telemetry/tlm_tables.h"
#include "diag/telemetry/tlm_writer.h"

namespace diag {

namespace {

TlmReaderTables* readerTablesOf(TlmContext* context) {
  return context ? context->readerTables : nullptr;
}

uint64_t getBigEndian(const uint8_t* b, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; i++) v = v << 8 | b[i];
  return v;
}

double doubleOfBits(uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

}  // namespace

bool TlmAmfReader::readBytesSlowly(void* bytes, uint32_t count) {
  if (errorCode_) return false;
  if (count == 0) return true;
  if (available() < count || read(bytes, count) != count) {
    setError(kTlmErrorIncomplete);
    return false;
  }
  return true;
}

bool TlmAmfReader::requireBytes(uint64_t count, uint32_t unit) {
  uint64_t bytes = count * unit;
  if (bytes > kTlmMaxValueBytes) {
    setError(kTlmErrorMalformed);
    return false;
  }
  if (bytes > available()) {
    setError(kTlmErrorIncomplete);
    return false;
  }
  return true;
}

bool TlmAmfReader::peekMarkerSlowly(uint8_t* marker) {
  if (errorCode_) return false;
  if (peekedMarker_ == 0xFF) {
    uint8_t b;
    if (!readBytes(&b, 1)) {
      *marker = 0xFF;
      return false;
    }
    peekedMarker_ = b;
  }
  *marker = peekedMarker_;
  return true;
}

bool TlmAmfReader::readU29Slowly(uint32_t* out) {
  *out = 0;
  if (errorCode_) return false;
  if (windowEnd_ - window_ >= 4) {
    // All four bytes a U29 may take are in the window.
    const uint8_t* b = window_;
    uint32_t v = b[0] & 0x7F;
    int n = 1;
    if (b[0] & 0x80) {
      v = v << 7 | (b[1] & 0x7F);
      n = 2;
      if (b[1] & 0x80) {
        v = v << 7 | (b[2] & 0x7F);
        n = 3;
        if (b[2] & 0x80) {
          v = v << 8 | b[3];
          n = 4;
        }
      }
    }
    window_ += n;
    *out = v;
    return true;
  }
  uint32_t v = 0;
  for (int i = 0; i < 4; i++) {
    uint8_t b;
    if (!readBytes(&b, 1)) return false;
    if (i == 3) {
      v = v << 8 | b;
      break;
    }
    v = v << 7 | (b & 0x7F);
    if (!(b & 0x80)) break;
  }
  *out = v;
  return true;
}

bool TlmAmfReader::readBool(bool* out) {
  uint8_t m;
  if (!expectMarker(kTlmFalse, kTlmTrue, 0xFF, 0xFF, &m)) return false;
  *out = m == kTlmTrue;
  return true;
}

bool TlmAmfReader::readDouble(double* out) {
  if (!expectMarker(kTlmDouble)) return false;
  uint8_t b[8];
  if (!readBytes(b, 8)) {
    *out = -1.0;
    return false;
  }
  *out = doubleOfBits(getBigEndian(b, 8));
  return true;
}

bool TlmAmfReader::readInt(int32_t* out) {
  uint8_t m;
  if (!expectMarker(kTlmInteger, kTlmDouble, 0xFF, 0xFF, &m)) return false;
  if (m == kTlmInteger) {
    uint32_t u;
    if (!readU29(&u)) return false;
    *out = static_cast<int32_t>(u << 3) >> 3;
    return true;
  }
  uint8_t b[8];
  if (!readBytes(b, 8)) {
    *out = -1;
    return false;
  }
  double d = doubleOfBits(getBigEndian(b, 8));
  if (std::isnan(d)) {
    *out = 0;
  } else if (d >= 2147483647.0) {
    *out = INT32_MAX;
  } else if (d <= -2147483648.0) {
    *out = INT32_MIN;
  } else {
    *out = static_cast<int32_t>(d);
  }
  return true;
}

bool TlmAmfReader::readUint(uint32_t* out) {
  uint8_t m;
  if (!expectMarker(kTlmInteger, kTlmDouble, 0xFF, 0xFF, &m)) return false;
  if (m == kTlmInteger) return readU29(out);
  uint8_t b[8];
  if (!readBytes(b, 8)) return false;
  double d = doubleOfBits(getBigEndian(b, 8));
  if (std::isnan(d) || d <= 0) {
    *out = 0;
  } else if (d >= 4294967295.0) {
    *out = UINT32_MAX;
  } else {
    *out = static_cast<uint32_t>(d);
  }
  return true;
}

bool TlmAmfReader::readStringBody(char** out) {
  *out = nullptr;
  uint32_t u;
  if (!readU29(&u)) return false;
  return readStringAfterHeader(u, out);
}

bool TlmAmfReader::readMemberKey(char** out, bool* end) {
  *out = nullptr;
  *end = false;
  uint32_t u;
  if (!readU29(&u)) return false;
  if (u == 1) {
    *end = true;
    return true;
  }
  if (!readStringAfterHeader(u, out)) return false;
  *end = (*out)[0] == 0;
  return true;
}

bool TlmAmfReader::copyString(TlmAmfWriter& writer) {
  if (!expectMarker(kTlmString)) return false;
  uint32_t u;
  if (!readU29(&u)) return false;
  if (!(u & 1)) {
    TlmReaderTables* tables = readerTablesOf(context_);
    const char* text = tables ? tables->stringAt(u >> 1) : nullptr;
    if (!text) {
      setError(kTlmErrorMalformed);
      return false;
    }
    writer.writeString(text);
    return true;
  }
  char* text = nullptr;
  if (!readStringAfterHeader(u, &text)) return false;
  writer.writeString(text);
  tlmFree(text);
  return true;
}

bool TlmAmfReader::readStringAfterHeader(uint32_t u, char** out) {
  *out = nullptr;
  TlmReaderTables* tables = readerTablesOf(context_);
  if (!(u & 1)) {
    char* text = tables ? tables->getString(u >> 1) : nullptr;
    if (!text) {
      setError(kTlmErrorMalformed);
      return false;
    }
    *out = text;
    return true;
  }
  uint32_t length = u >> 1;
  if (length == 0) {
    *out = coreplayer::duplicateBytes("", 0);
    return true;
  }
  if (!requireBytes(length, 1)) return false;
  char* text = static_cast<char*>(QZgc::systemAlloc(length + 1));
  if (!readBytes(text, length)) {
    tlmFree(text);
    return false;
  }
  text[length] = 0;
  if (tables && !tables->addString(text, length)) {
    tlmFree(text);
    setError(kTlmErrorMalformed);
    return false;
  }
  *out = text;
  return true;
}

bool TlmAmfReader::readString(char** out) {
  *out = nullptr;
  uint8_t m;
  if (!expectMarker(kTlmString, kTlmNull, kTlmUndefined, 0xFF, &m)) return false;
  if (m != kTlmString) return true;
  return readStringBody(out);
}

bool TlmAmfReader::readStringInto(char* room, uint32_t size, char** out) {
  *out = nullptr;
  uint8_t m;
  if (!expectMarker(kTlmString, kTlmNull, kTlmUndefined, 0xFF, &m)) return false;
  if (m != kTlmString) return true;
  uint32_t u;
  if (!readU29(&u)) return false;
  if (u & 1) return readStringAfterHeader(u, out);
  TlmReaderTables* tables = readerTablesOf(context_);
  const char* text = tables ? tables->stringAt(u >> 1) : nullptr;
  if (!text) {
    setError(kTlmErrorMalformed);
    return false;
  }
  const size_t length = std::strlen(text);
  if (length < size) {
    std::memcpy(room, text, length + 1);
    *out = room;
  } else {
    *out = coreplayer::duplicateString(text);
  }
  return true;
}

// ---- complex values ----

bool TlmAmfReader::pushInProgress(TlmCounted* value) {
  if (inProgress_.size() >= kTlmMaxNesting) {
    setError(kTlmErrorMalformed);
    return false;
  }
  inProgress_.push(value);
  return true;
}

void TlmAmfReader::popInProgress() {
  inProgress_.pop();
  if (inProgress_.empty() && pendingGroup_) {
    pendingGroup_->complete();
    pendingGroup_ = nullptr;
  }
}

void TlmAmfReader::enterNew(TlmCounted* value) {
  if (TlmReaderTables* tables = readerTablesOf(context_)) {
    tables->addObject(value);
    value->release();
  }
}

void TlmAmfReader::handOut(TlmCounted* value) {
  if (readerTablesOf(context_)) value->retain();
}

void TlmAmfReader::abandon(TlmCounted* value) {
  // With tables the value is theirs (a failed step rolls them back); without, the reader's reference goes.
  if (!readerTablesOf(context_)) value->release();
}

bool TlmAmfReader::resolveReference(uint32_t index, TlmValueType type, TlmCounted** out) {
  TlmReaderTables* tables = readerTablesOf(context_);
  TlmCounted* target = tables ? tables->getObject(index) : nullptr;
  TlmValueType found = target ? target->valueType() : kTlmEmptySlot;
  bool fits = found == type || (type == kTlmXml && found == kTlmXmlDocument) ||
              (type == kTlmIntVector && found == kTlmUintVector) ||
              (type == kTlmUintVector && found == kTlmIntVector);
  if (!target || !fits) {
    setError(kTlmErrorMalformed);
    return false;
  }
  // A reference back into a value still being read, or into a group being formed: everything being read
  // joins the group, so the references among them are never counted and none of them can outlive another.
  pendingGroup_ = TlmCycleGroup::joinOnBackReference(pendingGroup_, target, inProgress_);
  target->retain();
  *out = target;
  return true;
}

template <class T>
bool TlmAmfReader::readHead(uint8_t marker, T** out, uint32_t* u, bool* inlineValue) {
  *inlineValue = false;
  uint8_t m;
  if (!expectMarker(marker, kTlmNull, kTlmUndefined, 0xFF, &m)) return false;
  if (m != marker) return true;
  if (!readU29(u)) return false;
  if (*u & 1) {
    *inlineValue = true;
    return true;
  }
  TlmCounted* c;
  if (!resolveReference(*u >> 1, static_cast<TlmValueType>(marker), &c)) return false;
  *out = static_cast<T*>(c);
  return true;
}

bool TlmAmfReader::readDate(TlmDate** out) {
  *out = nullptr;
  uint32_t u;
  bool inlineValue;
  if (!readHead(kTlmDate, out, &u, &inlineValue)) return false;
  if (!inlineValue) return true;
  uint8_t b[8];
  if (!readBytes(b, 8)) return false;
  TlmDate* date = tlmNew<TlmDate>(doubleOfBits(getBigEndian(b, 8)));
  enterNew(date);
  handOut(date);
  *out = date;
  return true;
}

bool TlmAmfReader::readXml(TlmXml** out) {
  *out = nullptr;
  uint8_t m;
  if (!expectMarker(kTlmXmlDocument, kTlmXml, kTlmNull, kTlmUndefined, &m)) return false;
  if (m == kTlmNull || m == kTlmUndefined) return true;
  uint32_t u;
  if (!readU29(&u)) return false;
  if (!(u & 1)) {
    TlmCounted* c;
    if (!resolveReference(u >> 1, kTlmXml, &c)) return false;
    *out = static_cast<TlmXml*>(c);
    return true;
  }
  uint32_t length = u >> 1;
  if (!requireBytes(length, 1)) return false;
  char* text = static_cast<char*>(QZgc::systemAlloc(length + 1));
  if (!readBytes(text, length)) {
    tlmFree(text);
    return false;
  }
  text[length] = 0;
  TlmXml* xml = tlmNew<TlmXml>(text, true, m == kTlmXmlDocument);
  enterNew(xml);
  handOut(xml);
  *out = xml;
  return true;
}

bool TlmAmfReader::readByteArray(TlmMemoryStream** out) {
  *out = nullptr;
  uint32_t u;
  bool inlineValue;
  if (!readHead(kTlmByteArray, out, &u, &inlineValue)) return false;
  if (!inlineValue) return true;
  uint32_t length = u >> 1;
  if (!requireBytes(length, 1)) return false;
  TlmMemoryStream* stream = tlmNew<TlmMemoryStream>();
  uint8_t chunk[512];
  for (uint32_t done = 0; done < length;) {
    uint32_t n = length - done < sizeof chunk ? length - done : static_cast<uint32_t>(sizeof chunk);
    if (!readBytes(chunk, n)) {
      stream->release();
      return false;
    }
    stream->write(chunk, n);
    done += n;
  }
  stream->setReadPosition(0);
  enterNew(stream);
  handOut(stream);
  *out = stream;
  return true;
}

template <class Vector, class Element>
bool TlmAmfReader::readNumberVector(Vector** out, uint8_t marker) {
  *out = nullptr;
  uint8_t m;
  uint8_t other = marker;
  if (marker == kTlmIntVector) other = kTlmUintVector;
  if (marker == kTlmUintVector) other = kTlmIntVector;
  if (!expectMarker(marker, other, kTlmNull, kTlmUndefined, &m)) return false;
  if (m == kTlmNull || m == kTlmUndefined) return true;
  uint32_t u;
  if (!readU29(&u)) return false;
  if (!(u & 1)) {
    TlmCounted* c;
    if (!resolveReference(u >> 1, static_cast<TlmValueType>(marker), &c)) return false;
    if (c->valueType() != marker) {
      // The other 32-bit vector kind: its elements are the same words.
      c->release();
      setError(kTlmErrorMalformed);
      return false;
    }
    *out = static_cast<Vector*>(c);
    return true;
  }
  uint32_t count = u >> 1;
  uint8_t fixed;
  if (!readBytes(&fixed, 1) || !requireBytes(count, sizeof(Element))) return false;
  Vector* vector = tlmNew<Vector>(count, fixed != 0);
  for (uint32_t i = 0; i < count; i++) {
    uint8_t b[sizeof(Element)];
    if (!readBytes(b, sizeof(Element))) {
      vector->release();
      return false;
    }
    uint64_t bits = getBigEndian(b, sizeof(Element));
    std::memcpy(&vector->elements[i], &bits, sizeof(Element));
  }
  enterNew(vector);
  handOut(vector);
  *out = vector;
  return true;
}

bool TlmAmfReader::readIntVector(TlmIntVector** out) {
  return readNumberVector<TlmIntVector, int32_t>(out, kTlmIntVector);
}

bool TlmAmfReader::readUintVector(TlmUintVector** out) {
  return readNumberVector<TlmUintVector, uint32_t>(out, kTlmUintVector);
}

bool TlmAmfReader::readDoubleVector(TlmDoubleVector** out) {
  return readNumberVector<TlmDoubleVector, double>(out, kTlmDoubleVector);
}

bool TlmAmfReader::readArray(TlmArray** out) {
  *out = nullptr;
  uint8_t m;
  if (!peekMarker(&m)) return false;
  if (m == kTlmNull || m == kTlmUndefined) {
    peekedMarker_ = 0xFF;
    return true;
  }
  if (m != kTlmArray) {
    // A single value as an array of one, not marked as a real array.
    TlmArray* array = tlmNew<TlmArray>(context_, false);
    if (!pushInProgress(array)) {
      array->release();
      return false;
    }
    uint32_t copied = copyValues(array->denseWriter(), 1);
    popInProgress();
    if (copied == 0) {
      setError(kTlmErrorMalformed);
      array->release();
      return false;
    }
    *out = array;
    return true;
  }
  peekedMarker_ = 0xFF;
  uint32_t u;
  if (!readU29(&u)) return false;
  if (!(u & 1)) {
    TlmCounted* c;
    if (!resolveReference(u >> 1, kTlmArray, &c)) return false;
    *out = static_cast<TlmArray*>(c);
    return true;
  }
  uint32_t count = u >> 1;
  // Every element takes at least one byte.
  if (!requireBytes(count, 1)) return false;
  TlmArray* array = tlmNew<TlmArray>(context_, true);
  if (!pushInProgress(array)) {
    array->release();
    return false;
  }
  enterNew(array);
  bool ok = true;
  for (;;) {
    char* key = nullptr;
    bool end;
    if (!readMemberKey(&key, &end)) {
      ok = false;
      break;
    }
    if (!end) array->associative().writeString(key);
    tlmFree(key);
    if (end) break;
    if (copyValues(array->associative(), 1) != 1) {
      ok = false;
      break;
    }
  }
  if (ok && copyValues(array->denseWriter(), count) != count) ok = false;
  popInProgress();
  if (!ok) {
    setError(kTlmErrorMalformed);
    abandon(array);
    return false;
  }
  handOut(array);
  *out = array;
  return true;
}

bool TlmAmfReader::readTraits(uint32_t header, TlmTraits** out, TlmTraits** owned) {
  TlmReaderTables* tables = readerTablesOf(context_);
  if ((header & 3) == 1) {
    TlmTraits* traits = tables ? tables->getTraits(header >> 2) : nullptr;
    if (!traits) {
      setError(kTlmErrorMalformed);
      return false;
    }
    *out = traits;
    return true;
  }
  // Externalizable objects carry a body only their own class can read.
  if (header & 4) {
    setError(kTlmErrorMalformed);
    return false;
  }
  uint32_t count = header >> 4;
  bool dynamic = (header & 8) != 0;
  char* className = nullptr;
  if (!readStringBody(&className)) return false;
  // Every member name takes at least one byte.
  if (!requireBytes(count, 1)) {
    tlmFree(className);
    return false;
  }
  TlmTraits* registered = context_ && context_->registry ? context_->registry->lookup(className) : nullptr;
  TlmTraits* traits;
  if (registered) {
    tlmFree(className);
    traits = tlmNew<TlmRegisteredTraits>(registered, count, dynamic);
  } else {
    traits = tlmNew<TlmGenericTraits>(className, count, dynamic);
  }
  if (tables) {
    if (!tables->addTraits(traits)) {
      setError(kTlmErrorMalformed);
      return false;
    }
  } else {
    *owned = traits;
  }
  for (uint32_t i = 0; i < count; i++) {
    char* name = nullptr;
    if (!readStringBody(&name)) return false;
    traits->addMemberName(name);
  }
  *out = traits;
  return true;
}

bool TlmAmfReader::readObject(TlmObject** out) {
  *out = nullptr;
  uint32_t u;
  bool inlineValue;
  if (!readHead(kTlmObject, out, &u, &inlineValue)) return false;
  if (!inlineValue) return true;
  TlmTraits* traits = nullptr;
  TlmTraits* owned = nullptr;
  bool ok = readTraits(u, &traits, &owned);
  TlmObject* object = ok ? traits->createInstance() : nullptr;
  if (ok && !object) {
    setError(kTlmErrorNoInstance);
    ok = false;
  }
  if (ok && !pushInProgress(object)) {
    object->release();
    object = nullptr;
    ok = false;
  }
  if (ok) {
    enterNew(object);
    for (uint32_t i = 0; ok && i < traits->memberCount(); i++) {
      const char* name = traits->memberName(i);
      if (!name) {
        setError(kTlmErrorMalformed);
        ok = false;
      } else if (!object->readSealedMember(*this, name)) {
        ok = skipValue();
      }
      ok = ok && errorCode_ == 0;
    }
    while (ok && traits->isDynamic()) {
      char* key = nullptr;
      bool end;
      if (!readMemberKey(&key, &end)) {
        ok = false;
        break;
      }
      if (!end && !object->readDynamicMember(*this, key)) ok = skipValue();
      tlmFree(key);
      ok = ok && errorCode_ == 0;
      if (end) break;
    }
    popInProgress();
    if (ok) {
      handOut(object);
      *out = object;
    } else {
      abandon(object);
    }
  }
  if (owned) owned->release();
  return ok;
}

bool TlmAmfReader::readObjectVector(TlmObjectVector** out) {
  *out = nullptr;
  uint32_t u;
  bool inlineValue;
  if (!readHead(kTlmObjectVector, out, &u, &inlineValue)) return false;
  if (!inlineValue) return true;
  uint32_t count = u >> 1;
  uint8_t fixed;
  char* typeName = nullptr;
  if (!readBytes(&fixed, 1) || !readStringBody(&typeName)) return false;
  // Every element takes at least one byte.
  if (!requireBytes(count, 1)) {
    tlmFree(typeName);
    return false;
  }
  TlmObjectVector* vector = tlmNew<TlmObjectVector>(context_, count, fixed != 0);
  vector->typeName = typeName;
  if (!pushInProgress(vector)) {
    vector->release();
    return false;
  }
  enterNew(vector);
  bool ok = true;
  for (uint32_t i = 0; ok && i < count; i++) {
    TlmArray* element = vector->element(i);
    ok = pushInProgress(element);
    if (ok) {
      ok = copyValues(element->denseWriter(), 1) == 1;
      popInProgress();
    }
  }
  popInProgress();
  if (!ok) {
    abandon(vector);
    return false;
  }
  handOut(vector);
  *out = vector;
  return true;
}

bool TlmAmfReader::readDictionary(TlmDictionary** out) {
  *out = nullptr;
  uint32_t u;
  bool inlineValue;
  if (!readHead(kTlmDictionary, out, &u, &inlineValue)) return false;
  if (!inlineValue) return true;
  uint32_t count = u >> 1;
  if (!requireBytes(uint64_t{count} * 2 + 1, 1)) return false;
  uint8_t weak;
  if (!readBytes(&weak, 1)) return false;
  TlmDictionary* dictionary = context_ && context_->dictionaryFactory
                                  ? context_->dictionaryFactory->create(count, weak != 0, context_)
                                  : tlmNew<TlmDictionary>(count, weak != 0);
  if (!dictionary) {
    setError(kTlmErrorNoInstance);
    return false;
  }
  if (!pushInProgress(dictionary)) {
    dictionary->release();
    return false;
  }
  enterNew(dictionary);
  bool ok = dictionary->readEntries(*this);
  popInProgress();
  if (!ok) {
    setError(kTlmErrorMalformed);
    abandon(dictionary);
    return false;
  }
  handOut(dictionary);
  *out = dictionary;
  return true;
}

bool TlmAmfReader::readValue(TlmValue* out) {
  out->destroy();
  uint8_t m;
  if (!peekMarker(&m)) return false;
  switch (m) {
    case kTlmUndefined:
    case kTlmNull:
    case kTlmString: {
      char* text = nullptr;
      if (!readString(&text)) return false;
      *out = m == kTlmString ? TlmValue::text(text, false)
                             : (m == kTlmNull ? TlmValue::null() : TlmValue::undefined());
      return true;
    }
    case kTlmFalse:
    case kTlmTrue: {
      bool b;
      if (!readBool(&b)) return false;
      *out = TlmValue::boolean(b);
      return true;
    }
    case kTlmInteger: {
      int32_t i;
      if (!readInt(&i)) return false;
      *out = TlmValue::integer(i);
      return true;
    }
    case kTlmDouble: {
      double d;
      if (!readDouble(&d)) return false;
      *out = TlmValue::number(d);
      return true;
    }
    default:
      break;
  }
  TlmCounted* c = nullptr;
  bool ok;
  switch (m) {
    case kTlmXmlDocument:
    case kTlmXml: {
      TlmXml* x = nullptr;
      ok = readXml(&x);
      c = x;
      break;
    }
    case kTlmDate: {
      TlmDate* d = nullptr;
      ok = readDate(&d);
      c = d;
      break;
    }
    case kTlmArray: {
      TlmArray* a = nullptr;
      ok = readArray(&a);
      c = a;
      break;
    }
    case kTlmObject: {
      TlmObject* o = nullptr;
      ok = readObject(&o);
      c = o;
      break;
    }
    case kTlmByteArray: {
      TlmMemoryStream* s = nullptr;
      ok = readByteArray(&s);
      c = s;
      break;
    }
    case kTlmIntVector: {
      TlmIntVector* v = nullptr;
      ok = readIntVector(&v);
      c = v;
      break;
    }
    case kTlmUintVector: {
      TlmUintVector* v = nullptr;
      ok = readUintVector(&v);
      c = v;
      break;
    }
    case kTlmDoubleVector: {
      TlmDoubleVector* v = nullptr;
      ok = readDoubleVector(&v);
      c = v;
      break;
    }
    case kTlmObjectVector: {
      TlmObjectVector* v = nullptr;
      ok = readObjectVector(&v);
      c = v;
      break;
    }
    case kTlmDictionary: {
      TlmDictionary* d = nullptr;
      ok = readDictionary(&d);
      c = d;
      break;
    }
    default:
      peekedMarker_ = 0xFF;
      setError(kTlmErrorMalformed);
      return false;
  }
  if (!ok) return false;
  *out = TlmValue::counted(c, false);
  return true;
}

bool TlmAmfReader::skipValue() {
  TlmValue value;
  return readValue(&value);
}

uint32_t TlmAmfReader::copyValues(TlmAmfWriter& writer, uint32_t count) {
  uint32_t copied = 0;
  for (; copied < count; copied++) {
    uint8_t m;
    if (!peekMarker(&m)) break;
    if (m > kTlmLastMarker) {
      peekedMarker_ = 0xFF;
      setError(kTlmErrorMalformed);
      break;
    }
    bool ok = true;
    switch (m) {
      case kTlmFalse:
      case kTlmTrue: {
        bool b;
        ok = readBool(&b);
        if (ok) writer.writeBool(b);
        break;
      }
      case kTlmInteger: {
        int32_t i;
        ok = readInt(&i);
        if (ok) writer.writeInt(i);
        break;
      }
      case kTlmDouble: {
        double d;
        ok = readDouble(&d);
        if (ok) writer.writeDouble(d);
        break;
      }
      case kTlmString:
        ok = copyString(writer);
        break;
      default: {
        // Other strings and complex values: read as a value (undefined and null as null), written by its
        // type.
        TlmValue value;
        ok = readValue(&value);
        if (ok) writer.writeValue(value.type() == kTlmUndefined ? TlmValue::null() : value);
        break;
      }
    }
    if (!ok) break;
  }
  return copied;
}

}  // namespace diag
