// Font-engine font characters: lazy face and instance creation, glyph lookup, and outlines read back as
// edges. The outline buffer is the engine's output and is read with its bounds checked: a truncated
// element ends the outline.
#include "player/movie/swf/engine_font.h"

#include "player/movie/node/gpu_compositing.h"
#include "player/movie/swf/shape_color.h"

namespace coreplayer {

namespace {

// 16.16 outline units to twips.
int32_t toTwips(int32_t v) {
  return static_cast<int32_t>(((int64_t{v >> 8} * 20) + 128) >> 8);
}

void toFixedWords(const MATRIX& m, int32_t out[4]) {
  if (m.isFloat()) {
    MATRIX f = m;
    f.toFixedForm();
    out[0] = f.a, out[1] = f.b, out[2] = f.c, out[3] = f.d;
  } else {
    out[0] = m.a, out[1] = m.b, out[2] = m.c, out[3] = m.d;
  }
}

// The outline element at `*cursor` of command words as an edge in twips, through `m` when given: 0 an edge,
// 1 a move, 128 the end (a truncated element ends the outline).
int readOutlineEdge(const std::vector<int32_t>& words, size_t* cursor, SPOINT* current, const MATRIX* m,
                    ShapeEdgeRecord* edge) {
  auto point = [&](size_t at) {
    SPOINT p{toTwips(words[at]), toTwips(words[at + 1])};
    return m ? m->transformPoint(p) : p;
  };
  if (*cursor >= words.size()) return EngineFont::kEnd;
  int32_t command = words[*cursor];
  size_t left = words.size() - *cursor - 1;
  if (command == FontEngine::kMove && left >= 2) {
    *current = point(*cursor + 1);
    *cursor += 3;
    return EngineFont::kMoved;
  }
  if (command == FontEngine::kLine && left >= 2) {
    edge->start = *current;
    edge->end = point(*cursor + 1);
    edge->control = {static_cast<int32_t>((int64_t{edge->start.x} + edge->end.x) >> 1),
                     static_cast<int32_t>((int64_t{edge->start.y} + edge->end.y) >> 1)};
    edge->straight = true;
    *current = edge->end;
    *cursor += 3;
    return EngineFont::kEdge;
  }
  if (command == FontEngine::kQuadratic && left >= 4) {
    edge->start = *current;
    edge->control = point(*cursor + 1);
    edge->end = point(*cursor + 3);
    edge->straight = false;
    *current = edge->end;
    *cursor += 5;
    return EngineFont::kEdge;
  }
  *cursor = words.size();
  return EngineFont::kEnd;
}

}  // namespace

uint32_t fontObjectHashId(uintptr_t address) {
  uint64_t a = static_cast<uint64_t>(address) * 0x3FFFF - 1;
  a ^= a >> 31;
  a *= 21;
  a ^= a >> 11;
  a *= 65;
  return static_cast<uint32_t>((a ^ (a >> 22)) & 0xFFFFFF);
}

EngineFont::EngineFont(FontEngine* engine, const uint8_t* data, int32_t length)
    : engine_(engine), fromData_(true) {
  if (data && length > 0) data_.assign(data, data + length);
}

EngineFont::EngineFont(FontEngine* engine, void* fontObject)
    : hashId(fontObjectHashId(reinterpret_cast<uintptr_t>(fontObject))), engine_(engine), face_(fontObject) {}

EngineFont::~EngineFont() {
  for (GpuCachedObject*& o : gpuObjects) {
    if (o) o->ownerGone();
    o = nullptr;
  }
  if (!engine_) return;
  if (scaledFont_) engine_->releaseScaledFont(scaledFont_);
  if (face_ && ownsFace_) engine_->releaseFace(face_);
  if (fontData_) engine_->releaseFontData(fontData_);
}

void* EngineFont::getFace() {
  if (face_ || !fromData_ || !engine_ || data_.empty() || faceFailed_) return face_;
  if (!fontData_) fontData_ = engine_->createFontData(data_.data(), static_cast<int32_t>(data_.size()));
  if (fontData_) face_ = engine_->createFace(fontData_);
  if (face_) {
    ownsFace_ = true;
    engine_->bindFace(face_, character);
  }
  faceFailed_ = !face_;
  return face_;
}

void* EngineFont::getScaledFont() {
  if (scaledFont_ || scaledFontFailed_) return scaledFont_;
  void* face = getFace();
  if (!face) return nullptr;
  scaledFont_ = engine_->createScaledFont(face, 2 | 1);
  scaledFontFailed_ = !scaledFont_;
  if (scaledFont_) {
    int32_t n = engine_->glyphCount(scaledFont_);
    glyphCount = static_cast<uint16_t>(n < 0 ? 0 : n > 0xFFFF ? 0xFFFF : n);
  }
  return scaledFont_;
}

uint16_t EngineFont::glyphIndex(uint32_t code) {
  void* font = getScaledFont();
  if (!font) return kNoGlyph;
  int32_t g = engine_->glyphIndex(font, code);
  return g <= 0 || g > 0xFFFE ? kNoGlyph : static_cast<uint16_t>(g);
}

bool EngineFont::loadGlyphOutline(int32_t glyph, const MATRIX& m) {
  outline_.clear();
  cursor_ = 0;
  void* font = getScaledFont();
  if (!font) return false;
  int32_t words[4];
  toFixedWords(m, words);
  words[1] = -words[1];
  words[3] = -words[3];
  return engine_->loadOutline(font, glyph, words, true, &outline_);
}

bool EngineFont::loadGlyphForBitmap(int32_t glyph, const MATRIX& m, bool hinting) {
  bitmapOutline_.clear();
  void* font = getScaledFont();
  if (!font) return false;
  int32_t words[4];
  toFixedWords(m, words);
  return engine_->loadOutline(font, glyph, words, hinting, &bitmapOutline_);
}

int EngineFont::readOutlineWords(const std::vector<int32_t>& words, size_t* cursor, SPOINT* current,
                                 const MATRIX* m, ShapeEdgeRecord* edge) {
  return readOutlineEdge(words, cursor, current, m, edge);
}

int EngineFont::nextGlyphEdge(const MATRIX* m, ShapeEdgeRecord* edge) {
  return readOutlineEdge(outline_, &cursor_, &currentPoint_, m, edge);
}

bool EngineFont::fontGlyphBitmap(int32_t glyph, const MATRIX& m, int32_t tx, int32_t ty, int32_t renderMode,
                                 int32_t renderFlags) {
  bitmap_ = {};
  void* font = getScaledFont();
  if (!font) return false;
  int32_t words[6];
  toFixedWords(m, words);
  words[4] = tx;
  words[5] = ty;
  return engine_->glyphBitmap(font, glyph, words, renderMode, renderFlags, &bitmap_) && bitmap_.width > 0 &&
         bitmap_.height > 0;
}

bool EngineFont::loadEmOutline(int32_t glyph) {
  return loadGlyphOutline(glyph, MATRIX::scale(0x4000000, 0x4000000));
}

void EngineFont::drawGlyph(std::vector<NodeEdge>* edges, ShapeColor* color, int32_t glyph, const MATRIX& m) {
  if (!edges || !loadEmOutline(glyph)) return;
  appendOutlineEdges(outline_, edges, color, m);
}

void EngineFont::appendOutlineEdges(const std::vector<int32_t>& words, std::vector<NodeEdge>* edges,
                                    ShapeColor* color, const MATRIX& m) {
  if (!edges) return;
  size_t cursor = 0;
  SPOINT current{};
  ShapeEdgeRecord e;
  for (int r; (r = readOutlineEdge(words, &cursor, &current, &m, &e)) != kEnd;) {
    if (r != kEdge) continue;
    NodeEdge edge;
    edge.start = e.start;
    edge.control = e.control;
    edge.end = e.end;
    edge.straight = e.straight;
    edge.kind = NodeEdge::kOneFill;
    edge.fill0 = color;
    edges->push_back(edge);
  }
}

}  // namespace coreplayer
