// The sample ring.
#include "platform/services/gameinput/game_input_sample_cache.h"

#include <algorithm>

namespace coreplayer {

void GameInputSampleCache::reset(uint32_t rows, uint32_t columns) {
  if (rows == 0 || columns == 0) rows = columns = 0;
  rows_ = rows;
  columns_ = columns;
  head_ = count_ = 0;
  values_.assign(size_t(rows) * columns, 0.0);
  if (!rows) values_.shrink_to_fit();
}

void GameInputSampleCache::record(const double* values) {
  if (!active()) return;
  uint32_t row;
  if (count_ < rows_) {
    row = head_ + count_;
    if (row >= rows_) row -= rows_;
    count_++;
  } else {
    // Full: the oldest row is overwritten and the next one becomes the oldest.
    row = head_;
    head_ = head_ + 1 == rows_ ? 0 : head_ + 1;
  }
  std::copy(values, values + columns_, values_.begin() + ptrdiff_t(row) * columns_);
}

uint32_t GameInputSampleCache::take(std::vector<double>& out) {
  const uint32_t n = count_;
  out.reserve(out.size() + size_t(n) * columns_);
  for (uint32_t i = 0, row = head_; i < n; i++, row = row + 1 == rows_ ? 0 : row + 1) {
    auto begin = values_.begin() + ptrdiff_t(row) * columns_;
    out.insert(out.end(), begin, begin + columns_);
  }
  head_ = count_ = 0;
  return n;
}

}  // namespace coreplayer
