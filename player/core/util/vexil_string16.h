// VexilString16: the player's handle to an immutable UTF-16 text (`StringRep16`) kept by the collector. An
// append links the two parts (a concatenation node holds only its own suffix and points to its prefix) and
// copies nothing until the characters are read; reading flattens the whole chain in one pass. Texts of
// content version 5 and lower carry system code-page characters instead (`isCodePage`). Player thread only:
// every node lives on the player's collector, made inside its GCEnterGuard.
#pragma once

#include <cstddef>
#include <cstdint>

#include "player/core/util/hash_table.h"
#include "vm/gc/gc.h"
#include "vm/gc/gc_member.h"
#include "vm/gc/gc_object.h"
#include "vm/gc/gc_root.h"

namespace coreplayer {

class StringRep16 : public QZgc::GCObject {
 public:
  ~StringRep16() override;
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  // The whole text, zero-terminated; flattens a concatenation first.
  const char16_t* chars();
  uint32_t length() const { return length_; }
  bool isCodePage() const { return isCodePage_ != 0; }
  bool isFlat() const { return prefix_.get() == nullptr; }

 private:
  friend class VexilString16;
  friend class String16Table;
  QZgc::GCMember<char16_t> chars_;  // a flat node's text; a concatenation node's own suffix
  QZgc::GCMember<StringRep16> prefix_;
  QZgc::GCMember<StringRep16> lowercaseKey_;
  char* extraCache_ = nullptr;  // plain memory, freed with the node
  char* utf8Cache_ = nullptr;
  uint32_t length_ = 0;
  uint32_t isCodePage_ = 0;
};

// What string nodes need of their player: its collector, its one empty node and its string table, which
// interns lower-case keys. The core player provides these; `String16Table` is the stand-alone form.
class String16Owner {
 public:
  virtual ~String16Owner() = default;
  virtual QZgc::GC* collector() = 0;
  virtual StringRep16* emptyString16() = 0;
  // The interned node equal to s (s itself when it is new).
  virtual StringRep16* internString16(StringRep16* s) = 0;
};

// A pointer-free collected block of n units; sizes that overflow 32 bits end the process.
char16_t* allocUnits(QZgc::GC* gc, size_t n);

class VexilString16 {
 public:
  VexilString16() = default;
  explicit VexilString16(StringRep16* rep) { set(rep); }
  VexilString16(const VexilString16& other) { set(other.rep_); }
  VexilString16& operator=(const VexilString16& other) {
    set(other.rep_);
    return *this;
  }
  // Owners that are collected objects mark their strings with this.
  void trace(QZgc::GC* gc) const { gc->markItem(rep_); }

  static VexilString16 initEmpty(String16Owner& player);
  // Version 6 and later decode UTF-8; earlier versions read code-page characters (double-byte aware).
  static VexilString16 fromUtf8(String16Owner& player, const char* text, int contentVersion);
  // At most length units, never past the first zero unit; isCodePage for versions below 6.
  static VexilString16 fromUtf16(String16Owner& player, const char16_t* units, int contentVersion);
  static VexilString16 fromUtf16WithLength(String16Owner& player, const char16_t* units, int32_t length,
                                           int contentVersion);
  // A concatenation node when both are non-empty; b when only b is; else a.
  static VexilString16 append(String16Owner& player, const VexilString16& a, const VexilString16& b);

  // 0 when equal. Texts of which exactly one is in code-page form are unequal once either holds a unit of
  // 128 or above.
  static int compare(const VexilString16& a, const VexilString16& b);
  static bool equals(const VexilString16& a, const VexilString16& b) { return compare(a, b) == 0; }
  static int compareWithUnits(const VexilString16& a, const char16_t* units, bool isCodePage);

  static VexilString16 toLowerCase(String16Owner& player, const VexilString16& s);
  static VexilString16 toUpperCase(String16Owner& player, const VexilString16& s);
  // s itself when it is lower-case ASCII, else its interned lower-case copy; cached on s.
  static VexilString16 lowercaseKey(String16Owner& player, const VexilString16& s);

  // Units start..end (end -1: the length), or the player's empty node.
  static VexilString16 substring(String16Owner& player, const VexilString16& s, int32_t start, int32_t end);
  static bool regionMatches(String16Owner& player, const VexilString16& s, int32_t start, int32_t end,
                            const VexilString16& other);
  // NaN for a negative index; at or past the length 0 for a code-page text, else NaN.
  static double charCodeAt(const VexilString16& s, int32_t index);
  // True when text ends first or s ends first; false at the first difference.
  static bool startsWithAscii(const VexilString16& s, const char* text);
  // The position of the first unit from fromIndex on, counted from fromIndex; -1 when there is none.
  static int32_t indexOf(const VexilString16& s, char16_t unit, int32_t fromIndex);

  // New UTF-8 C strings on the fixed allocator (qzFree); duplicateUtf8 is null for the empty text and
  // turns code-page units into their bytes.
  char* duplicateUtf8() const;
  char* duplicateUtf8Cached() const;

  StringRep16* rep() const { return rep_; }
  uint32_t length() const { return rep_ ? rep_->length() : 0; }
  bool isEmpty() const { return length() == 0; }
  bool isCodePage() const { return rep_ && rep_->isCodePage(); }
  const char16_t* chars() const { return rep_ ? rep_->chars() : u""; }

  // A new flat node holding n units copied from units.
  static StringRep16* newFlatNode(QZgc::GC* gc, const char16_t* units, size_t n, bool isCodePage);

 private:
  void set(StringRep16* rep) { QZgc::GC::writeBarrierSlot(&rep_, rep); }
  const char* cachedUtf8() const;
  StringRep16* rep_ = nullptr;
};

// The stand-alone owner of string nodes: a collector, its empty node and an intern table, all kept alive
// by this exact root. The core player has the same members.
class String16Table final : public String16Owner {
 public:
  // Call inside a GCEnterGuard of gc.
  explicit String16Table(QZgc::GC* gc);
  ~String16Table() override;

  QZgc::GC* collector() override { return gc_; }
  StringRep16* emptyString16() override { return empty_; }
  StringRep16* internString16(StringRep16* s) override;
  int32_t internedCount() const { return interned_.entryCount(); }

 private:
  class InternTable : public HashTable {
   public:
    InternTable() : HashTable(127) {}

   protected:
    uintptr_t hash(uintptr_t key) const override;
    bool equals(uintptr_t storedKey, uintptr_t key) const override;
  };
  // Marks the empty node and every interned node; declared last so that it is unregistered first.
  class Root : public QZgc::GCRoot {
   public:
    Root(QZgc::GC* gc, String16Table* table) : GCRoot(gc, this, sizeof(Root), kExactRoot), table_(table) {}
    bool gcTrace(QZgc::GC* gc, size_t cursor) override;

   private:
    String16Table* table_;
  };
  QZgc::GC* gc_;
  StringRep16* empty_ = nullptr;
  InternTable interned_;
  Root root_;
};

}  // namespace coreplayer
