// The drawing-command list of a node that scripts draw into: fills, line styles, pen moves, lines, curves,
// whole paths and triangle meshes, appended in call order as fixed-size records in one growing buffer of
// 32-bit words. Appending keeps the pen and two bounds (with and without strokes) up to date so that bounds
// queries never walk the list. Paths and triangles keep their numbers in a shared GraphicsPathData store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "player/movie/geom/matrix.h"
#include "player/movie/geom/path_data.h"
#include "player/movie/geom/srect.h"
#include "player/movie/node/node_neighbours.h"

namespace coreplayer {

class GpuCompositing;
class GpuPathBuilder;
class NodeRenderObjects;
class RasterContext;
struct GpuFillDescription;
struct GpuStrokeDescription;
class SObject;
struct RenderState;
struct Scale9Info;

// Record types (the first byte of every record).
enum DrawCommand : uint8_t {
  kDrawSolidFill = 0,
  kDrawGradient = 1,
  kDrawMoveTo = 2,
  kDrawLineTo = 3,
  kDrawCurveTo = 4,
  kDrawCubicTo = 5,
  kDrawLineStyle = 6,
  kDrawEndFill = 7,
  kDrawBitmap = 8,
  kDrawShader = 9,
  kDrawPath = 10,
  kDrawTriangles = 11,
  kDrawMarker = 12,
};

// Line flags of a line-style record.
enum DrawLineFlags : uint16_t {
  kLinePixelHinting = 0x1,
  kLineScaleMask = 0x6,  // 0 normal, 2 vertical, 4 horizontal, 6 none
  kLineScaleVertical = 0x2,
  kLineScaleHorizontal = 0x4,
  kLineScaleNone = 0x6,
  kLineBevelJoin = 0x10,
  kLineMiterJoin = 0x20,
  kLineStartCapNone = 0x40,
  kLineStartCapSquare = 0x80,
  kLineEndCapNone = 0x100,
  kLineEndCapSquare = 0x200,
};

// Gradient flags: the focal ratio (signed 9 bits, ratio x 255), linear-RGB interpolation and the spread.
enum DrawGradientFlags : uint32_t {
  kGradientFocalMask = 0x1ff,
  kGradientLinearRgb = 0x200,
  kGradientReflect = 0x800,
  kGradientRepeat = 0x1000,
};

// The stops of a gradient fill: ratios 0..255 and colours 0xAARRGGBB.
struct DrawGradientStops {
  static constexpr int kMaxStops = 16;
  int32_t count = 0;
  uint8_t ratios[kMaxStops] = {};
  uint32_t colors[kMaxStops] = {};
};

// What a bitmap fill draws: the bitmap (handed to the renderer's bitmap lookup as the fill's source) and
// the node drawing it. Each bitmap record owns its own source; copies refer to the same bitmap, which
// `owner` (when set) keeps alive while any record names it.
// A fill's pixel source that redraws the nodes drawing with it when its pixels change: each list that holds
// a record of the source names its node here while the record lives.
class DrawBitmapUsers {
 public:
  virtual void addUser(SObject* node) = 0;
  virtual void removeUser(SObject* node) = 0;

 protected:
  ~DrawBitmapUsers() = default;
};

struct DrawBitmapSource {
  void* bitmap = nullptr;
  SObject* node = nullptr;
  std::shared_ptr<void> owner;  // keeps `bitmap` and `users`
  DrawBitmapUsers* users = nullptr;
};

// A shader fill's record, shared by the lists that use it (counted).
class DrawShader : public NodeResource {
 public:
  DrawShader() = default;
  void retain() override { refs_++; }
  void release() override {
    if (--refs_ == 0) delete this;
  }
  int refs() const { return refs_; }

 private:
  ~DrawShader() override = default;
  int refs_ = 1;
};

// A record as the walkers read it: its first word and typed views of the payload.
struct DrawRecord {
  const uint32_t* words = nullptr;

  uint8_t type() const { return static_cast<uint8_t>(words[0]); }
  uint8_t sizeWords() const { return static_cast<uint8_t>(words[0] >> 8); }
  uint8_t byteAt(size_t offset) const { return reinterpret_cast<const uint8_t*>(words)[offset]; }
  int16_t s16At(size_t offset) const;
  uint16_t u16At(size_t offset) const;
  int32_t i32At(size_t offset) const;
  uint32_t u32At(size_t offset) const;
  const void* pointerAt(size_t offset) const;

  // The owned data of gradient, bitmap and shader records.
  const MATRIX* matrix() const { return static_cast<const MATRIX*>(pointerAt(8)); }
  const DrawGradientStops* gradient() const { return static_cast<const DrawGradientStops*>(pointerAt(16)); }
  const DrawBitmapSource* bitmapSource() const { return static_cast<const DrawBitmapSource*>(pointerAt(16)); }
  DrawShader* shader() const {
    return const_cast<DrawShader*>(static_cast<const DrawShader*>(pointerAt(16)));
  }
  bool isLineVariant() const { return byteAt(5) != 0; }
  GraphicsPathRange pathRange() const;
  GraphicsTriangleRange triangleRange() const;
};

class DrawingList final : public NodeDrawing {
 public:
  static constexpr uint32_t kFirstCapacityWords = 280;

  // A new empty list for node (which may be null), with change marking on.
  static DrawingList* create(SObject* node);
  // A new list for node holding private copies of every record of source.
  static DrawingList* copyFrom(const DrawingList& source, SObject* node);
  void release() override;

  // The script clear: frees every record's owned data and empties the path store; the buffer stays.
  void reset(SObject* node);
  // Frees the buffer of a list without records.
  void releaseEmptyBuffer();

  // The common appender: words is a whole record (type and size in its first word). Pen, bounds and
  // change marking follow the record; the record's owned data passes to the list.
  void append(SObject* node, const uint32_t* words);

  void beginFill(SObject* node, uint32_t color, bool noFill, int32_t alphaPercent);
  void endFill(SObject* node);
  void lineStyle(SObject* node, int32_t thicknessPixels, uint32_t color, bool noLine, uint16_t flags,
                 int32_t miterLimit8_8, int32_t alphaPercent);
  // Colours 0xRRGGBB, alphas in percent, ratios 0..255; flags as DrawGradientFlags.
  void beginGradient(SObject* node, bool linear, int32_t count, const uint32_t* colors, const int32_t* alphas,
                     const int32_t* ratios, const MATRIX& matrix, uint32_t flags, bool isLine);
  // The gradient call that names no gradient (its record's byte 4 set): a fill ends, a line loses its
  // gradient.
  void noGradient(SObject* node, uint32_t flags, bool isLine);
  void beginBitmap(SObject* node, const DrawBitmapSource& source, const MATRIX& matrix, bool clipped,
                   bool smooth, bool isLine);
  // The shader gains a reference.
  void beginShader(SObject* node, DrawShader* shader, const MATRIX& matrix, bool isLine);
  void moveTo(SObject* node, int32_t x, int32_t y, uint8_t flag = 0);
  void lineTo(SObject* node, int32_t x, int32_t y, uint8_t flag = 0);
  void curveTo(SObject* node, int32_t cx, int32_t cy, int32_t ax, int32_t ay);
  void cubicCurveTo(SObject* node, int32_t c1x, int32_t c1y, int32_t c2x, int32_t c2y, int32_t ax,
                    int32_t ay);
  // Coordinates in pixels (stored x 20); winding 1 even-odd, 2 nonzero.
  void drawPath(SObject* node, const int32_t* commands, int32_t commandCount, const float* coordinates,
                int32_t coordinateCount, int32_t winding);
  void drawTriangles(SObject* node, const float* vertices, int32_t vertexCount, const int32_t* indices,
                     int32_t indexCount, const float* uvt, int32_t uvtCount, int32_t culling);

  // The GPU renderer's path caches built from the list: dropping tells the renderer and releases both; a
  // cache that goes by itself reports it through cacheReleased.
  void setGpuCache(int slot, NodeResource* cache);
  void dropGpuCaches(SObject* node);
  void cacheReleased(NodeResource* cache);
  NodeResource* gpuCache(int slot) const { return gpuCache_[slot & 1]; }

  // The GPU build: the list is exported once per context kind (`exportPaths`) into the cache slot of that
  // kind and drawn from there through the state, or the scale-9 mapping when given.
  void renderGpu(SObject* node, GpuCompositing* g, const RenderState& state, const Scale9Info* scale9);
  // The commands as paths of the GPU renderer's builder, with the style of each fill and line-style record.
  void exportPaths(const SObject* node, GpuPathBuilder* builder) const;
  static GpuFillDescription fillObjectFor(const DrawRecord& fill);
  // A line style with the gradient or bitmap record its strokes take their fill from (none: its colour).
  static GpuStrokeDescription strokeObjectFor(const DrawRecord& line, const uint32_t* lineFill);

  // NodeDrawing: the bounds for the node's character bounds (strokes included when asked or below version
  // 8), and which kinds of strokes were used. Stale stroke bounds are recomputed first (version 8 on).
  SRECT bounds(bool withStrokes) override;
  // The exact bounds of the list through m, built as for drawing: the strokes' outlines through the node's
  // renderer, and the fills (from version 10; older content unites the list's edge bounds). Without a
  // renderer to ask, each stroked segment is widened by its half width, miters included.
  SRECT computeBounds(SObject* node, const MATRIX& m) const;
  int strokeBits() const override { return (hasScaledStrokes ? 1 : 0) | (hasUnscaledStrokes ? 2 : 0); }

  // The software build: the commands become colour records (put at the head of out's list, numbered from
  // its next id) and device edges appended to out's, through the state's matrix and colour transform, or
  // the scale-9 mapping when given, for rasterFactor raster units a pixel. Records are prepared with raster
  // when given (a build for drawing); a mask's pass (bit 0 of pass) builds no strokes.
  void render(SObject* node, const RenderState& state, RasterContext* raster, int32_t rasterFactor, int pass,
              const Scale9Info* scale9, NodeRenderObjects* out) const;

  // Walking: the records in order.
  uint32_t count() const { return count_; }
  DrawRecord record(uint32_t index) const;
  template <typename Visit>
  void forEach(Visit&& visit) const {
    const uint32_t* p = buffer_;
    for (uint32_t i = 0; i < count_; i++) {
      DrawRecord r{p};
      visit(r);
      p += r.sizeWords();
    }
  }
  // The records in order, each handed to the visitor's operation for its kind: moveTo, lineTo, curveTo,
  // cubicTo, lineStyle, endFill, fill (solid, gradient, bitmap and shader records), path and triangles;
  // other types are skipped.
  template <typename Visitor>
  void visitCommands(Visitor& v) const {
    forEach([&](const DrawRecord& r) {
      switch (r.type()) {
        case kDrawMoveTo:
          v.moveTo(r);
          break;
        case kDrawLineTo:
          v.lineTo(r);
          break;
        case kDrawCurveTo:
          v.curveTo(r);
          break;
        case kDrawCubicTo:
          v.cubicTo(r);
          break;
        case kDrawLineStyle:
          v.lineStyle(r);
          break;
        case kDrawEndFill:
          v.endFill(r);
          break;
        case kDrawSolidFill:
        case kDrawGradient:
        case kDrawBitmap:
        case kDrawShader:
          v.fill(r);
          break;
        case kDrawPath:
          v.path(r);
          break;
        case kDrawTriangles:
          v.triangles(r);
          break;
        default:
          break;
      }
    });
  }
  const GraphicsPathData* pathStore() const { return pathStore_.get(); }
  uint32_t capacityWords() const { return capacityWords_; }
  const uint32_t* bufferStart() const { return buffer_; }

  SRECT strokeBounds;
  SRECT edgeBounds;
  int32_t penX = 0, penY = 0;
  int32_t lineWidth = 0;
  int32_t miterLimit = 0;
  int32_t maxMiterLimit = 0;
  bool invalidateOnChange = true;
  bool boundsStale = false;
  bool hasUnscaledStrokes = false;
  bool hasScaledStrokes = false;

 private:
  DrawingList() = default;
  ~DrawingList() override;

  static uint8_t recordWords(uint8_t type);
  // A gradient record owning its stops and a copy of the matrix; `none` marks the no-gradient call.
  void appendGradient(SObject* node, bool linear, DrawGradientStops* stops, const MATRIX& matrix,
                      uint32_t flags, bool isLine, bool none);
  uint32_t* reserve(uint8_t words);
  void freeOwned(const DrawRecord& r);
  void markChanged(SObject* node);
  void extendBounds(const SRECT& edges, int32_t halfWidth, int version);
  void ensurePathStore(SObject* node);
  bool lastIsPathWithWinding(int32_t winding) const;

  SObject* node_ = nullptr;  // the node the list draws for (its version and renderer)
  NodeResource* gpuCache_[2] = {};
  std::unique_ptr<GraphicsPathData> pathStore_;
  uint32_t* buffer_ = nullptr;
  uint32_t* last_ = nullptr;
  uint32_t capacityWords_ = 0;
  uint32_t usedWords_ = 0;
  uint32_t count_ = 0;
};

// The movie version the list's appends follow: the node's content version, or the no-timeline version for a
// list without a node.
uint32_t drawingVersion(const SObject* node);

}  // namespace coreplayer
