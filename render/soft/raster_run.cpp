// The run pool of the anti-aliased scan loop.
#include "render/soft/raster_run.h"

#include <algorithm>
#include <new>

namespace coreplayer {

void RRun::copyFrom(const RRun& o) {
  x0 = o.x0;
  x1 = o.x1;
  sampleCount = o.sampleCount;
  nonSolid = o.nonSolid;
  samplesDiffer = o.samplesDiffer;
  multiFill = o.multiFill;
  needsStack = o.needsStack;
  for (int s = 0; s < o.sampleCount; s++) {
    depth[s] = o.depth[s];
    std::copy(o.stacks[s], o.stacks[s] + o.depth[s], stacks[s]);
  }
}

RRun* RRunAllocator::next() {
  if (used_ == runs_.size()) {
    if (runs_.size() >= maxRuns_) return nullptr;
    try {
      runs_.push_back(std::make_unique<RRun>());
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  RRun* r = runs_[used_++].get();
  r->clearHeader();
  return r;
}

}  // namespace coreplayer
