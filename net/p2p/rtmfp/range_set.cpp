// The range walks of `RangeSet` and `RangeCountSet`. Bounds at the ends of the 64-bit range saturate, so the
// number 2^64 − 1 joins its neighbour like any other.
#include "net/p2p/rtmfp/range_set.h"

namespace rtmfp {

namespace {

uint64_t saturatingNext(uint64_t v) {
  return v == UINT64_MAX ? v : v + 1;
}
uint64_t saturatingPrevious(uint64_t v) {
  return v == 0 ? v : v - 1;
}

// Overlapping or adjacent.
bool rangesTouch(uint64_t low1, uint64_t high1, uint64_t low2, uint64_t high2) {
  return saturatingNext(high1) >= low2 && high2 >= saturatingPrevious(low1);
}

bool appendCounted(HandleList* output, uint64_t low, uint64_t high, int32_t count) {
  auto* piece = new CountedRange(low, high, count);
  bool added = output->append(piece) > 0;
  piece->release();
  return added;
}

}  // namespace

RangeSet::RangeSet() : ranges_(retainRef, releaseObject) {}

bool RangeSet::addRange(uint64_t low, uint64_t high) {
  if (high < low) return true;
  int32_t h = ranges_.lastHandle();
  for (; h > 0; h = ranges_.previous(h)) {
    Range* r = at(h);
    if (rangesTouch(r->low, r->high, low, high)) break;
    if (r->high < low) {
      auto* added = new Range(low, high);
      bool ok = ranges_.insertAfter(h, added) > 0;
      added->release();
      return ok;
    }
  }
  if (h <= 0) {
    auto* added = new Range(low, high);
    bool ok = ranges_.prepend(added) > 0;
    added->release();
    return ok;
  }
  Range* widened = at(h);
  if (low < widened->low) widened->low = low;
  if (high > widened->high) widened->high = high;
  for (int32_t below = ranges_.previous(h); below > 0; below = ranges_.previous(h)) {
    Range* r = at(below);
    if (!rangesTouch(r->low, r->high, widened->low, widened->high)) break;
    if (r->low < widened->low) widened->low = r->low;
    ranges_.remove(below);
  }
  return true;
}

void RangeSet::removeRange(uint64_t low, uint64_t high) {
  if (high < low) return;
  for (int32_t h = ranges_.firstHandle(); h > 0;) {
    Range* r = at(h);
    int32_t following = ranges_.next(h);
    if (r->low > high) return;
    if (r->high >= low) {
      if (r->low < low && r->high > high) {
        auto* upper = new Range(high + 1, r->high);
        r->high = low - 1;
        ranges_.insertAfter(h, upper);
        upper->release();
        return;
      }
      if (r->low < low) {
        r->high = low - 1;
      } else if (r->high > high) {
        r->low = high + 1;
        return;
      } else {
        ranges_.remove(h);
      }
    }
    h = following;
  }
}

bool RangeSet::contains(uint64_t value) const {
  for (int32_t h = ranges_.firstHandle(); h > 0; h = ranges_.next(h)) {
    Range* r = at(h);
    if (value < r->low) return false;
    if (value <= r->high) return true;
  }
  return false;
}

bool RangeSet::addAll(const RangeSet* other) {
  if (!other || other == this) return true;
  bool ok = true;
  for (int32_t h = other->ranges_.firstHandle(); h > 0; h = other->ranges_.next(h))
    ok = addRange(other->at(h)->low, other->at(h)->high) && ok;
  return ok;
}

void RangeSet::removeAll(const RangeSet* other) {
  if (!other) return;
  if (other == this) return clear();
  for (int32_t h = other->ranges_.firstHandle(); h > 0; h = other->ranges_.next(h))
    removeRange(other->at(h)->low, other->at(h)->high);
}

bool RangeSet::addComplementOf(const RangeSet* other) {
  if (!other) return false;
  RangeSet complement;
  complement.addRange(0, UINT64_MAX);
  complement.removeAll(other);
  return addAll(&complement);
}

void RangeSet::intersectWith(const RangeSet* other) {
  if (!other || other == this) return;
  RangeSet outside;
  outside.addComplementOf(other);
  removeAll(&outside);
}

uint64_t RangeSet::lowest() const {
  return isEmpty() ? 0 : firstRange()->low;
}

uint64_t RangeSet::highest() const {
  return isEmpty() ? 0 : lastRange()->high;
}

uint64_t RangeSet::valueCount() const {
  uint64_t total = 0;
  for (int32_t h = ranges_.firstHandle(); h > 0; h = ranges_.next(h)) {
    Range* r = at(h);
    if (r->low == 0 && r->high == UINT64_MAX) return UINT64_MAX;
    total += r->high - r->low + 1;
  }
  return total;
}

bool RangeSet::forEachRange(RangeFn callback, void* userData) const {
  bool result = true;
  for (int32_t h = ranges_.firstHandle(); h > 0 && result; h = ranges_.next(h))
    result = callback(at(h)->low, at(h)->high, userData);
  return result;
}

bool RangeSet::forEachValue(ValueFn callback, void* userData) const {
  for (int32_t h = ranges_.firstHandle(); h > 0; h = ranges_.next(h)) {
    for (uint64_t v = at(h)->low;; ++v) {
      if (!callback(v, userData)) return false;
      if (v == at(h)->high) break;
    }
  }
  return true;
}

RangeCountSet::RangeCountSet() : ranges_(retainRef, releaseObject) {}

bool RangeCountSet::insertBefore(int32_t handle, uint64_t low, uint64_t high, int32_t count) {
  auto* piece = new CountedRange(low, high, count);
  bool ok = ranges_.insertBefore(handle, piece) > 0;
  piece->release();
  return ok;
}

bool RangeCountSet::addRange(uint64_t low, uint64_t high) {
  if (high < low) return true;
  int32_t h = ranges_.firstHandle();
  for (; h > 0; h = ranges_.next(h)) {
    CountedRange* r = at(h);
    if (r->high < low) continue;
    if (r->low > high) break;
    if (low < r->low && !insertBefore(h, low, r->low - 1, 1)) return false;
    if (r->low < low) {
      if (!insertBefore(h, r->low, low - 1, r->count)) return false;
      r->low = low;
    }
    if (r->high > high) {
      auto* upper = new CountedRange(high + 1, r->high, r->count);
      bool ok = ranges_.insertAfter(h, upper) > 0;
      upper->release();
      if (!ok) return false;
      r->high = high;
      ++r->count;
      return true;
    }
    ++r->count;
    if (r->high >= high) return true;
    low = r->high + 1;
  }
  return insertBefore(h > 0 ? h : 0, low, high, 1);
}

bool RangeCountSet::addAll(const RangeSet* ranges) {
  if (!ranges) return false;
  struct Adder {
    static bool add(uint64_t low, uint64_t high, void* self) {
      return static_cast<RangeCountSet*>(self)->addRange(low, high);
    }
  };
  return ranges->forEachRange(Adder::add, this);
}

bool RangeCountSet::countsOver(const RangeSet* ranges, HandleList* output) const {
  if (!ranges || !output) return false;
  struct Walk {
    const RangeCountSet* self;
    HandleList* output;
    static bool piece(uint64_t low, uint64_t high, void* data) {
      auto* walk = static_cast<Walk*>(data);
      const HandleList& counted = walk->self->ranges_;
      for (int32_t h = counted.firstHandle(); h > 0 && low <= high; h = counted.next(h)) {
        CountedRange* r = walk->self->at(h);
        if (r->high < low) continue;
        if (r->low > high) break;
        if (low < r->low) {
          if (!appendCounted(walk->output, low, r->low - 1, 0)) return false;
          low = r->low;
        }
        uint64_t end = r->high < high ? r->high : high;
        if (!appendCounted(walk->output, low, end, r->count)) return false;
        if (end == high) return true;
        low = end + 1;
      }
      return appendCounted(walk->output, low, high, 0);
    }
  };
  Walk walk{this, output};
  return ranges->forEachRange(Walk::piece, &walk);
}

}  // namespace rtmfp
