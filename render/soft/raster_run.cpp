// The record of the current pixel row of the anti-aliased scan loop: the growth of its stores.
#include "render/soft/raster_run.h"

#include <algorithm>
#include <new>

namespace coreplayer {

const RRowRecord::Stretch RRowRecord::kPast = {INT32_MAX, INT32_MAX, 0, 0, 0, nullptr, 0};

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
