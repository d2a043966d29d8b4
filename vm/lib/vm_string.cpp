// The VM string: creation from 8-bit, UTF-16 and UTF-8 text, comparison, search, hashing, appends with
// their in-place growth, substrings, case mapping, names that are numbers, and the memory bookkeeping of
// the three storage kinds. Interning is the core's (vm/core/string_intern_table.cpp).
#include "vm/lib/vm_string.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <typeinfo>

#include "vm/core/avm_core.h"
#include "vm/core/inline_hashtable.h"
#include "vm/core/script_object.h"
#include "vm/core/utf.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/fixed_malloc.h"
#include "vm/gc/zero_count_reap.h"
#include "vm/lib/string_case.h"
#include "vm/lib/string_text.h"

namespace korvex {

std::atomic<bool> String::poisoning_{false};

namespace {

constexpr int64_t kLimit = int64_t{1} << 31;

[[noreturn]] void tooLarge() {
  QZgc::abortTooLargeAllocation();
}

uint32_t blockSize(const void* block) {
  return QZgc::blockHeaderOf(block)->size;
}

AvmCore* coreOf(const void* object) {
  return AvmCore::fromGC(QZgc::gcOf(object));
}

// Calls f(pointer) with the characters typed by width.
template <class F>
auto withUnits(const String* s, F f) {
  return s->is8Bit() ? f(s->chars8()) : f(s->chars16());
}

template <class To, class From>
void copyUnits(To* to, const From* from, int32_t n) {
  for (int32_t i = 0; i < n; i++) to[i] = static_cast<To>(from[i]);
}

// One unit of the given width (the common append of a character) without a copy call.
inline void copyUnit(void* to, const void* from, int32_t width) {
  if (width)
    *static_cast<char16_t*>(to) = *static_cast<const char16_t*>(from);
  else
    *static_cast<uint8_t*>(to) = *static_cast<const uint8_t*>(from);
}

// Copies n units of the given width into a buffer of width `toWidth`.
void copyWidened(void* to, int32_t toWidth, const void* from, int32_t fromWidth, int32_t n) {
  if (toWidth == fromWidth && n == 1) {
    copyUnit(to, from, toWidth);
  } else if (toWidth == fromWidth) {
    std::memcpy(to, from, static_cast<size_t>(n) << toWidth);
  } else {
    copyUnits(static_cast<char16_t*>(to), static_cast<const uint8_t*>(from), n);
  }
}

// One step of the UTF-8 scan: the length of the valid sequence at p and its value, or 0 for an invalid byte.
// Leads 0xF0-0xFF begin four-byte sequences (their low three bits count); strict mode refuses 0xF8-0xFF.
int32_t utf8Sequence(const uint8_t* p, int64_t available, bool strict, uint32_t* value) {
  uint8_t b = p[0];
  int32_t n;
  uint32_t v, minimum;
  if (b < 0xC0) return 0;
  if (b < 0xE0) {
    n = 2, v = b & 0x1F, minimum = 0x80;
  } else if (b < 0xF0) {
    n = 3, v = b & 0x0F, minimum = 0x800;
  } else {
    if (strict && b >= 0xF8) return 0;
    n = 4, v = b & 0x07, minimum = 0x10000;
  }
  if (available < n) return 0;
  for (int32_t i = 1; i < n; i++) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    v = v << 6 | (p[i] & 0x3F);
  }
  if (v < minimum || v > 0x10FFFF) return 0;
  *value = v;
  return n;
}

}  // namespace

int32_t checkedStrlen(const char* s) {
  size_t n = std::strlen(s);
  if (n >= static_cast<size_t>(kLimit)) tooLarge();
  return static_cast<int32_t>(n);
}

int32_t checkedWcslen16(const char16_t* s) {
  size_t n = 0;
  while (s[n]) n++;
  if (n >= static_cast<size_t>(kLimit)) tooLarge();
  return static_cast<int32_t>(n);
}

// ---- construction

// Owned and static kinds; the buffer of an owned kind goes through the marking barrier (the store comes
// first, as in GC::writeBarrier). gc is the string's collector. The fields are written before the string
// enters the zero-count table and is shown to the allocation observer. Born with no references, or with one
// held by its maker (Held), which never enters the table.
template <class... Birth>
inline String::String(QZgc::GC* gc, const void* buffer, int32_t length, uint32_t flags, Birth... birth)
    : ScriptRCObject(Deferred{}, birth...),
      buffer_(reinterpret_cast<uintptr_t>(buffer)),
      extra_(0),
      length_(length),
      flags_(flags) {
  if constexpr (sizeof...(Birth) == 0) enterTable(gc);
  observe(gc, kStringType);
  uint32_t k = (flags & kKindMask) >> 1;
  if ((k == kDynamic || k == kPoisoned) && gc->isMarking()) gc->requeueIfMarked(this);
}

// The dependent kind: the master is counted and the new string is the container of the counted store. Born
// with no references, or with one held by its maker (Held). gc is the collector of both. Made in any memory
// (Checked), or (InRoom) in memory just taken from a quick list by GC::allocWithoutCall, so that no observer
// is attached, where the maker has seen that the table has room for a string born with no references: the
// same stores without the tests that could only fail. The marking barrier has nothing to do there: the pop
// leaves the item's mark bits clear, and nothing has run since that could mark it.
template <class Way, class... Birth>
inline String::String(Way, QZgc::GC* gc, String* master, uintptr_t byteOffset, int32_t length, uint32_t flags,
                      Birth... birth)
    : ScriptRCObject(Deferred{}, birth...),
      buffer_(byteOffset),
      extra_(reinterpret_cast<uintptr_t>(master)),
      length_(length),
      flags_(flags | kDependent << 1) {
  constexpr bool kInRoom = std::is_same_v<Way, InRoom>;
  if constexpr (sizeof...(Birth) == 0) {
    if constexpr (kInRoom)
      enterTableInRoom(gc);
    else
      enterTable(gc);
  }
  if constexpr (!kInRoom) observe(gc, kStringType);
  QZgc::RCObject::increment(master);
  if constexpr (!kInRoom)
    if (gc->isMarking()) gc->requeueIfMarked(this);
}

namespace {

// The owned buffer of a dying dynamic or poisoned string, where there is something to do: the poison fill,
// and the buffer back to its allocator unless a sweep reclaims it (the sweep may already have). Kept out of
// line, so that the commonest destructions, a dependent string's and a swept one's, need no frame.
[[gnu::noinline]] void releaseOwnedBuffer(QZgc::GC* gc, void* buffer, bool poisoned) {
  if (poisoned) std::memset(buffer, 0xDD, blockSize(buffer));
  if (gc->isSweeping() || gc->isDestroying()) return;
  if (gc->isMarking()) {
    gc->freeWhileCollecting(buffer);
  } else {
    QZgc::blockHeaderOf(buffer)->alloc->free(buffer);
  }
}

}  // namespace

String::~String() {
  const Kind k = kind();
  if (k == kDependent) {
    auto* master = reinterpret_cast<String*>(extra_);
    // The master's count word first: a master with nothing to drop (commonly sticky, after many appends)
    // needs no look at its collector's state.
    if (QZgc::RCObject::hasReferencesToDrop(*QZgc::RCObject::wordOf(master)) && isReleasable(master))
      QZgc::RCObject::decrement(master);
    extra_ = 0;
  } else if (k != kStatic) {
    void* buffer = reinterpret_cast<void*>(buffer_);
    buffer_ = 0;
    if (!buffer) return;
    QZgc::GC* gc = QZgc::gcOf(buffer);
    if (k == kPoisoned || !(gc->isSweeping() || gc->isDestroying()))
      releaseOwnedBuffer(gc, buffer, k == kPoisoned);
  }
}

namespace {

// The reaper's destroyer: a string (not a type derived from it) by the qualified call, which runs the same
// destructors as the virtual one; any other object through its virtual table. A plain object's table block
// is fetched a few entries ahead.
struct DestroyReaped {
  static constexpr uint32_t kCommonItemSize =
      QZgc::kSizeClasses[QZgc::kSizeClassTable[(sizeof(String) - 1) >> 3]];
  [[gnu::flatten]] static void destroy(QZgc::GCObject* object) {
    if (&typeid(*object) == &typeid(String)) {
      static_cast<String*>(object)->String::~String();
    } else {
      object->~GCObject();
    }
  }
  // A plain object's table block: its destruction reads it first.
  static void fetch(QZgc::GCObject* object) {
    if (&typeid(*object) == &typeid(ScriptObject))
      if (const InlineHashtable* table = static_cast<ScriptObject*>(object)->tableToDestroy())
        table->fetchBlock();
  }
};

}  // namespace

void String::reapDirectly(QZgc::GC* gc) {
  gc->zct().setEntryLoop(&QZgc::ZeroCountTable::visitEntries<DestroyReaped>);
}

String* String::make(QZgc::GC* gc, const void* buffer, int32_t length, uint32_t flags, bool held) {
  void* p = gc->alloc(sizeof(String), QZgc::kRCObjectFlags);
  if (held) return new (p) String(gc, buffer, length, flags, Held{});
  return new (p) String(gc, buffer, length, flags);
}

inline String* String::makeDependent(String* master, uintptr_t byteOffset, int32_t length, uint32_t flags) {
  QZgc::GC* gc = QZgc::gcOf(master);
  return new (gc->alloc(sizeof(String), QZgc::kRCObjectFlags))
      String(Checked{}, gc, master, byteOffset, length, flags);
}

String* String::createDynamic(QZgc::GC* gc, const void* chars, int32_t length, int32_t width, bool sevenBit,
                              int32_t spare, bool held) {
  if (length < 0 || spare < 0) tooLarge();
  int64_t total = int64_t{length} + spare;
  if (total >= kLimit || (total << width) >= kLimit) tooLarge();
  size_t bytes = static_cast<size_t>(total) << width;
  void* buffer = gc->alloc(bytes ? bytes : 1, QZgc::kCanFail);
  if (!buffer) {
    spare = std::min(spare, 16384 >> width);
    bytes = static_cast<size_t>(length + spare) << width;
    buffer = gc->alloc(bytes ? bytes : 1, 0);
  }
  // The size class's rounding becomes usable room; the flags keep at most 23 bits of it.
  uint32_t room = (blockSize(buffer) >> width) - static_cast<uint32_t>(length);
  room = std::min(room, (1u << (32 - kSpareShift)) - 1);
  uint32_t flags = static_cast<uint32_t>(width) | (width == 0 && sevenBit ? uint32_t{kSevenBit} : 0u) |
                   (poisoning() ? kPoisoned << 1 : kDynamic << 1) | room << kSpareShift;
  if (chars) std::memcpy(buffer, chars, static_cast<size_t>(length) << width);
  return make(gc, buffer, length, flags, held);
}

String* String::createLatin1(AvmCore* core, const char* chars, int32_t length, int32_t width, bool isStatic) {
  if (!chars) length = 0;
  if (length < 0) length = checkedStrlen(chars);
  QZgc::GC* gc = core->gc();
  if (width != k8 && width != kAuto) {
    String* s = createDynamic(gc, nullptr, length, k16, false, 0);
    copyUnits(const_cast<char16_t*>(s->chars16()), reinterpret_cast<const uint8_t*>(chars), length);
    return s;
  }
  if (core->emptyString()) {
    if (length == 0) return core->emptyString();
    if (length == 1)
      if (String* c = core->charString(static_cast<uint8_t>(chars[0]))) return c;
  }
  if (isStatic || !chars) return make(gc, chars, length, kStatic << 1);
  return createDynamic(gc, chars, length, k8, false, 0);
}

String* String::createUTF16(AvmCore* core, const char16_t* units, int32_t length, int32_t width,
                            bool isStatic, bool strict) {
  if (!units) length = 0;
  if (length < 0) length = checkedWcslen16(units);
  QZgc::GC* gc = core->gc();
  bool sevenBit = false;
  if (width != k16) {
    int32_t a = 0, b = 0, w = 0, p = 0;
    for (int32_t i = 0; i < length; i++) {
      char16_t c = units[i];
      if (c < 128) {
        a++, b++;
      } else if (c < 256) {
        b++;
      } else if (c >= 0xD800 && c <= 0xDBFF) {
        if (i + 1 < length && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
          p++, i++;
        } else {
          if (strict) return nullptr;
          w++;
        }
      } else {
        w++;
      }
    }
    sevenBit = a == b && w == 0 && p == 0;
    if (w || p) {
      if (width == k8) return nullptr;
      width = k16;
    } else {
      width = k8;
    }
  } else if (strict) {
    for (int32_t i = 0; i < length; i++) {
      if (units[i] < 0xD800 || units[i] > 0xDBFF) continue;
      if (i + 1 >= length || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return nullptr;
      i++;
    }
  }
  if (width == k8) {
    if (core->emptyString()) {
      if (length == 0) return core->emptyString();
      if (length == 1)
        if (String* c = core->charString(units[0])) return c;
    }
    String* s = createDynamic(gc, nullptr, length, k8, sevenBit, 0);
    copyUnits(const_cast<uint8_t*>(s->chars8()), units, length);
    return s;
  }
  if (isStatic || !units) return make(gc, units, length, k16 | kStatic << 1);
  return createDynamic(gc, units, length, k16, false, 0);
}

String* String::createUTF8(AvmCore* core, const uint8_t* bytes, int32_t length, int32_t width, bool isStatic,
                           bool strict) {
  if (!bytes) length = 0;
  if (length < 0) length = checkedStrlen(reinterpret_cast<const char*>(bytes));
  QZgc::GC* gc = core->gc();
  int64_t a = 0, u = 0, w = 0, p = 0;
  for (int32_t i = 0; i < length;) {
    uint32_t v;
    if (bytes[i] < 0x80) {
      a++, u++, i++;
      continue;
    }
    int32_t n = utf8Sequence(bytes + i, length - i, strict, &v);
    if (n == 0) {
      if (strict) return nullptr;
      u++, i++;
      continue;
    }
    if (n == 2 && v <= 0xFE) {
      u++;
    } else if (n == 4) {
      p++;
    } else {
      w++;
    }
    i += n;
  }
  bool sevenBit = a == u && w == 0 && p == 0;
  bool wide = width == kAuto ? (w || p) : width != k8;
  if (!wide) {
    if (core->emptyString()) {
      if (length == 0) return core->emptyString();
      if (length == 1)
        if (String* c = core->charString(bytes[0])) return c;
    }
    if (w || p) return nullptr;
    if (sevenBit && (isStatic || !bytes)) return make(gc, bytes, length, kStatic << 1 | kSevenBit);
    String* s = createDynamic(gc, nullptr, static_cast<int32_t>(u), k8, sevenBit, 0);
    uint8_t* out = const_cast<uint8_t*>(s->chars8());
    for (int32_t i = 0; i < length;) {
      uint32_t v;
      int32_t n = bytes[i] < 0x80 ? 0 : utf8Sequence(bytes + i, length - i, strict, &v);
      if (n == 2) {
        *out++ = static_cast<uint8_t>(v);
        i += 2;
      } else {
        *out++ = bytes[i++];
      }
    }
    return s;
  }
  if (u + w + 2 * p >= kLimit) tooLarge();
  int32_t units = utf8ToUtf16(bytes, length, nullptr, 0, strict);
  if (units < 0) return nullptr;
  String* s = createDynamic(gc, nullptr, units, k16, false, 0);
  if (utf8ToUtf16(bytes, length, const_cast<char16_t*>(s->chars16()), units, strict) < 0) return nullptr;
  return s;
}

String* String::cloneInto(const String* s, AvmCore* core) {
  if (s->is8Bit())
    return createLatin1(core, reinterpret_cast<const char*>(s->chars8()), s->length(), k8, false);
  return createUTF16(core, s->chars16(), s->length(), k16, false, false);
}

// ---- comparison

bool String::equals(const String* other) const {
  if (this == other) return true;
  if (length_ != other->length_) return false;
  return withUnits(this, [&](auto a) {
    return withUnits(other, [&](auto b) { return text::equalUnits(a, b, length_); });
  });
}

bool String::equalsNullable(const String* a, const String* b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return a->equals(b);
}

bool String::equalsLatin1(const char* chars, int32_t length) const {
  if (length < 0) length = checkedStrlen(chars);
  if (length != length_) return false;
  return withUnits(
      this, [&](auto a) { return text::equalUnits(a, reinterpret_cast<const uint8_t*>(chars), length); });
}

bool String::equalsUTF16(const char16_t* units, int32_t length) const {
  if (length != length_) return false;
  return withUnits(this, [&](auto a) { return text::equalUnits(a, units, length); });
}

int32_t String::compareRange(const String* other, int32_t start, int32_t length) const {
  if (start < 0) start = 0;
  if (this == other) return 0;
  if (start >= other->length_) return -1;
  int32_t rangeLength = other->length_ - start;
  if (length >= 1 && length <= rangeLength) rangeLength = length;
  return withUnits(this, [&](auto a) {
    return withUnits(other, [&](auto b) { return text::compareUnits(a, length_, b + start, rangeLength); });
  });
}

bool String::matchesLatin1(const char* chars, int32_t length, int32_t position) const {
  if (!chars) return false;
  if (length < 0) length = checkedStrlen(chars);
  if (position < 0) position = 0;
  if (position >= length_ || length_ - position < length) return false;
  for (int32_t i = 0; i < length; i++)
    if (charAt(position + i) != static_cast<uint8_t>(chars[i])) return false;
  return true;
}

bool String::matchesLatin1IgnoreCase(const char* chars, int32_t length, int32_t position) const {
  if (!chars) return false;
  if (length < 0) length = checkedStrlen(chars);
  if (position < 0) position = 0;
  if (position >= length_ || length_ - position < length) return false;
  for (int32_t i = 0; i < length; i++)
    if (unicodeToUpper(charAt(position + i)) != unicodeToUpper(static_cast<uint8_t>(chars[i]))) return false;
  return true;
}

// ---- search

namespace {

template <class A, class B>
bool unitsAt(const A* hay, int32_t at, const B* needle, int32_t n) {
  return text::equalUnits(hay + at, needle, n);
}

}  // namespace

int32_t String::indexOf(const String* other, int32_t start) const {
  if (!other) return -1;
  start = std::clamp(start, 0, length_);
  int32_t n = other->length_;
  if (n == 0) return start;
  if (n > length_) return -1;
  return withUnits(this, [&](auto h) {
    return withUnits(other, [&](auto needle) { return text::findUnits(h, start, length_, needle, n); });
  });
}

int32_t String::lastIndexOf(const String* other, int32_t start) const {
  if (!other || start < 0) return -1;
  start = std::min(start, length_);
  int32_t n = other->length_;
  if (n == 0) return start;
  int32_t from = std::min(start, length_ - n);
  return withUnits(this, [&](auto h) {
    return withUnits(other, [&](auto needle) {
      for (int32_t p = from; p >= 0; p--)
        if (unitsAt(h, p, needle, n)) return p;
      return -1;
    });
  });
}

int32_t String::indexOfLatin1(const char* chars, int32_t n, int32_t start, int32_t end) const {
  if (!chars) return -1;
  start = std::max(start, 0);
  end = std::clamp(end, 0, length_);
  if (start >= end) return -1;
  if (n == -1) n = checkedStrlen(chars);
  if (n == 0) return start;
  const uint8_t* needle = reinterpret_cast<const uint8_t*>(chars);
  return withUnits(this, [&](auto h) { return text::findUnits(h, start, end, needle, n); });
}

int32_t String::indexOfChar(uint32_t unit, int32_t start, int32_t end) const {
  start = std::max(start, 0);
  end = std::clamp(end, 0, length_);
  return withUnits(this, [&](auto h) { return text::findUnit(h, start, end, unit); });
}

// ---- hashing

int32_t String::hashCode() const {
  return withUnits(this, [&](auto a) { return text::hashUnits(a, length_); });
}
int32_t String::hashLatin1(const char* chars, int32_t length) {
  return text::hashUnits(reinterpret_cast<const uint8_t*>(chars), length);
}
int32_t String::hashUTF16(const char16_t* units, int32_t length) {
  return text::hashUnits(units, length);
}
int32_t String::hashUint(uint32_t value) {
  return text::hashUint(value);
}

// ---- building

// In place, the common case: the units go right after left's last one in the buffer of its owner (left's
// master, else left) when left ends where the used part of that buffer ends and the spare room holds them.
// Not while poisoning, not for wider units, not over a static owner (kind 1). False when it does not apply.
// Each string's flags are read once; the test is made in bytes (the offset is a whole number of units and
// the buffer's size a multiple of 8): offset + (length + spare) units is the whole buffer.
inline bool String::inPlaceSite(String* left, int32_t count, int32_t width, InPlaceSite& site) {
  const uint32_t leftFlags = left->flags_;
  const int32_t leftWidth = static_cast<int32_t>(leftFlags & kWidthFlag);
  if (width > leftWidth || poisoning()) return false;
  const bool dependent = (leftFlags & kKindMask) == kDependent << 1;
  String* owner = dependent ? reinterpret_cast<String*>(left->extra_) : left;
  const uintptr_t offset = dependent ? left->buffer_ : 0;  // bytes
  const uint32_t ownerFlags = owner->flags_;
  const uint32_t spare = ownerFlags >> kSpareShift;
  if ((ownerFlags & kKindMask) == kStatic << 1 || spare < static_cast<uint32_t>(count)) return false;
  uint8_t* base = reinterpret_cast<uint8_t*>(owner->buffer_);
  const uint64_t used = offset + (static_cast<uint64_t>(left->length_) << leftWidth);
  if (used + (uint64_t{spare} << leftWidth) != blockSize(base)) return false;
  site = {owner, offset, base + used, spare, leftWidth};
  return true;
}

inline String* String::appendInPlace(String* left, String* other, const void* chars, int32_t count,
                                     int32_t width) {
  InPlaceSite site;
  if (!inPlaceSite(left, count, width, site)) return nullptr;
  const void* source = other ? other->characters() : chars;
  const int32_t length = left->length_ + count;
  site.owner->setSpare(site.spare - static_cast<uint32_t>(count));
  copyWidened(site.end, site.width, source, width, count);
  return makeDependent(site.owner, site.offset, length, static_cast<uint32_t>(site.width));
}

// appendInPlace for one unit of left's width when no step on the way can call out: the string's memory
// comes from the quick list without a call (so no observer is attached) and the zero-count table has room.
// Then no function is called at all, and appendChars needs no frame. Null, with nothing done, when either
// could call; appendInPlace then does the same work the long way. Same stores, same final state: the order
// of the pop, the spare count and the unit differs, with nothing between them that could see it.
inline String* String::appendUnitQuick(String* left, String* other, const void* chars, int32_t width) {
  InPlaceSite site;
  if (width != static_cast<int32_t>(left->flags_ & kWidthFlag) || !inPlaceSite(left, 1, width, site))
    return nullptr;
  QZgc::GC* gc = QZgc::gcOf(site.owner);
  if (!gc->zct().hasRoom()) return nullptr;
  String* owner = site.owner;
  void* item = gc->allocWithoutCall(sizeof(String), QZgc::kRCObjectFlags);
  if (!item) return nullptr;
  owner->flags_ -= 1u << kSpareShift;
  copyUnit(site.end, other ? other->characters() : chars, width);
  return new (item) String(InRoom{}, gc, owner, site.offset, left->length_ + 1, static_cast<uint32_t>(width));
}

String* String::appendChars(String* left, String* other, const void* chars, int32_t count, int32_t width) {
  if (count < 1) return left;
  // A one-unit append to an empty string may give the core's shared string: appendCopy looks first.
  if (count == 1 && left->length_ != 0)
    if (String* s = appendUnitQuick(left, other, chars, width)) return s;
  return appendLong(left, other, chars, count, width);
}

// appendChars of all of a non-empty right: only left and right stay live across the call-free way, which
// then saves fewer registers (count and width are read again from right for the long way).
inline String* String::appendString(String* left, String* right) {
  if (right->length_ == 1 && left->length_ != 0)
    if (String* s = appendUnitQuick(left, right, nullptr, right->width())) return s;
  return appendLong(left, right, nullptr, right->length_, right->width());
}

String* String::concat(String* left, String* right) {
  if (!left || left->length_ == 0) return right;
  if (right->length_ == 0) return left;
  return appendString(left, right);
}

String* String::append(String* left, String* right) {
  if (!right || right->length_ == 0) return left;
  return appendString(left, right);
}

String* String::appendLong(String* left, String* other, const void* chars, int32_t count, int32_t width) {
  if (count != 1 || left->length_ != 0)
    if (String* s = appendInPlace(left, other, chars, count, width)) return s;
  return appendCopy(left, other, chars, count, width);
}

String* String::appendCopy(String* left, String* other, const void* chars, int32_t count, int32_t width) {
  if (count == 1 && left->length_ == 0) {
    uint32_t unit =
        other ? other->charAt(0)
              : (width ? *static_cast<const char16_t*>(chars) : *static_cast<const uint8_t*>(chars));
    AvmCore* core = coreOf(left);
    if (core)
      if (String* c = core->charString(unit)) return c;
    if (String* s = appendInPlace(left, other, chars, count, width)) return s;
  }
  int32_t resultWidth = std::max(left->width(), width);
  int64_t total = int64_t{left->length_} + count;
  if (total >= kLimit) tooLarge();
  if (total >= (int64_t{1} << 30)) tooLarge();
  int64_t capacity = total < 32 ? 32 : 2 * total;
  int32_t spare = static_cast<int32_t>(std::min<int64_t>(capacity - total, kMaxSpare));
  String* s =
      createDynamic(QZgc::gcOf(left), nullptr, static_cast<int32_t>(total), resultWidth, false, spare);
  uint8_t* out = reinterpret_cast<uint8_t*>(s->buffer_);
  copyWidened(out, resultWidth, left->characters(), left->width(), left->length_);
  // The appended units are read after the allocation (it may have run a collection step).
  const void* source = other ? other->characters() : chars;
  copyWidened(out + (static_cast<size_t>(left->length_) << resultWidth), resultWidth, source, width, count);
  return s;
}

String* String::substring(int32_t start, int32_t end) {
  start = std::clamp(start, 0, length_);
  end = std::clamp(end, 0, length_);
  if (start == 0 && end == length_) return this;
  // Two units or more share the master's characters at once; the empty and one-unit ranges may be the
  // core's shared strings, and poisoning copies.
  if (end - start < 2 || poisoning()) {
    AvmCore* core = coreOf(this);
    bool shared = core && core->emptyString();
    if (start >= end)
      return shared ? core->emptyString() : createDynamic(QZgc::gcOf(this), nullptr, 0, 0, true, 0);
    if (end - start == 1 && core)
      if (String* c = core->charString(charAt(start))) return c;
    if (poisoning()) {
      const uint8_t* from =
          static_cast<const uint8_t*>(characters()) + (static_cast<size_t>(start) << width());
      return createDynamic(QZgc::gcOf(this), from, end - start, width(), isSevenBit(), 0);
    }
  }
  String* master = const_cast<String*>(owner());
  return makeDependent(master, ownerOffset(start), end - start, master->flags_ & (kWidthFlag | kSevenBit));
}

String* String::substringHeld(int32_t start, int32_t end) {
  start = std::clamp(start, 0, length_);
  end = std::clamp(end, 0, length_);
  if (end - start < 2 || poisoning() || (start == 0 && end == length_)) {
    String* s = substring(start, end);
    s->incrementRef();
    return s;
  }
  String* master = const_cast<String*>(owner());
  QZgc::GC* gc = QZgc::gcOf(master);
  const uintptr_t offset = ownerOffset(start);
  const uint32_t flags = master->flags_ & (kWidthFlag | kSevenBit);
  // Born held, it never enters the table: without a call when the allocation needs none.
  if (void* item = gc->allocWithoutCall(sizeof(String), QZgc::kRCObjectFlags))
    return new (item) String(InRoom{}, gc, master, offset, end - start, flags, Held{});
  return new (gc->alloc(sizeof(String), QZgc::kRCObjectFlags))
      String(Checked{}, gc, master, offset, end - start, flags, Held{});
}

void String::substringsHeld(const int32_t* starts, const int32_t* ends, uint32_t n, Atom* out) {
  // What every part shares, read again after a part that took a call (an allocation may collect).
  String* master;
  QZgc::GC* gc;
  uintptr_t base;
  uint32_t flags;
  int32_t shift;
  bool copies;
  auto shared = [&] {
    master = const_cast<String*>(owner());
    gc = QZgc::gcOf(master);
    base = ownerOffset(0);
    flags = master->flags_ & (kWidthFlag | kSevenBit);
    shift = width();
    copies = poisoning();
  };
  shared();
  for (uint32_t i = 0; i < n; i++) {
    const int32_t start = std::clamp(starts[i], 0, length_);
    const int32_t end = std::clamp(ends[i], 0, length_);
    // A dependent part made without a call, as substringHeld makes it; the other cases go through it.
    void* item = end - start < 2 || copies || (start == 0 && end == length_)
                     ? nullptr
                     : gc->allocWithoutCall(sizeof(String), QZgc::kRCObjectFlags);
    if (item) {
      const uintptr_t offset = base + (static_cast<uintptr_t>(start) << shift);
      out[i] = (new (item) String(InRoom{}, gc, master, offset, end - start, flags, Held{}))->toAtom();
      continue;
    }
    out[i] = substringHeld(start, end)->toAtom();
    shared();
  }
}

String* String::substr(int32_t start, int32_t length) {
  int64_t s = start < 0 ? std::max<int64_t>(int64_t{start} + length_, 0) : start;
  int64_t n = length < 0 ? std::max<int64_t>(int64_t{length} + length_, 0) : length;
  s = std::min<int64_t>(s, length_);
  n = std::min<int64_t>(n, length_);
  return substring(static_cast<int32_t>(s), static_cast<int32_t>(std::min<int64_t>(s + n, length_)));
}

String* String::slice(int32_t start, int32_t end) {
  int64_t s = start < 0 ? std::max<int64_t>(int64_t{start} + length_, 0) : std::min(start, length_);
  int64_t e = end < 0 ? std::max<int64_t>(int64_t{end} + length_, 0) : std::min(end, length_);
  return substr(static_cast<int32_t>(s), static_cast<int32_t>(e > s ? e - s : 0));
}

String* String::caseMapped(bool upper) {
  if (length_ == 0) return this;
  bool wide = !is8Bit() || indexOfChar(0xFF, 0, length_) >= 0;
  String* s = createDynamic(QZgc::gcOf(this), nullptr, length_, wide ? k16 : k8, false, 0);
  bool changed = false;
  for (int32_t i = 0; i < length_; i++) {
    uint32_t c = charAt(i);
    uint32_t m = upper ? unicodeToUpper(c) : unicodeToLower(c);
    changed |= m != c;
    if (wide) {
      const_cast<char16_t*>(s->chars16())[i] = static_cast<char16_t>(m);
    } else {
      const_cast<uint8_t*>(s->chars8())[i] = static_cast<uint8_t>(m);
    }
  }
  // An unchanged text gives the string itself; the copy has no reference and goes with the next reap.
  return changed ? s : this;
}

String* String::toUpperCase() {
  return caseMapped(true);
}
String* String::toLowerCase() {
  return caseMapped(false);
}

// ---- numbers

bool String::parseArrayIndex(uint32_t* out) {
  if (flags_ & kNotIndex) return false;
  if (flags_ & (kCachedInteger | kCachedIndex)) {
    *out = static_cast<uint32_t>(extra_);
    return true;
  }
  uint32_t v;
  bool ok = withUnits(this, [&](auto a) { return text::parseArrayIndex(a, length_, &v); });
  if (!ok) {
    flags_ |= kNotIndex | kNotInteger;
    return false;
  }
  if (v > text::kMaxIntegerName) flags_ |= kNotInteger;
  if (kind() != kDependent) {
    extra_ = v;
    flags_ |= kCachedIndex;
  }
  *out = v;
  return true;
}

Atom String::getIntAtom() {
  if (flags_ & kNotInteger) return 0;
  if (flags_ & kCachedInteger) return intToAtom(static_cast<int32_t>(extra_));
  int32_t v;
  bool ok = withUnits(this, [&](auto a) { return text::parseIntegerName(a, length_, &v); });
  if (!ok) {
    flags_ |= kNotInteger;
    return 0;
  }
  if (kind() != kDependent) {
    extra_ = static_cast<uint32_t>(v);
    flags_ |= kCachedInteger;
  }
  return intToAtom(v);
}

double String::toNumber() const {
  return withUnits(this, [&](auto a) { return stringToNumber(a, length_); });
}

bool String::isWhitespace() const {
  for (int32_t i = 0; i < length_; i++) {
    uint32_t c = charAt(i);
    if (c != 9 && c != 10 && c != 13 && c != 32) return false;
  }
  return true;
}

// ---- memory

void String::makeDynamic() {
  Kind k = kind();
  if (k == kDynamic || k == kPoisoned) return;
  QZgc::GC* gc = QZgc::gcOf(this);
  size_t bytes = static_cast<size_t>(length_) << width();
  void* buffer = gc->alloc(bytes ? bytes : 1, 0);
  std::memcpy(buffer, characters(), bytes);
  if (k == kDependent) {
    QZgc::releaseRCSlot(&extra_);
    flags_ &= ~(kCachedInteger | kCachedIndex);
  }
  flags_ = (flags_ & ~kKindMask & ((1u << kSpareShift) - 1)) | kDynamic << 1;
  gc->writeBarrier(this, &buffer_, buffer);
}

void String::compactDependent() {
  if (kind() == kDependent && length_ < getMaster()->length_ - (40 >> width())) makeDynamic();
}

void String::detachFromRange(const void* start, size_t byteLength) {
  if (kind() != kDependent && kind() != kStatic) return;
  uintptr_t c = reinterpret_cast<uintptr_t>(characters());
  uintptr_t s = reinterpret_cast<uintptr_t>(start);
  if (c >= s && c < s + byteLength) makeDynamic();
}

size_t String::bytesUsed() const {
  size_t size = sizeof(String);
  if ((kind() == kDynamic || kind() == kPoisoned) && buffer_)
    size += blockSize(reinterpret_cast<void*>(buffer_));
  return size;
}

bool String::gcTrace(QZgc::GC* gc, size_t cursor) {
  markTargets(gc);
  return false;
}

// ---- temporary copies

namespace {
char gEmptyText[1] = {0};
char16_t gEmptyUnits[1] = {0};
}  // namespace

StringUtf8Buffer::StringUtf8Buffer(String* s, Use use) : data_(gEmptyText), length_(0) {
  if (!s || s->length() == 0) return;
  if (!s->is8Bit()) {
    int32_t n = utf16ToUtf8(s->chars16(), s->length(), nullptr, 0);
    if (n < 0) QZgc::abortTooLargeAllocation();
    data_ = static_cast<char*>(QZgc::FixedMalloc::instance()->alloc(static_cast<size_t>(n) + 1));
    utf16ToUtf8(s->chars16(), s->length(), reinterpret_cast<uint8_t*>(data_), n);
    data_[n] = 0;
    length_ = n;
    return;
  }
  const uint8_t* in = s->chars8();
  int64_t n = s->length();
  if (!s->isSevenBit()) {
    for (int32_t i = 0; i < s->length(); i++) n += in[i] >> 7;
    if (n == s->length()) s->flags_ |= String::kSevenBit;
  }
  if (n >= kLimit) QZgc::abortTooLargeAllocation();
  if (use == kBorrowSevenBit && n == s->length()) {
    data_ = const_cast<char*>(reinterpret_cast<const char*>(in));
    length_ = s->length();
    borrowed_ = true;
    return;
  }
  data_ = static_cast<char*>(QZgc::FixedMalloc::instance()->alloc(static_cast<size_t>(n) + 1));
  if (n == s->length()) {
    std::memcpy(data_, in, static_cast<size_t>(n));
  } else {
    char* out = data_;
    for (int32_t i = 0; i < s->length(); i++) {
      uint8_t b = in[i];
      if (b < 0x80) {
        *out++ = static_cast<char>(b);
      } else {
        *out++ = static_cast<char>(0xC0 | b >> 6);
        *out++ = static_cast<char>(0x80 | (b & 0x3F));
      }
    }
  }
  data_[n] = 0;
  length_ = static_cast<int32_t>(n);
}

StringUtf8Buffer::~StringUtf8Buffer() {
  if (data_ != gEmptyText && !borrowed_) QZgc::FixedMalloc::instance()->free(data_);
}

StringUtf16Buffer::StringUtf16Buffer(const String* s) : data_(gEmptyUnits), length_(0) {
  if (!s || s->length() == 0) return;
  if (s->length() >= String::kMaxLength) QZgc::abortTooLargeAllocation();
  size_t n = static_cast<size_t>(s->length());
  data_ = static_cast<char16_t*>(QZgc::FixedMalloc::instance()->alloc((n + 1) * 2));
  if (s->is8Bit()) {
    copyUnits(data_, s->chars8(), s->length());
  } else {
    std::memcpy(data_, s->chars16(), n * 2);
  }
  data_[n] = 0;
  length_ = s->length();
}

StringUtf16Buffer::~StringUtf16Buffer() {
  if (data_ != gEmptyUnits) QZgc::FixedMalloc::instance()->free(data_);
}

StringUtf8Indexer::StringUtf8Indexer(String* s, Use use)
    : StringUtf8Buffer(s, use), identity_(length() == (s ? s->length() : 0)) {}

int32_t StringUtf8Indexer::sequenceLength(uint8_t lead) {
  if (lead < 0x80) return 1;
  uint32_t low = lead & 0x3F;
  if (low < 32) return 2;
  if (low < 48) return 3;
  if (low < 56) return 4;
  if (low < 60) return 5;
  return 6;
}

int32_t StringUtf8Indexer::toUtf8Index(int32_t index) {
  if (identity_ || index <= 0 || index >= length()) return index;
  if (index < lastIndex_) lastIndex_ = lastOffset_ = 0;
  while (lastIndex_ < index && lastOffset_ < length()) {
    int32_t n = sequenceLength(bytes()[lastOffset_]);
    lastOffset_ += n;
    lastIndex_ += n == 4 ? 2 : 1;
  }
  return lastOffset_;
}

int32_t StringUtf8Indexer::toUtf16Index(int32_t offset) {
  if (identity_ || offset <= 0) return offset;
  if (offset < lastOffset_) lastIndex_ = lastOffset_ = 0;
  while (lastOffset_ < offset && lastOffset_ < length()) {
    int32_t n = sequenceLength(bytes()[lastOffset_]);
    lastOffset_ += n;
    lastIndex_ += n == 4 ? 2 : 1;
  }
  return lastIndex_;
}

}  // namespace korvex
