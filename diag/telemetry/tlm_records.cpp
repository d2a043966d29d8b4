// The record classes' members as they are written.
#include "diag/telemetry/tlm_records.h"

#include <cstring>

#include "diag/telemetry/tlm_memory_stream.h"
#include "diag/telemetry/tlm_writer.h"

namespace diag {

namespace {

const char* const kRectMembers[] = {"xmin", "xmax", "ymin", "ymax"};
const char* const kBitmapDataRegionMembers[] = {"xmin", "xmax", "ymin", "ymax", "id"};
const char* const kRegionMembers[] = {"xmin", "xmax", "ymin", "ymax", "name", "symbolname", "modified"};

// Made on first use, once per process (function-local statics are initialised thread-safely).
TlmStaticTraits* rectTraits() {
  static TlmStaticTraits traits(".rect", kRectMembers, 4);
  return &traits;
}
TlmStaticTraits* bitmapDataRegionTraits() {
  static TlmStaticTraits traits(".bitmapDataRegion", kBitmapDataRegionMembers, 5);
  return &traits;
}
TlmStaticTraits* regionTraits() {
  static TlmStaticTraits traits(".region", kRegionMembers, 7);
  return &traits;
}

// A fixed vector holding a copy of `count` elements, written and released: transient, since nothing else
// refers to it, so it takes no entry in the object table.
template <class Vector, class Element>
void writeFixedVector(TlmAmfWriter& w, const Element* elements, uint32_t count,
                      void (TlmAmfWriter::*writeVector)(const Vector*, bool)) {
  auto* vector = tlmNew<Vector>(count, true);
  if (count) std::memcpy(vector->elements, elements, sizeof(Element) * count);
  (w.*writeVector)(vector, true);
  vector->release();
}

}  // namespace

void TlmRecordValue::write(TlmAmfWriter& w) const {
  switch (kind) {
    case Kind::kNone:
      w.writeString(nullptr);
      break;
    case Kind::kBool:
      w.writeBool(b);
      break;
    case Kind::kInt:
      w.writeInt(i);
      break;
    case Kind::kUint:
      w.writeUint(u);
      break;
    case Kind::kDouble:
      w.writeDouble(d);
      break;
    case Kind::kUint64:
      w.writeUint64(u64);
      break;
    case Kind::kInt64:
      w.writeInt64(i64);
      break;
    case Kind::kString:
      w.writeString(s);
      break;
    case Kind::kBytes: {
      TlmMemoryStream stream(static_cast<uint8_t*>(const_cast<void*>(p)), count);
      w.writeByteArray(&stream);
      break;
    }
    case Kind::kUintVector:
      writeFixedVector<TlmUintVector>(w, static_cast<const uint32_t*>(p), count,
                                      &TlmAmfWriter::writeUintVector);
      break;
    case Kind::kDoubleVector:
      writeFixedVector<TlmDoubleVector>(w, static_cast<const double*>(p), count,
                                        &TlmAmfWriter::writeDoubleVector);
      break;
    case Kind::kRecord:
      w.writeObject(o);
      break;
    case Kind::kVariant:
      if (t) {
        w.writeValue(*t);
      } else {
        w.writeString(nullptr);
      }
      break;
  }
}

void TlmRecordName::write(TlmAmfWriter& w) const {
  if (fixed) {
    w.writeFixedString(text);
  } else {
    w.writeString(text);
  }
}

TlmValueRecord::TlmValueRecord(TlmRecordName name, TlmRecordValue value)
    : TlmRecord(tlmMessageTraits(TlmMessageClass::kValue)), name_(name), value_(value) {}

void TlmValueRecord::writeSealedMembers(TlmAmfWriter& w) {
  name_.write(w);
  value_.write(w);
}

TlmTimeRecord::TlmTimeRecord(TlmRecordName name, uint64_t delta)
    : TlmRecord(tlmMessageTraits(TlmMessageClass::kTime)), name_(name), delta_(delta) {}

void TlmTimeRecord::writeSealedMembers(TlmAmfWriter& w) {
  name_.write(w);
  w.writeUint64(delta_);
}

TlmSpanRecord::TlmSpanRecord(TlmRecordName name, uint64_t span, uint64_t delta, TlmRecordValue value)
    : TlmRecord(tlmMessageTraits(value.kind == TlmRecordValue::Kind::kNone ? TlmMessageClass::kSpan
                                                                           : TlmMessageClass::kSpanValue)),
      name_(name),
      span_(span),
      delta_(delta),
      value_(value) {}

void TlmSpanRecord::writeSealedMembers(TlmAmfWriter& w) {
  name_.write(w);
  w.writeUint64(span_);
  w.writeUint64(delta_);
  if (value_.kind != TlmRecordValue::Kind::kNone) value_.write(w);
}

TlmErrorRecord::TlmErrorRecord(int32_t code, const char* message, const char* data)
    : TlmRecord(tlmMessageTraits(TlmMessageClass::kError)), code_(code), message_(message), data_(data) {}

void TlmErrorRecord::writeSealedMembers(TlmAmfWriter& w) {
  w.writeInt(code_);
  w.writeString(message_);
  w.writeString(data_);
}

TlmResponseRecord::TlmResponseRecord(TlmRecordValue result, TlmErrorRecord* error, int32_t id)
    : TlmRecord(tlmMessageTraits(TlmMessageClass::kResponse)), result_(result), error_(error), id_(id) {}

void TlmResponseRecord::writeSealedMembers(TlmAmfWriter& w) {
  result_.write(w);
  w.writeObject(error_);
  w.writeInt(id_);
}

TlmRectRecord::TlmRectRecord(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax)
    : TlmRectRecord(rectTraits(), xmin, xmax, ymin, ymax) {}

void TlmRectRecord::writeSealedMembers(TlmAmfWriter& w) {
  w.writeInt(xmin);
  w.writeInt(xmax);
  w.writeInt(ymin);
  w.writeInt(ymax);
}

TlmBitmapDataRegionRecord::TlmBitmapDataRegionRecord(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax,
                                                     uint32_t id)
    : TlmRectRecord(bitmapDataRegionTraits(), xmin, xmax, ymin, ymax), id(id) {}

void TlmBitmapDataRegionRecord::writeSealedMembers(TlmAmfWriter& w) {
  TlmRectRecord::writeSealedMembers(w);
  w.writeUint(id);
}

TlmRegionRecord::TlmRegionRecord(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax, const char* name,
                                 const char* symbolName, bool modified)
    : TlmRectRecord(regionTraits(), xmin, xmax, ymin, ymax),
      name(name),
      symbolName(symbolName),
      modified(modified) {}

void TlmRegionRecord::writeSealedMembers(TlmAmfWriter& w) {
  TlmRectRecord::writeSealedMembers(w);
  w.writeString(name);
  w.writeString(symbolName);
  w.writeBool(modified);
}

}  // namespace diag
