// ShapeParser: the reader of shape data (style arrays and the bit-packed shape records of shapes and glyphs)
// for the renderers. Every fill and line style becomes a colour record (ShapeColor), premultiplied and passed
// through the placement's colour transform as it is read, with device-space matrices for bitmap and
// gradient fills; edge records come out already transformed to device coordinates (and, with a scale-9
// mapping, mapped through it). A parser lives on the stack of one build.
#pragma once

#include <cstdint>
#include <memory>

#include "player/movie/geom/color.h"
#include "player/movie/geom/matrix.h"
#include "player/movie/node/scale9.h"
#include "player/movie/swf/shape_color.h"
#include "player/movie/swf/swf_bit_parser.h"

namespace coreplayer {

class NodeWindow;
class RasterContext;
class ScriptPlayer;

// One edge record: start, control and end points; straight edges have the midpoint as control.
struct ShapeEdgeRecord {
  SPOINT start;
  SPOINT control;
  SPOINT end;
  bool straight = true;
};

struct LineStyleEntry {
  static constexpr uint16_t kPixelHinting = 0x1;
  static constexpr uint16_t kNoVScale = 0x2;
  static constexpr uint16_t kNoHScale = 0x4;
  static constexpr uint16_t kHasFill = 0x8;
  static constexpr uint16_t kJoinMask = 0x30;
  static constexpr uint16_t kMiterJoin = 0x20;

  ShapeColor* color = nullptr;
  uint16_t width = 0;  // device units once read
  uint16_t miterLimit = 0x300;
  uint16_t flags = 0;
};

class ShapeParser {
 public:
  static constexpr int kInlineFills = 256;
  static constexpr int kInlineLines = 128;
  // readShapeRecord's style-change flags.
  static constexpr int kNewStyles = 0x10;
  static constexpr int kLineStyle = 0x08;
  static constexpr int kFillStyle1 = 0x04;
  static constexpr int kFillStyle0 = 0x02;
  static constexpr int kMoveTo = 0x01;
  static constexpr int kEdge = 0;
  static constexpr int kEnd = 128;

  // `data` holds `length` bytes; parsing starts at `start`. A start outside the data is corrupt movie data:
  // the movie's player is asked to quit and every read fails.
  ShapeParser(ScriptPlayer* movie, NodeWindow* displayList, const uint8_t* data, int32_t start,
              int32_t length, const MATRIX& matrix);
  ~ShapeParser();
  ShapeParser(const ShapeParser&) = delete;
  ShapeParser& operator=(const ShapeParser&) = delete;

  // FILLSTYLEARRAY, LINESTYLEARRAY and the index widths; false on a failure.
  bool readStyles();
  bool readFillStyle(ShapeColor* color);
  // A glyph's shape: no style arrays; fill index 1 is `color`, and the index widths come first.
  void beginGlyph(ShapeColor* color);
  // 0 for an edge, 128 for the end record, else the style-change flags.
  int readShapeRecord(ShapeEdgeRecord* edge, ShapeEdgeRecord* mapped);
  void transformGradientColors(GradientFillData* gradient) const;
  // Device-space fill matrices and transparency of bitmap and gradient fills, and with `build` the
  // renderer's data. `extra` (may be null) is a further matrix: applied before the shape matrix, or after it
  // when bit 0 of `flags` is set.
  void prepareFill(ShapeColor* color, bool build, const MATRIX* extra, int flags);

  // The colour list new records are linked into (defaults to the parser's own list).
  void setColorList(ShapeColor** list) { colorList = list; }
  ShapeColor* fill(int index) const { return index > 0 && index <= fillCount ? fills_[index] : nullptr; }
  const LineStyleEntry& line(int index) const { return lines_[index > 0 && index <= lineCount ? index : 0]; }
  int fillCapacity() const { return fillCapacity_; }
  int lineCapacity() const { return lineCapacity_; }
  bool fillsOnHeap() const { return fills_ != inlineFills_; }
  bool linesOnHeap() const { return lines_ != inlineLines_; }
  bool failed() const { return reader.error; }

  SwfBitParser reader;
  NodeWindow* displayList;
  ScriptPlayer* movie;
  ShapeColor* ownColors = nullptr;
  ShapeColor** colorList = &ownColors;
  MATRIX matrix;
  ColorTransform colorTransform;
  int32_t morphRatio = 0;
  RasterContext* renderContext = nullptr;
  int32_t styleBase = 0;
  int32_t lineCount = 0;
  int32_t fillCount = 0;
  uint32_t numFillBits = 0;
  uint32_t numLineBits = 0;
  bool hasAlpha = false;
  bool forceSmoothing = false;
  bool prepareFills = true;
  bool lenientIndices = false;
  bool newStylesEnd = false;  // a record with new styles ends the shape (morph shapes have one style block)
  uint8_t lineStyleMode = 0;  // 0 LINESTYLE, 1 one flag byte, 2 LINESTYLE2
  const Scale9Info* scale9 = nullptr;
  int32_t lineStyle = 0;
  int32_t fill0 = 0;
  int32_t fill1 = 0;
  int32_t x = 0;
  int32_t y = 0;
  SPOINT devicePoint;
  SPOINT mappedPoint{SRECT::kEmpty, SRECT::kEmpty};

 private:
  int32_t swfVersion() const;
  void requestQuit();
  SPOINT toDevice(int32_t px, int32_t py) const { return matrix.transformPoint({px, py}); }
  SPOINT toMapped(int32_t px, int32_t py) const;
  void ensureMappedStart();
  uint16_t deviceWidth(uint32_t w, uint16_t flags) const;
  void readStrokeColor(ShapeColor* color);

  ShapeColor* inlineFills_[kInlineFills] = {};
  LineStyleEntry inlineLines_[kInlineLines];
  std::unique_ptr<ShapeColor*[]> heapFills_;
  std::unique_ptr<LineStyleEntry[]> heapLines_;
  ShapeColor** fills_ = inlineFills_;
  LineStyleEntry* lines_ = inlineLines_;
  int fillCapacity_ = kInlineFills;
  int lineCapacity_ = kInlineLines;
};

// The matrix from raster coordinates back to bitmap pixels: placement then node matrix, scale and
// translation divided by `rasterFactor`, inverted. In float form a singular or out-of-range inverse gives
// the fixed identity.
MATRIX bitmapFillMatrix(const MATRIX& placement, const MATRIX& node, int32_t rasterFactor, bool floatForm);

}  // namespace coreplayer
