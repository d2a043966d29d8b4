// The telemetry library's in-memory values: the counted base of every complex value with its cycle group,
// the tagged value `TlmValue`, and the simple counted values (date, XML, the vectors of numbers). Arrays and
// object vectors are in tlm_array.h, byte streams in tlm_memory_stream.h, objects in tlm_object.h,
// dictionaries in tlm_dictionary.h.
//
// Counting. A counted value holds a reference count and a link word. The link word is 0, or a table tally
// (tally * 2 + 1: how many counted references the connection's reader tables gave it), or the address of its
// TlmCycleGroup. Values that refer back to a value still being decoded form a group (tlm_reader.cpp): from
// then on references among the members are not counted, the group counts the outside references for all of
// them together, and the members die together when that count reaches 0.
#pragma once

#include <cstdint>

#include "diag/telemetry/tlm_alloc.h"
#include "diag/telemetry/tlm_wire.h"

namespace diag {

class TlmCycleGroup;

class TlmCounted {
 public:
  TlmCounted() = default;
  TlmCounted(const TlmCounted&) = delete;
  TlmCounted& operator=(const TlmCounted&) = delete;
  virtual ~TlmCounted() = default;
  // The marker the value is written with.
  virtual TlmValueType valueType() const = 0;
  // Releases every value this one holds (idempotent; each destructor calls it too). A dying group calls
  // it on all its members before any destructor runs, so no member is ever reached after its destruction.
  virtual void dropReferences() {}

  // One more reference (for a grouped value, one more on the group while the group is complete).
  void retain();
  // A counted reference of the connection's reader tables: it is tallied, so that a group formed later
  // knows how many such references its members hold.
  void tableRetain();
  // Drops one reference (for a grouped value, one of the group's); the value (or the group) dies at 0.
  void release();

  int32_t refCount() const { return refCount_; }
  TlmCycleGroup* group() const { return (link_ & 1) ? nullptr : reinterpret_cast<TlmCycleGroup*>(link_); }
  uint32_t tally() const { return (link_ & 1) ? static_cast<uint32_t>(link_ >> 1) : 0; }

 private:
  friend class TlmCycleGroup;
  int32_t refCount_ = 1;
  uintptr_t link_ = 0;
};

// The members of a group and the count of outside references held on them: negative (-1 - references so
// far) while the group is being formed, then the references themselves.
class TlmCycleGroup {
 public:
  // A new pending group whose first member is `target`.
  static TlmCycleGroup* begin(TlmCounted* target);
  // `value` joins when it is in no group yet; true when it joined.
  bool join(TlmCounted* value);
  // The outermost value is complete: the count becomes the number of outside references.
  void complete() { count_ = -1 - count_; }
  void retain() {
    if (count_ >= 0) count_++;
  }
  void tableRetain() { count_ += count_ < 0 ? -1 : 1; }
  // At 0 every member's destructor runs, then every member's memory is freed, then the group's.
  void release();
  // A reference to `target` met while the values of `inProgress` are still being built: when the target is
  // one of them, or a member of `pending`, every value in progress joins `pending` (begun with the target
  // when null), so that the references among them are never counted. Answers the pending group.
  static TlmCycleGroup* joinOnBackReference(TlmCycleGroup* pending, TlmCounted* target,
                                            TlmList<TlmCounted*>& inProgress);

  int32_t count() const { return count_; }
  uint32_t memberCount() const { return members_.size(); }
  bool contains(const TlmCounted* value) const { return value->group() == this; }

 private:
  int32_t count_ = -1;
  TlmList<TlmCounted*> members_;
};

// An AMF 3 value: a type (the marker, or kTlmEmptySlot) and its payload. It owns its text and one reference
// on its counted value; copies duplicate the text and take another reference.
class TlmValue {
 public:
  TlmValue() = default;
  ~TlmValue() { destroy(); }
  TlmValue(const TlmValue& other) { copyFrom(other); }
  TlmValue(TlmValue&& other) noexcept : payload_(other.payload_), type_(other.type_) {
    other.type_ = kTlmEmptySlot;
  }
  TlmValue& operator=(const TlmValue& other);
  TlmValue& operator=(TlmValue&& other) noexcept;

  static TlmValue undefined() { return TlmValue(kTlmUndefined); }
  static TlmValue null() { return TlmValue(kTlmNull); }
  static TlmValue boolean(bool b) { return TlmValue(b ? kTlmTrue : kTlmFalse); }
  static TlmValue integer(int32_t i);
  static TlmValue number(double d);
  // A copy of the text when `copy` is set, else the text itself (a systemAlloc block the value adopts);
  // a null text gives null.
  static TlmValue text(const char* s, bool copy = true);
  // The value with one more reference when `copy` is set, else adopting the caller's reference; null for
  // a null value.
  static TlmValue counted(TlmCounted* value, bool copy = true);

  // Frees the text, drops the reference; the slot is empty afterwards.
  void destroy();

  TlmValueType type() const { return type_; }
  bool isEmpty() const { return type_ == kTlmEmptySlot; }
  int32_t asInt() const { return payload_.i; }
  double asDouble() const { return payload_.d; }
  bool asBool() const { return type_ == kTlmTrue; }
  const char* asText() const { return type_ == kTlmString ? payload_.s : nullptr; }
  TlmCounted* asCounted() const { return isCountedType(type_) ? payload_.c : nullptr; }

  // The string hash of the value's text form (scalars and strings), or the identity hash of a counted value.
  uint32_t hash() const;
  // Undefined equals null; else equal types, scalars by value, strings by bytes, counted values by identity.
  static bool equals(const TlmValue& a, const TlmValue& b);

  static bool isCountedType(uint32_t type) { return type >= kTlmXmlDocument && type <= kTlmDictionary; }

 private:
  explicit TlmValue(TlmValueType type) : type_(type) { payload_.raw = 0; }
  void copyFrom(const TlmValue& other);

  union {
    int32_t i;
    double d;
    char* s;
    TlmCounted* c;
    uint64_t raw;
  } payload_{};
  TlmValueType type_ = kTlmEmptySlot;
};

// A date: milliseconds since 1970.
class TlmDate final : public TlmCounted {
 public:
  explicit TlmDate(double milliseconds) : milliseconds(milliseconds) {}
  TlmValueType valueType() const override { return kTlmDate; }
  double milliseconds;
};

// An XML text (the XML-document marker when `document` is set). An owned text is freed with the value.
class TlmXml final : public TlmCounted {
 public:
  TlmXml(char* text, bool ownsText, bool document) : text(text), ownsText(ownsText), document(document) {}
  ~TlmXml() override {
    if (ownsText) tlmFree(text);
  }
  TlmValueType valueType() const override { return document ? kTlmXmlDocument : kTlmXml; }
  char* text;
  bool ownsText;
  bool document;
};

// The vectors of numbers: a fixed flag and `count` elements (freed with the value).
template <class Element, TlmValueType kType>
class TlmNumberVector final : public TlmCounted {
 public:
  TlmNumberVector(uint32_t count, bool fixed) : fixed(fixed), count(count) {
    uint64_t limit = sizeof(Element) == 4 ? kTlmMaxWordElements : kTlmMaxPointerEntries;
    if (count >= limit) QZgc::abortTooLargeAllocation();
    elements = static_cast<Element*>(QZgc::systemAlloc(sizeof(Element) * (count ? count : 1), 1));
  }
  ~TlmNumberVector() override { tlmFree(elements); }
  TlmValueType valueType() const override { return kType; }
  bool fixed;
  uint32_t count;
  Element* elements;
};
using TlmIntVector = TlmNumberVector<int32_t, kTlmIntVector>;
using TlmUintVector = TlmNumberVector<uint32_t, kTlmUintVector>;
using TlmDoubleVector = TlmNumberVector<double, kTlmDoubleVector>;

// The string hash of the reference tables: h = c XOR (h rotated left by 4), each byte signed.
uint32_t tlmStringHash(const char* text);
// FNV-1a over the 8 bytes of an address, little-endian, each byte sign-extended.
uint32_t tlmIdentityHash(const void* address);

}  // namespace diag
