// A set of non-negative integers as 64-bit words: four words inline, a zero-filled heap block once a larger
// integer arrives (the word count doubles until the integer fits). Used for the parameter registers of a
// legacy frame.
#pragma once

#include <cstddef>
#include <cstdint>

namespace diag {

class GrowableBitSet {
 public:
  static constexpr uint32_t kInlineWords = 4;

  GrowableBitSet() = default;
  ~GrowableBitSet();
  GrowableBitSet(const GrowableBitSet&) = delete;
  GrowableBitSet& operator=(const GrowableBitSet&) = delete;

  void add(uint32_t n);
  bool contains(uint32_t n) const;
  uint32_t wordCount() const { return count_; }

 private:
  uint64_t* words() { return heap_ ? heap_ : inline_; }
  const uint64_t* words() const { return heap_ ? heap_ : inline_; }

  uint32_t count_ = kInlineWords;
  uint64_t inline_[kInlineWords] = {};
  uint64_t* heap_ = nullptr;
};

}  // namespace diag
