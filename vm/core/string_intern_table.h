// The core's string intern table: at most one interned korvex::String per text, so that names compare by
// identity. Open addressing in plain (FixedMalloc) memory. Each slot has a tag byte, 0 (empty), 1 (deleted)
// or a tag taken from its entry's hash, and a 4-byte word that, where the tag says the slot holds a string,
// is the place of the entry's record: the string (a counted reference), its hash and the slot. A probe
// compares the text only where the tags and then the hashes agree, and a rebuild places the entries without
// reading their strings. Probes read only the tags until a tag agrees, so a large table mostly of deleted
// markers costs a probe one cache line rather than one a step, and a new entry writes one small word where
// the slots lie at random. The table is not traced: once a sweep's marks are final, every entry that
// marking did not reach becomes a deleted marker, so a name that nothing else holds dies with its
// collection. Judging only then keeps the names that presweep callbacks revive (a weak reference read, and
// all it reaches): an object revived so keeps finding its properties under their interned names.
//
// The records lie in the order the entries were made, and the judgment walks them rather than the slots:
// the strings of neighbouring records were mostly allocated together, so their block headers and bits are
// read a line at a time, and neither the tags of empty and deleted slots nor the slot words are read at
// all. A dead record becomes a hole; the list is closed up once its holes outnumber the live entries.
#pragma once

#include <cstdint>

#include "vm/gc/gc_object.h"

namespace korvex {

class String;

class StringInternTable {
 public:
  static constexpr int32_t kInitialCapacity = 1024;
  static constexpr uint8_t kEmptyTag = 0;
  static constexpr uint8_t kDeletedTag = 1;

  // The tag of an entry with this hash: a byte of at least 2, from other bits than those that pick the
  // start slot. Equal hashes give equal tags, so a tag that differs rules the entry out.
  static uint8_t tagOf(int32_t hash) {
    uint32_t t = (static_cast<uint32_t>(hash) * 0x85EBCA77u) >> 24;
    return static_cast<uint8_t>(t < 2 ? t + 2 : t);
  }

  void init(int32_t capacity = kInitialCapacity);
  // Releases every entry (last slot first) and frees the slots.
  void destroy();

  // The slot where a text with this hash lives (found) or goes. Rebuilds first when live and deleted entries
  // would pass four fifths of the table. match(String*) compares the text.
  template <class Match>
  int32_t probe(int32_t hash, const Match& match, bool* found) {
    judgeBeforeUse();
    if (4 * static_cast<int64_t>(capacity_) < 5 * (static_cast<int64_t>(live_) + deleted_) + 5) rebuild();
    return probeNoGrow(hash, match, found);
  }
  template <class Match>
  int32_t probeNoGrow(int32_t hash, const Match& match, bool* found) const;

  String* at(int32_t slot) const { return records_[recordOf_[slot]].string; }
  // Makes s, whose text has the hash, the entry of slot: the table takes over the one reference s carries
  // for its maker, and the string gets its interned flag.
  void adopt(int32_t slot, String* s, int32_t hash);
  // Starts fetching the slot's word adopt will write, so that the miss overlaps the creation of the string.
  void prefetchForStore(int32_t slot) const { __builtin_prefetch(recordOf_ + slot, 1); }
  // A sweep begins: its marks are not final yet, as presweep callbacks may still revive objects. The entries
  // are judged once they are (marksFinal), or at the first use of the table before then.
  void presweep() { judgmentDue_ = true; }
  // The sweep's marks are final: entries that marking did not reach become deleted markers. Their strings die
  // in this sweep and are not looked at again. aborted: the collection was abandoned, every string stays, and
  // so does every entry.
  void marksFinal(bool aborted);
  // The table is used while a sweep's marks may still change: the entries are judged by the marks as they
  // stand, and a string that loses its entry loses its interned flag and the table's reference at once, as
  // a presweep callback may still revive it.
  void judgeBeforeUse() {
    if (judgmentDue_) judge(true);
  }

  int32_t live() const { return live_; }
  int32_t deleted() const { return deleted_; }
  int32_t capacity() const { return capacity_; }
  // Identifies the slot array, so that a caller can tell whether a creation rebuilt it.
  const void* slots() const { return recordOf_; }

 private:
  // An entry: its string (a counted reference), the string's hash and the slot that holds it. Only a slot
  // whose tag says it holds a string has a meaningful word: a judgment leaves the word of a slot it turns
  // into a deleted marker as it was.
  struct Record {
    String* string;  // null: a hole, the record of an entry judged dead
    uint32_t hash;
    int32_t slot;
  };
  static_assert(sizeof(Record) == 16);

  // A zeroed block of this many slot words and tags (capacity, shift); the counts are the caller's.
  void allocate(int64_t capacity);
  void rebuild();
  // Doubles the room for records.
  void growRecords();
  // Moves the live records to the front, in their order, and tells their slots where they went.
  void closeUpRecords();
  // Entries whose strings are unmarked become deleted markers; mayRevive: the strings are put right too.
  void judge(bool mayRevive);

  int32_t* recordOf_ = nullptr;  // a slot's word: the place of its entry's record
  uint8_t* tags_ = nullptr;      // after the slot words, in the same block
  Record* records_ = nullptr;
  int32_t recordCount_ = 0;  // records in use, holes included
  int32_t recordCapacity_ = 0;
  int32_t holes_ = 0;
  int32_t live_ = 0;
  int32_t deleted_ = 0;
  int32_t capacity_ = 0;
  int32_t shift_ = 0;         // log2 of the capacity
  bool judgmentDue_ = false;  // from presweep until the entries are judged
};

template <class Match>
[[gnu::always_inline]] inline int32_t StringInternTable::probeNoGrow(int32_t hash, const Match& match,
                                                                     bool* found) const {
  uint32_t mask = static_cast<uint32_t>(capacity_) - 1;
  // The string hash keeps the last units in its low bits, so numbered names ("name0" ... "name99999") would
  // share a few thousand start slots: the slot comes from the hash's top bits after a multiplicative mix.
  uint32_t index = (static_cast<uint32_t>(hash) * 0x9E3779B1u) >> (32 - shift_);
  // Most probes end at their first slot: its word, which a hit reads and a new entry writes, is fetched
  // while its tag is read.
  __builtin_prefetch(recordOf_ + index, 1);
  uint32_t step = 7;
  int32_t firstDeleted = -1;
  const uint8_t tag = tagOf(hash);
  *found = false;
  // One round of the growing step, then a linear pass: colliding names cannot make the probe spin.
  for (int32_t n = 0; n < capacity_; n++) {
    uint8_t t = tags_[index];
    if (t == kEmptyTag) return deleted_ && firstDeleted >= 0 ? firstDeleted : static_cast<int32_t>(index);
    if (t == kDeletedTag) {
      if (firstDeleted < 0) firstDeleted = static_cast<int32_t>(index);
    } else if (t == tag && records_[recordOf_[index]].hash == static_cast<uint32_t>(hash) &&
               match(at(static_cast<int32_t>(index)))) {
      *found = true;
      return static_cast<int32_t>(index);
    }
    index = (index + step) & mask;
    step++;
  }
  int32_t empty = -1;
  for (int32_t i = 0; i < capacity_; i++) {
    uint8_t t = tags_[i];
    if (t == tag && records_[recordOf_[i]].hash == static_cast<uint32_t>(hash) && match(at(i))) {
      *found = true;
      return i;
    }
    if (t == kEmptyTag && empty < 0) empty = i;
  }
  return firstDeleted >= 0 ? firstDeleted : empty;
}

}  // namespace korvex
