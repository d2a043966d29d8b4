#include "text/engine/fontengine/raster/outline_sink.h"

#include <algorithm>
#include <cstring>

#include "text/engine/fontengine/raster/curve_conversion.h"

namespace fontengine {

namespace {

constexpr uint32_t kSinkModule = 0x2E;
constexpr EngineError kGrowFailed = engineErrorCode(0x72, kSinkModule, kKindOutputBuffer);
constexpr EngineError kFlattenFailed = engineErrorCode(0x151, kSinkModule, kKindGlyphProgram);
constexpr EngineError kTooLarge = engineErrorCode(0x15C, kSinkModule, kKindGlyphProgram);
// The overflow's first block, in words.
constexpr uint32_t kOverflowStep = 4096;

OutlineSink* sinkOf(PathConsumer* c) {
  return reinterpret_cast<OutlineSink*>(c);
}

void writeRecord(OutlineSink* s, const int32_t* words, int n, uint32_t* count) {
  if (failed(s->status)) return;
  if (s->wordsWritten() + n > kMaxOutlineWords) {
    setEngineError(s->status, kTooLarge);
    return;
  }
  if (!s->overflowed && s->writeEnd - s->writePos > 7) {
    std::memcpy(s->writePos, words, sizeof(int32_t) * n);
    s->writePos += n;
  } else {
    s->overflowed = true;
    DynArray& o = s->overflow;
    const uint32_t at = o.size();
    // Doubling keeps a large glyph's cost linear; the word limit bounds the doubled size.
    if (o.capacity < at + n &&
        !o.reserve(std::max<uint32_t>(at + n, std::max(o.capacity * 2, kOverflowStep))))
      return;
    o.resize(at + n);
    std::memcpy(static_cast<int32_t*>(o.data()) + at, words, sizeof(int32_t) * n);
  }
  ++*count;
}

void storeMove(PathConsumer* c, const PathRecord& r) {
  OutlineSink* s = sinkOf(c);
  const int32_t w[] = {kPathMove, r.x1, r.y1};
  writeRecord(s, w, 3, &s->outline->moveCount);
}

void storeLine(PathConsumer* c, const PathRecord& r) {
  OutlineSink* s = sinkOf(c);
  const int32_t w[] = {kPathLine, r.x1, r.y1};
  writeRecord(s, w, 3, &s->outline->lineCount);
  s->bounds.extend(r.x1, r.y1);
}

void storeQuadratic(PathConsumer* c, const PathRecord& r) {
  OutlineSink* s = sinkOf(c);
  const int32_t w[] = {kPathQuadratic, r.x1, r.y1, r.x2, r.y2};
  writeRecord(s, w, 5, &s->outline->quadraticCount);
  s->bounds.extend(r.x1, r.y1);
  s->bounds.extend(r.x2, r.y2);
}

void storeCubic(PathConsumer* c, const PathRecord& r) {
  OutlineSink* s = sinkOf(c);
  const int32_t w[] = {kPathCubic, r.x1, r.y1, r.x2, r.y2, r.x3, r.y3};
  writeRecord(s, w, 7, &s->outline->cubicCount);
  s->bounds.extend(r.x1, r.y1);
  s->bounds.extend(r.x2, r.y2);
  s->bounds.extend(r.x3, r.y3);
}

// The converting handlers stop at a failure: one curve can become thousands of records.
void convertCubic(PathConsumer* c, const PathRecord& r) {
  if (!failed(sinkOf(c)->status)) cubicToQuadratics(r, c);
}

void raiseAndStore(PathConsumer* c, const PathRecord& r) {
  storeCubic(c, raiseQuadratic(r));
}

void flattenToLines(PathConsumer* c, const PathRecord& r) {
  if (!failed(sinkOf(c)->status) && !flattenCubic(r, 0, c)) setEngineError(sinkOf(c)->status, kFlattenFailed);
}

void raiseAndFlatten(PathConsumer* c, const PathRecord& r) {
  flattenToLines(c, raiseQuadratic(r));
}

}  // namespace

void OutlineSink::init(EngineAllocator* a, EngineError* s) {
  std::memset(this, 0, sizeof *this);
  allocator = a;
  status = s;
  overflow.init(a, s, sizeof(int32_t));
  bounds.reset();
}

void OutlineSink::release() {
  overflow.release();
}

uint64_t OutlineSink::wordsWritten() const {
  return static_cast<uint64_t>(writePos - writeStart) + overflow.size();
}

void OutlineSink::begin(GlyphOutline* o, int32_t format) {
  outline = o;
  writeStart = writePos = o->buffer;
  capacity = o->buffer ? o->capacity : 0;
  // The usable end is the capacity rounded up to whole words; a record goes in place only with eight words of
  // room, and none is longer than seven, so nothing is written past the capacity itself.
  writeEnd = writeStart + (capacity + 3) / 4;
  overflowed = false;
  overflow.clear();
  bounds.reset();
  o->moveCount = o->lineCount = o->quadraticCount = o->cubicCount = 0;
  o->wordCount = 0;
  handlers.move = storeMove;
  handlers.line = storeLine;
  switch (format) {
    case kCurveQuadratic:
      handlers.quadratic = storeQuadratic;
      handlers.cubic = convertCubic;
      break;
    case kCurveCubic:
      handlers.quadratic = raiseAndStore;
      handlers.cubic = storeCubic;
      break;
    default:
      handlers.quadratic = raiseAndFlatten;
      handlers.cubic = flattenToLines;
      break;
  }
}

void OutlineSink::finish(GlyphOutline* o) {
  const uint64_t inPlace = static_cast<uint64_t>(writePos - writeStart);
  if (overflowed && !failed(status)) {
    const uint64_t total = inPlace + overflow.size();
    void* grown = allocator->resize(allocator, o->buffer, total * sizeof(int32_t));
    if (!grown) {
      setEngineError(status, kGrowFailed);
    } else {
      o->buffer = static_cast<int32_t*>(grown);
      o->capacity = total * sizeof(int32_t);
      std::memcpy(o->buffer + inPlace, overflow.data(), overflow.size() * sizeof(int32_t));
      o->wordCount = total;
    }
  } else {
    o->wordCount = inPlace;
  }
  overflow.clear();
  if (failed(status)) {
    o->wordCount = 0;
    o->moveCount = o->lineCount = o->quadraticCount = o->cubicCount = 0;
  }
}

}  // namespace fontengine
