// korvex::String: the VM's one string type. Immutable from outside, reference counted and collected, stored
// in 8-bit (Latin-1) or 16-bit (UTF-16) code units, whichever is the narrowest that holds its text. Three
// storage kinds keep copying down: a string owns a collected buffer (with spare room that in-place appends
// use), points at characters outside the collector (constants), or is a dependent range of a master
// string's buffer (substrings and appends). The intern table of the core uses the hash and flags here.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "vm/core/script_rc_object.h"

namespace korvex {

class AvmCore;

class String : public ScriptRCObject {
 public:
  enum Width : int32_t { k8 = 0, k16 = 1, kAuto = -1 };
  enum Kind : uint32_t { kDynamic = 0, kStatic = 1, kDependent = 2, kPoisoned = 3 };
  enum Flags : uint32_t {
    kWidthFlag = 1,
    kKindMask = 6,
    kSevenBit = 8,
    kInterned = 0x10,
    kNotInteger = 0x20,
    kNotIndex = 0x40,
    kCachedInteger = 0x80,
    kCachedIndex = 0x100,
    kSpareShift = 9,
  };
  static constexpr int32_t kMaxLength = INT32_MAX;
  static constexpr uint32_t kMaxSpare = 0x3FFFFF;

  // ---- creation (each answers a string with no references yet)
  // held: the string carries one reference for its maker instead (as substringHeld), for a counted store
  // that takes it over; such a string never enters the zero-count table.
  static String* createDynamic(QZgc::GC* gc, const void* chars, int32_t length, int32_t width, bool sevenBit,
                               int32_t spare, bool held = false);
  static String* createLatin1(AvmCore* core, const char* chars, int32_t length, int32_t width, bool isStatic);
  // Null when the text must be refused: strict mode with an unpaired surrogate or invalid UTF-8, or width 0
  // with characters that need 16 bits.
  static String* createUTF16(AvmCore* core, const char16_t* units, int32_t length, int32_t width,
                             bool isStatic, bool strict);
  static String* createUTF8(AvmCore* core, const uint8_t* bytes, int32_t length, int32_t width, bool isStatic,
                            bool strict);
  static String* cloneInto(const String* s, AvmCore* core);

  // ---- reading
  int32_t length() const { return length_; }
  bool is8Bit() const { return !(flags_ & kWidthFlag); }
  int32_t width() const { return flags_ & kWidthFlag; }
  Kind kind() const { return static_cast<Kind>((flags_ & kKindMask) >> 1); }
  uint32_t flags() const { return flags_; }
  bool isInterned() const { return flags_ & kInterned; }
  // The intern table marks its entries and gives each its table hash, a hash of its text.
  void setInterned(uint32_t tableHash) {
    flags_ |= kInterned;
    tableHash_ = tableHash;
  }
  void clearInterned() { flags_ &= ~kInterned; }
  bool isSevenBit() const { return flags_ & kSevenBit; }
  int32_t spare() const { return static_cast<int32_t>(flags_ >> kSpareShift); }
  String* getMaster() const { return kind() == kDependent ? reinterpret_cast<String*>(extra_) : nullptr; }
  const uint8_t* chars8() const { return static_cast<const uint8_t*>(characters()); }
  const char16_t* chars16() const { return static_cast<const char16_t*>(characters()); }
  uint32_t charAt(int32_t i) const { return is8Bit() ? chars8()[i] : chars16()[i]; }
  // Start of the code units in use (for dependent strings, inside the master's buffer; a master is never
  // dependent itself).
  const void* characters() const {
    if (kind() == kDependent) return reinterpret_cast<const uint8_t*>(getMaster()->buffer_) + buffer_;
    return reinterpret_cast<const void*>(buffer_);
  }

  // ---- comparison (never allocates)
  bool equals(const String* other) const;
  static bool equalsNullable(const String* a, const String* b);
  bool equalsLatin1(const char* chars, int32_t length = -1) const;
  bool equalsUTF16(const char16_t* units, int32_t length) const;
  int32_t compareRange(const String* other, int32_t start, int32_t length) const;
  bool matchesLatin1(const char* chars, int32_t length, int32_t position) const;
  bool matchesLatin1IgnoreCase(const char* chars, int32_t length, int32_t position) const;

  // ---- search
  int32_t indexOf(const String* other, int32_t start = 0) const;
  int32_t lastIndexOf(const String* other, int32_t start = INT32_MAX) const;
  int32_t indexOfLatin1(const char* chars, int32_t length, int32_t start, int32_t end) const;
  int32_t indexOfChar(uint32_t unit, int32_t start, int32_t end) const;

  // ---- hashing
  int32_t hashCode() const;
  static int32_t hashLatin1(const char* chars, int32_t length);
  static int32_t hashUTF16(const char16_t* units, int32_t length);
  static int32_t hashUint(uint32_t value);

  // ---- building
  static String* concat(String* left, String* right);
  static String* append(String* left, String* right);
  static String* appendChars(String* left, String* other, const void* chars, int32_t count, int32_t width);
  String* substring(int32_t start, int32_t end);
  // substring, the result carrying one reference for its caller: for a counted store that follows at once,
  // after which the caller releases it (decrementRef). A new dependent string made this way never enters the
  // zero-count table.
  String* substringHeld(int32_t start, int32_t end);
  // substringHeld of each range [starts[i], ends[i]) in order, the atom of each into out[i] as soon as it is
  // made (where the caller's collector sees it): what the parts share is read once.
  void substringsHeld(const int32_t* starts, const int32_t* ends, uint32_t n, Atom* out);
  String* substr(int32_t start, int32_t length);
  String* slice(int32_t start, int32_t end);
  String* toUpperCase();
  String* toLowerCase();

  // ---- numbers
  bool parseArrayIndex(uint32_t* out);
  // The integer atom of a decimal name below 2^28, else 0.
  Atom getIntAtom();
  double toNumber() const;
  bool isWhitespace() const;

  // ---- memory
  void makeDynamic();
  void compactDependent();
  void detachFromRange(const void* start, size_t byteLength);
  size_t bytesUsed() const override;
  Atom toAtom() const final { return reinterpret_cast<uintptr_t>(this) | QZgc::kAtomString; }
  void visitDynamicProperties(void (*)(void*, Atom, Atom), void*) override {}
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;
  // The mark of the target of a string atom that a container's tracer meets: a string is traced at once
  // instead of through the mark stack (GC::markForTracingNow), its tracer being one mark; anything else is
  // marked as markItem marks it.
  static void markFromTracer(QZgc::GC* gc, const QZgc::GCObject* object) {
    if (const String* s = gc->markForTracingNow<String>(object)) s->markTargets(gc);
  }
  ~String() override;

  // Makes gc's reaper destroy strings through their own destructor without the virtual call (most objects
  // it reaps are strings); other objects as before. Called once per collector by the core it serves.
  static void reapDirectly(QZgc::GC* gc);

  // Process-wide poisoning: new dynamic strings are poisoned (filled with 0xDD when freed), appends always
  // copy and substrings copy their characters.
  static void setPoisoning(bool on) { poisoning_.store(on, std::memory_order_relaxed); }
  static bool poisoning() { return poisoning_.load(std::memory_order_relaxed); }

 private:
  friend class StringUtf8Buffer;
  template <class... Birth>
  String(QZgc::GC* gc, const void* buffer, int32_t length, uint32_t flags, Birth... birth);
  // The dependent kind's two ways of construction (see the constructor).
  struct Checked {};
  struct InRoom {};
  template <class Way, class... Birth>
  String(Way, QZgc::GC* gc, String* master, uintptr_t byteOffset, int32_t length, uint32_t flags,
         Birth... birth);
  static String* make(QZgc::GC* gc, const void* buffer, int32_t length, uint32_t flags, bool held = false);
  static String* makeDependent(String* master, uintptr_t byteOffset, int32_t length, uint32_t flags);
  // Where an in-place append writes: left's owner, left's byte offset in it, the end of left's units and the
  // owner's spare units; left's width.
  struct InPlaceSite {
    String* owner;
    uintptr_t offset;
    uint8_t* end;
    uint32_t spare;
    int32_t width;
  };
  [[gnu::always_inline]] static bool inPlaceSite(String* left, int32_t count, int32_t width,
                                                 InPlaceSite& site);
  // appendChars' ways: one unit in place without a call (null when a step could call), the units written into
  // left's buffer (null when that cannot be), and the rest; appendLong is the in-place way, then the rest.
  [[gnu::always_inline]] static String* appendUnitQuick(String* left, String* other, const void* chars,
                                                        int32_t width);
  [[gnu::always_inline]] static String* appendInPlace(String* left, String* other, const void* chars,
                                                      int32_t count, int32_t width);
  // appendChars of the whole of a non-empty other string (append and concat).
  [[gnu::always_inline]] static String* appendString(String* left, String* right);
  [[gnu::noinline]] static String* appendLong(String* left, String* other, const void* chars, int32_t count,
                                              int32_t width);
  [[gnu::noinline]] static String* appendCopy(String* left, String* other, const void* chars, int32_t count,
                                              int32_t width);
  String* caseMapped(bool upper);
  // The tracer's work: the master of a dependent string, the buffer of an owned one.
  void markTargets(QZgc::GC* gc) const {
    const Kind k = kind();
    if (k == kDependent) {
      gc->markItem(getMaster());
    } else if (k == kDynamic || k == kPoisoned) {
      gc->markItem(reinterpret_cast<const void*>(buffer_));
    }
  }
  // The string whose buffer holds the characters: the master of a dependent string, else the string.
  const String* owner() const { return kind() == kDependent ? getMaster() : this; }
  // The byte offset in the owner's characters of unit `start` of this string.
  uintptr_t ownerOffset(int32_t start) const {
    return (kind() == kDependent ? buffer_ : 0) + (static_cast<uintptr_t>(start) << width());
  }
  void setSpare(uint32_t units) { flags_ = (flags_ & ((1u << kSpareShift) - 1)) | units << kSpareShift; }

  uintptr_t buffer_;  // owned or static: the characters; dependent: byte offset into the master's characters
  uintptr_t extra_;   // dependent: the master (counted); else the cached integer or index
  int32_t length_;
  uint32_t flags_;

  static std::atomic<bool> poisoning_;
};
static_assert(sizeof(String) == 40, "the table hash fills the count word's padding");

// Limits shared by string code and its callers: lengths of 2^31 units or more end the process through the
// collector's too-large abort.
int32_t checkedStrlen(const char* s);
int32_t checkedWcslen16(const char16_t* s);

// A temporary NUL-terminated UTF-8 copy of a string (a null or empty string gives a shared empty text).
// Borrowed, an 8-bit string of seven-bit text is read in place: its characters are the UTF-8 text, without
// the terminator, valid while the string keeps its storage (no script may run meanwhile).
class StringUtf8Buffer {
 public:
  enum Use { kCopy, kBorrowSevenBit };
  explicit StringUtf8Buffer(String* s, Use use = kCopy);
  ~StringUtf8Buffer();
  StringUtf8Buffer(const StringUtf8Buffer&) = delete;
  StringUtf8Buffer& operator=(const StringUtf8Buffer&) = delete;
  const char* c_str() const { return data_; }
  const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(data_); }
  int32_t length() const { return length_; }

 private:
  char* data_;
  int32_t length_;
  bool borrowed_ = false;
};

// A temporary NUL-terminated 16-bit copy of a string.
class StringUtf16Buffer {
 public:
  explicit StringUtf16Buffer(const String* s);
  ~StringUtf16Buffer();
  StringUtf16Buffer(const StringUtf16Buffer&) = delete;
  StringUtf16Buffer& operator=(const StringUtf16Buffer&) = delete;
  const char16_t* c_str() const { return data_; }
  int32_t length() const { return length_; }

 private:
  char16_t* data_;
  int32_t length_;
};

// Maps code unit indexes of a string to byte offsets of its UTF-8 copy and back, for the regular-expression
// code; walks from the last pair it answered.
class StringUtf8Indexer : public StringUtf8Buffer {
 public:
  explicit StringUtf8Indexer(String* s, Use use = kCopy);
  int32_t toUtf8Index(int32_t index);
  int32_t toUtf16Index(int32_t offset);

 private:
  static int32_t sequenceLength(uint8_t lead);
  int32_t lastIndex_ = 0;
  int32_t lastOffset_ = 0;
  bool identity_;
};

}  // namespace korvex
