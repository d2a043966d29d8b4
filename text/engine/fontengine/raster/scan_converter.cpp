#include "text/engine/fontengine/raster/scan_converter.h"

#include <algorithm>
#include <cstring>

#include "text/engine/fontengine/core/fixed_math.h"
#include "text/engine/fontengine/raster/curve_conversion.h"

namespace fontengine {

namespace {

constexpr uint32_t kScanModule = 0x2F;
constexpr EngineError kQuadraticFlattenFailed = engineErrorCode(0x289, kScanModule, kKindGlyphProgram);
constexpr EngineError kCubicFlattenFailed = engineErrorCode(0x295, kScanModule, kKindGlyphProgram);
constexpr EngineError kUnmirrorable = engineErrorCode(0x17C, kScanModule, kKindNumericRange);
constexpr EngineError kBeyondRange = engineErrorCode(0x182, kScanModule, kKindNumericRange);
constexpr EngineError kBitmapTooSmall = engineErrorCode(0x2D2, kScanModule, kKindGlyphProgram);
constexpr EngineError kTooManyPoints = engineErrorCode(0x2A0, kScanModule, kKindGlyphProgram);
constexpr EngineError kTooManyPixels = engineErrorCode(0x2A6, kScanModule, kKindGlyphProgram);

constexpr int64_t kPixel = 0x10000;
// The largest coordinate magnitude an edge may reach: 32767 pixels.
constexpr int64_t kCoordinateLimit = int64_t{32767} << 16;

constexpr int32_t kNone = 0, kUp = 1, kDown = 2;

// One edge piece inside a cell, from its lower end (xl, yl) up to (xu, yu); dir is +1 for an edge drawn
// upward and −1 for one drawn downward.
struct CellPiece {
  int64_t xl, yl, xu, yu;
  int32_t dir;
};

struct ProfileStep {
  int64_t height;
  int32_t winding;
};

struct PieceInfo {
  bool exists;
  uint32_t other;
  int32_t dir;
  int32_t column;
};

// Appends with doubling growth, so a large glyph costs a few resizes rather than one every few elements.
bool appendGrowing(DynArray& a, const void* element) {
  if (a.size() == a.capacity) a.growthStep = std::max<uint32_t>(16, a.capacity);
  return a.append(element);
}

ScanConverter* converterOf(PathConsumer* c) {
  return reinterpret_cast<ScanConverter*>(c);
}

ScanPoint& pointAt(ScanConverter* sc, uint32_t i) {
  return static_cast<ScanPoint*>(sc->points.data())[i];
}

// The piece that begins at point i: toward the next point when it is higher, else toward the previous one
// when that is higher. Contour starts join nothing to the point before them.
PieceInfo pieceInfo(ScanConverter* sc, uint32_t i) {
  const uint32_t n = sc->points.size();
  const ScanPoint& p = pointAt(sc, i);
  PieceInfo info{false, 0, 0, 0};
  if (i + 1 < n && !pointAt(sc, i + 1).startsContour && pointAt(sc, i + 1).y > p.y) {
    info = {true, i + 1, 1, 0};
  } else if (i >= 1 && !p.startsContour && pointAt(sc, i - 1).y > p.y) {
    info = {true, i - 1, -1, 0};
  }
  if (!info.exists) return info;
  info.column = p.x >> 16;
  if (pointAt(sc, info.other).x < p.x && (p.x & 0xFFFF) == 0) --info.column;
  return info;
}

DynArray* rowList(ScanConverter* sc, int32_t row) {
  const int64_t index = int64_t{row} - sc->firstRow;
  if (sc->rows.size() == 0 || index < 0 || index >= sc->rows.size()) return nullptr;
  return static_cast<DynArray*>(sc->rows.data()) + index;
}

// Makes the row list of `row` exist, growing the row array at either end in one step.
DynArray* ensureRow(ScanConverter* sc, int32_t row) {
  DynArray* list = rowList(sc, row);
  if (list) return list;
  const uint32_t had = sc->rows.size();
  // Growing at the front moves every list, so it reserves as many rows again below the one asked for.
  const int32_t first = had == 0 ? row
                        : row >= sc->firstRow
                            ? sc->firstRow
                            : static_cast<int32_t>(std::max<int64_t>(int64_t{row} - had, INT32_MIN / 2));
  const int64_t last = had == 0 ? row : std::max<int64_t>(row, int64_t{sc->firstRow} + had - 1);
  const uint32_t want = static_cast<uint32_t>(last - first + 1);
  const uint32_t shift = had == 0 ? 0 : static_cast<uint32_t>(sc->firstRow - first);
  if (want > sc->rows.capacity && !sc->rows.reserve(std::max(want, sc->rows.capacity * 2))) return nullptr;
  if (!sc->rows.resize(want)) return nullptr;
  DynArray* lists = static_cast<DynArray*>(sc->rows.data());
  if (shift) std::memmove(lists + shift, lists, sizeof(DynArray) * had);
  for (uint32_t i = 0; i < shift; ++i) lists[i].init(sc->allocator, sc->status, sizeof(uint64_t));
  for (uint32_t i = shift + had; i < want; ++i) lists[i].init(sc->allocator, sc->status, sizeof(uint64_t));
  sc->firstRow = first;
  return rowList(sc, row);
}

// Row lists stay sorted by column, then by the y and x of the piece's start.
bool piecePrecedes(ScanConverter* sc, const PieceInfo& a, uint32_t ia, uint32_t ib) {
  const PieceInfo b = pieceInfo(sc, ib);
  if (a.column != b.column) return a.column < b.column;
  const ScanPoint &pa = pointAt(sc, ia), &pb = pointAt(sc, ib);
  if (pa.y != pb.y) return pa.y < pb.y;
  return pa.x < pb.x;
}

bool addPoint(ScanConverter* sc, int32_t x, int32_t y, bool startsContour = false) {
  if (failed(sc->status)) return false;
  if (sc->points.size() >= kMaxScanPoints) {
    setEngineError(sc->status, kTooManyPoints);
    return false;
  }
  const ScanPoint p{x, y, startsContour ? 1 : 0};
  if (!appendGrowing(sc->points, &p)) return false;
  if (!sc->hasPreviousPoint) {
    sc->hasPreviousPoint = true;
    return true;
  }
  const uint32_t i = sc->points.size() - 2;
  const PieceInfo info = pieceInfo(sc, i);
  if (!info.exists) return true;
  DynArray* list = ensureRow(sc, pointAt(sc, i).y >> 16);
  if (!list) return false;
  const uint64_t* entries = static_cast<const uint64_t*>(list->data());
  uint32_t lo = 0, hi = list->size();
  while (lo < hi) {
    const uint32_t mid = (lo + hi) / 2;
    if (piecePrecedes(sc, info, i, static_cast<uint32_t>(entries[mid]))) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  const uint64_t index = i;
  if (list->size() == list->capacity) list->growthStep = std::max<uint32_t>(16, list->capacity);
  return list->insert(lo, &index);
}

// Adds the points where the line crosses pixel boundaries, walking it mirrored toward increasing x and y.
void splitLine(ScanConverter* sc, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  const bool mirrorX = x1 < x0, mirrorY = y1 < y0;
  if ((mirrorX && (x0 == kFixedMin || x1 == kFixedMin)) ||
      (mirrorY && (y0 == kFixedMin || y1 == kFixedMin))) {
    setEngineError(sc->status, kUnmirrorable);
    return;
  }
  const int64_t sx = mirrorX ? -int64_t{x0} : x0, ex = mirrorX ? -int64_t{x1} : x1;
  const int64_t sy = mirrorY ? -int64_t{y0} : y0, ey = mirrorY ? -int64_t{y1} : y1;
  for (int64_t v : {sx, ex, sy, ey}) {
    if (v > kCoordinateLimit || v < -kCoordinateLimit) {
      setEngineError(sc->status, kBeyondRange);
      return;
    }
  }
  if ((sx >> 16) == (ex >> 16) && (sy >> 16) == (ey >> 16)) return;
  const int64_t dx = ex - sx, dy = ey - sy;
  int64_t cx = sx, cy = sy;
  while (!failed(sc->status)) {
    const int64_t cellLeft = (cx >> 16) << 16, cellBottom = (cy >> 16) << 16;
    const int64_t nextX = cellLeft + kPixel, nextY = cellBottom + kPixel;
    const bool crossX = nextX < ex, crossY = nextY < ey;
    if (!crossX && !crossY) break;
    int64_t px, py;
    // Which boundary the line meets first: compare the parameters (nextX − sx)/dx and (nextY − sy)/dy.
    const __int128 atX = static_cast<__int128>(nextX - sx) * dy, atY = static_cast<__int128>(nextY - sy) * dx;
    if (crossX && (!crossY || atX < atY)) {
      px = nextX;
      py = sy + static_cast<int64_t>(atX / dx);
      py = std::min(std::clamp(py, cellBottom, nextY), ey);
    } else if (crossY && (!crossX || atY < atX)) {
      py = nextY;
      px = dx == 0 ? sx : sx + static_cast<int64_t>(atY / dy);
      px = std::min(std::clamp(px, cellLeft, nextX), ex);
    } else {
      px = nextX;
      py = nextY;
    }
    if (!addPoint(sc, static_cast<int32_t>(mirrorX ? -px : px), static_cast<int32_t>(mirrorY ? -py : py)))
      return;
    cx = px;
    cy = py;
  }
}

void moveOrLine(PathConsumer* c, const PathRecord& r) {
  ScanConverter* sc = converterOf(c);
  if (failed(sc->status)) return;
  if (r.kind == kPathMove) {
    if (!sc->contourStartPending) addPoint(sc, sc->currentX, sc->currentY);
    sc->contourStartPending = true;
    sc->moveX = sc->currentX = r.x1;
    sc->moveY = sc->currentY = r.y1;
    sc->direction = kNone;
    return;
  }
  // The start counts too, so that an open contour's first piece lies inside the box.
  sc->bounds.extend(sc->currentX, sc->currentY);
  sc->bounds.extend(r.x1, r.y1);
  if (r.y1 == sc->currentY) {
    sc->currentX = r.x1;
    sc->direction = kNone;
    return;
  }
  const int32_t dir = r.y1 > sc->currentY ? kUp : kDown;
  if (dir != sc->direction) {
    if (sc->contourStartPending) {
      addPoint(sc, sc->currentX, sc->currentY, true);
      sc->contourStartPending = false;
    }
    addPoint(sc, sc->currentX, sc->currentY);
    sc->direction = dir;
  }
  splitLine(sc, sc->currentX, sc->currentY, r.x1, r.y1);
  addPoint(sc, r.x1, r.y1);
  sc->currentX = r.x1;
  sc->currentY = r.y1;
}

void quadTo(PathConsumer* c, const PathRecord& r) {
  ScanConverter* sc = converterOf(c);
  if (failed(sc->status)) return;
  const PathRecord cubic = raiseQuadratic(r);
  if (!flattenCubic(cubic, 0, c)) setEngineError(sc->status, kQuadraticFlattenFailed);
}

void cubicTo(PathConsumer* c, const PathRecord& r) {
  ScanConverter* sc = converterOf(c);
  if (failed(sc->status)) return;
  if (!flattenCubic(r, 0, c)) setEngineError(sc->status, kCubicFlattenFailed);
}

int64_t xAt(const CellPiece& p, int64_t h) {
  if (h <= p.yl) return p.xl;
  if (h >= p.yu) return p.xu;
  return p.xl + (p.xu - p.xl) * (h - p.yl) / (p.yu - p.yl);
}

void sortHeights(DynArray& a) {
  int64_t* v = static_cast<int64_t*>(a.data());
  std::sort(v, v + a.size());
  a.count = static_cast<uint32_t>(std::unique(v, v + a.size()) - v);
}

struct CellResult {
  int64_t area;  // 16.16 pixel area
  int64_t fill;  // 16.16 height whose winding stays non-zero to the right
};

// Exact coverage of one cell: the height is cut into slabs in which no piece starts, ends or crosses
// another and the entering winding is constant; in a slab the covered width is linear in height, so its
// value at mid-slab times the slab height is the slab's exact area.
CellResult sweepCell(ScanConverter* sc, int32_t row, int32_t column) {
  const int64_t bottom = int64_t{row} << 16, top = bottom + kPixel,
                cellRight = (int64_t{column} << 16) + kPixel;
  const CellPiece* pieces = static_cast<const CellPiece*>(sc->cellPieces.data());
  const uint32_t n = sc->cellPieces.size();
  const ProfileStep* in = static_cast<const ProfileStep*>(sc->profileIn.data());
  const uint32_t steps = sc->profileIn.size();
  sc->heights.clear();
  sc->profileOut.clear();
  auto addHeight = [&](DynArray& a, int64_t h) {
    if (h > bottom && h < top) appendGrowing(a, &h);
  };
  sc->heights.append(&bottom);
  sc->heights.append(&top);
  for (uint32_t i = 0; i < n; ++i) {
    addHeight(sc->heights, pieces[i].yl);
    addHeight(sc->heights, pieces[i].yu);
  }
  for (uint32_t i = 0; i < steps; ++i) addHeight(sc->heights, in[i].height);
  sortHeights(sc->heights);
  CellResult result{0, 0};
  uint32_t step = 0;
  for (uint32_t hi = 0; hi + 1 < sc->heights.size() && !failed(sc->status); ++hi) {
    const int64_t h0 = static_cast<int64_t*>(sc->heights.data())[hi];
    const int64_t h1 = static_cast<int64_t*>(sc->heights.data())[hi + 1];
    sc->active.clear();
    for (uint32_t i = 0; i < n; ++i) {
      if (pieces[i].yl <= h0 && pieces[i].yu >= h1) appendGrowing(sc->active, &i);
    }
    const uint32_t* act = static_cast<const uint32_t*>(sc->active.data());
    const uint32_t na = sc->active.size();
    // Cut where two active pieces cross.
    sc->slabHeights.clear();
    sc->slabHeights.append(&h0);
    sc->slabHeights.append(&h1);
    for (uint32_t a = 0; a < na; ++a) {
      for (uint32_t b = a + 1; b < na; ++b) {
        const int64_t d0 = xAt(pieces[act[a]], h0) - xAt(pieces[act[b]], h0);
        const int64_t d1 = xAt(pieces[act[a]], h1) - xAt(pieces[act[b]], h1);
        if ((d0 < 0 && d1 > 0) || (d0 > 0 && d1 < 0)) {
          const int64_t h = h0 + (h1 - h0) * d0 / (d0 - d1);
          if (h > h0 && h < h1) appendGrowing(sc->slabHeights, &h);
        }
      }
    }
    sortHeights(sc->slabHeights);
    for (uint32_t si = 0; si + 1 < sc->slabHeights.size(); ++si) {
      const int64_t s0 = static_cast<int64_t*>(sc->slabHeights.data())[si];
      const int64_t s1 = static_cast<int64_t*>(sc->slabHeights.data())[si + 1];
      while (step + 1 < steps && in[step + 1].height <= s0) ++step;
      int32_t w = steps ? in[step].winding : 0;
      int64_t width = w != 0 ? kPixel * 2 : 0;  // twice the 16.16 width
      // The pieces left to right by their mid-slab x (in twice the 16.16 unit), by repeated minimum: a cell
      // holds few pieces, and the order of equal x values does not change the width.
      int64_t lastX = INT64_MIN;
      uint32_t lastIndex = UINT32_MAX;
      for (uint32_t k = 0; k < na; ++k) {
        uint32_t best = UINT32_MAX;
        int64_t bestX = 0;
        for (uint32_t a = 0; a < na; ++a) {
          const CellPiece& p = pieces[act[a]];
          const int64_t x2 = xAt(p, s0) + xAt(p, s1);
          const bool after = x2 > lastX || (x2 == lastX && a > lastIndex);
          if (!after) continue;
          if (best == UINT32_MAX || x2 < bestX) {
            best = a;
            bestX = x2;
          }
        }
        lastX = bestX;
        lastIndex = best;
        const int64_t m = std::clamp<int64_t>(cellRight * 2 - bestX, 0, kPixel * 2);
        const int32_t dir = pieces[act[best]].dir;
        if (w == 0) {
          width += m;
        } else if (w + dir == 0) {
          width -= m;
        }
        w += dir;
      }
      result.area += width * (s1 - s0);
      if (w != 0) result.fill += s1 - s0;
      const ProfileStep* out = static_cast<const ProfileStep*>(sc->profileOut.data());
      if (sc->profileOut.size() == 0 || out[sc->profileOut.size() - 1].winding != w) {
        const ProfileStep s{s0, w};
        sc->profileOut.append(&s);
      }
    }
  }
  result.area >>= 17;
  return result;
}

}  // namespace

uint8_t coverageByte(int64_t v) {
  if (v <= 0) return 0;
  if (v >= kPixel) v = kPixel;
  return static_cast<uint8_t>((v - v / 256 + 128) >> 8);
}

void ScanConverter::init(EngineAllocator* a, EngineError* s) {
  std::memset(this, 0, sizeof *this);
  allocator = a;
  status = s;
  handlers = {moveOrLine, moveOrLine, quadTo, cubicTo};
  points.init(a, s, sizeof(ScanPoint));
  rows.init(a, s, sizeof(DynArray));
  cellPieces.init(a, s, sizeof(CellPiece));
  heights.init(a, s, sizeof(int64_t));
  profileIn.init(a, s, sizeof(ProfileStep));
  profileOut.init(a, s, sizeof(ProfileStep));
  slabHeights.init(a, s, sizeof(int64_t));
  active.init(a, s, sizeof(uint32_t));
  reset();
}

void ScanConverter::release() {
  DynArray* lists = static_cast<DynArray*>(rows.data());
  for (uint32_t i = 0; i < rows.size(); ++i) lists[i].release();
  rows.release();
  points.release();
  cellPieces.release();
  heights.release();
  profileIn.release();
  profileOut.release();
  slabHeights.release();
  active.release();
}

void ScanConverter::reset() {
  DynArray* lists = static_cast<DynArray*>(rows.data());
  for (uint32_t i = 0; i < rows.size(); ++i) lists[i].clear();
  points.clear();
  bounds.reset();
  box = {0, 0, 0, 0};
  hasPreviousPoint = false;
  direction = kNone;
  contourStartPending = true;
  currentX = currentY = moveX = moveY = 0;
}

void ScanConverter::finish() {
  addPoint(this, currentX, currentY);
  if (bounds.empty() || failed(status)) return;
  box.left = bounds.minX >> 16;
  box.bottom = bounds.minY >> 16;
  box.right = static_cast<int32_t>((int64_t{bounds.maxX} + 0xFFFF) >> 16);
  box.top = static_cast<int32_t>((int64_t{bounds.maxY} + 0xFFFF) >> 16);
  if (pixelCount() > kMaxScanPixels) setEngineError(status, kTooManyPixels);
}

PixelBox ScanConverter::widenForLcd(int32_t renderMode, int32_t renderFlags) {
  if (renderMode == 2 && box.right > box.left && box.top > box.bottom) {
    const int32_t d = (renderFlags & 8) ? 1 : 2;
    box.left = floorToMultipleOf3(box.left - d);
    box.right = ceilToMultipleOf3(box.right + d);
  }
  return box;
}

uint64_t ScanConverter::pixelCount() const {
  if (failed(status) || box.right <= box.left || box.top <= box.bottom) return 0;
  return static_cast<uint64_t>(int64_t{box.top} - box.bottom) *
         static_cast<uint64_t>(int64_t{box.right} - box.left);
}

void ScanConverter::render(uint8_t* bitmap, uint64_t capacity) {
  if (failed(status)) return;
  const uint64_t n = pixelCount();
  if (capacity < n) {
    setEngineError(status, kBitmapTooSmall);
    return;
  }
  if (n == 0) return;
  const int64_t width = int64_t{box.right} - box.left;
  for (int32_t r = box.bottom; r < box.top && !failed(status); ++r) {
    uint8_t* out = bitmap + (int64_t{r} - box.bottom) * width;
    std::memset(out, 0, static_cast<size_t>(width));
    DynArray* list = rowList(this, r);
    if (!list || list->size() == 0) continue;
    const uint64_t* entries = static_cast<const uint64_t*>(list->data());
    profileIn.clear();
    const ProfileStep start{int64_t{r} << 16, 0};
    profileIn.append(&start);
    int64_t previousColumn = int64_t{box.left} - 1;
    int64_t previousFill = 0;
    for (uint32_t e = 0; e < list->size() && !failed(status);) {
      const int32_t column = pieceInfo(this, static_cast<uint32_t>(entries[e])).column;
      if (column >= box.right) break;
      cellPieces.clear();
      for (; e < list->size(); ++e) {
        const uint32_t i = static_cast<uint32_t>(entries[e]);
        const PieceInfo info = pieceInfo(this, i);
        if (info.column != column) break;
        const ScanPoint &lo = pointAt(this, i), &up = pointAt(this, info.other);
        const CellPiece piece{lo.x, lo.y, up.x, up.y, info.dir};
        appendGrowing(cellPieces, &piece);
      }
      const uint8_t between = coverageByte(previousFill);
      for (int64_t c = std::max<int64_t>(previousColumn + 1, box.left); c < column && c < box.right; ++c) {
        out[c - box.left] = between;
      }
      const CellResult cell = sweepCell(this, r, column);
      if (column >= box.left) out[column - box.left] = coverageByte(cell.area);
      previousColumn = column;
      previousFill = cell.fill;
      std::swap(profileIn, profileOut);
    }
    const uint8_t after = coverageByte(previousFill);
    for (int64_t c = std::max<int64_t>(previousColumn + 1, box.left); c < box.right; ++c)
      out[c - box.left] = after;
  }
}

void lcdFilterWide(uint8_t* image, int32_t width, int32_t rows) {
  for (int32_t r = 0; r < rows; ++r) {
    uint8_t* p = image + int64_t{r} * width;
    int32_t m2 = 0, m1 = 0;  // the original samples at j − 2 and j − 1
    for (int32_t j = 0; j < width; ++j) {
      const int32_t c = p[j];
      const int32_t p1 = j + 1 < width ? p[j + 1] : 0, p2 = j + 2 < width ? p[j + 2] : 0;
      p[j] = static_cast<uint8_t>((m2 + 11 * m1 + 12 * c + 11 * p1 + p2 + 18) / 36);
      m2 = m1;
      m1 = c;
    }
  }
}

void lcdFilterLight(uint8_t* image, int32_t width, int32_t rows) {
  for (int32_t r = 0; r < rows; ++r) {
    uint8_t* p = image + int64_t{r} * width;
    int32_t m1 = 0;
    for (int32_t j = 0; j < width; ++j) {
      const int32_t c = p[j];
      const int32_t p1 = j + 1 < width ? p[j + 1] : 0;
      p[j] = static_cast<uint8_t>((2 * (m1 + c + p1) + 3) / 6);
      m1 = c;
    }
  }
}

int32_t thresholdToMono(uint8_t* image, int32_t width, int32_t rows, int32_t threshold) {
  const int32_t rowBytes = (width + 7) / 8;
  // Each packed byte lies at or before the first source byte it is made from, so packing in place is safe.
  for (int32_t r = 0; r < rows; ++r) {
    const uint8_t* src = image + int64_t{r} * width;
    uint8_t* dst = image + int64_t{r} * rowBytes;
    for (int32_t k = 0; k < rowBytes; ++k) {
      uint8_t bits = 0;
      for (int32_t b = 0; b < 8; ++b) {
        const int32_t j = k * 8 + b;
        if (j < width && src[j] >= threshold) bits |= static_cast<uint8_t>(0x80 >> b);
      }
      dst[k] = bits;
    }
  }
  return rowBytes;
}

}  // namespace fontengine
