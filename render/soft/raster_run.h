// A run of the current pixel row while anti-aliasing: its extent in sub-pixel columns and, for every
// sub-scanline recorded so far, the stack of visible colour records from the top down. Runs live for one
// pixel row and come from a pool that is rewound per row.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace coreplayer {

class RColor;

struct RRun {
  static constexpr int kMaxSamples = 16;
  static constexpr int kMaxStack = 24;

  RRun* next = nullptr;
  int32_t x0 = 0, x1 = 0;
  int32_t sampleCount = 0;
  uint8_t nonSolid = 0;
  uint8_t samplesDiffer = 0;
  uint8_t multiFill = 0;
  uint8_t needsStack = 0;
  uint8_t depth[kMaxSamples] = {};
  RColor* stacks[kMaxSamples][kMaxStack];

  void clearHeader() {
    next = nullptr;
    sampleCount = 0;
    nonSolid = samplesDiffer = multiFill = needsStack = 0;
  }
  // Copies the header and the recorded samples (what a split's right part needs).
  void copyFrom(const RRun& o);
};

class RRunAllocator {
 public:
  explicit RRunAllocator(size_t maxRuns = SIZE_MAX) : maxRuns_(maxRuns) {}
  // A run with a cleared header, or null when the pool cannot grow.
  RRun* next();
  // Reuses every run from the first one (runs live for one pixel row).
  void rewind() { used_ = 0; }

 private:
  std::vector<std::unique_ptr<RRun>> runs_;
  size_t used_ = 0;
  size_t maxRuns_;
};

}  // namespace coreplayer
