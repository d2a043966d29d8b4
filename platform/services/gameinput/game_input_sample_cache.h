// A device's cache of control samples: `rows` rows of `columns` values, the oldest row dropped once it is
// full, read back oldest first and then started over. A ring: recording never moves the rows already kept.
#pragma once

#include <cstdint>
#include <vector>

namespace coreplayer {

class GameInputSampleCache {
 public:
  // Empty, and cleared of its storage, when rows or columns is 0.
  void reset(uint32_t rows, uint32_t columns);
  void clear() { reset(0, 0); }
  bool active() const { return rows_ > 0 && columns_ > 0; }
  uint32_t rows() const { return rows_; }
  uint32_t columns() const { return columns_; }
  // The rows kept since the last read (at most rows()).
  uint32_t kept() const { return count_; }

  // One row of `columns` values.
  void record(const double* values);
  // Appends the kept rows to `out`, oldest first, and starts over; answers their number.
  uint32_t take(std::vector<double>& out);

 private:
  std::vector<double> values_;
  uint32_t rows_ = 0;
  uint32_t columns_ = 0;
  uint32_t head_ = 0;  // the oldest kept row
  uint32_t count_ = 0;
};

}  // namespace coreplayer
