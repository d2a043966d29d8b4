// TlmAmfWriter turns values into AMF 3 bytes. The typed writers take one value each (absent values are null
// pointers and go out as the null marker); strings, traits and complex values become references through the
// context's writer tables. The writer counts complete top-level values and calls valueFinished after each
// top-level string or complex value, which is where a connection's writer empties its object table.
#pragma once

#include <cstdint>
#include <cstring>

#include "diag/telemetry/tlm_value.h"

namespace diag {

class TlmArray;
class TlmContext;
class TlmDictionary;
class TlmMemoryStream;
class TlmObject;
class TlmObjectVector;
class TlmWriterTables;

class TlmAmfWriter {
 public:
  // The context and its tables are made before the writer, which keeps the tables the context gives.
  explicit TlmAmfWriter(TlmContext* context);
  virtual ~TlmAmfWriter() = default;
  TlmAmfWriter(const TlmAmfWriter&) = delete;
  TlmAmfWriter& operator=(const TlmAmfWriter&) = delete;

  virtual void write(const void* bytes, uint32_t length) = 0;
  virtual void valueFinished() {}

  // Appends bytes: into the free room a derived writer lends (see lendRoom) while they fit, else through
  // write.
  void append(const void* bytes, uint32_t length) {
    if (static_cast<size_t>(roomEnd_ - room_) >= length) {
      std::memcpy(room_, bytes, length);
      room_ += length;
    } else {
      write(bytes, length);
    }
  }

  // The U29 of `value` (low 29 bits) into `out`; the byte count.
  static uint32_t encodeU29(uint32_t value, uint8_t* out) {
    value &= 0x1FFFFFFF;
    if (value < 0x80) {
      out[0] = static_cast<uint8_t>(value);
      return 1;
    }
    if (value < 0x4000) {
      out[0] = static_cast<uint8_t>(value >> 7 | 0x80);
      out[1] = static_cast<uint8_t>(value & 0x7F);
      return 2;
    }
    if (value < 0x200000) {
      out[0] = static_cast<uint8_t>(value >> 14 | 0x80);
      out[1] = static_cast<uint8_t>((value >> 7 & 0x7F) | 0x80);
      out[2] = static_cast<uint8_t>(value & 0x7F);
      return 3;
    }
    out[0] = static_cast<uint8_t>(value >> 22 | 0x80);
    out[1] = static_cast<uint8_t>((value >> 15 & 0x7F) | 0x80);
    out[2] = static_cast<uint8_t>((value >> 8 & 0x7F) | 0x80);
    out[3] = static_cast<uint8_t>(value);
    return 4;
  }

  // The scalar writers fill the lent room in place (see lendRoom).
  void writeU29(uint32_t value) {
    if (roomEnd_ - room_ >= 4) {
      room_ += encodeU29(value, room_);
    } else {
      uint8_t b[4];
      write(b, encodeU29(value, b));
    }
  }
  void writeBool(bool b);
  void writeInt(int32_t v) { writeInt64(v); }
  void writeUint(uint32_t v) { writeUint64(v); }
  void writeInt64(int64_t v) {
    if (v >= kTlmIntMin && v <= kTlmIntMax) {
      writeMarkerU29(kTlmInteger, static_cast<uint32_t>(v));
      scalarWritten();
    } else {
      writeDouble(static_cast<double>(v));
    }
  }
  void writeUint64(uint64_t v) {
    if (v <= static_cast<uint64_t>(kTlmIntMax)) {
      writeMarkerU29(kTlmInteger, static_cast<uint32_t>(v));
      scalarWritten();
    } else {
      writeDouble(static_cast<double>(v));
    }
  }
  void writeDouble(double d);
  void writeString(const char* text);
  // writeString of a text that stays the same at its address while the connection lasts (a name written
  // in the program): a connection's string table finds it by its address, without comparing the texts.
  void writeFixedString(const char* text);
  void writeStringBody(const char* text);
  void writeDate(const TlmDate* date);
  void writeXml(const TlmXml* xml);
  void writeByteArray(TlmMemoryStream* stream);
  void writeArray(TlmArray* array);
  void writeObject(TlmObject* object);
  // `transient`: a vector made for this one write, which nothing else refers to: it takes a placeholder
  // index instead of an entry in the object table, and is never found again.
  void writeIntVector(const TlmIntVector* vector, bool transient = false);
  void writeUintVector(const TlmUintVector* vector, bool transient = false);
  void writeDoubleVector(const TlmDoubleVector* vector, bool transient = false);
  void writeObjectVector(TlmObjectVector* vector);
  void writeDictionary(TlmDictionary* dictionary);
  void writeValue(const TlmValue& value);

  TlmContext* context() const { return context_; }
  int32_t depth() const { return depth_; }
  int32_t valueCount() const { return valueCount_; }

 protected:
  // The context's writer tables, or null; and the same when they are a connection's (not an array's),
  // else null. Only an array's tables derive from TlmWriterTables, and they store by reference: a
  // connection's are TlmWriterTables themselves, whose operations are called without the virtual dispatch.
  TlmWriterTables* writerTables() const;
  TlmWriterTables* connectionTables() const { return connection_; }
  // A connection's writer (TlmBufferedWriter) empties the object table of its connection's tables after
  // every top-level value: its valueFinished. Set, the typed writers do it themselves, without the
  // virtual call.
  void emptyObjectsAfterEachValue() { emptiesObjects_ = connection_ != nullptr; }
  void emptyObjects();
  void resetCounts() {
    depth_ = 0;
    valueCount_ = 0;
  }
  // The free room of the derived writer's own buffer, [start, end): the typed writers fill it in place and
  // call write only for what does not fit. The derived writer takes back what was filled through roomStart.
  void lendRoom(uint8_t* start, uint8_t* end) {
    room_ = start;
    roomEnd_ = end;
  }
  uint8_t* roomStart() const { return room_; }

 private:
  void writeMarker(uint8_t marker) {
    if (room_ != roomEnd_) {
      *room_++ = marker;
    } else {
      write(&marker, 1);
    }
  }
  // A marker and a U29 in one write: most values of a message are exactly that.
  void writeMarkerU29(uint8_t marker, uint32_t value) {
    if (roomEnd_ - room_ >= 5) {
      room_[0] = marker;
      room_ += 1 + encodeU29(value, room_ + 1);
    } else {
      uint8_t b[5];
      b[0] = marker;
      write(b, 1 + encodeU29(value, b + 1));
    }
  }
  void scalarWritten() {
    if (depth_ == 0) valueCount_++;
  }
  // The complex writers: depth in, depth out (a value finished at depth 0).
  void enterComplex() { depth_++; }
  void leaveComplex() {
    if (--depth_ == 0) finishValue();
  }
  // A top-level value is complete.
  void finishValue() {
    valueCount_++;
    if (emptiesObjects_) {
      emptyObjects();
    } else {
      valueFinished();
    }
  }
  // Writes the reference of a value already in the object table and answers true; otherwise enters it
  // (a transient value takes a placeholder) and answers false.
  bool writeReference(TlmCounted* value, bool transient);
  void writeTextBody(const char* text, uint32_t length);
  // A string body, after `marker` in the same write unless it is negative; a text the string table does
  // not hold yet enters it. `fixed`: the text stays the same at its address (writeFixedString).
  void writeBody(int marker, const char* text, bool fixed = false);
  // writeString and writeFixedString.
  void writeStringValue(const char* text, bool fixed);
  // writeObject in every case.
  void writeObjectInFull(TlmObject* object);

  TlmContext* context_;
  TlmWriterTables* connection_;
  uint8_t* room_ = nullptr;
  uint8_t* roomEnd_ = nullptr;
  int32_t depth_ = 0;
  int32_t valueCount_ = 0;
  bool emptiesObjects_ = false;
};

}  // namespace diag
