// TlmAmfReader turns AMF 3 bytes back into telemetry values. Every reader returns success, stores its result
// through an out parameter and fails at once when an error code is already set: 1 malformed input (also any
// bound on peer input exceeded), 2 not enough bytes (the caller may try again later from the value's first
// byte), 3 no value or instance could be made. Complex values come back with one reference that the caller
// owns. Sizes from the input are checked against the bytes available and against the peer bounds before
// anything is allocated for them.
//
// Cycles: a complex value enters the object table before its members are read, so a member may refer back
// to it. When a reference resolves to a value still being read (or to a member of the group that such a
// reference formed), every value being read joins one TlmCycleGroup, which counts outside references for
// all of its members (tlm_value.h).
#pragma once

#include <cstdint>
#include <cstring>

#include "diag/telemetry/tlm_alloc.h"
#include "diag/telemetry/tlm_value.h"
#include "diag/telemetry/tlm_wire.h"

namespace diag {

class TlmAmfWriter;
class TlmArray;
class TlmContext;
class TlmDictionary;
class TlmMemoryStream;
class TlmObject;
class TlmObjectVector;
class TlmTraits;

class TlmAmfReader {
 public:
  explicit TlmAmfReader(TlmContext* context) : context_(context) {}
  virtual ~TlmAmfReader() = default;
  TlmAmfReader(const TlmAmfReader&) = delete;
  TlmAmfReader& operator=(const TlmAmfReader&) = delete;

  // All `count` bytes or (for the ring) none; the count read.
  virtual uint32_t read(void* bytes, uint32_t count) = 0;
  virtual uint32_t available() const = 0;

  bool peekMarker(uint8_t* marker) {
    if (errorCode_ == 0 && (peekedMarker_ != 0xFF || window_ != windowEnd_)) {
      if (peekedMarker_ == 0xFF) peekedMarker_ = *window_++;
      *marker = peekedMarker_;
      return true;
    }
    return peekMarkerSlowly(marker);
  }
  // Consumes the marker; one outside the set (up to four markers, the rest 0xFF) is error 1.
  bool expectMarker(uint8_t a, uint8_t b = 0xFF, uint8_t c = 0xFF, uint8_t d = 0xFF, uint8_t* got = nullptr) {
    uint8_t m;
    if (!peekMarker(&m)) return false;
    peekedMarker_ = 0xFF;
    if (got) *got = m;
    if (m != a && m != b && m != c && m != d) {
      setError(kTlmErrorMalformed);
      return false;
    }
    return true;
  }
  bool readU29(uint32_t* out) {
    // One byte, the common case, in place.
    if (errorCode_ == 0 && window_ != windowEnd_ && *window_ < 0x80) {
      *out = *window_++;
      return true;
    }
    return readU29Slowly(out);
  }
  bool readBool(bool* out);
  bool readInt(int32_t* out);
  bool readUint(uint32_t* out);
  bool readDouble(double* out);
  // A new text (tlmFree), or null for null and undefined.
  bool readString(char** out);
  // readString, but a text of the string table that fits `room` (`size` bytes with its terminator) is
  // copied there and *out is `room`.
  bool readStringInto(char* room, uint32_t size, char** out);
  bool readStringBody(char** out);
  bool readDate(TlmDate** out);
  bool readXml(TlmXml** out);
  bool readByteArray(TlmMemoryStream** out);
  bool readArray(TlmArray** out);
  bool readObject(TlmObject** out);
  bool readIntVector(TlmIntVector** out);
  bool readUintVector(TlmUintVector** out);
  bool readDoubleVector(TlmDoubleVector** out);
  bool readObjectVector(TlmObjectVector** out);
  bool readDictionary(TlmDictionary** out);
  bool readValue(TlmValue* out);
  bool skipValue();
  // Reads up to `count` values and writes each at once with the matching typed writer; stops at the first
  // failure; the number copied.
  uint32_t copyValues(TlmAmfWriter& writer, uint32_t count);

  int32_t errorCode() const { return errorCode_; }
  void setError(int32_t code) {
    if (errorCode_ == 0) errorCode_ = code;
  }
  void clearError() { errorCode_ = 0; }
  TlmContext* context() const { return context_; }

 protected:
  // Forgets a peeked marker (the ring rewinds its bytes on a failed step).
  void dropPeekedMarker() { peekedMarker_ = 0xFF; }
  // The bytes a derived reader lends for reading in place, [start, end): the readers take bytes from there
  // and call read only for what is not there. The derived reader counts what was taken through
  // windowStart before it moves its own positions, and lends again afterwards.
  void lendWindow(const uint8_t* start, const uint8_t* end) {
    window_ = start;
    windowEnd_ = end;
  }
  const uint8_t* windowStart() const { return window_; }

 private:
  template <class Vector, class Element>
  bool readNumberVector(Vector** out, uint8_t marker);
  bool readBytes(void* bytes, uint32_t count) {
    if (errorCode_ == 0 && static_cast<size_t>(windowEnd_ - window_) >= count) {
      if (count) std::memcpy(bytes, window_, count);
      window_ += count;
      return true;
    }
    return readBytesSlowly(bytes, count);
  }
  bool readBytesSlowly(void* bytes, uint32_t count);
  bool readU29Slowly(uint32_t* out);
  bool peekMarkerSlowly(uint8_t* marker);
  // readStringBody once its U29 header `u` is read.
  bool readStringAfterHeader(uint32_t u, char** out);
  // The key of an associative member: `*end` for the empty key that ends the members (read without making
  // a text), else a new text in `*out` as readStringBody gives it.
  bool readMemberKey(char** out, bool* end);
  // A string value (its marker peeked) written at once with writeString; a referenced text is written
  // from the string table without a copy.
  bool copyString(TlmAmfWriter& writer);
  // The length of an inline body: error 1 past the peer bound, error 2 when fewer than `count * unit` bytes
  // are held.
  bool requireBytes(uint64_t count, uint32_t unit);
  // A reference into the object table of the given type (group bookkeeping included), retained for the
  // caller.
  bool resolveReference(uint32_t index, TlmValueType type, TlmCounted** out);
  // The head of an optional value of kind `marker`: null and undefined give no value, then the U29 into `u`:
  // a reference is resolved into `*out` (retained); `inlineValue` tells that the value follows inline.
  template <class T>
  bool readHead(uint8_t marker, T** out, uint32_t* u, bool* inlineValue);
  // A new value enters the object table, which from then on holds it; the caller's reference is taken
  // again by handOut once the value is complete.
  void enterNew(TlmCounted* value);
  void handOut(TlmCounted* value);
  void abandon(TlmCounted* value);
  bool pushInProgress(TlmCounted* value);
  void popInProgress();
  bool readTraits(uint32_t header, TlmTraits** out, TlmTraits** owned);

  const uint8_t* window_ = nullptr;
  const uint8_t* windowEnd_ = nullptr;
  TlmContext* context_;
  int32_t errorCode_ = 0;
  uint8_t peekedMarker_ = 0xFF;
  TlmList<TlmCounted*> inProgress_;
  TlmCycleGroup* pendingGroup_ = nullptr;

  friend class TlmArray;
};

}  // namespace diag
