// The stroke builder: a stroked path becomes the outline of its painted area, made of quadratic edges that
// the rasteriser fills with the non-zero winding rule. Each centre-line segment gives its two offset sides
// (the left one running backwards, the right one forwards), consecutive segments are joined (round, bevel
// or miter) and the path is closed with caps, a closing join or, for a single point, a dot. Coordinates are
// sub-pixel units of the raster's pixel scale.
#pragma once

#include <cstdint>

#include "render/soft/edge_builder.h"

namespace coreplayer {

class StrokeBuilder : public EdgeBuilder {
 public:
  // Style flags, as the shape parser stores a line style.
  static constexpr uint16_t kPixelHinting = 0x1;
  static constexpr uint16_t kJoinMask = 0x30;
  static constexpr uint16_t kJoinBevel = 0x10;
  static constexpr uint16_t kJoinMiter = 0x20;
  static constexpr uint16_t kStartCapMask = 0xC0;
  static constexpr uint16_t kStartCapNone = 0x40;
  static constexpr uint16_t kStartCapSquare = 0x80;
  static constexpr uint16_t kEndCapMask = 0x300;
  static constexpr uint16_t kEndCapNone = 0x100;
  static constexpr uint16_t kEndCapSquare = 0x200;
  static constexpr uint16_t kNoClose = 0x400;

  static constexpr int32_t kNoPoint = INT32_MIN;

  virtual ~StrokeBuilder() = default;

  // window shows the node being drawn (its raster context gives the pixel scale, 1 without a window);
  // miterLimit is 8.8 fixed point.
  void init(int32_t version, Window* window, Window* mainWindow, REdgePool* pool, REdge** list,
            uint16_t styleFlags, uint16_t miterLimit);
  // A new line style or sub-path: width in sub-pixel units, the line's colour record.
  void setStyle(int32_t width, RColor* lineColor);
  // One centre-line segment of the path.
  void addSegment(const CURVE& segment);
  // Closes the outline of the path stroked so far: caps, a closing join or a dot.
  void finish();

  int32_t width() const { return width_; }
  int32_t pixelScale() const { return pixelScale_; }
  // The width recorded for the read-back walk while centre lines are kept.
  int32_t lineWidth = 0;

 protected:
  // Every outline curve leaves through here.
  virtual void emit(const CURVE& c) { addCurve(c); }

 private:
  struct Sides {
    CURVE left;   // forwards, from the start's left point to the end's left point
    CURVE right;  // forwards
  };

  bool centreLineMode() const;
  bool hinted() const { return (styleFlags_ & kPixelHinting) != 0; }
  bool oddPixels() const;
  int32_t snapCoordinate(int32_t v, bool centre) const;
  void emitLine(SPOINT a, SPOINT b);

  void thickStroke(const CURVE& s, int depth);
  void thinLine(SPOINT a, SPOINT b, const CURVE* curve);
  void thinCurve(const CURVE& s, int depth);
  // Joins to the previous segment, or records the path's first points; then the end becomes the previous.
  void joinOrStart(SPOINT leftStart, SPOINT start, SPOINT rightStart, SPOINT leftEnd, SPOINT end,
                   SPOINT rightEnd, const Sides* sides, bool thin);
  void join(SPOINT leftStart, SPOINT start, SPOINT rightStart, const Sides* current, const Sides* previous,
            bool straight);
  void arc(SPOINT a, SPOINT b, SPOINT centre);
  // prev ends at e, cur starts at f; left sides are drawn from f to e, right sides from e to f.
  void miter(const CURVE& prev, const CURVE& cur, SPOINT joint, bool left);
  void squareCap(SPOINT a, SPOINT b);
  void cap(uint16_t kind, SPOINT from, SPOINT to, SPOINT centre);
  void dot();

  Window* window_ = nullptr;
  RColor* lineColor_ = nullptr;
  int32_t width_ = 0;
  bool started_ = false;
  bool thick_ = false;
  SPOINT firstLeft_, firstPoint_, firstRight_;
  SPOINT prevLeft_, prevPoint_, prevRight_;
  SPOINT lastPoint_{kNoPoint, kNoPoint};
  uint16_t styleFlags_ = 0;
  uint16_t miterLimit_ = 0;
  Sides current_, previous_, first_;
  int32_t pixelScale_ = 1;
};

}  // namespace coreplayer
