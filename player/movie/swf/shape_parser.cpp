// The shape reader: style arrays (fills and lines into colour records) and shape records (edges in device
// coordinates). Reads never pass the bytes present: a failed read sets the reader's sticky error flag, and
// the style readers return false at once.
#include "player/movie/swf/shape_parser.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "player/movie/node/node_neighbours.h"
#include "player/movie/node/render_context.h"
#include "player/movie/timeline/script_player.h"

namespace coreplayer {

namespace {

SPOINT midpoint(SPOINT a, SPOINT b) {
  return {static_cast<int32_t>((int64_t{a.x} + b.x) >> 1), static_cast<int32_t>((int64_t{a.y} + b.y) >> 1)};
}

uint8_t clampChannel(int32_t v) {
  return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

// m scaled by s (linear part and translation), in double, narrowed to the fixed form; false when a
// component leaves the 32-bit range.
bool toFixedChecked(double a, double b, double c, double d, double tx, double ty, MATRIX* out) {
  const double v[6] = {a * 65536, b * 65536, c * 65536, d * 65536, tx, ty};
  for (double x : v)
    if (!std::isfinite(x) || x > 2147483647.0 || x < -2147483648.0) return false;
  out->a = static_cast<int32_t>(std::lround(v[0]));
  out->b = static_cast<int32_t>(std::lround(v[1]));
  out->c = static_cast<int32_t>(std::lround(v[2]));
  out->d = static_cast<int32_t>(std::lround(v[3]));
  out->tx = static_cast<int32_t>(std::lround(v[4]));
  out->ty = static_cast<int32_t>(std::lround(v[5]));
  out->form = 2;
  return true;
}

// The inverse of (a b c d tx ty) in double, with the translation of the result in 1/translationUnit units;
// false when singular or out of range.
bool invertToFill(double a, double b, double c, double d, double tx, double ty, MATRIX* out,
                  double translationUnit = 65536) {
  double det = a * d - b * c;
  if (det == 0 || !std::isfinite(det)) return false;
  double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
  double itx = -(ia * tx + ic * ty), ity = -(ib * tx + id * ty);
  return toFixedChecked(ia, ib, ic, id, itx * translationUnit, ity * translationUnit, out);
}

struct Affine {
  double a, b, c, d, tx, ty;
  static Affine of(const MATRIX& m) {
    return {m.getA(), m.getB(), m.getC(), m.getD(), double(m.tx), double(m.ty)};
  }
  // This one first, then n.
  Affine then(const Affine& n) const {
    return {a * n.a + b * n.c, a * n.b + b * n.d,          c * n.a + d * n.c,
            c * n.b + d * n.d, n.a * tx + n.c * ty + n.tx, n.b * tx + n.d * ty + n.ty};
  }
  Affine scaled(double s) const { return {a * s, b * s, c * s, d * s, tx * s, ty * s}; }
};

}  // namespace

MATRIX bitmapFillMatrix(const MATRIX& placement, const MATRIX& node, int32_t rasterFactor, bool floatForm) {
  // Both forms compute the product and its inverse in double: the fixed route of the 16.16 product gives the
  // same matrix within rounding, and the double route cannot overflow on the way.
  Affine p = Affine::of(placement).then(Affine::of(node)).scaled(1.0 / (rasterFactor > 0 ? rasterFactor : 1));
  MATRIX out;
  if (!invertToFill(p.a, p.b, p.c, p.d, p.tx, p.ty, &out)) out = MATRIX::identity(false);
  (void)floatForm;
  return out;
}

ShapeParser::ShapeParser(ScriptPlayer* m, NodeWindow* list, const uint8_t* data, int32_t start,
                         int32_t length, const MATRIX& mat)
    : displayList(list), movie(m), matrix(mat) {
  reader.attach(data, 0, length);
  if (start < 0 || start > reader.presentLength() || !data) {
    reader.error = true;
    requestQuit();
  } else {
    reader.position = start;
  }
  devicePoint = toDevice(0, 0);
}

ShapeParser::~ShapeParser() {
  ShapeColor::destroyAll(&ownColors);
}

int32_t ShapeParser::swfVersion() const {
  return movie ? static_cast<int32_t>(movie->getSwfVersion()) : 0;
}

void ShapeParser::requestQuit() {
  if (movie && movie->player) movie->player->abortPlayer(1);
}

SPOINT ShapeParser::toMapped(int32_t px, int32_t py) const {
  return scale9 ? scale9->mapPoint({px, py}) : SPOINT{px, py};
}

void ShapeParser::ensureMappedStart() {
  if (scale9 && mappedPoint.x == SRECT::kEmpty && mappedPoint.y == SRECT::kEmpty)
    mappedPoint = toMapped(0, 0);
}

bool ShapeParser::readStyles() {
  reader.alignToByte();

  uint32_t count = reader.readByte();
  if (count == 0xFF) {
    count = reader.readU16();
    int capacity = static_cast<int>(std::max<uint32_t>(count, 255)) + 1;
    heapFills_ = std::make_unique<ShapeColor*[]>(capacity);
    fills_ = heapFills_.get();
    fillCapacity_ = capacity;
  }
  if (reader.error) return false;
  fills_[0] = nullptr;
  fillCount = static_cast<int32_t>(count);
  for (int32_t i = 1; i <= fillCount; i++) {
    ShapeColor* c = ShapeColor::push(colorList);
    fills_[i] = c;
    c->order = styleBase + i;
    if (!readFillStyle(c)) return false;
    prepareFill(c, prepareFills && !scale9, nullptr, 0);
  }

  count = reader.readByte();
  if (count >= 128) {
    if (count == 0xFF) count = reader.readU16();
    int capacity = static_cast<int>(std::max<uint32_t>(count, 128)) + 1;
    heapLines_ = std::make_unique<LineStyleEntry[]>(capacity);
    lines_ = heapLines_.get();
    lineCapacity_ = capacity;
  }
  if (reader.error) return false;
  lines_[0] = LineStyleEntry{};
  lines_[0].miterLimit = 0;
  lineCount = static_cast<int32_t>(count);
  for (int32_t i = 0; i < lineCount; i++) {
    LineStyleEntry& line = lines_[i + 1];
    line = LineStyleEntry{};
    ShapeColor* c = ShapeColor::push(colorList);
    line.color = c;
    c->order = styleBase + fillCount + i + 1;
    uint32_t width = reader.readU16();
    if (lineStyleMode == 0) {
      line.width = deviceWidth(width, 0);
      readStrokeColor(c);
    } else {
      if (lineStyleMode == 1) {
        uint32_t b = reader.readByte();
        line.flags = static_cast<uint16_t>((b >> 6) << 8 | b);
      } else {
        line.flags = reader.readU16();
      }
      if ((line.flags & LineStyleEntry::kJoinMask) == LineStyleEntry::kMiterJoin)
        line.miterLimit = std::max<uint16_t>(reader.readU16(), 256);
      line.width = deviceWidth(width, line.flags);
      if (line.flags & LineStyleEntry::kHasFill) {
        if (!readFillStyle(c)) return false;
      } else {
        readStrokeColor(c);
      }
    }
    if (reader.error) return false;
    prepareFill(c, prepareFills && !scale9, nullptr, 0);
  }

  reader.resetBits();
  numFillBits = reader.getBits(4);
  numLineBits = reader.getBits(4);
  return !reader.error;
}

void ShapeParser::beginGlyph(ShapeColor* color) {
  fills_[0] = nullptr;
  fills_[1] = color;
  fillCount = 1;
  lineCount = 0;
  fill0 = fill1 = lineStyle = 0;
  reader.resetBits();
  numFillBits = reader.getBits(4);
  numLineBits = reader.getBits(4);
}

void ShapeParser::readStrokeColor(ShapeColor* c) {
  Color16 rgba;
  reader.readColor16(&rgba, hasAlpha);
  c->setSolid(rgba.red, rgba.green, rgba.blue, rgba.alpha, &colorTransform);
}

uint16_t ShapeParser::deviceWidth(uint32_t w, uint16_t flags) const {
  int32_t width;
  bool noH = flags & LineStyleEntry::kNoHScale, noV = flags & LineStyleEntry::kNoVScale;
  if (noH || noV) {
    SPOINT v = matrix.deltaTransformPoint({static_cast<int32_t>(w), static_cast<int32_t>(w)});
    if (noH && noV) {
      int32_t scale = displayList ? displayList->rasterFactor() : 4;
      width = static_cast<int32_t>(int64_t{w} * scale / 20);
    } else {
      // A mirrored matrix gives a negative component; the width is its size.
      width = std::abs(noH ? v.y : v.x);
    }
    width = std::max(width, 1);
  } else if (scale9) {
    width = scale9->scaledWidth(static_cast<int32_t>(w));
  } else {
    width = matrix.transformLength(static_cast<int32_t>(w));
  }
  return static_cast<uint16_t>(std::clamp(width, 0, 0xFFFF));
}

bool ShapeParser::readFillStyle(ShapeColor* c) {
  uint32_t type = reader.readByte();
  if (reader.error) return false;
  if (type == 0x00) {
    Color16 rgba;
    reader.readColor16(&rgba, hasAlpha);
    c->setSolid(rgba.red, rgba.green, rgba.blue, rgba.alpha, &colorTransform);
  } else if (type & 0x10) {
    c->setKind(ShapeColor::kGradient);
    GradientFillData* g = c->gradient.get();
    reader.readMatrix(&g->matrix);
    uint32_t header = reader.readByte();
    g->count = static_cast<uint8_t>(header & 0x0F);
    g->spreadInterp = static_cast<uint8_t>(header >> 4);
    for (int i = 0; i < g->count; i++) {
      g->ratios[i] = reader.readByte();
      g->colors[i] = reader.readRGBA(hasAlpha);
      if ((g->colors[i] >> 24) < 255) c->hasAlpha = true;
    }
    if (colorTransform.flags) {
      transformGradientColors(g);
      if (colorTransform.lowersAlpha()) c->hasAlpha = true;
    }
    g->fillType = static_cast<uint8_t>(type);
    if (type == 0x13) {
      g->focalPoint = reader.readS16();
    } else {
      g->focalPoint = 0;
      if (type == 0x12 && (g->spreadInterp & 0x0C)) g->fillType = 0x13;
    }
  } else if (type & 0x40) {
    uint16_t id = reader.readU16();
    MATRIX m;
    reader.readMatrix(&m);
    c->setKind(ShapeColor::kSolid);
    c->color = {0, 0, 255, 255};
    c->hasAlpha = false;
    CharacterDef* bitmap = movie && !reader.error ? movie->findCharacter(id) : nullptr;
    if (bitmap && bitmap->kind == kBitmapChar) {
      c->setKind(ShapeColor::kBitmap);
      BitmapFillData* b = c->bitmap.get();
      b->fillType = static_cast<uint8_t>(forceSmoothing ? type & ~0x02u : type);
      b->bitmap = bitmap;
      b->matrix = m;
      b->colorTransform = colorTransform;
      c->noSmoothing = (b->fillType & 0x02) != 0;
      if (renderContext) renderContext->prepareBitmap(bitmap);
      if (movie && movie->player && movie->player->isAborting()) reader.error = true;
    }
  } else {
    reader.error = true;
  }
  if (reader.position > reader.presentLength()) reader.error = true;
  return !reader.error;
}

void ShapeParser::transformGradientColors(GradientFillData* g) const {
  const ColorTransform& t = colorTransform;
  if (t.flags == 0) return;
  int n = std::min<int>(g->count, 16);
  for (int i = 0; i < n; i++) {
    SRGB v = g->colors[i];
    uint32_t a = clampChannel(t.alphaAdd + ((t.alphaMul * int32_t(v >> 24)) >> 8));
    uint32_t r = clampChannel(t.redAdd + ((t.redMul * int32_t(v >> 16 & 0xFF)) >> 8));
    uint32_t gr = clampChannel(t.greenAdd + ((t.greenMul * int32_t(v >> 8 & 0xFF)) >> 8));
    uint32_t b = clampChannel(t.blueAdd + ((t.blueMul * int32_t(v & 0xFF)) >> 8));
    g->colors[i] = a << 24 | r << 16 | gr << 8 | b;
  }
}

void ShapeParser::prepareFill(ShapeColor* c, bool build, const MATRIX* extra, int flags) {
  if (!renderContext) return;
  int32_t version = swfVersion();
  double factor = renderContext->rasterFactor() > 0 ? renderContext->rasterFactor() : 1;
  bool extraAfter = extra && (flags & 1);
  // Shape space to raster units: old content's matrices are taken in device pixels.
  auto shapeToRaster = [&](const MATRIX& fillMatrix) {
    // Old content scales the shape matrix down to pixels first; newer content scales the whole product.
    Affine s = Affine::of(matrix);
    if (version < 7) s = s.scaled(1.0 / factor);
    Affine f = Affine::of(fillMatrix);
    if (extra && !extraAfter) f = f.then(Affine::of(*extra));
    Affine p = f.then(s);
    if (extraAfter) p = p.then(Affine::of(*extra));
    if (version >= 7) p = p.scaled(1.0 / factor);
    return p;
  };
  if (c->kind == ShapeColor::kBitmap && c->bitmap) {
    BitmapFillData* b = c->bitmap.get();
    if (!extra && version >= 8) {
      b->deviceMatrix = bitmapFillMatrix(b->matrix, matrix, renderContext->rasterFactor(), matrix.isFloat());
    } else {
      Affine p = shapeToRaster(b->matrix);
      if (!invertToFill(p.a, p.b, p.c, p.d, p.tx, p.ty, &b->deviceMatrix))
        b->deviceMatrix = MATRIX::identity();
    }
    b->deviceMatrix.form = 2;
    BitmapFillState state = renderContext->bitmapState(b->bitmap);
    c->hasAlpha = b->colorTransform.lowersAlpha() || state.hasAlpha;
    // Without pixels the record shows the opaque red that the fill reader stored.
    if (!state.external && !state.hasPixels && !state.hasTexture) {
      c->setKind(ShapeColor::kSolid);
      c->hasAlpha = false;
    }
  } else if (c->kind == ShapeColor::kGradient && c->gradient) {
    GradientFillData* g = c->gradient.get();
    Affine p = shapeToRaster(g->matrix);
    if (!invertToFill(p.a, p.b, p.c, p.d, p.tx, p.ty, &g->deviceMatrix, 256))
      g->deviceMatrix = MATRIX::identity();
    g->deviceMatrix.form = 2;
  }
  if (build) renderContext->buildColor(c);
}

int ShapeParser::readShapeRecord(ShapeEdgeRecord* edge, ShapeEdgeRecord* mapped) {
  if (reader.error) return kEnd;
  ensureMappedStart();
  if (reader.getBit()) {
    edge->start = devicePoint;
    if (mapped) mapped->start = mappedPoint;
    bool straight = reader.getBit();
    int n = static_cast<int>(reader.getBits(4)) + 2;
    if (straight) {
      if (reader.getBit()) {
        x += reader.getSBits(n);
        y += reader.getSBits(n);
      } else if (reader.getBit()) {
        y += reader.getSBits(n);
      } else {
        x += reader.getSBits(n);
      }
      edge->end = toDevice(x, y);
      edge->control = midpoint(edge->start, edge->end);
      if (mapped) {
        mapped->end = toMapped(x, y);
        mapped->control = midpoint(mapped->start, mapped->end);
      }
    } else {
      x += reader.getSBits(n);
      y += reader.getSBits(n);
      edge->control = toDevice(x, y);
      if (mapped) mapped->control = toMapped(x, y);
      x += reader.getSBits(n);
      y += reader.getSBits(n);
      edge->end = toDevice(x, y);
      if (mapped) mapped->end = toMapped(x, y);
    }
    edge->straight = straight;
    if (mapped) mapped->straight = straight;
    devicePoint = edge->end;
    if (scale9) mappedPoint = toMapped(x, y);
    return reader.error ? kEnd : kEdge;
  }

  int flags = static_cast<int>(reader.getBits(5));
  if (flags == 0 || reader.error) return kEnd;
  if (flags & kMoveTo) {
    int n = static_cast<int>(reader.getBits(5));
    x = reader.getSBits(n);
    y = reader.getSBits(n);
    devicePoint = toDevice(x, y);
    if (scale9) mappedPoint = toMapped(x, y);
  }
  if (flags & kFillStyle0) fill0 = static_cast<int32_t>(reader.getBits(static_cast<int>(numFillBits)));
  if (flags & kFillStyle1) fill1 = static_cast<int32_t>(reader.getBits(static_cast<int>(numFillBits)));
  if (flags & kLineStyle) lineStyle = static_cast<int32_t>(reader.getBits(static_cast<int>(numLineBits)));
  if (flags & kNewStyles) {
    if (newStylesEnd) return kEnd;
    styleBase += lineCount + fillCount;
    if (!readStyles()) return kEnd;
  }
  auto check = [&](int32_t* index, int32_t limit) {
    if (*index < 0 || *index > limit) {
      *index = 0;
      if (!lenientIndices) reader.error = true;
    }
  };
  check(&fill0, fillCount);
  check(&fill1, fillCount);
  check(&lineStyle, lineCount);
  return flags;
}

}  // namespace coreplayer
