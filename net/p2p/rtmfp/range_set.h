// `RangeSet`: a set of unsigned 64-bit numbers (sequence numbers of messages, fragments, packets) kept as
// ascending ranges that are disjoint and never adjacent, so every set has one representation.
// `RangeCountSet`: how many times each number was added, as ascending disjoint counted ranges.
#pragma once

#include <cstdint>

#include "net/p2p/rtmfp/handle_list.h"
#include "net/p2p/rtmfp/ref_object.h"

namespace rtmfp {

class Range : public RefObject {
 public:
  Range(uint64_t low, uint64_t high) : low(low), high(high) {}
  uint64_t low;
  uint64_t high;
};

class CountedRange : public RefObject {
 public:
  CountedRange(uint64_t low, uint64_t high, int32_t count) : low(low), high(high), count(count) {}
  uint64_t low;
  uint64_t high;
  int32_t count;
};

class RangeSet : public RefObject {
 public:
  using RangeFn = bool (*)(uint64_t low, uint64_t high, void* userData);
  using ValueFn = bool (*)(uint64_t value, void* userData);

  RangeSet();

  void add(uint64_t value) { addRange(value, value); }
  void remove(uint64_t value) { removeRange(value, value); }
  bool addRange(uint64_t low, uint64_t high);
  void removeRange(uint64_t low, uint64_t high);
  bool contains(uint64_t value) const;
  bool addAll(const RangeSet* other);
  void removeAll(const RangeSet* other);
  bool addComplementOf(const RangeSet* other);
  void intersectWith(const RangeSet* other);

  uint64_t lowest() const;
  uint64_t highest() const;
  const Range* firstRange() const { return static_cast<const Range*>(ranges_.first()); }
  const Range* lastRange() const { return static_cast<const Range*>(ranges_.last()); }
  bool isEmpty() const { return ranges_.count() == 0; }
  int32_t rangeCount() const { return ranges_.count(); }
  // The number of values; the full set 0 to 2^64 − 1 reports 2^64 − 1.
  uint64_t valueCount() const;

  bool forEachRange(RangeFn callback, void* userData) const;
  bool forEachValue(ValueFn callback, void* userData) const;
  void clear() { ranges_.clear(); }

 private:
  Range* at(int32_t handle) const { return static_cast<Range*>(ranges_.valueAt(handle)); }
  HandleList ranges_;
};

class RangeCountSet : public RefObject {
 public:
  RangeCountSet();

  bool addRange(uint64_t low, uint64_t high);
  bool addAll(const RangeSet* ranges);
  // For each range of `ranges`, its pieces in ascending order as `CountedRange`s appended to `output` (which
  // should retain them), uncovered pieces with count 0.
  bool countsOver(const RangeSet* ranges, HandleList* output) const;
  const HandleList& ranges() const { return ranges_; }
  void clear() { ranges_.clear(); }

 private:
  CountedRange* at(int32_t handle) const { return static_cast<CountedRange*>(ranges_.valueAt(handle)); }
  bool insertBefore(int32_t handle, uint64_t low, uint64_t high, int32_t count);
  HandleList ranges_;
};

}  // namespace rtmfp
