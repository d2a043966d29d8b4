// Shape records into GPU shapes. The pen is carried in 64 bits and kept inside 32, so that no run of deltas
// can overflow; coordinates beyond the tessellator's limit are refused edge by edge by the builder's
// preparation.
#include "render/gl/vector/gpu_shape_reader.h"

#include <algorithm>

#include "render/gl/vector/gpu_styles.h"

namespace coreplayer {

namespace {

int32_t clampedPen(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// One edge record after its 6-bit head (32 or more): a straight edge's deltas, or a curve's control delta
// and its anchor's delta from the control.
struct ShapeEdgeDeltas {
  bool straight;
  int64_t dx, dy;    // straight: the end; curve: the control
  int64_t adx, ady;  // curve: the anchor from the control
};

ShapeEdgeDeltas readEdgeDeltas(SwfBitParser& p, uint32_t head) {
  int n = int(head & 15) + 2;
  ShapeEdgeDeltas d{(head & 0x10) != 0, 0, 0, 0, 0};
  if (d.straight) {
    if (p.getBit()) {
      d.dx = p.getSBits(n);
      d.dy = p.getSBits(n);
    } else if (p.getBit()) {
      d.dy = p.getSBits(n);
    } else {
      d.dx = p.getSBits(n);
    }
  } else {
    d.dx = p.getSBits(n);
    d.dy = p.getSBits(n);
    d.adx = p.getSBits(n);
    d.ady = p.getSBits(n);
  }
  return d;
}

// A pen that follows edge records: the new anchor and, for a curve, its control (a straight edge's control
// is the floor of its midpoint, as a morph pairs it with a curve).
struct ShapePen {
  int64_t x = 0, y = 0;
  GPUIntPoint control, anchor;
  void advance(const ShapeEdgeDeltas& d) {
    int64_t cx, cy;
    if (d.straight) {
      int64_t nx = clampedPen(x + d.dx), ny = clampedPen(y + d.dy);
      cx = (x + nx) >> 1, cy = (y + ny) >> 1;
      x = nx, y = ny;
    } else {
      cx = clampedPen(x + d.dx), cy = clampedPen(y + d.dy);
      x = clampedPen(cx + d.adx), y = clampedPen(cy + d.ady);
    }
    control = {int32_t(cx), int32_t(cy)};
    anchor = {int32_t(x), int32_t(y)};
  }
};

}  // namespace

std::unique_ptr<GPUFillStyle> GPUShapeReader::readFillStyle(const GPUShapeSource& source) {
  SwfBitParser& p = *source.parser;
  const bool alpha = source.shapeVersion >= 3;
  uint8_t type = p.readByte();
  if (p.error) return nullptr;
  if (type == 0x00) {
    auto fill = std::make_unique<GPUSolidFill>();
    fill->setColor(p.readRGBA(alpha));
    return p.error ? nullptr : std::move(fill);
  }
  if (type == 0x10 || type == 0x12 || type == 0x13) {
    auto fill = std::make_unique<GPUGradientFill>();
    MATRIX m;
    p.readMatrix(&m);
    uint8_t head = p.readByte();
    static constexpr int32_t kSpreads[4] = {0, 2, 1, 0};  // pad, reflect, repeat, (pad)
    fill->setType(type == 0x10 ? 0 : type == 0x12 ? 1 : 2);
    fill->setSpread(kSpreads[head >> 6]);
    fill->setInterpolation(((head >> 4) & 3) == 1 ? 1 : 0);
    int32_t count = head & 15;
    uint32_t colors[kGPUGradientMaxStops];
    uint8_t ratios[kGPUGradientMaxStops];
    for (int32_t i = 0; i < count; ++i) {
      ratios[i] = p.readByte();
      colors[i] = p.readRGBA(alpha);
    }
    fill->setStops(count, colors, ratios);
    if (type == 0x13) {
      float ratio = float(p.readS16()) * 256.0f / 65535.0f;
      fill->setFocalRatio(std::clamp(ratio, -kGPUMaxFocalRatio, kGPUMaxFocalRatio));
    }
    fill->setMatrix(m);
    return p.error ? nullptr : std::move(fill);
  }
  if (type >= 0x40 && type <= 0x43) {
    uint16_t id = p.readU16();
    MATRIX m;
    p.readMatrix(&m);
    if (p.error) return nullptr;
    std::unique_ptr<GPUBitmapFill> fill = bitmapFill(type, id, source.forceSmoothing, false);
    if (!fill) {
      auto red = std::make_unique<GPUSolidFill>();
      red->setColor(kGPUMissingBitmapColor);
      return red;
    }
    fill->setMatrix(m);
    return fill;
  }
  return nullptr;
}

std::unique_ptr<GPUBitmapFill> GPUShapeReader::bitmapFill(uint8_t type, uint16_t id, bool forceSmoothing,
                                                          bool morph) {
  bool hasAlpha = false;
  std::shared_ptr<GLTextureSource> texture = bitmaps_ ? bitmaps_(id, &hasAlpha) : nullptr;
  if (!texture) return nullptr;
  std::unique_ptr<GPUBitmapFill> fill =
      morph ? std::make_unique<GPUMorphBitmapFill>() : std::make_unique<GPUBitmapFill>();
  fill->source = texture.get();
  fill->heldSource = std::move(texture);
  fill->hasTransparency = hasAlpha;
  fill->repeat = (type == 0x40 || type == 0x42) ? 1 : 0;
  fill->smooth = type == 0x40 || type == 0x41 || forceSmoothing;
  return fill;
}

std::unique_ptr<GPUFillStyle> GPUShapeReader::readMorphFillStyle(const GPUShapeSource& source) {
  SwfBitParser& p = *source.parser;
  uint8_t type = p.readByte();
  if (p.error) return nullptr;
  if (type == 0x00) {
    auto fill = std::make_unique<GPUMorphSolidFill>();
    fill->startColor = p.readRGBA(true);
    fill->endColor = p.readRGBA(true);
    fill->setRatio(0);
    return p.error ? nullptr : std::move(fill);
  }
  if (type == 0x10 || type == 0x12) {
    auto fill = std::make_unique<GPUMorphGradientFill>();
    fill->setType(type == 0x10 ? 0 : 1);
    p.readMatrix(&fill->startMatrix);
    p.readMatrix(&fill->endMatrix);
    uint8_t head = p.readByte();
    fill->setSpread((head & 0x40) ? 2 : (head & 0x80) ? 1 : 0);
    fill->count = head & 15;
    for (int32_t i = 0; i < fill->count; ++i) {
      fill->startRatios[i] = p.readByte();
      fill->startColors[i] = p.readRGBA(true);
      fill->endRatios[i] = p.readByte();
      fill->endColors[i] = p.readRGBA(true);
    }
    fill->setRatio(0);
    return p.error ? nullptr : std::move(fill);
  }
  if (type >= 0x40 && type <= 0x43) {
    uint16_t id = p.readU16();
    MATRIX start, end;
    p.readMatrix(&start);
    p.readMatrix(&end);
    if (p.error) return nullptr;
    std::unique_ptr<GPUBitmapFill> made = bitmapFill(type, id, false, true);
    if (!made) {
      auto blue = std::make_unique<GPUMorphSolidFill>();
      blue->startColor = blue->endColor = kGPUMissingMorphBitmapColor;
      blue->setRatio(0);
      return blue;
    }
    auto* fill = static_cast<GPUMorphBitmapFill*>(made.get());
    fill->startMatrix = start;
    fill->endMatrix = source.contentVersion > 7 ? end : start;
    fill->setRatio(0);
    return made;
  }
  return nullptr;
}

bool GPUShapeReader::readLineStyle2Fields(const GPUShapeSource& source, GPULineStyle& line, bool morph) {
  SwfBitParser& p = *source.parser;
  uint8_t flags = p.readByte();
  uint8_t more = p.readByte();
  line.startCap = flags >> 6;
  line.join = (flags >> 4) & 3;
  line.endCap = more & 3;
  line.scaleMode = (flags & 0x04 ? kGPUNoHorizontalScale : 0) | (flags & 0x02 ? kGPUNoVerticalScale : 0);
  if (line.join == kGPUJoinMiter) line.setMiterLimit(p.readU16());
  if (flags & 0x08) {
    std::unique_ptr<GPUFillStyle> fill = morph ? readMorphFillStyle(source) : readFillStyle(source);
    if (!fill) return false;
    line.setFill(std::move(fill));
  } else if (morph) {
    auto fill = std::make_unique<GPUMorphSolidFill>();
    fill->startColor = p.readRGBA(true);
    fill->endColor = p.readRGBA(true);
    fill->setRatio(0);
    line.setFill(std::move(fill));
  } else {
    auto fill = std::make_unique<GPUSolidFill>();
    fill->setColor(p.readRGBA(true));
    line.setFill(std::move(fill));
  }
  return !p.error;
}

std::unique_ptr<GPULineStyle> GPUShapeReader::readMorphLineStyle(const GPUShapeSource& source,
                                                                 bool lineStyle2) {
  SwfBitParser& p = *source.parser;
  auto line = std::make_unique<GPUMorphLineStyle>();
  line->startWidth = p.readU16();
  line->endWidth = p.readU16();
  line->setWidth(line->startWidth);
  if (lineStyle2) return readLineStyle2Fields(source, *line, true) ? std::move(line) : nullptr;
  auto fill = std::make_unique<GPUMorphSolidFill>();
  fill->startColor = p.readRGBA(true);
  fill->endColor = p.readRGBA(true);
  fill->setRatio(0);
  line->setFill(std::move(fill));
  return p.error ? nullptr : std::move(line);
}

std::unique_ptr<GPULineStyle> GPUShapeReader::readLineStyle(const GPUShapeSource& source, bool lineStyle2) {
  SwfBitParser& p = *source.parser;
  auto line = std::make_unique<GPULineStyle>();
  line->setWidth(p.readU16());
  if (!lineStyle2) {
    auto fill = std::make_unique<GPUSolidFill>();
    fill->setColor(p.readRGBA(source.shapeVersion >= 3));
    line->setFill(std::move(fill));
    return p.error ? nullptr : std::move(line);
  }
  return readLineStyle2Fields(source, *line, false) ? std::move(line) : nullptr;
}

bool GPUShapeReader::readStyleArrays(const GPUShapeSource& source, bool lineStyle2, bool morph) {
  SwfBitParser& p = *source.parser;
  p.alignToByte();
  auto countOf = [&p] {
    int32_t n = p.readByte();
    if (n == 0xFF) n = p.readU16();
    return p.error ? 0 : n;
  };
  fills_.clear();
  int32_t fillCount = countOf();
  for (int32_t i = 0; i < fillCount; ++i) {
    std::unique_ptr<GPUFillStyle> fill = morph ? readMorphFillStyle(source) : readFillStyle(source);
    if (!fill) return false;
    fills_.push_back(std::move(fill));
  }
  lines_.clear();
  int32_t lineCount = countOf();
  for (int32_t i = 0; i < lineCount; ++i) {
    std::unique_ptr<GPULineStyle> line =
        morph ? readMorphLineStyle(source, lineStyle2) : readLineStyle(source, lineStyle2);
    if (!line) return false;
    lines_.push_back(std::move(line));
  }
  return !p.error;
}

GPUShapeReader::BlockEnd GPUShapeReader::readRecords(GPUShapeBuilder& builder, SwfBitParser& p, bool evenOdd,
                                                     bool wide, int32_t fillCount, int32_t lineCount) {
  builder.setWide(wide);
  // The index widths start a byte: the bits a style's matrix left over in the buffer are dropped.
  p.alignToByte();
  p.resetBits();
  uint32_t counts = p.getUBits(8);
  int fillBits = int(counts >> 4), lineBits = int(counts & 15);
  bool styled = counts != 0;
  builder.begin(fillCount, lineCount);
  builder.moveTo(0, 0);
  ShapePen pen;
  while (!p.error) {
    uint32_t head = p.getUBits(6);
    if (p.error) break;
    if (head < 32) {
      if (head == 0) return BlockEnd::kShapeEnd;
      int64_t mx = pen.x, my = pen.y;
      if (head & 0x01) {
        int n = int(p.getUBits(5));
        mx = p.getSBits(n);
        my = p.getSBits(n);
      }
      int32_t f0 = (head & 0x02) ? int32_t(p.getUBits(fillBits)) : -1;
      int32_t f1 = (head & 0x04) ? int32_t(p.getUBits(fillBits)) : -1;
      int32_t ln = (head & 0x08) ? int32_t(p.getUBits(lineBits)) : -1;
      if (p.error) break;
      if (head & 0x10) return BlockEnd::kNewStyles;
      if (f0 >= 0) builder.setFill0(f0, evenOdd);
      if (f1 >= 0) builder.setFill1(f1, evenOdd);
      if (ln >= 0) builder.setLine(ln);
      if (head & 0x01) {
        pen.x = mx, pen.y = my;
        builder.moveTo(int32_t(mx), int32_t(my));
      }
      continue;
    }
    ShapeEdgeDeltas d = readEdgeDeltas(p, head);
    if (p.error) break;
    pen.advance(d);
    if (!styled) continue;
    if (d.straight)
      builder.lineTo(pen.anchor.x, pen.anchor.y);
    else
      builder.curveTo(pen.control.x, pen.control.y, pen.anchor.x, pen.anchor.y);
  }
  return BlockEnd::kError;
}

std::unique_ptr<GPUShapeGroup> GPUShapeReader::readShape(GPUShapeBuilder& builder,
                                                         const GPUShapeSource& source, bool lineStyle2,
                                                         bool wide) {
  SwfBitParser& p = *source.parser;
  const bool evenOdd = !source.nonZeroWinding;
  std::unique_ptr<GPUShapeGroup> group;
  while (!p.error) {
    if (!readStyleArrays(source, lineStyle2, false)) return nullptr;
    BlockEnd end = readRecords(builder, p, evenOdd, wide, int32_t(fills_.size()), int32_t(lines_.size()));
    std::unique_ptr<GPUShape> part = builder.end();
    if (end == BlockEnd::kError || !part) return nullptr;
    for (size_t i = 0; i < fills_.size(); ++i) part->setFillStyle(int32_t(i) + 1, std::move(fills_[i]));
    for (size_t i = 0; i < lines_.size(); ++i) part->setLineStyle(int32_t(i) + 1, std::move(lines_[i]));
    if (!group) group = std::make_unique<GPUShapeGroup>();
    group->addPart(std::move(part));
    if (end == BlockEnd::kShapeEnd) return group;
  }
  return nullptr;
}

std::unique_ptr<GPUMorphShapeGroup> GPUShapeReader::readMorphShape(GPUPathRecorder& recorder,
                                                                   const GPUShapeSource& source,
                                                                   bool lineStyle2, bool wide) {
  SwfBitParser& p = *source.parser;
  uint32_t offset = p.readU32();
  if (p.error) return nullptr;
  // The end records start `offset` bytes after the field; they must lie within the tag.
  SwfBitParser e = p;
  int64_t endStart = int64_t(p.position) + offset;
  if (endStart > p.end) return nullptr;
  e.position = int32_t(endStart);
  e.resetBits();
  if (!readStyleArrays(source, lineStyle2, true)) return nullptr;
  recorder.setWide(wide);
  p.alignToByte();
  p.resetBits();
  e.alignToByte();
  uint32_t counts = p.getUBits(8);
  e.getUBits(8);
  const int fillBits = int(counts >> 4), lineBits = int(counts & 15);
  recorder.begin(int32_t(fills_.size()), int32_t(lines_.size()));
  recorder.moveTo({0, 0}, {0, 0});
  ShapePen start, end;
  bool pendingMove = false, done = false;
  while (!done && !p.error && !e.error) {
    // The start stream up to its next edge.
    uint32_t head = p.getUBits(6);
    while (!p.error && head < 32) {
      if (head == 0 || (head & 0x10)) {
        done = true;
        break;
      }
      if (head & 0x01) {
        int n = int(p.getUBits(5));
        start.x = p.getSBits(n);
        start.y = p.getSBits(n);
        pendingMove = true;
      }
      if (head & 0x02) recorder.setFill0(int32_t(p.getUBits(fillBits)));
      if (head & 0x04) recorder.setFill1(int32_t(p.getUBits(fillBits)));
      if (head & 0x08) recorder.setLine(int32_t(p.getUBits(lineBits)));
      head = p.getUBits(6);
    }
    if (done || p.error) break;
    // The end stream up to its next edge: moves count, style indices are read and ignored.
    uint32_t endHead = e.getUBits(6);
    while (!e.error && endHead < 32) {
      if (endHead == 0 || (endHead & 0x10)) {
        done = true;
        break;
      }
      if (endHead & 0x01) {
        int n = int(e.getUBits(5));
        end.x = e.getSBits(n);
        end.y = e.getSBits(n);
        pendingMove = true;
      }
      if (endHead & 0x02) e.getUBits(fillBits);
      if (endHead & 0x04) e.getUBits(fillBits);
      if (endHead & 0x08) e.getUBits(lineBits);
      endHead = e.getUBits(6);
    }
    if (done || e.error) break;
    if (pendingMove) {
      recorder.moveTo({clampedPen(start.x), clampedPen(start.y)}, {clampedPen(end.x), clampedPen(end.y)});
      pendingMove = false;
    }
    ShapeEdgeDeltas ds = readEdgeDeltas(p, head), de = readEdgeDeltas(e, endHead);
    if (p.error || e.error) break;
    start.advance(ds);
    end.advance(de);
    if (ds.straight && de.straight)
      recorder.lineTo(start.anchor, end.anchor);
    else
      recorder.curveTo(start.control, start.anchor, end.control, end.anchor);
  }
  std::unique_ptr<GPURecordedShape> shape = recorder.end();
  if (!done || p.error || e.error || !shape) return nullptr;
  for (size_t i = 0; i < fills_.size(); ++i) shape->setFillStyle(int32_t(i) + 1, std::move(fills_[i]));
  for (size_t i = 0; i < lines_.size(); ++i) shape->setLineStyle(int32_t(i) + 1, std::move(lines_[i]));
  auto group = std::make_unique<GPUMorphShapeGroup>();
  group->addPart(std::move(shape));
  return group;
}

std::unique_ptr<GPUShape> GPUShapeReader::readGlyph(GPUShapeBuilder& builder, SwfBitParser& parser,
                                                    bool wide) {
  BlockEnd end = readRecords(builder, parser, false, wide, 1, 0);
  std::unique_ptr<GPUShape> shape = builder.end();
  if (end != BlockEnd::kShapeEnd || parser.error) return nullptr;
  return shape;
}

}  // namespace coreplayer
