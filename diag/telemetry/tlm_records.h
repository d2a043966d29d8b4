// The record classes: every telemetry message and every structured metric value is a transient TlmObject
// over fixed traits whose sealed members it writes with the typed writers. The message records are what the
// session builds on the stack for each write; the reply records answer the peer's requests; `.rect`,
// `.region` and `.bitmapDataRegion` are structured metric values, their traits made once per process.
#pragma once

#include <cstdint>

#include "diag/telemetry/tlm_object.h"
#include "diag/telemetry/tlm_value.h"

namespace diag {

class TlmAmfWriter;

// A transient record over fixed traits; nothing is ever read into it.
class TlmRecord : public TlmObject {
 public:
  explicit TlmRecord(TlmStaticTraits* traits) : TlmObject(traits) {}
  TlmTraits* traits() const final { return recordTraits(); }
  bool isTransient() const final { return true; }
};

// The value member of a value, span-with-value or response record, by the way it is written.
struct TlmRecordValue {
  enum class Kind {
    kNone,
    kBool,
    kInt,
    kUint,
    kDouble,
    kUint64,
    kInt64,
    kString,
    kBytes,
    kUintVector,
    kDoubleVector,
    kRecord,
    kVariant
  };
  static TlmRecordValue none() {
    return make(Kind::kNone, [](TlmRecordValue&) {});
  }
  static TlmRecordValue boolean(bool b) {
    return make(Kind::kBool, [&](TlmRecordValue& v) { v.b = b; });
  }
  static TlmRecordValue int32(int32_t i) {
    return make(Kind::kInt, [&](TlmRecordValue& v) { v.i = i; });
  }
  static TlmRecordValue uint32(uint32_t u) {
    return make(Kind::kUint, [&](TlmRecordValue& v) { v.u = u; });
  }
  static TlmRecordValue number(double d) {
    return make(Kind::kDouble, [&](TlmRecordValue& v) { v.d = d; });
  }
  static TlmRecordValue uint64(uint64_t u) {
    return make(Kind::kUint64, [&](TlmRecordValue& v) { v.u64 = u; });
  }
  static TlmRecordValue int64(int64_t i) {
    return make(Kind::kInt64, [&](TlmRecordValue& v) { v.i64 = i; });
  }
  static TlmRecordValue text(const char* s) {
    return make(Kind::kString, [&](TlmRecordValue& v) { v.s = s; });
  }
  // The caller's bytes, wrapped for the duration of the write (no copy).
  static TlmRecordValue bytes(const void* p, uint32_t n) {
    return make(Kind::kBytes, [&](TlmRecordValue& v) {
      v.p = p;
      v.count = n;
    });
  }
  // A fixed Vector.<uint> with a copy of the elements.
  static TlmRecordValue uintVector(const uint32_t* p, uint32_t n) {
    return make(Kind::kUintVector, [&](TlmRecordValue& v) {
      v.p = p;
      v.count = n;
    });
  }
  // A fixed Vector.<Number> with a copy of the elements.
  static TlmRecordValue doubleVector(const double* p, uint32_t n) {
    return make(Kind::kDoubleVector, [&](TlmRecordValue& v) {
      v.p = p;
      v.count = n;
    });
  }
  static TlmRecordValue record(TlmObject* o) {
    return make(Kind::kRecord, [&](TlmRecordValue& v) { v.o = o; });
  }
  static TlmRecordValue variant(const TlmValue* t) {
    return make(Kind::kVariant, [&](TlmRecordValue& v) { v.t = t; });
  }

  void write(TlmAmfWriter& writer) const;

  // Sixteen bytes, the payload first: a value passed to a record goes in two registers, not through memory
  // (where a copy right after the narrow stores of its making would wait for them).
  union {
    bool b;
    int32_t i;
    uint32_t u;
    double d;
    uint64_t u64;
    int64_t i64;
    const char* s;
    const void* p;
    TlmObject* o;
    const TlmValue* t;
  };
  Kind kind = Kind::kNone;
  uint32_t count = 0;

 private:
  template <class Fill>
  static TlmRecordValue make(Kind kind, Fill fill) {
    TlmRecordValue v;
    v.kind = kind;
    // The whole word first, then the member.
    v.u64 = 0;
    fill(v);
    return v;
  }
};
static_assert(sizeof(TlmRecordValue) == 16);

// The metric name of a message record. A fixed name is a text that stays the same at its address while
// the connection lasts (a name written in the program, which is how the session's callers pass every name
// not built at run time): it is written with writeFixedString.
struct TlmRecordName {
  TlmRecordName(const char* text, bool fixed = false) : text(text), fixed(fixed) {}
  void write(TlmAmfWriter& writer) const;
  const char* text;
  bool fixed;
};

// `.value` {name, value}.
class TlmValueRecord final : public TlmRecord {
 public:
  TlmValueRecord(TlmRecordName name, TlmRecordValue value);
  void writeSealedMembers(TlmAmfWriter& writer) override;

 private:
  TlmRecordName name_;
  TlmRecordValue value_;
};

// `.time` {name, delta}.
class TlmTimeRecord final : public TlmRecord {
 public:
  TlmTimeRecord(TlmRecordName name, uint64_t delta);
  void writeSealedMembers(TlmAmfWriter& writer) override;

 private:
  TlmRecordName name_;
  uint64_t delta_;
};

// `.span` {name, span, delta}, or `.spanValue` {name, span, delta, value} when a value is given.
class TlmSpanRecord final : public TlmRecord {
 public:
  TlmSpanRecord(TlmRecordName name, uint64_t span, uint64_t delta,
                TlmRecordValue value = TlmRecordValue::none());
  void writeSealedMembers(TlmAmfWriter& writer) override;

 private:
  TlmRecordName name_;
  uint64_t span_;
  uint64_t delta_;
  TlmRecordValue value_;
};

// `.error` {code, message, data}; data null when absent.
class TlmErrorRecord final : public TlmRecord {
 public:
  TlmErrorRecord(int32_t code, const char* message, const char* data = nullptr);
  void writeSealedMembers(TlmAmfWriter& writer) override;

 private:
  int32_t code_;
  const char* message_;
  const char* data_;
};

// `.response` {result, error, id}: a result without a value is the null marker, as is an absent error.
class TlmResponseRecord final : public TlmRecord {
 public:
  TlmResponseRecord(TlmRecordValue result, TlmErrorRecord* error, int32_t id);
  void writeSealedMembers(TlmAmfWriter& writer) override;

 private:
  TlmRecordValue result_;
  TlmErrorRecord* error_;
  int32_t id_;
};

// `.rect` {xmin, xmax, ymin, ymax}.
class TlmRectRecord : public TlmRecord {
 public:
  TlmRectRecord(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax);
  void writeSealedMembers(TlmAmfWriter& writer) override;

 protected:
  TlmRectRecord(TlmStaticTraits* traits, int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax)
      : TlmRecord(traits), xmin(xmin), xmax(xmax), ymin(ymin), ymax(ymax) {}

 public:
  int32_t xmin, xmax, ymin, ymax;
};

// `.bitmapDataRegion` {xmin, xmax, ymin, ymax, id}.
class TlmBitmapDataRegionRecord final : public TlmRectRecord {
 public:
  TlmBitmapDataRegionRecord(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax, uint32_t id);
  void writeSealedMembers(TlmAmfWriter& writer) override;
  uint32_t id;
};

// `.region` {xmin, xmax, ymin, ymax, name, symbolname, modified}; the texts belong to the sender.
class TlmRegionRecord final : public TlmRectRecord {
 public:
  TlmRegionRecord(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax, const char* name,
                  const char* symbolName, bool modified);
  void writeSealedMembers(TlmAmfWriter& writer) override;
  const char* name;
  const char* symbolName;
  bool modified;
};

}  // namespace diag
