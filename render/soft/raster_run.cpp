// The record of the current pixel row of the anti-aliased scan loop: the growth of its stores.
#include "render/soft/raster_run.h"

#include <algorithm>
#include <new>

namespace coreplayer {

const RRowRecord::Stretch RRowRecord::kPast = {INT32_MAX, INT32_MAX, 0, 0, 0, 0, nullptr, 0};

void RRowRecord::repeat(uint32_t first, uint32_t n) {
  if (sublines_ == 0 || sublines_ > RRun::kMaxSamples || n == 0) return;
  if (stretchesUsed_ == stretches_.size() && !growStretches()) return;
  Stretch* const block = stretches_.data() + first;
  // One more repeat for each of the n stretches: from the first on, and no more from the one after them
  // (which may be this entry).
  block[0].repeatChange++;
  const bool endsHere = first + n == stretchesUsed_;
  if (!endsHere) block[n].repeatChange--;
  stretches_[stretchesUsed_] = {
      block[0].x0, block[n - 1].x1, first, 0, 0, static_cast<int8_t>(endsHere ? -1 : 0), nullptr, n};
  stretchesUsed_++;
  repeated_ = true;
}

bool RRowRecord::growStretches() {
  try {
    stretches_.resize(std::max<size_t>(64, 2 * stretches_.size()));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool RRowRecord::growRecords() {
  try {
    records_.resize(std::max(size_t{recordsUsed_} + RRun::kMaxStack, 2 * records_.size()));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool RRowRecord::expandRepeats() {
  if (!repeated_) return true;
  repeated_ = false;
  const int n = sublines_ < RRun::kMaxSamples ? sublines_ : RRun::kMaxSamples;
  auto end = [&](int s) { return s + 1 < n ? sublineStart_[s + 1] : stretchesUsed_; };
  size_t total = 0;
  for (uint32_t i = 0; i < stretchesUsed_; i++) {
    total += stretches_[i].depth == 0 ? stretches_[i].solid : 1;
  }
  try {
    if (expanded_.size() < total) expanded_.resize(total);
  } catch (const std::bad_alloc&) {
    // The row is emitted with the stretches it has.
    uint32_t out = 0;
    for (int s = 0; s < n; s++) {
      const uint32_t from = sublineStart_[s], to = end(s);
      sublineStart_[s] = out;
      for (uint32_t i = from; i < to; i++) {
        if (stretches_[i].depth != 0) stretches_[out++] = stretches_[i];
      }
    }
    stretchesUsed_ = out;
    return false;
  }
  uint32_t out = 0;
  for (int s = 0; s < n; s++) {
    const uint32_t from = sublineStart_[s], to = end(s);
    sublineStart_[s] = out;
    for (uint32_t i = from; i < to; i++) {
      const Stretch& st = stretches_[i];
      if (st.depth != 0) {
        expanded_[out++] = st;
      } else {
        for (uint64_t k = 0; k < st.solid; k++) expanded_[out++] = stretches_[st.first + k];
      }
    }
  }
  stretches_.swap(expanded_);
  stretchesUsed_ = out;
  return true;
}

bool RRowRecord::prepareCoverage(int32_t first, int32_t last) {
  coverFirst_ = first;
  coverLast_ = last;
  if (last < first) return false;
  const size_t columns = static_cast<size_t>(int64_t{last} - first) + 1;
  try {
    if (steps_.size() < columns) steps_.resize(columns);
    if (parts_.size() < columns) parts_.resize(columns);
    if (marks_.size() < (columns >> 6) + 1) marks_.resize((columns >> 6) + 1);
    if (erased_ && countSteps_.size() < columns) {
      countSteps_.resize(columns);
      countParts_.resize(columns);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace coreplayer
