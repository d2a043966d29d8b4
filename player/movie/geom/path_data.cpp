// GraphicsPathData storage (growth and memory accounting) and the two bounds walks over its ranges.
// The collector is told the arrays' sizes in bytes, as the external memory kind 1.
#include "player/movie/geom/path_data.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "player/movie/geom/fixed_arith.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/fixed_malloc.h"
#include "vm/gc/gc.h"

namespace coreplayer {

namespace {

constexpr int kExternalKind = 1;

SPOINT rintPoint(float x, float y) {
  return {rintToInt32(x), rintToInt32(y)};
}

SRECT spanOf(SPOINT a, SPOINT b) {
  return {std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y)};
}

void unite(SRECT* fill, SRECT* stroke, const SRECT& r, int32_t halfWidth) {
  *fill = SRECT::unionWith(*fill, r);
  *stroke = SRECT::unionWith(*stroke, SRECT::outset(r, halfWidth));
}

// One axis of the exact quadratic bounds: the anchors' range, and the extremum when one lies inside the
// segment.
struct AxisRange {
  int32_t lo, hi;
  bool extremum;
  int32_t extreme;
};

AxisRange quadraticAxis(int32_t a1, int32_t k, int32_t a2) {
  AxisRange r{std::min(a1, a2), std::max(a1, a2), false, 0};
  int64_t num = int64_t{a1} - k, den = int64_t{a1} - 2 * int64_t{k} + a2;
  bool sameSign = (num == 0 && den != 0) || (num > 0 && den > 0) || (num < 0 && den < 0);
  if (!sameSign || std::llabs(num) > std::llabs(den)) return r;
  int64_t t = num == 0 ? 0 : fixedDiv(num, den);
  int64_t t2 = (t * t + 0x8000) >> 16;
  uint32_t e = static_cast<uint32_t>(a1) - 2u * static_cast<uint32_t>((t * num + 0x8000) >> 16) +
               static_cast<uint32_t>((t2 * den + 0x8000) >> 16);
  r.extremum = true;
  r.extreme = static_cast<int32_t>(e);
  return r;
}

}  // namespace

// ---- AccountedArray ----

template <typename T>
void AccountedArray<T>::grow(uint64_t request) {
  if (request < 5) request = 4;
  if (request <= capacity_) return;
  uint64_t wanted = request + request / 4;
  if (wanted > kMaxElements) QZgc::abortTooLargeAllocation();
  T* block = static_cast<T*>(QZgc::systemAlloc(static_cast<size_t>(wanted) * sizeof(T)));
  if (gc_) gc_->signalExternalAlloc(static_cast<size_t>(wanted) * sizeof(T), kExternalKind);
  if (count_ > 0) std::memcpy(block, data_, size_t{count_} * sizeof(T));
  if (data_) {
    QZgc::systemFree(data_);
    if (gc_) gc_->signalExternalFree(size_t{capacity_} * sizeof(T), kExternalKind);
  }
  data_ = block;
  capacity_ = static_cast<uint32_t>(wanted);
}

template <typename T>
T* AccountedArray<T>::append(uint32_t n, uint32_t* first, uint32_t* end) {
  uint64_t total = uint64_t{count_} + n;
  grow(total);
  *first = count_;
  *end = static_cast<uint32_t>(total);
  T* start = data_ + count_;
  count_ = static_cast<uint32_t>(total);
  return start;
}

template <typename T>
void AccountedArray<T>::copyFrom(const AccountedArray& other) {
  count_ = 0;
  grow(other.count_);
  if (other.count_ > 0) std::memcpy(data_, other.data_, size_t{other.count_} * sizeof(T));
  count_ = other.count_;
}

template <typename T>
void AccountedArray<T>::release() {
  count_ = 0;
  if (!data_) return;
  QZgc::systemFree(data_);
  if (gc_) gc_->signalExternalFree(size_t{capacity_} * sizeof(T), kExternalKind);
  data_ = nullptr;
  capacity_ = 0;
}

template class AccountedArray<int32_t>;
template class AccountedArray<float>;

// ---- GraphicsPathData ----

GraphicsPathData::GraphicsPathData(QZgc::GC* gc) {
  commands.bind(gc);
  data.bind(gc);
  uvt.bind(gc);
  commands.grow(kInitialRequest);
  data.grow(kInitialRequest);
  uvt.grow(kInitialRequest);
}

std::unique_ptr<GraphicsPathData> GraphicsPathData::copy(const GraphicsPathData& source, QZgc::GC* gc) {
  auto d = std::make_unique<GraphicsPathData>(gc);
  d->commands.copyFrom(source.commands);
  d->data.copyFrom(source.data);
  d->uvt.copyFrom(source.uvt);
  return d;
}

void GraphicsPathData::clear() {
  commands.clear();
  data.clear();
  uvt.clear();
}

void GraphicsPathData::destroy() {
  commands.release();
  data.release();
  uvt.release();
}

int pathCommandPairs(int32_t command, int swfVersion) {
  switch (command) {
    case kPathNoOp:
      return 0;
    case kPathMoveTo:
    case kPathLineTo:
      return 1;
    case kPathCurveTo:
    case kPathWideMoveTo:
    case kPathWideLineTo:
      return 2;
    case kPathCubicCurveTo:
      return swfVersion >= kCubicPathVersion ? 3 : 0;
    default:
      return -1;
  }
}

int32_t strokeHalfWidth(int32_t lineWidth, int32_t miter) {
  int64_t h = (int64_t{lineWidth} + 1) / 2;
  if (miter > 0) {
    int64_t mitered = int64_t{lineWidth} * (int64_t{miter} + 256) / 512;
    if (mitered > h) h = mitered;
  }
  return static_cast<int32_t>(std::clamp<int64_t>(h, INT32_MIN, INT32_MAX));
}

SRECT quadraticCurveBounds(SPOINT a1, SPOINT control, SPOINT a2) {
  AxisRange x = quadraticAxis(a1.x, control.x, a2.x), y = quadraticAxis(a1.y, control.y, a2.y);
  // An anchor range starting at the empty marker reads as an empty rectangle, which the extreme values
  // replace instead of widening.
  bool replace = x.lo == SRECT::kEmpty;
  for (AxisRange* a : {&x, &y}) {
    if (!a->extremum) continue;
    if (replace) {
      a->lo = a->hi = a->extreme;
    } else {
      a->lo = std::min(a->lo, a->extreme);
      a->hi = std::max(a->hi, a->extreme);
    }
  }
  return {x.lo, x.hi, y.lo, y.hi};
}

void cubicBounds(const float cubic[8], float out[4]) {
  for (int axis = 0; axis < 2; axis++) {
    double p0 = cubic[axis], p1 = cubic[2 + axis], p2 = cubic[4 + axis], p3 = cubic[6 + axis];
    double lo = std::min(p0, p3), hi = std::max(p0, p3);
    // The derivative is 3 (a t^2 + b t + c); its roots inside (0, 1) are the extrema.
    double a = -p0 + 3 * p1 - 3 * p2 + p3, b = 2 * (p0 - 2 * p1 + p2), c = p1 - p0;
    double roots[2];
    int n = 0;
    if (a == 0) {
      if (b != 0) roots[n++] = -c / b;
    } else {
      double disc = b * b - 4 * a * c;
      if (disc >= 0) {
        double s = std::sqrt(disc);
        roots[n++] = (-b + s) / (2 * a);
        roots[n++] = (-b - s) / (2 * a);
      }
    }
    for (int i = 0; i < n; i++) {
      double t = roots[i];
      if (!(t > 0 && t < 1)) continue;
      double u = 1 - t;
      double v = u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    out[2 * axis] = static_cast<float>(lo);
    out[2 * axis + 1] = static_cast<float>(hi);
  }
}

void addPointToRect(SRECT* r, SPOINT p) {
  if (r->isEmpty()) {
    *r = {p.x, p.x, p.y, p.y};
    return;
  }
  r->xmin = std::min(r->xmin, p.x);
  r->xmax = std::max(r->xmax, p.x);
  r->ymin = std::min(r->ymin, p.y);
  r->ymax = std::max(r->ymax, p.y);
}

void GraphicsPathData::pathBounds(const GraphicsPathRange& range, int swfVersion, int32_t lineWidth,
                                  int32_t miter, SRECT* fillBounds, SRECT* strokeBounds, SPOINT* pen) const {
  fillBounds->setEmpty();
  strokeBounds->setEmpty();
  int32_t h = strokeHalfWidth(lineWidth, miter);
  float px = static_cast<float>(pen->x), py = static_cast<float>(pen->y);
  // Ranges come from the drawing calls; they are still held to what the arrays contain.
  uint32_t endCommand = std::min(range.endCommand, commands.count());
  uint32_t endData = std::min(range.endData, data.count());
  const float* d = data.data();
  uint32_t di = range.firstData;
  for (uint32_t ci = range.firstCommand; ci < endCommand && di < endData; ci++) {
    int32_t command = commands.data()[ci];
    int pairs = pathCommandPairs(command, swfVersion);
    if (pairs < 0 || uint64_t{di} + 2u * static_cast<uint32_t>(pairs) > endData) break;
    const float* q = d + di;
    di += 2u * static_cast<uint32_t>(pairs);
    switch (command) {
      case kPathMoveTo:
        px = q[0];
        py = q[1];
        break;
      case kPathWideMoveTo:
        px = q[2];
        py = q[3];
        break;
      case kPathLineTo:
      case kPathWideLineTo: {
        const float* to = command == kPathLineTo ? q : q + 2;
        unite(fillBounds, strokeBounds, spanOf(rintPoint(px, py), rintPoint(to[0], to[1])), h);
        px = to[0];
        py = to[1];
        break;
      }
      case kPathCurveTo:
        unite(fillBounds, strokeBounds,
              quadraticCurveBounds(rintPoint(px, py), rintPoint(q[0], q[1]), rintPoint(q[2], q[3])), h);
        px = q[2];
        py = q[3];
        break;
      case kPathCubicCurveTo: {
        if (pairs == 0) break;
        const float cubic[8] = {px, py, q[0], q[1], q[2], q[3], q[4], q[5]};
        float b[4];
        cubicBounds(cubic, b);
        SRECT r{rintToInt32(b[0]), rintToInt32(b[1]), rintToInt32(b[2]), rintToInt32(b[3])};
        unite(fillBounds, strokeBounds, r, h);
        px = q[4];
        py = q[5];
        break;
      }
      default:
        break;
    }
  }
  *pen = rintPoint(px, py);
}

void GraphicsPathData::vertexBounds(const GraphicsTriangleRange& range, int32_t lineWidth, int32_t miter,
                                    SRECT* fillBounds, SRECT* strokeBounds) const {
  fillBounds->setEmpty();
  strokeBounds->setEmpty();
  uint32_t endData = std::min(range.endData, data.count());
  for (uint32_t i = range.firstData; i + 1 < endData; i += 2) {
    SPOINT p = rintPoint(data.data()[i], data.data()[i + 1]);
    addPointToRect(fillBounds, p);
    addPointToRect(strokeBounds, p);
  }
  *strokeBounds = SRECT::outset(*strokeBounds, strokeHalfWidth(lineWidth, miter));
}

}  // namespace coreplayer
