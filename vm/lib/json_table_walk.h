// The JSON writer's walk over a plain Object's table: the entries InlineHashtable::enumerate visits, in its
// order, leaving the table's enumeration cache as enumerate leaves it wherever anything other than the walk
// itself can read it, without making a cache for a table that has none while nothing else can.
//
// enumerate gives a table without a cache one first (a copy of its whole block), then keeps the cache at the
// entry being visited. Only a step of an enumeration reads the cache: the walk's own next step, and a
// for-in, a native walk or another JSON writer — all of which can only start while script runs (a for-in
// begun before this walk cannot take a step until the walk is over). So a table without a cache is walked
// through its own slots, and the cache is made and set where the walk stands (cache()) before anything
// script may do, when the walk stops at an entry and when an exception leaves it; from then on each step
// is enumerate's. A table that ends a walk without a cache is the table enumerate leaves with the cache at
// its start, (0, 0), which every step reads as no cache.
#pragma once

#include <cstdint>

#include "vm/core/atom.h"
#include "vm/core/hashtable_probe.h"
#include "vm/core/inline_hashtable.h"

namespace korvex::json {

class TableWalk {
 public:
  // outer: the walk the new one runs inside, or null (the writer keeps the walks in progress as a list).
  TableWalk(InlineHashtable* table, TableWalk* outer)
      : table_(table), outer_(outer), cached_((table->flags() & InlineHashtable::kHasIterCache) != 0) {}
  TableWalk(const TableWalk&) = delete;
  TableWalk& operator=(const TableWalk&) = delete;

  TableWalk* outer() const { return outer_; }
  bool cached() const { return cached_; }

  // Gives the table the cache enumerate would have, at the entry being visited. Only while a visit runs.
  void cache() {
    if (cached_) return;
    // next(i) makes a missing cache and sets it to (i + 1, the position after the i-th entry): the table has
    // not changed since the walk found that position.
    table_->next(index_ - 1);
    cached_ = true;
  }

  // visit(key, value) for each entry, answering whether to go on.
  template <class Visit>
  void run(Visit&& visit) {
    try {
      walk(visit);
    } catch (...) {
      // An exception from a visit leaves the cache at the entry being visited.
      if (index_ > 0) cache();
      throw;
    }
  }

 private:
  template <class Visit>
  void walk(Visit& visit) {
    using namespace hashtable;
    const bool dontEnum = table_->hasDontEnumSupport();
    Atom* a = table_->entries();
    uint32_t w = table_->words();
    uint32_t position = findNth(a, w, 1, dontEnum);
    for (int32_t index = 1;; index++) {
      if (!positionInRange(position, w)) return setCache(0, 0);
      index_ = index;
      setCache(uint64_t(index), position);
      const Atom* entry = a + (position & ~kIntegerPass);
      if (!visit(dontEnum ? entry[0] & ~kDontEnumBit : entry[0], entry[1])) return cache();
      if (!cached_) {
        // Nothing but this walk has been at the table (it would have been given the cache first).
        position = nextPosition(a, w, position, dontEnum);
        continue;
      }
      // enumerate's step, on the table as it is now.
      a = table_->entries();
      w = table_->words();
      if (uint32_t(index) > w) return setCache(0, 0);
      uint32_t at = a[w] == uint64_t(index) ? uint32_t(a[w + 1]) : findNth(a, w, uint32_t(index), dontEnum);
      if (!positionInRange(at, w)) return setCache(0, 0);
      position = nextPosition(a, w, at, dontEnum);
    }
  }

  void setCache(uint64_t index, uint64_t position) {
    if (!cached_) return;
    Atom* a = table_->entries();
    a[table_->words()] = index;
    a[table_->words() + 1] = position;
  }

  InlineHashtable* table_;
  TableWalk* outer_;
  bool cached_;
  int32_t index_ = 0;
};

}  // namespace korvex::json
