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
    bool hasAlpha = false;
    GLTextureSource* texture = bitmaps_ ? bitmaps_(id, &hasAlpha) : nullptr;
    if (!texture) {
      auto red = std::make_unique<GPUSolidFill>();
      red->setColor(kGPUMissingBitmapColor);
      return red;
    }
    auto fill = std::make_unique<GPUBitmapFill>();
    fill->source = texture;
    fill->hasTransparency = hasAlpha;
    fill->repeat = (type == 0x40 || type == 0x42) ? 1 : 0;
    fill->smooth = type == 0x40 || type == 0x41 || source.forceSmoothing;
    fill->setMatrix(m);
    return fill;
  }
  return nullptr;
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
  uint8_t flags = p.readByte();
  uint8_t more = p.readByte();
  line->startCap = flags >> 6;
  line->join = (flags >> 4) & 3;
  line->endCap = more & 3;
  line->scaleMode = (flags & 0x04 ? kGPUNoHorizontalScale : 0) | (flags & 0x02 ? kGPUNoVerticalScale : 0);
  if (line->join == kGPUJoinMiter) line->setMiterLimit(p.readU16());
  if (flags & 0x08) {
    std::unique_ptr<GPUFillStyle> fill = readFillStyle(source);
    if (!fill) return nullptr;
    line->setFill(std::move(fill));
  } else {
    auto fill = std::make_unique<GPUSolidFill>();
    fill->setColor(p.readRGBA(true));
    line->setFill(std::move(fill));
  }
  return p.error ? nullptr : std::move(line);
}

bool GPUShapeReader::readStyleArrays(const GPUShapeSource& source, bool lineStyle2) {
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
    std::unique_ptr<GPUFillStyle> fill = readFillStyle(source);
    if (!fill) return false;
    fills_.push_back(std::move(fill));
  }
  lines_.clear();
  int32_t lineCount = countOf();
  for (int32_t i = 0; i < lineCount; ++i) {
    std::unique_ptr<GPULineStyle> line = readLineStyle(source, lineStyle2);
    if (!line) return false;
    lines_.push_back(std::move(line));
  }
  return !p.error;
}

GPUShapeReader::BlockEnd GPUShapeReader::readRecords(GPUShapeBuilder& builder, SwfBitParser& p, bool evenOdd,
                                                     bool wide, int32_t fillCount, int32_t lineCount) {
  builder.setWide(wide);
  p.alignToByte();
  uint32_t counts = p.getUBits(8);
  int fillBits = int(counts >> 4), lineBits = int(counts & 15);
  bool styled = counts != 0;
  builder.begin(fillCount, lineCount);
  builder.moveTo(0, 0);
  int64_t x = 0, y = 0;
  while (!p.error) {
    uint32_t head = p.getUBits(6);
    if (p.error) break;
    if (head < 32) {
      if (head == 0) return BlockEnd::kShapeEnd;
      int64_t mx = x, my = y;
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
        x = mx, y = my;
        builder.moveTo(clampedPen(x), clampedPen(y));
      }
      continue;
    }
    int n = int(head & 15) + 2;
    if (head & 0x10) {
      int64_t dx = 0, dy = 0;
      if (p.getBit()) {
        dx = p.getSBits(n);
        dy = p.getSBits(n);
      } else if (p.getBit()) {
        dy = p.getSBits(n);
      } else {
        dx = p.getSBits(n);
      }
      if (p.error) break;
      x = clampedPen(x + dx), y = clampedPen(y + dy);
      if (styled) builder.lineTo(int32_t(x), int32_t(y));
    } else {
      int64_t cx = clampedPen(x + p.getSBits(n)), cy = clampedPen(y + p.getSBits(n));
      int64_t ax = clampedPen(cx + p.getSBits(n)), ay = clampedPen(cy + p.getSBits(n));
      if (p.error) break;
      x = ax, y = ay;
      if (styled) builder.curveTo(int32_t(cx), int32_t(cy), int32_t(x), int32_t(y));
    }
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
    if (!readStyleArrays(source, lineStyle2)) return nullptr;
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

std::unique_ptr<GPUShape> GPUShapeReader::readGlyph(GPUShapeBuilder& builder, SwfBitParser& parser,
                                                    bool wide) {
  BlockEnd end = readRecords(builder, parser, false, wide, 1, 0);
  std::unique_ptr<GPUShape> shape = builder.end();
  if (end != BlockEnd::kShapeEnd || parser.error) return nullptr;
  return shape;
}

}  // namespace coreplayer
