// The typed writers of AMF 3, with the top-level accounting and the object, traits and string references.
#include "diag/telemetry/tlm_writer.h"

#include <cstring>

#include "diag/telemetry/tlm_array.h"
#include "diag/telemetry/tlm_context.h"
#include "diag/telemetry/tlm_dictionary.h"
#include "diag/telemetry/tlm_memory_stream.h"
#include "diag/telemetry/tlm_object.h"
#include "diag/telemetry/tlm_tables.h"

namespace diag {

namespace {

void putBigEndian(uint8_t* out, uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; i--) {
    out[i] = static_cast<uint8_t>(v);
    v >>= 8;
  }
}

// A length above what a U29 body can carry is written as the empty body: the program never builds such
// texts, and a corrupt length would break the stream for the peer.
constexpr uint32_t kMaxBodyLength = 0x0FFFFFFF;

}  // namespace

TlmAmfWriter::TlmAmfWriter(TlmContext* context) : context_(context), connection_(nullptr) {
  TlmWriterTables* tables = writerTables();
  if (tables && !tables->storesByReference()) connection_ = tables;
}

TlmWriterTables* TlmAmfWriter::writerTables() const {
  return context_ ? context_->writerTables : nullptr;
}

void TlmAmfWriter::writeBool(bool b) {
  writeMarker(b ? kTlmTrue : kTlmFalse);
  scalarWritten();
}

void TlmAmfWriter::writeDouble(double d) {
  uint8_t b[9];
  b[0] = kTlmDouble;
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  putBigEndian(b + 1, bits, 8);
  append(b, 9);
  scalarWritten();
}

void TlmAmfWriter::writeString(const char* text) {
  writeStringValue(text, false);
}

void TlmAmfWriter::writeFixedString(const char* text) {
  // A member the connection has sent and found by its address lately: its marker and reference in place,
  // with nothing else to call.
  TlmWriterTables* connection = connection_;
  if (connection && text && depth_ > 0 && roomEnd_ - room_ >= 5) {
    const int32_t index = connection->rememberedFixedString(text);
    if (index >= 0) {
      room_[0] = kTlmString;
      room_ += 1 + encodeU29(static_cast<uint32_t>(index) << 1, room_ + 1);
      return;
    }
  }
  writeStringValue(text, true);
}

__attribute__((noinline)) void TlmAmfWriter::writeStringValue(const char* text, bool fixed) {
  if (text) {
    writeBody(kTlmString, text, fixed);
  } else {
    writeMarker(kTlmNull);
  }
  if (depth_ == 0) finishValue();
}

void TlmAmfWriter::writeTextBody(const char* text, uint32_t length) {
  writeU29(length * 2 + 1);
  append(text, length);
}

void TlmAmfWriter::writeStringBody(const char* text) {
  writeBody(-1, text);
}

void TlmAmfWriter::writeBody(int marker, const char* text, bool fixed) {
  TlmWriterTables* tables = writerTables();
  uint32_t header = 1;
  size_t length = 0;
  if (text && *text) {
    // A connection's table holds only texts sent inline, none longer than a body carries: a text it
    // finds needs no length. An array's find would enter the text, so there the length comes first.
    // The connection's tables are TlmWriterTables themselves (see connectionTables()): called directly.
    TlmWriterTables* connection = connection_;
    int32_t index = !connection ? -1
                    : fixed     ? connection->findFixedString(text)
                                : connection->TlmWriterTables::findString(text);
    if (index < 0) {
      length = std::strlen(text);
      if (length > kMaxBodyLength) {
        length = 0;
      } else if (tables && !connection) {
        index = tables->findString(text);
      }
    }
    if (index >= 0) {
      header = static_cast<uint32_t>(index) << 1;
      length = 0;
    } else if (length > 0) {
      if (connection) {
        connection->TlmWriterTables::addString(text);
      } else if (tables) {
        tables->addString(text);
      }
      header = static_cast<uint32_t>(length) * 2 + 1;
    }
  }
  if (marker >= 0) {
    writeMarkerU29(static_cast<uint8_t>(marker), header);
  } else {
    writeU29(header);
  }
  if (length > 0) append(text, static_cast<uint32_t>(length));
}

void TlmAmfWriter::emptyObjects() {
  connection_->TlmWriterTables::clearObjects();
}

inline bool TlmAmfWriter::writeReference(TlmCounted* value, bool transient) {
  TlmWriterTables* tables = writerTables();
  if (!tables) return false;
  // An array's storage holds every complex value by reference, transient ones too: the array must not
  // outlive them (nothing in the system stores a message object in an array).
  TlmWriterTables* connection = connection_;
  if (transient && connection) {
    connection->skipObject();
    return false;
  }
  int32_t index = connection ? connection->TlmWriterTables::findObject(value) : tables->findObject(value);
  if (index >= 0) {
    writeU29(static_cast<uint32_t>(index) << 1);
    return true;
  }
  if (connection) {
    connection->TlmWriterTables::addObject(value);
  } else {
    tables->addObject(value);
  }
  return false;
}

void TlmAmfWriter::writeDate(const TlmDate* date) {
  enterComplex();
  if (!date) {
    writeMarker(kTlmNull);
  } else {
    writeMarker(kTlmDate);
    if (!writeReference(const_cast<TlmDate*>(date), false)) {
      uint8_t b[9];
      b[0] = 0x01;
      uint64_t bits;
      std::memcpy(&bits, &date->milliseconds, 8);
      putBigEndian(b + 1, bits, 8);
      append(b, 9);
    }
  }
  leaveComplex();
}

void TlmAmfWriter::writeXml(const TlmXml* xml) {
  enterComplex();
  if (!xml) {
    writeMarker(kTlmNull);
  } else {
    writeMarker(xml->document ? kTlmXmlDocument : kTlmXml);
    if (!writeReference(const_cast<TlmXml*>(xml), false)) {
      size_t length = xml->text ? std::strlen(xml->text) : 0;
      if (length > kMaxBodyLength) length = 0;
      writeTextBody(xml->text, static_cast<uint32_t>(length));
    }
  }
  leaveComplex();
}

void TlmAmfWriter::writeByteArray(TlmMemoryStream* stream) {
  enterComplex();
  if (!stream) {
    writeMarker(kTlmNull);
  } else {
    writeMarker(kTlmByteArray);
    // A stream over somebody else's bytes may be gone (or changed) by the next message: never a reference.
    if (!writeReference(stream, !stream->growable())) {
      uint32_t length = stream->length() <= kMaxBodyLength ? stream->length() : 0;
      writeU29(length * 2 + 1);
      if (length) append(stream->data(), length);
    }
  }
  leaveComplex();
}

void TlmAmfWriter::writeArray(TlmArray* array) {
  enterComplex();
  if (!array) {
    writeMarker(kTlmNull);
  } else {
    writeMarker(kTlmArray);
    if (!writeReference(array, false)) {
      uint32_t count = array->denseCount();
      writeU29(count * 2 + 1);
      if (array->hasProperties()) {
        while (const char* key = array->nextKey()) {
          writeStringBody(key);
          array->associative().copyValues(*this, 1);
        }
      }
      writeU29(1);
      array->dense().setReadPosition(0);
      array->dense().copyValues(*this, count);
    }
  }
  leaveComplex();
}

void TlmAmfWriter::writeObject(TlmObject* object) {
  // A record on a connection that has sent its traits (every message but a class's first): the marker,
  // the traits reference and the sealed members, with nothing to look up but the traits.
  TlmStaticTraits* record = object ? object->recordTraits() : nullptr;
  TlmWriterTables* connection = connection_;
  if (record && connection && roomEnd_ - room_ >= 5) {
    const int32_t index = connection->findTraits(record);
    if (index >= 0 && !record->isDynamic()) {
      enterComplex();
      connection->skipObject();
      room_[0] = kTlmObject;
      room_ += 1 + encodeU29(static_cast<uint32_t>(index) << 2 | 1, room_ + 1);
      object->writeSealedMembers(*this);
      leaveComplex();
      return;
    }
  }
  writeObjectInFull(object);
}

__attribute__((noinline)) void TlmAmfWriter::writeObjectInFull(TlmObject* object) {
  enterComplex();
  if (!object) {
    writeMarker(kTlmNull);
  } else {
    writeMarker(kTlmObject);
    // A record is transient, over its own traits.
    TlmStaticTraits* record = object->recordTraits();
    if (!writeReference(object, record || object->isTransient())) {
      TlmTraits* traits = record ? record : object->traits();
      TlmWriterTables* tables = writerTables();
      int32_t index = tables ? tables->findTraits(traits) : -1;
      bool dynamic = traits->isDynamic();
      if (index >= 0) {
        writeU29(static_cast<uint32_t>(index) << 2 | 1);
      } else {
        if (tables) {
          if (traits->isTableExempt()) {
            tables->skipTraits();
          } else {
            tables->addTraits(traits);
          }
        }
        uint32_t count = traits->memberCount();
        writeU29(count << 4 | (dynamic ? 11 : 3));
        writeStringBody(traits->className());
        for (uint32_t i = 0; i < count; i++) writeStringBody(traits->memberName(i));
      }
      object->writeSealedMembers(*this);
      if (dynamic) {
        while (const char* key = object->nextDynamicKey()) {
          writeStringBody(key);
          object->writeDynamicValue(*this);
        }
        writeU29(1);
      }
    }
  }
  leaveComplex();
}

namespace {

template <class Vector>
void writeNumberVectorBody(TlmAmfWriter& writer, const Vector* vector) {
  using Element = std::remove_pointer_t<decltype(vector->elements)>;
  writer.writeU29(vector->count * 2 + 1);
  uint8_t fixed = vector->fixed ? 1 : 0;
  writer.append(&fixed, 1);
  uint8_t chunk[256];
  uint32_t used = 0;
  for (uint32_t i = 0; i < vector->count; i++) {
    uint64_t bits = 0;
    std::memcpy(&bits, &vector->elements[i], sizeof(Element));
    putBigEndian(chunk + used, bits, sizeof(Element));
    used += sizeof(Element);
    if (used == sizeof chunk) {
      writer.append(chunk, used);
      used = 0;
    }
  }
  if (used) writer.append(chunk, used);
}

}  // namespace

void TlmAmfWriter::writeIntVector(const TlmIntVector* vector, bool transient) {
  enterComplex();
  if (!vector) {
    writeMarker(kTlmNull);
  } else {
    writeMarker(kTlmIntVector);
    if (!writeReference(const_cast<TlmIntVector*>(vector), transient)) writeNumberVectorBody(*this, vector);
  }
  leaveComplex();
}

void TlmAmfWriter::writeUintVector(const TlmUintVector* vector, bool transient) {
  enterComplex();
  if (!vector) {
    writeMarker(kTlmNull);
  } else {
    writeMarker(kTlmUintVector);
    if (!writeReference(const_cast<TlmUintVector*>(vector), transient)) writeNumberVectorBody(*this, vector);
  }
  leaveComplex();
}

void TlmAmfWriter::writeDoubleVector(const TlmDoubleVector* vector, bool transient) {
  enterComplex();
  if (!vector) {
    writeMarker(kTlmNull);
  } else {
    writeMarker(kTlmDoubleVector);
    if (!writeReference(const_cast<TlmDoubleVector*>(vector), transient))
      writeNumberVectorBody(*this, vector);
  }
  leaveComplex();
}

void TlmAmfWriter::writeObjectVector(TlmObjectVector* vector) {
  enterComplex();
  if (!vector) {
    writeMarker(kTlmNull);
  } else {
    writeMarker(kTlmObjectVector);
    if (!writeReference(vector, false)) {
      writeU29(vector->count() * 2 + 1);
      uint8_t fixed = vector->fixed ? 1 : 0;
      append(&fixed, 1);
      writeStringBody(vector->typeName ? vector->typeName : "*");
      for (uint32_t i = 0; i < vector->count(); i++) {
        TlmArray* element = vector->element(i);
        element->dense().setReadPosition(0);
        // An element that holds no value still takes its place.
        if (element->dense().copyValues(*this, 1) == 0) writeMarker(kTlmNull);
      }
    }
  }
  leaveComplex();
}

void TlmAmfWriter::writeDictionary(TlmDictionary* dictionary) {
  enterComplex();
  if (!dictionary) {
    writeMarker(kTlmNull);
  } else {
    writeMarker(kTlmDictionary);
    if (!writeReference(dictionary, false)) {
      writeU29(dictionary->entryCount() * 2 + 1);
      uint8_t weak = dictionary->weakKeys() ? 1 : 0;
      append(&weak, 1);
      dictionary->writeEntries(*this);
    }
  }
  leaveComplex();
}

void TlmAmfWriter::writeValue(const TlmValue& value) {
  TlmCounted* c = value.asCounted();
  switch (value.type()) {
    case kTlmUndefined:
    case kTlmNull:
    case kTlmString:
      writeString(value.asText());
      break;
    case kTlmFalse:
    case kTlmTrue:
      writeBool(value.asBool());
      break;
    case kTlmInteger:
      writeInt(value.asInt());
      break;
    case kTlmDouble:
      writeDouble(value.asDouble());
      break;
    case kTlmXmlDocument:
    case kTlmXml:
      writeXml(static_cast<TlmXml*>(c));
      break;
    case kTlmDate:
      writeDate(static_cast<TlmDate*>(c));
      break;
    case kTlmArray:
      writeArray(static_cast<TlmArray*>(c));
      break;
    case kTlmObject:
      writeObject(static_cast<TlmObject*>(c));
      break;
    case kTlmByteArray:
      writeByteArray(static_cast<TlmMemoryStream*>(c));
      break;
    case kTlmIntVector:
      writeIntVector(static_cast<TlmIntVector*>(c));
      break;
    case kTlmUintVector:
      writeUintVector(static_cast<TlmUintVector*>(c));
      break;
    case kTlmDoubleVector:
      writeDoubleVector(static_cast<TlmDoubleVector*>(c));
      break;
    case kTlmObjectVector:
      writeObjectVector(static_cast<TlmObjectVector*>(c));
      break;
    case kTlmDictionary:
      writeDictionary(static_cast<TlmDictionary*>(c));
      break;
    default:
      writeString(nullptr);
      break;
  }
}

}  // namespace diag
