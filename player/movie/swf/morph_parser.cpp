// The morph shape reader: morph styles interpolated as they are read, and the start and end edges walked in
// step. The end shape's records only move its pen and give its edges; its style changes are read and
// ignored, and its index fields have the start shape's widths.
#include "player/movie/swf/morph_parser.h"

#include <algorithm>
#include <cstdlib>

#include "player/movie/geom/morph_interpolate.h"
#include "player/movie/node/node_neighbours.h"
#include "player/movie/node/render_context.h"
#include "player/movie/timeline/script_player.h"

namespace coreplayer {

namespace {

// Where the end shape's edges start: after the 32-bit offset field, by its value; -1 when that lies outside
// the data.
int32_t endEdgesOf(const uint8_t* data, int32_t length) {
  if (!data || length < 4) return -1;
  uint32_t offset =
      uint32_t{data[0]} | uint32_t{data[1]} << 8 | uint32_t{data[2]} << 16 | uint32_t{data[3]} << 24;
  int64_t at = int64_t{4} + offset;
  return at <= length ? static_cast<int32_t>(at) : -1;
}

SPOINT interpolatePoint(SPOINT a, SPOINT b, int32_t r) {
  return {MorphShapeParser::interpolate(a.x, b.x, r), MorphShapeParser::interpolate(a.y, b.y, r)};
}

}  // namespace

int32_t MorphShapeParser::interpolate(int32_t from, int32_t to, int32_t r) {
  return interpolateValue(from, to, r);
}

MorphShapeParser::MorphShapeParser(ScriptPlayer* movie, NodeWindow* list, const uint8_t* data, int32_t length,
                                   const MATRIX& matrix, int32_t r, bool style2)
    : start(movie, list, data, 0, length, matrix),
      end(movie, list, data, endEdgesOf(data, length), length, matrix),
      ratio(std::clamp(r, 0, 65535)),
      lineStyle2(style2),
      endEdges_(endEdgesOf(data, length)) {
  start.hasAlpha = true;
  start.lineStyleMode = style2 ? 2 : 0;
  end.lenientIndices = true;
  start.newStylesEnd = end.newStylesEnd = true;
}

int32_t MorphShapeParser::swfVersion() const {
  return start.movie ? static_cast<int32_t>(start.movie->getSwfVersion()) : 0;
}

ShapeColor* MorphShapeParser::fill(int index) const {
  return index > 0 && static_cast<size_t>(index) < fills_.size() ? fills_[index] : nullptr;
}

const LineStyleEntry& MorphShapeParser::line(int index) const {
  return lines_[index > 0 && static_cast<size_t>(index) < lines_.size() ? index : 0];
}

void MorphShapeParser::readColorPair(ShapeColor* c) {
  Color16 a, b;
  start.reader.readColor16(&a, true);
  start.reader.readColor16(&b, true);
  const uint16_t from[4] = {a.blue, a.green, a.red, a.alpha};
  const uint16_t to[4] = {b.blue, b.green, b.red, b.alpha};
  uint16_t mixed[4];
  interpolateColorChannels(from, to, ratio, mixed);
  c->setSolid(mixed[2], mixed[1], mixed[0], mixed[3], &start.colorTransform);
}

MATRIX MorphShapeParser::readMatrixPair(bool useEnd) {
  MATRIX a, b;
  start.reader.readMatrix(&a);
  start.reader.readMatrix(&b);
  if (!useEnd) {
    if (a.isFloat()) a.toFixedForm();
    return a;
  }
  MATRIX m;
  interpolateMatrix(&a, &b, ratio, &m, start.movie ? start.movie->player : nullptr);
  return m;
}

bool MorphShapeParser::readFillStyle(ShapeColor* c) {
  SwfBitParser& reader = start.reader;
  uint32_t type = reader.readByte();
  if (reader.error) return false;
  if (type & 0x10) {
    c->setKind(ShapeColor::kGradient);
    GradientFillData* g = c->gradient.get();
    g->matrix = readMatrixPair(true);
    uint32_t header = reader.readByte();
    g->count = static_cast<uint8_t>(header & 0x0F);
    g->spreadInterp = static_cast<uint8_t>(header >> 4);
    for (int i = 0; i < g->count; i++) {
      uint8_t fromRatio = reader.readByte();
      SRGB from = reader.readRGBA(true);
      uint8_t toRatio = reader.readByte();
      SRGB to = reader.readRGBA(true);
      g->ratios[i] = static_cast<uint8_t>(interpolate(fromRatio, toRatio, ratio));
      uint8_t fromBytes[4], toBytes[4], mixed[4];
      for (int k = 0; k < 4; ++k) {
        fromBytes[k] = static_cast<uint8_t>(from >> (8 * k));
        toBytes[k] = static_cast<uint8_t>(to >> (8 * k));
      }
      interpolateRGBA(fromBytes, toBytes, ratio, mixed);
      g->colors[i] =
          uint32_t{mixed[0]} | uint32_t{mixed[1]} << 8 | uint32_t{mixed[2]} << 16 | uint32_t{mixed[3]} << 24;
      if (((from >> 24) & (to >> 24)) != 255) c->hasAlpha = true;
    }
    if (start.colorTransform.flags) {
      start.transformGradientColors(g);
      if (start.colorTransform.lowersAlpha()) c->hasAlpha = true;
    }
    g->fillType = static_cast<uint8_t>(type);
    if (type == 0x13) {
      int16_t from = reader.readS16();
      int16_t to = reader.readS16();
      g->focalPoint = static_cast<int16_t>(interpolate(from, to, ratio));
    } else {
      g->focalPoint = 0;
      if (type == 0x12 && (g->spreadInterp & 0x0C)) g->fillType = 0x13;
    }
  } else if (type & 0x40) {
    uint16_t id = reader.readU16();
    // The end matrix counts only from version 8; older content keeps the start one.
    MATRIX between = readMatrixPair(swfVersion() >= 8);
    c->setKind(ShapeColor::kSolid);
    c->color = {0, 0, 255, 255};
    c->hasAlpha = false;
    ScriptPlayer* movie = start.movie;
    CharacterDef* bitmap = movie && !reader.error ? movie->findCharacter(id) : nullptr;
    if (bitmap && bitmap->kind == kBitmapChar) {
      c->setKind(ShapeColor::kBitmap);
      BitmapFillData* b = c->bitmap.get();
      b->fillType = static_cast<uint8_t>(start.forceSmoothing ? type & ~0x02u : type);
      b->bitmap = bitmap;
      b->matrix = between;
      b->colorTransform = start.colorTransform;
      c->noSmoothing = (b->fillType & 0x02) != 0;
      if (start.renderContext) start.renderContext->prepareBitmap(bitmap);
      if (movie->player && movie->player->isAborting()) reader.error = true;
    }
  } else {
    // Solid, and every type without a gradient or bitmap bit: a colour pair.
    readColorPair(c);
  }
  if (reader.position > reader.presentLength()) reader.error = true;
  return !reader.error;
}

uint16_t MorphShapeParser::deviceWidth(int32_t w, uint16_t flags) const {
  const MATRIX& m = start.matrix;
  bool noH = flags & LineStyleEntry::kNoHScale, noV = flags & LineStyleEntry::kNoVScale;
  int32_t width;
  if (noH && noV) {
    // A matrix that flattens the shape along an axis leaves it no width.
    SPOINT probe = m.deltaTransformPoint({100, 100});
    if (probe.x == 0 || probe.y == 0) return 0;
    int32_t scale = start.displayList ? start.displayList->rasterFactor() : 4;
    width = std::max(static_cast<int32_t>(int64_t{w} * scale / 16), 1);
  } else if (noH || noV) {
    SPOINT v = m.deltaTransformPoint({w, w});
    width = std::max(std::abs(noH ? v.y : v.x), 1);
  } else if (start.scale9) {
    width = start.scale9->scaledWidth(w);
  } else {
    width = m.transformLength(w);
  }
  return static_cast<uint16_t>(std::clamp(width, 0, 0xFFFF));
}

bool MorphShapeParser::readStyles() {
  SwfBitParser& reader = start.reader;
  if (endEdges_ < 0) return false;
  reader.position = 4;  // past the end-edge offset
  // Every style starts before the end shape's edges.
  auto inStyles = [&] {
    if (reader.position >= endEdges_) reader.error = true;
    return !reader.error;
  };

  uint32_t count = reader.readByte();
  if (count == 0xFF) count = reader.readU16();
  if (reader.error) return false;
  fills_.assign(count + 1, nullptr);
  for (uint32_t i = 1; i <= count; i++) {
    if (!inStyles()) return false;
    ShapeColor* c = ShapeColor::push(start.colorList);
    fills_[i] = c;
    c->order = static_cast<int32_t>(i);
    if (!readFillStyle(c)) return false;
    start.prepareFill(c, start.prepareFills && !start.scale9, nullptr, 0);
  }

  uint32_t lineCount = reader.readByte();
  if (lineCount == 0xFF) lineCount = reader.readU16();
  if (reader.error) return false;
  lines_.assign(lineCount + 1, LineStyleEntry{});
  lines_[0].miterLimit = 0;
  for (uint32_t i = 1; i <= lineCount; i++) {
    if (!inStyles()) return false;
    LineStyleEntry& line = lines_[i];
    ShapeColor* c = ShapeColor::push(start.colorList);
    line.color = c;
    c->order = static_cast<int32_t>(count + i);
    int32_t from = reader.readU16();
    int32_t to = reader.readU16();
    int32_t width = interpolate(from, to, ratio);
    if (lineStyle2) {
      line.flags = reader.readU16();
      if ((line.flags & LineStyleEntry::kJoinMask) == LineStyleEntry::kMiterJoin)
        line.miterLimit = std::max<uint16_t>(reader.readU16(), 256);
      if (line.flags & LineStyleEntry::kHasFill) {
        if (!readFillStyle(c)) return false;
      } else {
        readColorPair(c);
      }
    } else {
      readColorPair(c);
    }
    if (reader.error) return false;
    line.width = deviceWidth(width, line.flags);
    start.prepareFill(c, start.prepareFills && !start.scale9, nullptr, 0);
  }

  start.fillCount = static_cast<int32_t>(count);
  start.lineCount = static_cast<int32_t>(lineCount);
  reader.resetBits();
  start.numFillBits = reader.getBits(4);
  start.numLineBits = reader.getBits(4);
  // The end shape's own index widths are skipped: its style changes are read with the start shape's.
  end.reader.resetBits();
  end.reader.getBits(8);
  end.numFillBits = start.numFillBits;
  end.numLineBits = start.numLineBits;
  return !reader.error && !end.reader.error;
}

void MorphShapeParser::setScale9(const Scale9Info* grid) {
  start.scale9 = end.scale9 = grid;
}

int MorphShapeParser::readShapeRecord(ShapeEdgeRecord* edge, ShapeEdgeRecord* mapped) {
  ShapeEdgeRecord from, fromMapped;
  int r = start.readShapeRecord(&from, mapped ? &fromMapped : nullptr);
  if (r != ShapeParser::kEdge) return r;
  ShapeEdgeRecord to, toMapped;
  for (;;) {
    int q = end.readShapeRecord(&to, mapped ? &toMapped : nullptr);
    if (q == ShapeParser::kEdge) break;
    if (q == ShapeParser::kEnd) return ShapeParser::kEnd;
  }
  auto between = [this](const ShapeEdgeRecord& a, const ShapeEdgeRecord& b, ShapeEdgeRecord* out) {
    out->start = interpolatePoint(a.start, b.start, ratio);
    out->control = interpolatePoint(a.control, b.control, ratio);
    out->end = interpolatePoint(a.end, b.end, ratio);
    out->straight = a.straight && b.straight;
  };
  between(from, to, edge);
  if (mapped) between(fromMapped, toMapped, mapped);
  return ShapeParser::kEdge;
}

}  // namespace coreplayer
