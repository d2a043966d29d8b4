// The scan loop: for one band of rows it walks the sub-scanlines, keeps the active colour list (the records
// switched on at the current x, highest order first), and paints the run between two crossings with the
// visible records. With anti-aliasing the runs of one pixel row are first recorded with the record stack of
// every sub-scanline, then turned into coverage-weighted pixels. Rows crossed only by pixel-aligned
// vertical edges are painted once instead of once per sub-scanline.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "render/soft/blend.h"
#include "render/soft/canvas_pixels.h"
#include "render/soft/raster_context.h"
#include "render/soft/surface_canvas.h"

namespace coreplayer {

namespace {

constexpr int kChunk = 256;
constexpr int32_t kNoColumn = -32000;

}  // namespace

// The four channels of pixels summed (weighted); a member of the row output.
struct RChannelSums {
  uint32_t b = 0, g = 0, r = 0, a = 0;
  void add(RPixel p, uint32_t w = 1) {
    b += p.blue() * w;
    g += p.green() * w;
    r += p.red() * w;
    a += p.alpha() * w;
  }
  void add(const RChannelSums& o, uint32_t w) {
    b += o.b * w;
    g += o.g * w;
    r += o.r * w;
    a += o.a * w;
  }
  RPixel shifted(int s) const { return {(g >> s) << 16 | (b >> s), (a >> s) << 16 | (r >> s)}; }
};

namespace {

// An opaque, unclipped record hides every record below it. A clip record is never drawn, so it hides nothing.
bool isPlainOpaque(const RColor* c) {
  return c->mode == 0 && c->clipLink <= 1 && c->type != RColor::kClip;
}

// A record is drawn unless it is a clip record or some record of its clip chain is off.
bool isVisible(const RColor* c) {
  if (c->type == RColor::kClip) return false;
  for (const RColor* k = c->clipRecord(); k; k = k->clipRecord()) {
    if (k->fillState == 0) return false;
  }
  return true;
}

int log2Of(int32_t v) {
  int s = 0;
  while ((1 << s) < v) s++;
  return s;
}

// The widened pixel from sRGB to linear light (premultiplied; each colour decoded as c / alpha), rounded to
// nearest even.
RPixel srgbToLinear(RPixel p) {
  uint32_t a = p.alpha();
  if (a == 0) return p;
  float fa = static_cast<float>(a);
  auto dec = [fa](uint32_t ch) {
    float c = static_cast<float>(ch) / fa;
    float l = c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
    return static_cast<uint32_t>(std::clamp(std::nearbyint(l * fa), 0.0f, 255.0f));
  };
  return {dec(p.green()) << 16 | dec(p.blue()), a << 16 | dec(p.red())};
}

// A sum of 2^shift linear-light pixels back to one sRGB pixel: the alpha is the sum shifted, each colour
// encoded as sum / (2^shift x alpha).
RPixel linearToSrgb(const RChannelSums& s, int shift) {
  uint32_t a = (s.a >> shift) & 0xFF;
  if (a == 0) return {};
  float div = static_cast<float>(1u << shift) * static_cast<float>(a);
  float fa = static_cast<float>(a);
  auto enc = [div, fa](uint32_t sum) {
    float c = static_cast<float>(sum) / div;
    float e = c <= 0.003130805f ? 12.92f * c : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
    return static_cast<uint32_t>(std::nearbyint(e * fa)) & 0xFF;
  };
  return {enc(s.g) << 16 | enc(s.b), a << 16 | enc(s.r)};
}

// An erase record that is the whole stack where it is on top: opaque, unclipped and outside blend groups.
bool isLoneErase(const RColor* c) {
  return c->type == RColor::kErase && c->mode == 0 && c->clipLink <= 1 && !c->layerPath;
}

// The colour of a record at one pixel: solid records are constant, others are evaluated once per pixel.
RPixel recordColor(RColor* c, int32_t column, int32_t row) {
  if (c->type == RColor::kSolid) return c->colorPixel();
  uint32_t key = static_cast<uint32_t>(row) << 16 | (static_cast<uint32_t>(column) & 0xFFFF);
  if (c->tag != key) {
    c->pixel(c, column);
    c->tag = key;
  }
  return c->colorPixel();
}

// Stores v in the n words at p, 1 <= n <= 8: two runs of four that overlap, or three single words.
void storeShortSpan(uint32_t* p, int32_t n, uint32_t v) {
  if (n >= 4) {
    using Words4 = uint32_t __attribute__((vector_size(16)));
    const Words4 w = {v, v, v, v};
    std::memcpy(p, &w, sizeof w);
    std::memcpy(p + n - 4, &w, sizeof w);
  } else {
    p[0] = v;
    p[n >> 1] = v;
    p[n - 1] = v;
  }
}

}  // namespace

// ---- Active colour list -------------------------------------------------------------------------------

void RRaster::clearActiveColors() {
  for (RColor* c = activeTop; c;) {
    RColor* n = c->activeNext;
    c->fillState = 0;
    c->activeNext = c->activePrev = nullptr;
    c = n;
  }
  activeTop = activeBottom = nullptr;
}

void RRaster::addActive(RColor* c, int32_t x) {
  // Insert below every record whose order is at least c's; try where c went last time first.
  RColor* above = nullptr;
  RColor* hint = c->activeHint;
  bool hintListed = hint && hint != c && (hint == activeTop || hint->activePrev);
  if (hintListed && hint->order >= c->order && (!hint->activeNext || hint->activeNext->order < c->order)) {
    above = hint;
  } else if (activeBottom && activeBottom->order >= c->order) {
    above = activeBottom;
  } else {
    for (RColor* k = activeTop; k && k->order >= c->order; k = k->activeNext) above = k;
  }
  bool hidden = false;
  for (RColor* k = above; k && !hidden; k = k->activePrev) hidden = isPlainOpaque(k);
  if (!hidden) paintRunTo(x);
  c->activePrev = above;
  c->activeNext = above ? above->activeNext : activeTop;
  if (c->activeNext) {
    c->activeNext->activePrev = c;
  } else {
    activeBottom = c;
  }
  if (above) {
    above->activeNext = c;
  } else {
    activeTop = c;
  }
  c->activeHint = above;
}

void RRaster::removeActive(RColor* c, int32_t x) {
  bool hidden = false;
  for (RColor* k = c->activePrev; k && !hidden; k = k->activePrev) hidden = isPlainOpaque(k);
  if (!hidden) paintRunTo(x);
  if (c->activePrev) {
    c->activePrev->activeNext = c->activeNext;
  } else {
    activeTop = c->activeNext;
  }
  if (c->activeNext) {
    c->activeNext->activePrev = c->activePrev;
  } else {
    activeBottom = c->activePrev;
  }
  c->activeNext = c->activePrev = nullptr;
  c->fillState = 0;
}

void RRaster::applyCrossing(RActiveEdge* e) {
  const int32_t x = e->x;
  auto toggle = [&](RColor* c) {
    if (!c) return;
    if (c->fillState) {
      removeActive(c, x);
    } else {
      addActive(c, x);
      c->fillState = 1;
    }
  };
  switch (e->kind) {
    case REdge::kEvenOdd:
      toggle(e->fillA);
      break;
    case REdge::kWinding: {
      RColor* c = e->fillA;
      if (c->fillState) {
        int8_t w = static_cast<int8_t>(c->fillState + e->dir);
        if (w == 0) {
          removeActive(c, x);
        } else {
          c->fillState = w;
        }
      } else {
        addActive(c, x);
        c->fillState = e->dir;
      }
      break;
    }
    default:
      toggle(e->fillA);
      toggle(e->fillB);
      break;
  }
}

// ---- Runs --------------------------------------------------------------------------------------------

int RRaster::collectVisible(RColor** out, int limit) const {
  int n = 0;
  for (RColor* c = activeTop; c; c = c->activeNext) {
    if (!isVisible(c)) continue;
    out[n < limit ? n++ : limit - 1] = c;  // past the limit the deepest record takes the last slot
    if (c->mode == 0) break;
  }
  return n;
}

// Inlined into the colour list's changes: it runs at every visible crossing.
__attribute__((always_inline)) inline void RRaster::paintRunTo(int32_t x) {
  int32_t x0 = lastX, x1 = x;
  lastX = x;
  if (antialias > 1) {
    recordRun(x0, x1);
    return;
  }
  x0 >>= rowShift;
  x1 >>= rowShift;
  // Clamped to the clip as well as the target: nothing outside the area being repainted is touched.
  int32_t lo = std::max(bounds.xmin, clip.xmin >> rowShift),
          hi = std::min(bounds.xmax, clip.xmax >> rowShift);
  x0 = std::max(x0, lo);
  x1 = std::min(x1, hi);
  if (x0 >= x1) return;
  RColor* stack[255];
  int depth = collectVisible(stack, rowShift ? maxStack : 255);
  if (depth == 0) return;
  if (alignedRuns_.recording) alignedRuns_.record(x0, x1, stack, depth);
  paintVisibleRun(x0, x1, stack, depth);
}

void RRaster::paintVisibleRun(int32_t x0, int32_t x1, RColor* const* stack, int depth) {
  if (stack[0]->mode == 0) {
    stack[0]->drawRun(stack[0], x0, x1, true);
  } else {
    paintStack(x0, x1, stack, depth);
  }
}

static_assert(RActiveEdge::kTracedDepth <= RRun::kMaxStack, "a stack space holds a traced run's records");

void RRaster::AlignedRuns::record(int32_t x0, int32_t x1, RColor* const* stack, int depth) {
  if (count == kRuns || depth > kDepth) {
    recording = false;  // the row is not kept
    return;
  }
  Run& run = runs[count++];
  run.x0 = x0;
  run.x1 = x1;
  run.depth = depth;
  for (int i = 0; i < depth; i++) run.stack[i] = stack[i];
}

__attribute__((always_inline)) inline void RRaster::recordRun(int32_t x0, int32_t x1) {
  if (tracing_) {
    recordTracedRun(x0, x1);
    return;
  }
  if (std::max(x0, clip.xmin) >= std::min(x1, clip.xmax)) return;
  RunStack st;
  RColor* stack[RRun::kMaxStack];
  classifyStack(st, stack);
  putRun(st, stack, x0, x1);
}

__attribute__((always_inline)) inline void RRaster::classifyStack(RunStack& out, RColor** stack) const {
  RColor* top = activeTop;
  if (!top) return;
  if (top->mode == 0 && top->clipLink <= 1 && top->type == RColor::kSolid) {
    // A plain opaque solid on top is the whole stack.
    out = {RunStack::kSingle, 1, 0, top, singleSolidColor(top)};
    return;
  }
  if (isLoneErase(top)) {
    out = {RunStack::kLoneErase, 1, 0, top, 0};
    return;
  }
  // collectVisible writes at most the limit, which stays within RRun::kMaxStack.
  int depth = collectVisible(stack, std::min<int>(maxStack, RRun::kMaxStack));
  if (depth == 0) return;
  if (depth == 1 && isLoneErase(stack[0])) {
    out = {RunStack::kStackErase, 1, 0, stack[0], 0};
    return;
  }
  if (uint64_t solid = solidColor(stack, depth)) {
    // Every record above the opaque bottom is blended.
    const uint8_t flags = depth > 1 ? uint8_t{RRowRecord::kMultiFill} : uint8_t{0};
    out = {RunStack::kStack, static_cast<uint8_t>(depth), flags, nullptr, solid};
    return;
  }
  uint8_t flags = 0;
  for (int i = 0; i < depth; i++) {
    const RColor* c = stack[i];
    if (c->type != RColor::kSolid) flags |= RRowRecord::kNonSolid;
    if (c->mode != 0) {
      flags |= RRowRecord::kMultiFill;
      if (c->isGlyphType()) flags |= RRowRecord::kNeedsStack | RRowRecord::kNonSolid;
      // A blend group composites onto what lies below it.
      if (c->layerPath) flags |= RRowRecord::kNeedsStack;
    }
  }
  out = {RunStack::kStack, static_cast<uint8_t>(depth), flags, nullptr, 0};
}

__attribute__((always_inline)) inline void RRaster::putRun(const RunStack& st, RColor* const* stack,
                                                           int32_t x0, int32_t x1) {
  x0 = std::max(x0, clip.xmin);
  x1 = std::min(x1, clip.xmax);
  if (x0 >= x1) return;
  switch (st.kind) {
    case RunStack::kNone:
      return;
    case RunStack::kSingle:
      row_.addSingle(x0, x1, st.record, 0, st.solid);
      return;
    case RunStack::kLoneErase:
      row_.addErase(x0, x1, st.record);
      return;
    case RunStack::kStackErase:
      if (row_.stackSpace()) row_.addErase(x0, x1, st.record);
      return;
    default: {
      RColor** space = row_.stackSpace();
      if (!space) return;
      // A few records: one fixed-size copy (the space and every stack given here hold at least as many)
      // rather than a loop whose end is mispredicted.
      if (st.depth <= RActiveEdge::kTracedDepth) {
        std::memcpy(space, stack, sizeof(RColor*) * RActiveEdge::kTracedDepth);
      } else {
        for (int i = 0; i < st.depth; i++) space[i] = stack[i];
      }
      row_.add(x0, x1, st.depth, st.flags, st.solid);
      return;
    }
  }
}

// A run of a traced sub-scanline: recorded as usual, and its stack kept with the crossing's edge.
void RRaster::recordTracedRun(int32_t x0, int32_t x1) {
  RActiveEdge& e = *tracing_;
  RunStack st;
  RColor* stack[RRun::kMaxStack];
  classifyStack(st, stack);
  if (e.runCount < RActiveEdge::kTracedRuns &&
      (st.kind != RunStack::kStack || st.depth <= RActiveEdge::kTracedDepth)) {
    e.runs[e.runCount] = st;
    if (st.kind == RunStack::kStack) {
      std::memcpy(e.runRecords[e.runCount], stack, sizeof e.runRecords[0]);
    }
    e.runCount++;
  } else {
    e.runCount = RActiveEdge::kUntraced;
  }
  putRun(st, stack, x0, x1);
}

__attribute__((always_inline)) inline RActiveEdge* RRaster::tracedSegment(RActiveEdge* e,
                                                                          const RColor* record,
                                                                          int8_t state) const {
  if (e->traceId == 0 || !e->groundBefore || e->beforeRecord != record || e->beforeState != state)
    return nullptr;
  // As far as the edges were crossed one after the other, to the last ground point they left.
  const uint32_t id = e->traceId;
  RActiveEdge* last = nullptr;
  for (RActiveEdge* f = e;;) {
    if (f->runCount == RActiveEdge::kUntraced) return last;
    if (f->groundAfter) last = f;
    RActiveEdge* n = f->next;
    if (!n || n->traceId != id || n->tracedAfter != f->serial) return last;
    f = n;
  }
}

__attribute__((always_inline)) inline uint64_t RRaster::solidColor(RColor* const* stack, int depth) const {
  // Solid colours merged over an opaque solid bottom, as both the per-pixel colour of a sample and a stack
  // painted over whole pixels compute them; a lone record must also paint its packed colour.
  const RColor* bottom = stack[depth - 1];
  if (bottom->type != RColor::kSolid || bottom->mode != 0 || bottom->layerPath || bottom->color[3] != 255) {
    return 0;
  }
  if (depth == 1) return singleSolidColor(bottom);
  RPixel c = bottom->colorPixel();
  for (int i = depth - 2; i >= 0; i--) {
    const RColor* k = stack[i];
    if (k->type != RColor::kSolid || k->layerPath) return 0;
    c = blendOver(k->colorPixel(), c);
  }
  // Channels above 255 would carry into the next lane of the coverage sums.
  if (((c.gb | c.ar) & 0xFF00FF00u) != 0) return 0;
  return uint64_t{c.ar} << 32 | c.gb;
}

uint64_t RRaster::singleSolidColor(const RColor* c) const {
  // Alone it paints whole pixels with its packed colour.
  RPixel p = c->colorPixel();
  if (c->layerPath || c->color[3] != 255 || c->packed != packPixel(p) || c->drawRun != solidFill_ ||
      ((p.gb | p.ar) & 0xFF00FF00u) != 0) {
    return 0;
  }
  return uint64_t{p.ar} << 32 | p.gb;
}

void RRaster::paintStack(int32_t x0, int32_t x1, RColor* const* stack, int depth) {
  RPixelScratch<kChunk> scratch;
  RPixel* const buffer = scratch;
  RColor* bottom = stack[depth - 1];
  for (int32_t cx = x0; cx < x1; cx += kChunk) {
    int32_t cx1 = std::min(x1, cx + kChunk);
    int top = depth - 1;  // the deepest record still to apply
    if (bottom->mode != 0 || bottom->layerPath) {
      if (bottom->type == RColor::kErase) {
        std::fill(buffer, buffer + (cx1 - cx), RPixel{});
      } else {
        readRow(this, cx, cx1, buffer);
      }
    } else if (bottom->type != RColor::kSolid) {
      if (bottom->isGlyphType()) {
        readRow(this, cx, cx1, buffer);
      } else if (cx == x0) {
        // The bottom record's pixels start from transparent black; later chunks start from the chunk
        // before, as the whole buffer cleared once would (all a chunk reads is what the first one wrote).
        std::fill(buffer, buffer + (cx1 - cx), RPixel{});
      }
    } else {
      // Consecutive solid colours over an opaque solid bottom merge into one colour.
      RPixel c = bottom->colorPixel();
      top = depth - 2;
      while (top >= 0 && stack[top]->type == RColor::kSolid && !stack[top]->layerPath) {
        c = blendOver(stack[top--]->colorPixel(), c);
      }
      std::fill(buffer, buffer + (cx1 - cx), c);
    }
    for (int i = top; i >= 0;) {
      if (stack[i]->layerPath) {
        // A blend group: its records are composited together, then blended onto the buffer.
        i = compositeGroupSpan(stack, i + 1, cx, cx1, buffer, -1, layerBlendsEnabled) - 1;
        continue;
      }
      stack[i]->buildRun(stack[i], cx, cx1, buffer);
      i--;
    }
    if (writeRow) writeRow(this, cx, cx1, buffer, false);
  }
}

// ---- Rows --------------------------------------------------------------------------------------------

void RRaster::beginRow(int32_t row) {
  pixelRow = row;
  if (!pixels || row < 0 || row >= height) {
    rowPixels = nullptr;
    return;
  }
  rowPixels = pixels + static_cast<ptrdiff_t>(rowBytes) * (bottomUp ? height - 1 - row : row);
}

// Retires an edge that ends here or steps it to the next sub-scanline, keeping every 8th as a mark; called
// for every edge of the list in list order.
__attribute__((always_inline)) inline void RRaster::advanceEdge(RActiveEdge* e, uint32_t index,
                                                                size_t markRoom) {
  // The list was sorted, and the edges are stepped in list order: an edge before e has moved already, one
  // after it has not, unless it is vertical (those never move). The list needs the sort exactly when some
  // edge has come to lie left of the one before it, which takes one of the two to move: that is checked
  // where the second of them is settled, and for a vertical edge that comes to follow a moved one when the
  // edge between them retires. A vertical edge that retires after its check only makes the sort walk.
  if (y + 1 >= e->yEnd) {
    const RActiveEdge *before = e->prev, *after = e->next;
    if (before && after && before->stepKind != RActiveEdge::kVertical &&
        after->stepKind == RActiveEdge::kVertical && after->x < before->x) {
      needSort = true;
    }
    retire(e);
    return;
  }
  if ((index & 7) == 0 && edgeMarks_.size() < markRoom) edgeMarks_.push_back(e);
  if (e->stepKind != RActiveEdge::kVertical) {
    const bool moved = e->step(y + 1);
    const RActiveEdge *before = e->prev, *after = e->next;
    if (!reuseSublines) {
      needSort = needSort || moved;
    } else if ((before && e->x < before->x) ||
               (after && after->stepKind == RActiveEdge::kVertical && after->x < e->x)) {
      needSort = true;
    }
  }
}

void RRaster::scanSubline() {
  if (antialias == 1) {
    beginRow(y);
  } else {
    row_.beginSubline();
  }
  clearActiveColors();
  lastX = clip.xmin;
  // Marks are kept where they can be stored without growing the list of them.
  edgeMarks_.clear();
  const size_t markRoom = reuseSublines ? edgeMarks_.capacity() : 0;
  uint32_t count = 0;
  if (antialias > 1 && reuseSublines) {
    // Repeats pay where most edges are vertical, in rows that go through their coverage sums (others would
    // expand them again): while the row so far and the row above have solid stacks only.
    if (2 * verticalEdges_ > classCount[0] + classCount[1] + classCount[2] && row_.allSolid() &&
        solidRowAbove_) {
      count = scanTracedSubline<true>(markRoom);
    } else {
      count = scanTracedSubline<false>(markRoom);
    }
  } else {
    wholeTraced_ = false;
    for (RActiveEdge* e = activeEdges; e; count++) {
      RActiveEdge* following = e->next;
      applyCrossing(e);
      advanceEdge(e, count, markRoom);
      e = following;
    }
    clearActiveColors();
  }
  edgeMarksValid_ = !edgeMarks_.empty();
  // Room for every 8th edge next time.
  if (reuseSublines && edgeMarks_.capacity() < count / 8 + 1) {
    try {
      edgeMarks_.reserve(count / 8 + 16);
    } catch (const std::bad_alloc&) {
      edgeMarksValid_ = false;
    }
  }
}

// The sub-scanline traced. A ground point is a place between crossings where at most one record is
// switched on (the start is one, with none). From a ground point, edges that were last crossed one after
// the other from the same ground point up to the next one switch the same colours here as there: their
// runs are the ones they keep, ended at their x here, and the colour list is not kept meanwhile (it is set
// to the ground point's one record when edges are switched again). Every other crossing is switched and
// kept with its edge.
// A run that a vertical edge ends where it began on an earlier sub-scanline of the row, at an edge that does
// not move either, with the stack it keeps, is the stretch its crossing placed then: it is recorded as a
// repeat of that stretch (runs of consecutive edges as one repeat of consecutive stretches).
template <bool kRepeats>
uint32_t RRaster::scanTracedSubline(size_t markRoom) {
  const uint32_t rowId = row_.id();
  uint32_t from = 0;      // the serial of the edge whose crossing began the current run (0: the start)
  bool fromFixed = true;  // where the current run began does not move from sub-scanline to sub-scanline
  uint32_t repeatFirst = 0, repeatCount = 0;
  auto flushRepeat = [&]() __attribute__((always_inline)) {
    if (repeatCount != 0) row_.repeat(repeatFirst, repeatCount);
    repeatCount = 0;
  };
  // Where the run e's crossing ended went, given the row's count before and where the run began.
  auto placed = [&](RActiveEdge * e, uint32_t before, uint32_t began) __attribute__((always_inline)) {
    if (kRepeats && row_.count() == before + 1) {
      e->stretchRow = rowId;
      e->stretchIndex = before;
      e->stretchFrom = began;
    } else {
      e->stretchRow = 0;
    }
  };
  auto moveFrom = [&](const RActiveEdge* e) __attribute__((always_inline)) {
    if (e->runCount == 0) return;  // the crossing ended no run
    from = e->serial;
    fromFixed = e->stepKind == RActiveEdge::kVertical;
  };
  // The runs a crossing taken from the trace ends, at its x here: only the first can be other than empty.
  auto replay = [&](RActiveEdge * e) __attribute__((always_inline)) {
    if (!kRepeats || e->stepKind != RActiveEdge::kVertical) {
      // A moving edge's runs are placed again, and a run it begins is no repeat.
      if (repeatCount != 0) flushRepeat();
      for (int i = 0; i < e->runCount; i++) {
        putRun(e->runs[i], e->runRecords[i], lastX, e->x);
        lastX = e->x;
      }
      if (e->runCount != 0) {
        from = e->serial;
        fromFixed = false;
      }
      return;
    }
    if (e->runCount == 0) return;
    if (fromFixed && e->stretchRow == rowId && e->stretchFrom == from) {
      if (repeatCount != 0 && repeatFirst + repeatCount == e->stretchIndex) {
        repeatCount++;
      } else {
        flushRepeat();
        repeatFirst = e->stretchIndex;
        repeatCount = 1;
      }
      lastX = e->x;
    } else {
      flushRepeat();
      const uint32_t before = row_.count();
      for (int i = 0; i < e->runCount; i++) {
        putRun(e->runs[i], e->runRecords[i], lastX, e->x);
        lastX = e->x;
      }
      placed(e, before, from);
    }
    from = e->serial;
    fromFixed = true;
  };
  uint32_t index = 0;
  if (wholeTraced_ && wholeTraceVersion_ == edgeListVersion_) {
    // The edges of the last traced sub-scanline, in its order, every crossing kept: all are taken. The
    // edges keep what they hold (their trace stays that of one sub-scanline).
    for (RActiveEdge* e = activeEdges; e; index++) {
      RActiveEdge* following = e->next;
      replay(e);
      advanceEdge(e, index, markRoom);
      e = following;
    }
    flushRepeat();
    return index;
  }
  const uint32_t id = ++traceId_ == 0 ? ++traceId_ : traceId_;
  const uint32_t version = edgeListVersion_;
  bool whole = true;  // every crossing kept
  bool live = false;  // the colour list holds the state; else it is the ground point's
  bool atGround = true;
  RColor* groundRecord = nullptr;
  int8_t groundState = 0;
  uint32_t before = 0;  // the serial of the edge crossed last
  for (RActiveEdge* e = activeEdges; e;) {
    if (atGround) {
      if (RActiveEdge* last = tracedSegment(e, groundRecord, groundState)) {
        if (live) {
          clearActiveColors();
          live = false;
        }
        groundRecord = last->afterRecord;
        groundState = last->afterState;
        for (RActiveEdge* stop = last->next; e != stop; index++) {
          RActiveEdge* following = e->next;
          replay(e);
          e->traceId = id;
          e->tracedAfter = before;
          before = e->serial;
          advanceEdge(e, index, markRoom);
          e = following;
        }
        continue;
      }
    }
    if (!live) {
      // The ground point's record back in the list.
      if (groundRecord) {
        groundRecord->activePrev = groundRecord->activeNext = nullptr;
        groundRecord->fillState = groundState;
      }
      activeTop = activeBottom = groundRecord;
      live = true;
    }
    RActiveEdge* following = e->next;
    e->traceId = id;
    e->tracedAfter = before;
    e->groundBefore = atGround;
    e->beforeRecord = groundRecord;
    e->beforeState = groundState;
    e->runCount = 0;
    flushRepeat();
    const uint32_t placedBefore = row_.count();
    tracing_ = e;
    applyCrossing(e);
    tracing_ = nullptr;
    placed(e, placedBefore, from);
    moveFrom(e);
    atGround = activeTop == activeBottom;
    if (atGround) {
      groundRecord = activeTop;
      groundState = activeTop ? activeTop->fillState : int8_t{0};
    }
    e->groundAfter = atGround;
    e->afterRecord = groundRecord;
    e->afterState = groundState;
    whole = whole && e->runCount != RActiveEdge::kUntraced;
    before = e->serial;
    advanceEdge(e, index, markRoom);
    e = following;
    index++;
  }
  flushRepeat();
  if (live) clearActiveColors();
  // Edges taken from the trace keep all their runs.
  wholeTraced_ = whole;
  wholeTraceVersion_ = version;
  return index;
}

void RRaster::scanAlignedRows(bool paint, int32_t yLimit) {
  beginRow(y >> rowShift);
  clearActiveColors();
  lastX = clip.xmin;
  AlignedRuns& kept = alignedRuns_;
  if (paint && kept.kept && kept.version == edgeListVersion_) {
    // The edges of the row before, crossed at the same places: the same runs with the same stacks.
    for (int i = 0; i < kept.count; i++) {
      const AlignedRuns::Run& run = kept.runs[i];
      paintVisibleRun(run.x0, run.x1, run.stack, run.depth);
    }
  } else if (paint) {
    kept.count = 0;
    kept.recording = reuseSublines;
    for (RActiveEdge* e = activeEdges; e; e = e->next) applyCrossing(e);
    kept.kept = kept.recording;
    kept.recording = false;
    kept.version = edgeListVersion_;
  }
  for (RActiveEdge* e = activeEdges; e;) {
    RActiveEdge* following = e->next;
    if (e->yEnd <= yLimit) retire(e);
    e = following;
  }
  clearActiveColors();
}

// Inlined into the band loop: most sub-scanlines of most passes start no edge.
__attribute__((always_inline)) inline void RRaster::readAheadBuckets(int32_t row) {
  if (bucketCount <= 0 || buckets.size() < static_cast<size_t>(bucketCount)) return;
  auto start = [this](int32_t r) {
    int64_t index = int64_t{r} - clip.ymin;
    REdge* head = index >= 0 && index < bucketCount ? buckets[index] : nullptr;
    REdge*& slot = ahead_[r & (kReadAhead - 1)];
    aheadLive_ += (head != nullptr) - (slot != nullptr);
    slot = head;
    if (head) __builtin_prefetch(head);
  };
  if (aheadRow_ == INT32_MIN || row != aheadRow_ + 1) {
    std::fill(std::begin(ahead_), std::end(ahead_), nullptr);
    aheadLive_ = 0;
    for (int32_t r = row + 1; r <= row + kReadAhead; r++) start(r);
    aheadRow_ = row;
    return;
  }
  aheadRow_ = row;
  // The slot of this row takes the bucket kReadAhead rows below; before that the links fetched a
  // sub-scanline ago have their records and the next links fetched.
  const int own = row & (kReadAhead - 1);
  if (aheadLive_ > (ahead_[own] != nullptr)) {
    for (int i = 0; i < kReadAhead; i++) {
      REdge* e = ahead_[i];
      if (!e || i == own) continue;
      __builtin_prefetch(e->fillA);
      ahead_[i] = e->nextInBucket;
      if (ahead_[i]) {
        __builtin_prefetch(ahead_[i]);
      } else {
        aheadLive_--;
      }
    }
  }
  start(row + kReadAhead);
}

// Inlined into the band loop: most sub-scanlines start no edge.
__attribute__((always_inline)) inline void RRaster::startEdges(int32_t row) {
  const int64_t index = int64_t{row} - clip.ymin;
  if (index < 0 || index >= bucketCount || static_cast<size_t>(index) >= buckets.size() || buckets[index]) {
    addStartingEdges(row);
  }
}

void RRaster::renderBand(int32_t startScan, int32_t top, int32_t bottom) {
  needSort = true;
  edgeMarksValid_ = false;
  wholeTraced_ = false;
  aheadRow_ = INT32_MIN;
  // Edges that began above the band and still cross its first sub-scanline.
  for (int32_t row = startScan; row < top; row++) addStartingEdgesAt(row, top);
  y = top;
  solidRowAbove_ = true;
  if (antialias == 1) {
    for (; y < bottom; y++) {
      readAheadBuckets(y);
      startEdges(y);
      if (needSort) sortActiveEdges();
      scanSubline();
    }
  } else {
    const int32_t aa = antialias;
    while (y < bottom) {
      readAheadBuckets(y);
      startEdges(y);
      if (aa <= 4 && classCount[2] == 0) {
        int32_t o = nextBucketRow(y + 1, bottom) & ~(aa - 1);
        if (y < o) {
          sortActiveEdges();
          rowShift = aa / 2;
          antialias = 1;
          if (classCount[1] > 0) {
            alignedRuns_.kept = false;
            for (int32_t row = y; row < o; row += aa) {
              y = row;
              scanAlignedRows(true, row + aa);
            }
          } else {
            scanAlignedRows(false, o);
          }
          rowShift = 0;
          antialias = aa;
          y = o;
          continue;
        }
      }
      for (int s = 0; s < aa; s++) {
        if (needSort) sortActiveEdges();
        scanSubline();
        if (s < aa - 1) {
          y++;
          readAheadBuckets(y);
          startEdges(y);
        }
      }
      emitRow();
      y++;
      solidRowAbove_ = row_.allSolid();
      row_.clear();
    }
  }
  activeEdges = nullptr;
  edgeMarksValid_ = false;
  wholeTraced_ = false;
}

// ---- Anti-aliased row output -------------------------------------------------------------------------

class RRasterScan {
 public:
  explicit RRasterScan(RRaster* r)
      : r_(r), s_(log2Of(r->antialias)), wide_(r->antialias >= 8), linear_(wide_ && r->linearLight) {}

  void emit();

 private:
  bool emitSolidRow();
  void emitRun(const RRun& run);
  RChannelSums pixelColor(const RRun& run, int32_t column);
  RPixel sampleColor(const RRun& run, int s, int32_t column);
  void accumulate(int32_t column, const RChannelSums& sum, uint32_t weight);
  void flush();
  void writePixel(int32_t column, RPixel p);
  void blendSpan(int32_t x0, int32_t x1, RPixel* pixels);
  RPixel average(const RChannelSums& s, int shift) const {
    return linear_ ? linearToSrgb(s, shift) : s.shifted(shift);
  }

  RRaster* r_;
  int s_;
  bool wide_, linear_;
  RChannelSums acc_;
  int32_t accColumn_ = kNoColumn;
  int32_t clip0_ = 0, clip1_ = 0;
};

RPixel RRasterScan::sampleColor(const RRun& run, int s, int32_t column) {
  int depth = run.depth[s];
  RColor* const* stack = run.stacks[s];
  RColor* bottom = stack[depth - 1];
  RPixel c;
  int from;
  if (run.needsStack) {
    if (bottom->type == RColor::kErase) {
      c = {};
    } else {
      r_->readRow(r_, column, column + 1, &c);
    }
    from = depth - 1;
  } else {
    c = recordColor(bottom, column, r_->pixelRow);
    from = depth - 2;
  }
  for (int i = from; i >= 0;) {
    if (stack[i]->layerPath) {
      i = compositeGroupPixel(stack, i + 1, column, r_->pixelRow, &c, -1, r_->layerBlendsEnabled,
                              recordColor) -
          1;
      continue;
    }
    if (stack[i]->isGlyphType()) {
      // A glyph pixel blends over the value beneath it, which differs per sample: no tag cache.
      stack[i]->setColorPixel(c);
      stack[i]->pixel(stack[i], column);
      c = stack[i]->colorPixel();
    } else {
      c = blendOver(recordColor(stack[i], column, r_->pixelRow), c);
    }
    i--;
  }
  return c;
}

RChannelSums RRasterScan::pixelColor(const RRun& run, int32_t column) {
  RChannelSums sum;
  if (!run.multiFill && !run.nonSolid && !linear_) {
    // One solid record per sample: its colour.
    if (run.samplesDiffer) {
      for (int s = 0; s < run.sampleCount; s++) sum.add(run.stacks[s][0]->colorPixel());
    } else {
      sum.add(run.stacks[0][0]->colorPixel(), static_cast<uint32_t>(run.sampleCount));
    }
    return sum;
  }
  auto add = [&](RPixel p, uint32_t w) { sum.add(linear_ ? srgbToLinear(p) : p, w); };
  if (!run.multiFill) {
    auto one = [&](RColor* c) {
      RPixel p = recordColor(c, column, r_->pixelRow);
      if (c->type != RColor::kSolid && c->type != RColor::kErase) p.ar |= 0xFF0000;
      return p;
    };
    if (run.samplesDiffer) {
      for (int s = 0; s < run.sampleCount; s++) add(one(run.stacks[s][0]), 1);
    } else {
      add(one(run.stacks[0][0]), static_cast<uint32_t>(run.sampleCount));
    }
  } else if (run.samplesDiffer) {
    for (int s = 0; s < run.sampleCount; s++) add(sampleColor(run, s, column), 1);
  } else {
    add(sampleColor(run, run.sampleCount - 1, column), static_cast<uint32_t>(run.sampleCount));
  }
  return sum;
}

void RRasterScan::accumulate(int32_t column, const RChannelSums& sum, uint32_t weight) {
  if (column != accColumn_) flush();
  accColumn_ = column;
  acc_.add(sum, weight);
}

void RRasterScan::flush() {
  if (accColumn_ == kNoColumn) return;
  if (acc_.a != 0) {
    writePixel(accColumn_, average(acc_, 2 * s_));
  } else if (!r_->readBackground && accColumn_ >= clip0_ && accColumn_ < clip1_) {
    RPixel zero;
    if (r_->writeRow) r_->writeRow(r_, accColumn_, accColumn_ + 1, &zero, false);
  }
  acc_ = {};
  accColumn_ = kNoColumn;
}

void RRasterScan::writePixel(int32_t column, RPixel p) {
  if (!r_->writeRow) return;
  if (p.alpha() != 255 && r_->readBackground) {
    RPixel t;
    r_->readRow(r_, column, column + 1, &t);
    p = blendOver(p, t);
  }
  // Plain stores: the 16-bit writer's dither is for whole spans, a single accumulated pixel is exact.
  if (r_->pixelFormat == 0) {
    uint8_t dither = r_->dither16;
    r_->dither16 = 0;
    r_->writeRow(r_, column, column + 1, &p, false);
    r_->dither16 = dither;
  } else {
    r_->writeRow(r_, column, column + 1, &p, false);
  }
}

void RRasterScan::blendSpan(int32_t x0, int32_t x1, RPixel* pixels) {
  if (!r_->writeRow) return;
  if (r_->readBackground) {
    RPixelScratch<kChunk> back;
    r_->readRow(r_, x0, x1, back);
    for (int32_t i = 0; i < x1 - x0; i++) pixels[i] = blendOver(pixels[i], back[i]);
  }
  r_->writeRow(r_, x0, x1, pixels, false);
}

void RRasterScan::emit() {
  RRaster& r = *r_;
  r.beginRow(r.y >> s_);
  clip0_ = r.clip.xmin >> s_;
  clip1_ = r.clip.xmax >> s_;
  if (r.row_.allSolid() && emitSolidRow()) return;
  r.row_.expandRepeats();
  r.row_.forEachRun(r.clip.xmin, r.clip.xmax, [this](const RRun& run) { emitRun(run); });
  flush();
}

// A row of solid stacks into a 32-bit target: each pixel is the sum over its samples shifted down, whether
// the run path would take it from the pixel accumulator, a span of run colours or a record painting whole
// pixels; where it is not opaque it goes over the target's pixel as a run would put it.
bool RRasterScan::emitSolidRow() {
  RRaster& r = *r_;
  // The row is written as the 32-bit writer would write it.
  if (linear_ || (r.pixelFormat != 1 && r.pixelFormat != 2) || !r.writeRow ||
      r.writeRow != writeRowFor(r.pixelFormat) || r.antialias != 1 << s_) {
    return false;
  }
  // Erased samples are summed as colour 0 only where the run path writes every pixel it covers as computed:
  // when the target's pixels are not read.
  const bool erased = r.row_.erased();
  if (erased && r.readBackground) return false;
  if (!r.rowPixels) return true;  // nothing of the row is written, and solid colours have no state
  const int32_t first = r.clip.xmin >> s_, last = r.clip.xmax >> s_, lastWritten = (r.clip.xmax - 1) >> s_;
  uint32_t* row = reinterpret_cast<uint32_t*>(r.rowPixels) + r.xOffset;
  if (lastWritten < first || row + first < reinterpret_cast<uint32_t*>(r.pixels) ||
      row + lastWritten >= reinterpret_cast<uint32_t*>(r.pixelsEnd)) {
    return false;
  }
  if (!r.row_.prepareCoverage(first, last)) return false;
  const int shift = 2 * s_;
  auto average = [shift](uint64_t sum) {
    uint64_t v = (sum >> shift) & 0x00FF00FF00FF00FFu;
    return RPixel{static_cast<uint32_t>(v), static_cast<uint32_t>(v >> 32)};
  };
  auto put = [&r, row](int32_t column, RPixel p) {
    if (p.alpha() != 255 && r.readBackground) {
      RPixel t;
      r.readRow(&r, column, column + 1, &t);
      p = blendOver(p, t);
    }
    row[column] = packPixel(p);
  };
  // Long spans fetch the next row's lines while they are stored (the next row is the next page of a wide
  // target, where the processor's own fetching stops).
  const ptrdiff_t ahead =
      nextRowDistance(&r, row + first, size_t{4} * static_cast<uint32_t>(lastWritten - first + 1));
  auto span = [&](int32_t c0, int32_t c1, uint64_t sum) {
    RPixel p = average(sum);
    if (p.alpha() == 255 || !r.readBackground) {
      const uint32_t packed = packPixel(p);
      if (c1 - c0 <= 8) {
        // Most spans between the shapes of a busy row are short: stored in place, without the call, and by
        // stores that overlap rather than a loop whose end is mispredicted.
        storeShortSpan(row + c0, c1 - c0, packed);
      } else {
        fillWords32Ahead(row + c0, size_t(c1 - c0), packed, ahead);
      }
    } else {
      for (int32_t c = c0; c < c1; c++) put(c, p);
    }
  };
  if (!erased) {
    r.row_.forEachCoveredColumn<false>(
        s_, [&](int32_t column, uint64_t sum) { put(column, average(sum)); }, span);
    return true;
  }
  // An erased pixel is written as 0, except a partly covered one past the clip's last whole column, which
  // the run path leaves.
  const int32_t clipEnd = clip1_;
  r.row_.forEachCoveredColumn<true>(
      s_,
      [&](int32_t column, uint64_t sum) {
        if (sum != 0) {
          put(column, average(sum));
        } else if (column < clipEnd) {
          row[column] = 0;
        }
      },
      span);
  return true;
}

void RRasterScan::emitRun(const RRun& run) {
  RRaster& r = *r_;
  const int32_t aa = r.antialias, m = aa - 1;
  int32_t c0 = run.x0 >> s_, f0 = run.x0 & m, c1 = run.x1 >> s_, f1 = run.x1 & m;
  if (c0 == c1) {
    accumulate(c0, pixelColor(run, c0), static_cast<uint32_t>(f1 - f0));
    return;
  }
  if (f0 != 0) {
    accumulate(c0, pixelColor(run, c0), static_cast<uint32_t>(aa - f0));
    c0++;
  }
  if (c0 < c1) {
    flush();
    bool complete = run.sampleCount == aa;
    if (run.samplesDiffer || !complete) {
      RPixelScratch<kChunk> buffer;
      RPixel constant;
      if (!run.nonSolid) constant = average(pixelColor(run, c0), s_);
      for (int32_t cx = c0; cx < c1; cx += kChunk) {
        int32_t cx1 = std::min(c1, cx + kChunk);
        for (int32_t x = cx; x < cx1; x++) {
          buffer[x - cx] = run.nonSolid ? average(pixelColor(run, x), s_) : constant;
        }
        if (!complete || run.multiFill) {
          blendSpan(cx, cx1, buffer);
        } else if (r.writeRow) {
          r.writeRow(&r, cx, cx1, buffer, r.readBackground);
        }
      }
    } else if (run.multiFill) {
      r.paintStack(c0, c1, run.stacks[0], run.depth[0]);
    } else {
      RColor* c = run.stacks[0][0];
      c->drawRun(c, c0, c1, true);
    }
  }
  if (f1 != 0) accumulate(c1, pixelColor(run, c1), static_cast<uint32_t>(f1));
}

void RRaster::emitRow() {
  RRasterScan(this).emit();
}

}  // namespace coreplayer
