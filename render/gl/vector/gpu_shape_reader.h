// The shape character reader of the GPU vector path: style arrays, style change records and edge records
// read straight from the movie's bit stream into shape builder calls and GPU style objects. Each style block
// of a shape becomes one part of a shape container; a glyph is one shape without styles. The records are
// untrusted: an overrun sets the parser's error, an unknown fill type fails the read, and either gives no
// shape.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "player/movie/swf/swf_bit_parser.h"
#include "render/gl/vector/gpu_object_cache.h"
#include "render/gl/vector/gpu_shape_builder.h"

namespace coreplayer {

class GLTextureSource;

// What the records are read with: the bit parser positioned at the style arrays (or, for a glyph, at its
// index widths), the shape tag's version (3 and up read colours with alpha), the movie's fill rule and
// smoothing flags.
struct GPUShapeSource {
  SwfBitParser* parser = nullptr;
  int32_t shapeVersion = 1;
  bool nonZeroWinding = false;
  bool forceSmoothing = false;
  int32_t contentVersion = 0;  // the movie's version: above 7 a morph bitmap fill has its own end matrix
};

inline constexpr uint32_t kGPUMissingBitmapColor = 0xFFFF0000;
inline constexpr uint32_t kGPUMissingMorphBitmapColor = 0xFF0000FF;

class GPUShapeReader {
 public:
  void setBitmapResolver(GPUBitmapResolver resolver) { bitmaps_ = std::move(resolver); }

  // A container with one part per style block; none on any failure.
  std::unique_ptr<GPUShapeGroup> readShape(GPUShapeBuilder& builder, const GPUShapeSource& source,
                                           bool lineStyle2, bool wide);
  // One shape of one fill and no line styles, under the non-zero rule, without styles; none on a failure.
  std::unique_ptr<GPUShape> readGlyph(GPUShapeBuilder& builder, SwfBitParser& parser, bool wide);

  // A morph shape's container: the reader is at the 32-bit offset of the end records, which precedes the
  // morph style arrays; both record streams are read in lockstep into `recorder`. None on any failure.
  std::unique_ptr<GPUMorphShapeGroup> readMorphShape(GPUPathRecorder& recorder, const GPUShapeSource& source,
                                                     bool lineStyle2, bool wide);
  std::unique_ptr<GPUFillStyle> readMorphFillStyle(const GPUShapeSource& source);
  std::unique_ptr<GPULineStyle> readMorphLineStyle(const GPUShapeSource& source, bool lineStyle2);

  // One fill style record; none for an unknown type or an overrun.
  std::unique_ptr<GPUFillStyle> readFillStyle(const GPUShapeSource& source);
  std::unique_ptr<GPULineStyle> readLineStyle(const GPUShapeSource& source, bool lineStyle2);

 private:
  // Style arrays: a count byte, 0xFF followed by a 16-bit count. False on a failed entry.
  bool readStyleArrays(const GPUShapeSource& source, bool lineStyle2, bool morph);
  // The bitmap fill of `type` (0x40-0x43) for character `id`, or none when the movie has no such bitmap.
  std::unique_ptr<GPUBitmapFill> bitmapFill(uint8_t type, uint16_t id, bool forceSmoothing, bool morph);
  // The extended line style fields after the width(s): caps, join, scale mode, miter limit; the fill
  // through `fill` when it has one, else through `color`.
  bool readLineStyle2Fields(const GPUShapeSource& source, GPULineStyle& line, bool morph);
  // The records of one block into the builder; true at the end record, false at a new-styles record (the
  // next block follows) and on an overrun (with the parser's error set).
  enum class BlockEnd { kShapeEnd, kNewStyles, kError };
  BlockEnd readRecords(GPUShapeBuilder& builder, SwfBitParser& p, bool evenOdd, bool wide, int32_t fillCount,
                       int32_t lineCount);

  GPUBitmapResolver bitmaps_;
  std::vector<std::unique_ptr<GPUFillStyle>> fills_;
  std::vector<std::unique_ptr<GPULineStyle>> lines_;
};

}  // namespace coreplayer
