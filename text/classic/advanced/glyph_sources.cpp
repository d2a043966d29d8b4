#include "text/classic/advanced/glyph_sources.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "player/core/player/core_player.h"
#include "player/movie/swf/engine_font.h"
#include "player/movie/swf/font_glyphs.h"
#include "player/movie/swf/shape_parser.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/font_tags.h"
#include "vm/gc/fixed_malloc.h"

namespace textclassic::advanced {

using coreplayer::CharacterDef;
using coreplayer::FontGlyphTable;

namespace {

uint32_t u16At(const uint8_t* p) {
  return p[0] | uint32_t{p[1]} << 8;
}
uint32_t u32At(const uint8_t* p) {
  return u16At(p) | u16At(p + 2) << 16;
}

// A growing point list in system memory, handed to the EmOutline at the end.
class PointList {
 public:
  ~PointList() {
    if (points_) QZgc::systemFree(points_);
  }
  // False when the outline would hold too many points.
  bool add(const OutlinePoint& p) {
    if (count_ == capacity_) {
      if (capacity_ >= kMaxOutlinePoints - 1) return false;
      int32_t grown = capacity_ < 16 ? 16 : std::min<int64_t>(int64_t{capacity_} * 2, kMaxOutlinePoints - 1);
      auto* bigger = static_cast<OutlinePoint*>(QZgc::systemAlloc(sizeof(OutlinePoint) * size_t(grown)));
      if (count_) std::memcpy(bigger, points_, sizeof(OutlinePoint) * size_t(count_));
      if (points_) QZgc::systemFree(points_);
      points_ = bigger;
      capacity_ = grown;
    }
    points_[count_++] = p;
    return true;
  }
  int32_t count() const { return count_; }
  const OutlinePoint* last() const { return count_ ? &points_[count_ - 1] : nullptr; }
  OutlinePoint* take() {
    OutlinePoint* p = points_;
    points_ = nullptr;
    count_ = capacity_ = 0;
    return p;
  }

 private:
  OutlinePoint* points_ = nullptr;
  int32_t count_ = 0;
  int32_t capacity_ = 0;
};

struct Box {
  float xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  bool empty = true;
  void add(float x, float y) {
    if (empty) {
      xMin = xMax = x;
      yMin = yMax = y;
      empty = false;
      return;
    }
    xMin = std::min(xMin, x);
    xMax = std::max(xMax, x);
    yMin = std::min(yMin, y);
    yMax = std::max(yMax, y);
  }
};

void finishOutline(PointList& list, const Box& box, int32_t moves, int32_t charCode, EmOutline* out) {
  freeEmOutlinePoints(*out);
  *out = EmOutline{};
  out->kind = 0;
  out->xMin = box.xMin;
  out->yMin = box.yMin;
  out->xMax = box.xMax;
  out->yMax = box.yMax;
  out->emSize = 1024.0f;
  out->charCode = charCode;
  out->contourCount = moves;
  out->pointCount = list.count();
  out->points = list.take();
}

// The glyph index of a character: the code table scanned in order, -1 when it has none.
int32_t glyphOfCode(const FontGlyphTable& t, int32_t code) {
  for (int32_t i = 0; i < t.glyphCount; ++i) {
    int32_t c = t.glyphCode(i);
    if (c < 0) return -1;
    if (c == code) return i;
  }
  return -1;
}

// Where the code-table offset field ends, and the code table's start; false when damaged.
bool shapeRange(const FontGlyphTable& t, int64_t* begin, int64_t* end) {
  int32_t entry = t.wideOffsets ? 4 : 2;
  int64_t field = t.offsetTable + int64_t{entry} * t.glyphCount;
  if (field + entry > t.length) return false;
  uint32_t raw = t.wideOffsets ? u32At(t.data + field) : u16At(t.data + field);
  if (t.wideOffsets && raw >= 0x80000000u) return false;
  int64_t codes = t.offsetTable + int64_t{raw};
  *begin = field + entry;
  *end = codes;
  return codes >= *begin && codes <= t.length;
}

}  // namespace

OutlineBuilder::~OutlineBuilder() {
  freeEmOutlinePoints(outline);
}

EmOutline OutlineBuilder::release() {
  EmOutline out = outline;
  outline.points = nullptr;
  outline.pointCount = 0;
  return out;
}

bool outlineFromGlyphTable(const FontGlyphTable& t, int tagCode, int32_t charCode, EmOutline* out,
                           bool* corrupt) {
  *corrupt = false;
  if (tagCode != 48 && tagCode != 75) return false;
  int64_t shapesBegin = 0, codesAt = 0;
  if (!shapeRange(t, &shapesBegin, &codesAt)) {
    *corrupt = true;
    return false;
  }
  int32_t glyph = glyphOfCode(t, charCode);
  if (glyph < 0) return false;
  bool negative = false;
  int32_t start = t.glyphShape(glyph, &negative);
  if (negative || start < 0) {
    *corrupt = true;
    return false;
  }
  float v = tagCode == 75 ? 20.0f : 1.0f;
  coreplayer::ShapeParser parser(nullptr, nullptr, t.data, start, t.length, coreplayer::MATRIX{});
  parser.beginGlyph(nullptr);
  PointList points;
  Box box;
  int32_t moves = 0;
  bool ended = false;
  auto addMove = [&](float x, float y) {
    const OutlinePoint* last = points.last();
    if (last && last->kind == kMoveTo && last->x == x && last->y == y) return true;
    moves++;
    return points.add({kMoveTo, x, y, 0, 0});
  };
  coreplayer::ShapeEdgeRecord e;
  while (!parser.failed()) {
    int r = parser.readShapeRecord(&e, nullptr);
    if (r == coreplayer::ShapeParser::kEnd) {
      // The reader fills what lies past the data with zero bits: an end record read there is none.
      int64_t consumedBits = int64_t{parser.reader.position} * 8 - parser.reader.bitCount;
      ended = !parser.failed() && consumedBits <= int64_t{t.length} * 8;
      break;
    }
    bool fits = true;
    if (r == coreplayer::ShapeParser::kEdge) {
      float sx = static_cast<float>(e.start.x) / v, sy = -static_cast<float>(e.start.y) / v;
      float ex = static_cast<float>(e.end.x) / v, ey = -static_cast<float>(e.end.y) / v;
      // An edge before any move starts at the origin.
      if (points.count() == 0) fits = addMove(0, 0);
      box.add(sx, sy);
      box.add(ex, ey);
      if (e.straight) {
        fits = fits && points.add({kLineTo, ex, ey, 0, 0});
      } else {
        float cx = static_cast<float>(e.control.x) / v, cy = -static_cast<float>(e.control.y) / v;
        box.add(cx, cy);
        fits = fits && points.add({kCurveTo, ex, ey, cx, cy});
      }
    } else if (r & coreplayer::ShapeParser::kMoveTo) {
      fits = addMove(static_cast<float>(parser.x) / v, -static_cast<float>(parser.y) / v);
    }
    if (!fits) {
      *corrupt = true;
      return false;
    }
  }
  if (!ended) {
    *corrupt = true;
    return false;
  }
  if (points.count() <= 1) return false;
  finishOutline(points, box, moves, charCode, out);
  return true;
}

bool outlineFromShapes(OutlineBuilder& builder, coreplayer::CorePlayer* player) {
  const CharacterDef* font = builder.font;
  if (!font || font->kind != coreplayer::kFontChar) return false;
  FontGlyphTable table;
  if (!FontGlyphTable::read(font, &table)) {
    if (font->tagCode == 48 || font->tagCode == 75) {
      if (player) player->abortOnDataError();
    }
    return false;
  }
  bool corrupt = false;
  bool built = outlineFromGlyphTable(table, font->tagCode, builder.charCode, &builder.outline, &corrupt);
  if (corrupt && player) player->abortOnDataError();
  return built;
}

bool outlineFromEngineWords(const std::vector<int32_t>& words, float R, int32_t charCode, EmOutline* out) {
  if (words.empty() || !(R > 0)) return false;
  float k = 1024.0f / (65536.0f * R);
  PointList points;
  Box box;
  int32_t moves = 0;
  auto X = [&](int32_t w) { return static_cast<float>(w) * k; };
  auto Y = [&](int32_t w) { return -static_cast<float>(w) * k; };
  for (size_t at = 0; at < words.size();) {
    int32_t command = words[at];
    size_t left = words.size() - at - 1;
    bool fits = true;
    if ((command == coreplayer::FontEngine::kMove || command == coreplayer::FontEngine::kLine) && left >= 2) {
      float x = X(words[at + 1]), y = Y(words[at + 2]);
      box.add(x, y);
      if (command == coreplayer::FontEngine::kMove) moves++;
      fits = points.add({command == coreplayer::FontEngine::kMove ? kMoveTo : kLineTo, x, y, 0, 0});
      at += 3;
    } else if (command == coreplayer::FontEngine::kQuadratic && left >= 4) {
      float cx = X(words[at + 1]), cy = Y(words[at + 2]);
      float x = X(words[at + 3]), y = Y(words[at + 4]);
      box.add(cx, cy);
      box.add(x, y);
      fits = points.add({kCurveTo, x, y, cx, cy});
      at += 5;
    } else {
      break;
    }
    if (!fits) return false;
  }
  if (points.count() == 0) return false;
  finishOutline(points, box, moves, charCode, out);
  return true;
}

bool outlineFromFontEngine(coreplayer::EngineFont& font, uint16_t glyph, int32_t charCode, float R,
                           bool syntheticItalic, EmOutline* out) {
  if (!(R > 0) || R > 32767) return false;
  int32_t fixed = static_cast<int32_t>(std::lround(R * 65536.0f));
  coreplayer::MATRIX m = coreplayer::MATRIX::scale(fixed, fixed);
  if (syntheticItalic) m.c = static_cast<int32_t>(std::lround(0.2f * R * 65536.0f));
  if (!font.loadGlyphOutline(glyph, m)) return false;
  return outlineFromEngineWords(font.outlineWords(), R, charCode, out);
}

void applyGlyphZones(const CharacterDef* font, EmOutline* outline) {
  std::memset(outline->zoneValues, 0, sizeof outline->zoneValues);
  std::memset(outline->zoneFlags, 0, sizeof outline->zoneFlags);
  const coreplayer::FontRecord* record = coreplayer::fontRecord(font);
  if (!record || !record->zones) return;
  auto found = record->zones->find(static_cast<uint16_t>(outline->charCode));
  if (found == record->zones->end() || outline->charCode < 0 || outline->charCode > 0xFFFF) return;
  // The first two zone data as stored: four 16-bit floats, then the mask.
  const coreplayer::FontZone& zone = found->second;
  outline->zoneValues[0] = static_cast<uint16_t>(zone.first);
  outline->zoneValues[1] = static_cast<uint16_t>(zone.first >> 16);
  outline->zoneValues[2] = static_cast<uint16_t>(zone.second);
  outline->zoneValues[3] = static_cast<uint16_t>(zone.second >> 16);
  outline->zoneFlags[0] = static_cast<uint8_t>(zone.mask);
}

uint32_t superFastHash(const uint8_t* data, int32_t length) {
  if (!data || length <= 0) return 0;
  uint32_t hash = static_cast<uint32_t>(length);
  int32_t rem = length & 3;
  for (int32_t n = length >> 2; n > 0; --n) {
    hash += u16At(data);
    uint32_t tmp = (u16At(data + 2) << 11) ^ hash;
    hash = (hash << 16) ^ tmp;
    data += 4;
    hash += hash >> 11;
  }
  switch (rem) {
    case 3:
      hash += u16At(data);
      hash ^= hash << 16;
      hash ^= uint32_t{data[2]} << 18;
      hash += hash >> 11;
      break;
    case 2:
      hash += u16At(data);
      hash ^= hash << 11;
      hash += hash >> 17;
      break;
    case 1:
      hash += data[0];
      hash ^= hash << 10;
      hash += hash >> 1;
      break;
  }
  hash ^= hash << 3;
  hash += hash >> 5;
  hash ^= hash << 2;
  hash += hash >> 15;
  hash ^= hash << 10;
  return hash;
}

uint32_t glyphTableIdentityHash(const FontGlyphTable& t, bool* corrupt) {
  *corrupt = false;
  int64_t begin = 0, end = 0;
  if (!shapeRange(t, &begin, &end)) {
    *corrupt = true;
    return 0;
  }
  return superFastHash(t.data + begin, static_cast<int32_t>(end - begin));
}

uint32_t fontIdentityHash(const CharacterDef* font, coreplayer::CorePlayer* player) {
  coreplayer::FontRecord* record = coreplayer::fontRecord(font);
  if (!record) return 0;
  if (record->identityHash) return record->identityHash;
  uint32_t hash = 0;
  bool corrupt = false;
  if (font->tagCode == 91 || font->tagCode == 10) {
    // Font files, and DefineFont glyph data (which has no code table of its own): all of it.
    const uint8_t* data = nullptr;
    int32_t length = 0;
    if (coreplayer::characterData(font, &data, &length)) hash = superFastHash(data, length);
  } else {
    FontGlyphTable table;
    if (FontGlyphTable::read(font, &table)) {
      hash = glyphTableIdentityHash(table, &corrupt);
    } else {
      corrupt = font->tagCode == 48 || font->tagCode == 75;
    }
  }
  if (corrupt && player) player->abortOnDataError();
  record->identityHash = hash;
  return hash;
}

}  // namespace textclassic::advanced
