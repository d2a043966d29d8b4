// The fill sweep: a vertical line moves towards larger x over one fill group's edges, keeps the edges it
// crosses in y order, finds the crossings of neighbours as it goes and cuts every filled span between two
// event columns into a trapezoid, linked to the one it continues. The queue starts with room for 8 events per
// edge and grows; links and trapezoid indices are 16-bit, so a group beyond kGPUMaxTrapezoids is refused.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "platform/host/log.h"
#include "render/gl/renderer/gl_buffer.h"
#include "render/gl/vector/gpu_fill_group.h"
#include "render/gl/vector/gpu_shape.h"

namespace coreplayer {

int compareSweepEvents(const SweepEvent& a, const SweepEvent& b, const std::vector<GPUEdge>& edges) {
  if (a.x != b.x) return a.x < b.x ? -1 : 1;
  if (a.y != b.y) return a.y < b.y ? -1 : 1;
  if (a.kind != b.kind) return a.kind < b.kind ? -1 : 1;
  auto normalised = [](int64_t dx, int64_t dy, int64_t* ox, int64_t* oy) {
    if (dx < 0) dx = -dx, dy = -dy;
    if (dx == 0 && dy == 0) dy = 1;
    *ox = dx, *oy = dy;
  };
  int64_t ax, ay, bx, by;
  normalised(a.dx, a.dy, &ax, &ay);
  normalised(b.dx, b.dy, &bx, &by);
  int64_t pa = bx * ay, pb = ax * by;
  if (pa != pb) return pa < pb ? -1 : 1;
  if (pa == 0 && ay != by) return ay < by ? -1 : 1;
  auto curvature = [&edges](uint32_t index) -> int64_t {
    const GPUEdge& e = edges[index];
    return e.straight() ? 0 : int64_t(e.y0) + e.y1 - 2 * int64_t(e.cy);
  };
  int64_t ka = curvature(a.edge), kb = curvature(b.edge);
  if (ka != kb) return ka < kb ? -1 : 1;
  return 0;
}

GPUFillGroup::GPUFillGroup(GPUShape* owner, int32_t styleIndex, bool evenOdd)
    : styleIndex_(styleIndex), owner_(owner), evenOdd_(evenOdd) {}

GPUFillGroup::~GPUFillGroup() = default;

// An edge the sweep line crosses (a field of the sweep, which the fill group's header names, so it cannot
// live in an unnamed namespace).
struct ActiveSweepEdge {
  int32_t prevY = 0, curY = 0, midY = 0;
  int32_t dx = 0, dy = 0;
  SweepEvent event;
  uint32_t edge = 0;
};

namespace {

int32_t truncateToInt32(float v) {
  if (!(v > -2147483520.0f)) return INT32_MIN;  // also NaN
  if (v >= 2147483520.0f) return INT32_MAX;
  return int32_t(v);
}

}  // namespace

class FillSweep {
 public:
  FillSweep(GPUFillGroup& group, const std::vector<GPUEdge>& edges) : group_(group), edges_(edges) {}

  bool run() {
    const std::vector<uint16_t>& list = group_.edgeList_;
    heap_.reserve(list.size() * 8);
    active_.reserve(256);
    for (uint16_t index : list) {
      const GPUEdge& e = edges_[index];
      SweepEvent start{float(e.x0), e.y0, e.x1 - e.x0, e.y1 - e.y0, kSweepStart, index, 0};
      SweepEvent end{float(e.x1), e.y1, e.x0 - e.x1, e.y0 - e.y1, kSweepEnd, index, 0};
      if (!e.straight()) {
        GPUIntVector d = e.startDirection();
        start.dx = d.dx, start.dy = d.dy;
        end.dx = e.x1 - e.cx, end.dy = e.y1 - e.cy;
      }
      push(start);
      push(end);
    }
    float prevX = heap_.front().x;
    int32_t prev = columnOf(heap_.front());
    while (!heap_.empty()) {
      SweepEvent ev = pop();
      if (ev.kind == kSweepCrossing) {
        while (!heap_.empty() && sameCrossing(heap_.front(), ev)) pop();
        ++crossings_;
      }
      sweepX_ = ev.x;
      int32_t cur = columnOf(ev);
      if (cur != prev) {
        advanceColumn(prevX, ev.x, cur);
        if (!emitColumn(prev, cur)) return false;
        prevX = ev.x;
        prev = cur;
      }
      handle(ev);
    }
    return true;
  }

  size_t peakEvents() const { return peak_; }
  size_t crossings() const { return crossings_; }

 private:
  // The column boundary an event falls on. Starts and ends lie on whole units; a crossing counts at the
  // next whole unit, so the column that ends there still holds its two edges in their old order (at most one
  // unit past the crossing, where the shape's corners meet) and the next column starts with them exchanged.
  // Counted at the unit below, the next column would start with its two sides exchanged, and the whole
  // chain it begins would fold over area outside the fill.
  static int32_t columnOf(const SweepEvent& ev) {
    return truncateToInt32(ev.kind == kSweepCrossing ? std::ceil(ev.x) : ev.x);
  }

  bool comesFirst(const SweepEvent& a, const SweepEvent& b) const {
    return compareSweepEvents(a, b, edges_) < 0;
  }

  void push(const SweepEvent& ev) {
    heap_.push_back(ev);  // grows past the 8 per edge it was given; a failed growth is the sweep's bad_alloc
    peak_ = std::max(peak_, heap_.size());
    size_t i = heap_.size() - 1;
    while (i > 0) {
      size_t parent = (i - 1) / 2;
      if (comesFirst(heap_[parent], ev)) break;
      heap_[i] = heap_[parent];
      i = parent;
    }
    heap_[i] = ev;
  }

  SweepEvent pop() {
    SweepEvent top = heap_.front();
    SweepEvent moved = heap_.back();
    heap_.pop_back();
    size_t n = heap_.size(), i = 0;
    if (n == 0) return top;
    for (;;) {
      size_t child = 2 * i + 1;
      if (child >= n) break;
      if (child + 1 < n && comesFirst(heap_[child + 1], heap_[child])) ++child;
      if (comesFirst(moved, heap_[child])) break;
      heap_[i] = heap_[child];
      i = child;
    }
    heap_[i] = moved;
    return top;
  }

  static bool sameCrossing(const SweepEvent& a, const SweepEvent& b) {
    bool samePair =
        (a.edge == b.edge && a.otherEdge == b.otherEdge) || (a.edge == b.otherEdge && a.otherEdge == b.edge);
    return a.kind == kSweepCrossing && samePair && a.x == b.x && a.y == b.y && a.dx == b.dx && a.dy == b.dy;
  }

  void advanceColumn(float prevX, float x, int32_t cur) {
    int32_t mid = truncateToInt32(0.5f * (prevX + x));
    for (ActiveSweepEdge& a : active_) {
      const GPUEdge& e = edges_[a.edge];
      a.prevY = a.curY;
      a.midY = e.yAt(mid);
      GPUIntVector d;
      a.curY = e.sampleAt(cur, &d);
      a.dx = d.dx, a.dy = d.dy;
    }
    // Neighbours that changed order across the column are swapped, and their new neighbours tested.
    size_t i = 0;
    while (i + 1 < active_.size()) {
      if (active_[i + 1].midY < active_[i].midY) {
        std::swap(active_[i], active_[i + 1]);
        if (i >= 1) testPair(i - 1, i);
        if (i + 2 < active_.size()) testPair(i + 1, i + 2);
        i = i < 2 ? i + 1 : i - 1;
      } else {
        ++i;
      }
    }
  }

  bool emitTrapezoid(int32_t prev, int32_t cur, const ActiveSweepEdge& a, const ActiveSweepEdge& b) {
    std::vector<GPUTrapezoid>& traps = group_.trapezoids_;
    if (traps.size() >= kGPUMaxTrapezoids) {
      host::logf(1, "GPU shape: fill %d needs more than %zu trapezoids; it is not drawn",
                 int(group_.styleIndex_), kGPUMaxTrapezoids);
      return false;
    }
    GPUTrapezoid t;
    t.xLeft = t.xLeftB = prev;
    t.xRight = t.xRightB = cur;
    t.yA0 = a.prevY, t.yA1 = a.curY;
    t.yB0 = b.prevY, t.yB1 = b.curY;
    t.edgeA = a.edge, t.edgeB = b.edge;
    traps.push_back(t);
    return true;
  }

  bool emitColumn(int32_t prev, int32_t cur) {
    std::vector<GPUTrapezoid>& traps = group_.trapezoids_;
    size_t begin = traps.size();
    if (group_.evenOdd_) {
      for (size_t j = 0; j + 1 < active_.size(); j += 2)
        if (!emitTrapezoid(prev, cur, active_[j], active_[j + 1])) return false;
    } else {
      int64_t winding = 0;
      size_t spanStart = 0;
      for (size_t j = 0; j < active_.size(); ++j) {
        if (winding == 0) spanStart = j;
        winding += (edges_[active_[j].edge].flags & kGPUEdgeNegative) ? -1 : 1;
        if (winding == 0 && !emitTrapezoid(prev, cur, active_[spanStart], active_[j])) return false;
      }
    }
    link(begin, traps.size());
    prevColumnBegin_ = begin;
    prevColumnEnd_ = traps.size();
    return true;
  }

  bool continues(uint32_t previousEdge, uint32_t edge) const {
    if (previousEdge == edge) return true;
    const GPUEdge& p = edges_[previousEdge];
    const GPUEdge& e = edges_[edge];
    return e.x0 == p.x1 && e.y0 == p.y1;
  }

  void link(size_t begin, size_t end) {
    std::vector<GPUTrapezoid>& traps = group_.trapezoids_;
    for (size_t ti = begin; ti < end; ++ti) {
      GPUTrapezoid& t = traps[ti];
      if (t.yA0 == t.yB0) continue;  // a left side that is one point starts a chain
      for (size_t pi = prevColumnBegin_; pi < prevColumnEnd_; ++pi) {
        GPUTrapezoid& p = traps[pi];
        if (p.hasNext() || p.yA1 != t.yA0 || p.yB1 != t.yB0) continue;
        if (!continues(p.edgeA, t.edgeA) || !continues(p.edgeB, t.edgeB)) continue;
        p.next = uint16_t(ti);
        t.prev = int16_t(pi);
        break;
      }
    }
  }

  size_t findActive(uint32_t edge) const {
    for (size_t i = 0; i < active_.size(); ++i)
      if (active_[i].edge == edge) return i;
    return active_.size();
  }

  void handle(const SweepEvent& ev) {
    if (ev.kind == kSweepEnd) {
      size_t i = findActive(ev.edge);
      if (i == active_.size()) return;
      bool between = i > 0 && i + 1 < active_.size();
      active_.erase(active_.begin() + ptrdiff_t(i));
      if (between) testPair(i - 1, i);
    } else if (ev.kind == kSweepCrossing) {
      size_t t = findActive(ev.edge), u = findActive(ev.otherEdge), n = active_.size();
      if (t >= n || u >= n || t >= u) return;
      std::swap(active_[t], active_[u]);
      if (t + 1 != u) testPair(t, t + 1);
      if (t != 0 && t - 1 != u) testPair(t - 1, t);
      if (u + 1 != t && u + 1 < n) testPair(u, u + 1);
      if (u - 1 != t) testPair(u - 1, u);
      testPair(t, u);
    } else {
      // Before the first entry that does not come before the new edge (x taken as equal).
      size_t lo = 0, hi = active_.size();
      while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        const ActiveSweepEdge& a = active_[mid];
        SweepEvent probe{ev.x, a.curY, a.dx, a.dy, a.event.kind, a.edge, 0};
        if (comesFirst(probe, ev))
          lo = mid + 1;
        else
          hi = mid;
      }
      ActiveSweepEdge entry;
      entry.prevY = entry.curY = entry.midY = ev.y;
      entry.dx = ev.dx, entry.dy = ev.dy;
      entry.event = ev;
      entry.edge = ev.edge;
      active_.insert(active_.begin() + ptrdiff_t(lo), entry);
      if (lo > 0) testPair(lo - 1, lo);
      if (lo + 1 < active_.size()) testPair(lo, lo + 1);
    }
  }

  // Queues the pair's first crossing beyond the sweep position, from the direct-mapped pair cache.
  void testPair(size_t i, size_t j) {
    uint32_t ea = active_[i].edge, eb = active_[j].edge;
    // An edge's identity is its byte offset in the shape's edge array.
    uint32_t ida = ea * uint32_t(sizeof(GPUEdge)), idb = eb * uint32_t(sizeof(GPUEdge));
    uint32_t h = (ida / 4 + idb / 4) * 9;
    GPUFillGroup::IntersectionSlot& slot = group_.intersectionCache_[(h ^ (h >> 11)) & 15];
    if (!((slot.a == ea && slot.b == eb) || (slot.a == eb && slot.b == ea))) {
      slot.a = ea, slot.b = eb;
      slot.count = intersectEdges(edges_[ea], edges_[eb], slot.points);
    }
    for (int k = 0; k < slot.count; ++k) {
      if (slot.points[k].x > sweepX_) {
        push({slot.points[k].x, truncateToInt32(slot.points[k].y), 0, -1, kSweepCrossing, ea, eb});
        return;
      }
    }
  }

  GPUFillGroup& group_;
  const std::vector<GPUEdge>& edges_;
  std::vector<SweepEvent> heap_;
  std::vector<ActiveSweepEdge> active_;
  float sweepX_ = 0;
  size_t prevColumnBegin_ = 0, prevColumnEnd_ = 0;
  size_t peak_ = 0;
  size_t crossings_ = 0;
};

bool GPUFillGroup::sweep() {
  trapezoids_.clear();
  for (IntersectionSlot& slot : intersectionCache_) slot = IntersectionSlot();
  bool ok = false;
  if (!edgeList_.empty()) {
    try {
      FillSweep sweep(*this, owner_->edges());
      ok = sweep.run();
      peakEvents_ = sweep.peakEvents();
      crossings_ = sweep.crossings();
    } catch (const std::bad_alloc&) {
      host::logf(1, "GPU shape: fill %d: out of memory in the sweep; it is not drawn", int(styleIndex_));
      ok = false;
    }
  }
  if (!ok) trapezoids_.clear();
  edgeList_.clear();
  edgeList_.shrink_to_fit();
  return ok;
}

}  // namespace coreplayer
