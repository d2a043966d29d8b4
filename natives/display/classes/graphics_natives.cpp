// The Graphics natives: each turns script numbers, strings and arrays into records of the owner node's
// drawing list (player/movie/draw/drawing_list.h), which owns the record format, the bounds and the
// rendering. Coordinates, sizes and radii are pixels x 20 rounded to nearest even through the one saturating
// conversion (display_units.h), so NaN and huge values never reach an integer cast; NaN positions draw at
// 0 and NaN sizes are refused. The rounded rectangles are built here from lines and quadratic curves.
#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "natives/display/bitmap_objects.h"
#include "natives/display/display_object.h"
#include "natives/display/display_units.h"
#include "natives/display/graphics_object.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/script_owners.h"
#include "player/core/player/bitmap_reference.h"
#include "player/movie/draw/drawing_list.h"
#include "player/movie/node/sobject.h"
#include "render/soft/bitmap_core.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/error_messages.h"
#include "vm/core/toplevel.h"
#include "vm/lib/array_object.h"
#include "vm/lib/vector_object.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace {

constexpr int32_t kInvalidParameter = 2004;
constexpr int32_t kNullParameter = 2007;
// A null gradient matrix scales by 0.1220703125 (16.16 fixed point).
constexpr int32_t kDefaultGradientScale = 8000;
constexpr int32_t kDefaultMiterLimit = 768;
constexpr int32_t kInvalidBitmapFill = 2015;
constexpr int32_t kTwipsPerPixelFixed = 20 << 16;

[[noreturn]] void throwError(korvex::ScriptObject* self, int32_t classIndex, int32_t code,
                             const char* name = nullptr) {
  PlayerAvmCore* core = coreOf(self);
  korvex::ClassClosure* cls = self->toplevel()->builtinClass(classIndex);
  if (name)
    core->throwErrorWithArgs(cls, code, {core->internConstantString(name)});
  else
    core->throwErrorWithArgs(cls, code);
}

[[noreturn]] void throwInvalid(korvex::ScriptObject* self) {
  throwError(self, korvex::kArgumentErrorClassIndex, kInvalidParameter);
}

int32_t twips(double pixels) {
  return pixelsToTwipsBy(pixels, Rounding::kNearestEven);
}

int32_t roundedTwips(double twipsValue) {
  return toWholeUnits(twipsValue, Rounding::kNearestEven);
}

// Alpha x 100 in single precision, handed on whole (the drawing clamps it to 0..100); NaN 0.
int32_t alphaPercent(double alpha) {
  if (std::isnan(alpha)) return 0;
  const float percent = static_cast<float>(std::clamp(alpha, -1e6, 1e6) * 100);
  return static_cast<int32_t>(percent);
}

bool is(korvex::String* s, const char* text) {
  return s && s->equalsLatin1(text);
}

struct Drawing {
  SObject* node;
  DrawingList* list;
  explicit operator bool() const { return list != nullptr; }
};

Drawing drawingOf(GraphicsObject* self) {
  return {self->node(), self->drawing()};
}

// One quarter of an ellipse of radii rx, ry (twips) about (cx, cy) from `start` degrees, as two 45-degree
// quadratic curves.
void quarterArc(const Drawing& d, double cx, double cy, double rx, double ry, double start) {
  constexpr double kPi = 3.14159265358979323846;
  constexpr double kControlFactor = 0.923879532511;  // cos(22.5 degrees)
  for (int half = 0; half < 2; half++) {
    const double a = (start + 45.0 * half) * kPi / 180;
    const double mid = a + 22.5 * kPi / 180, end = a + 45.0 * kPi / 180;
    d.list->curveTo(d.node, roundedTwips(cx + std::cos(mid) * rx / kControlFactor),
                    roundedTwips(cy + std::sin(mid) * ry / kControlFactor),
                    roundedTwips(cx + std::cos(end) * rx), roundedTwips(cy + std::sin(end) * ry));
  }
}

void gradientStyle(GraphicsObject* self, korvex::String* type, korvex::ArrayObject* colors,
                   korvex::ArrayObject* alphas, korvex::ArrayObject* ratios, korvex::ScriptObject* matrix,
                   korvex::String* spreadMethod, korvex::String* interpolationMethod, double focalPointRatio,
                   bool isLine) {
  if (!type) throwError(self, korvex::kTypeErrorClassIndex, kNullParameter, "type");
  if (!colors) throwError(self, korvex::kTypeErrorClassIndex, kNullParameter, "colors");
  uint32_t flags = 0;
  if (is(spreadMethod, "reflect")) flags |= kGradientReflect;
  if (is(spreadMethod, "repeat")) flags |= kGradientRepeat;
  if (is(interpolationMethod, "linearRGB")) flags |= kGradientLinearRgb;
  bool linear = false;
  if (is(type, "radial")) {
    const double focal = std::isnan(focalPointRatio) ? 0 : std::clamp(focalPointRatio * 255, -255.0, 255.0);
    flags |= uint32_t(int32_t(std::nearbyint(focal))) & kGradientFocalMask;
  } else if (is(type, "linear")) {
    linear = true;
  } else {
    throwError(self, korvex::kArgumentErrorClassIndex, korvex::kInvalidEnumError, "type");
  }
  const uint32_t n = colors->getLength();
  if ((alphas && alphas->getLength() != n) || (ratios && ratios->getLength() != n)) return;
  const int32_t count = int32_t(std::min<uint32_t>(n, DrawGradientStops::kMaxStops));
  MATRIX m = MATRIX::scale(kDefaultGradientScale, kDefaultGradientScale);
  if (matrix) scriptMatrixToMATRIX(matrix, &m);
  uint32_t stopColors[DrawGradientStops::kMaxStops] = {};
  int32_t stopAlphas[DrawGradientStops::kMaxStops] = {};
  int32_t stopRatios[DrawGradientStops::kMaxStops] = {};
  for (int32_t i = 0; i < count; i++) {
    stopColors[i] = uint32_t(korvex::AvmCore::toInt32(colors->getUintProperty(uint32_t(i))));
    stopAlphas[i] =
        alphas ? alphaPercent(korvex::AvmCore::toNumber(alphas->getUintProperty(uint32_t(i)))) : 100;
    stopRatios[i] = ratios ? korvex::AvmCore::toInt32(ratios->getUintProperty(uint32_t(i)))
                           : i * 255 / std::max(count - 1, 1);
  }
  Drawing d = drawingOf(self);
  if (d) d.list->beginGradient(d.node, linear, count, stopColors, stopAlphas, stopRatios, m, flags, isLine);
}

// beginBitmapFill and lineBitmapStyle: the record names a fill reference that keeps the bitmap's core;
// the matrix maps the bitmap's pixels to twips.
void bitmapStyle(GraphicsObject* self, BitmapDataObject* bitmap, korvex::ScriptObject* matrix, bool repeat,
                 bool smooth, bool isLine) {
  if (!bitmap) throwError(self, korvex::kTypeErrorClassIndex, kNullParameter, "bitmap");
  SBitmapCore* core = bitmap->bitmapCore();
  if (!core || !core->isValid()) throwError(self, korvex::kArgumentErrorClassIndex, kInvalidBitmapFill);
  MATRIX pixelsToTwips = MATRIX::scale(kTwipsPerPixelFixed, kTwipsPerPixelFixed);
  MATRIX m = pixelsToTwips;
  if (matrix) {
    MATRIX script;
    scriptMatrixToMATRIX(matrix, &script);
    MATRIX::concat(pixelsToTwips, script, &m);
  }
  Drawing d = drawingOf(self);
  if (!d) return;
  auto reference = std::make_shared<BitmapFillReference>(core);
  DrawBitmapSource source;
  source.bitmap = static_cast<ScriptFillPixels*>(reference.get());
  source.node = d.node;
  source.owner = reference;
  source.users = reference.get();
  d.list->beginBitmap(d.node, source, m, !repeat, smooth, isLine);
}

}  // namespace

}  // namespace coreplayer

namespace scripts_platform::natives {

using namespace coreplayer;

void Graphics_clear(GraphicsObject* self) {
  if (Drawing d = drawingOf(self)) d.list->reset(d.node);
}

void Graphics_beginBitmapFill(GraphicsObject* self, BitmapDataObject* bitmap, MatrixObject* matrix,
                              bool repeat, bool smooth) {
  bitmapStyle(self, bitmap, matrix, repeat, smooth, false);
}

void Graphics_lineBitmapStyle(GraphicsObject* self, BitmapDataObject* bitmap, MatrixObject* matrix,
                              bool repeat, bool smooth) {
  bitmapStyle(self, bitmap, matrix, repeat, smooth, true);
}

void Graphics_beginFill(GraphicsObject* self, uint32_t color, double alpha) {
  Drawing d = drawingOf(self);
  if (!d) return;
  const bool allBits = color == 0xFFFFFFFFu;
  d.list->beginFill(d.node, allBits ? 0xFFFFFFu : color, allBits, alphaPercent(alpha));
}

void Graphics_endFill(GraphicsObject* self) {
  if (Drawing d = drawingOf(self)) d.list->endFill(d.node);
}

void Graphics_lineStyle(GraphicsObject* self, double thickness, uint32_t color, double alpha,
                        bool pixelHinting, korvex::String* scaleMode, korvex::String* caps,
                        korvex::String* joints, double miterLimit) {
  Drawing d = drawingOf(self);
  if (!d) return;
  const bool noLine = std::isnan(thickness);
  const int32_t pixels = noLine ? 0 : toWholeUnits(thickness, Rounding::kNearestEven);
  uint16_t flags = pixelHinting ? kLinePixelHinting : 0;
  if (is(scaleMode, "vertical")) flags |= kLineScaleVertical;
  if (is(scaleMode, "horizontal")) flags |= kLineScaleHorizontal;
  if (is(scaleMode, "none")) flags |= kLineScaleNone;
  if (is(caps, "none")) flags |= kLineStartCapNone | kLineEndCapNone;
  if (is(caps, "square")) flags |= kLineStartCapSquare | kLineEndCapSquare;
  if (is(joints, "bevel")) flags |= kLineBevelJoin;
  const bool miter = is(joints, "miter");
  if (miter) flags |= kLineMiterJoin;
  const int32_t limit = miter ? toWholeUnits(miterLimit * 256, Rounding::kTowardZero) : kDefaultMiterLimit;
  d.list->lineStyle(d.node, pixels, color, noLine, flags, limit, alphaPercent(alpha));
}

void Graphics_beginGradientFill(GraphicsObject* self, korvex::String* type, korvex::ArrayObject* colors,
                                korvex::ArrayObject* alphas, korvex::ArrayObject* ratios,
                                korvex::ScriptObject* matrix, korvex::String* spreadMethod,
                                korvex::String* interpolationMethod, double focalPointRatio) {
  gradientStyle(self, type, colors, alphas, ratios, matrix, spreadMethod, interpolationMethod,
                focalPointRatio, false);
}

void Graphics_lineGradientStyle(GraphicsObject* self, korvex::String* type, korvex::ArrayObject* colors,
                                korvex::ArrayObject* alphas, korvex::ArrayObject* ratios,
                                korvex::ScriptObject* matrix, korvex::String* spreadMethod,
                                korvex::String* interpolationMethod, double focalPointRatio) {
  gradientStyle(self, type, colors, alphas, ratios, matrix, spreadMethod, interpolationMethod,
                focalPointRatio, true);
}

// Shader fills draw nothing on this player.
void Graphics_beginShaderFill(GraphicsObject*, korvex::ScriptObject*, korvex::ScriptObject*) {}
void Graphics_lineShaderStyle(GraphicsObject*, korvex::ScriptObject*, korvex::ScriptObject*) {}

void Graphics_moveTo(GraphicsObject* self, double x, double y) {
  if (Drawing d = drawingOf(self)) d.list->moveTo(d.node, twips(x), twips(y));
}

void Graphics_lineTo(GraphicsObject* self, double x, double y) {
  if (Drawing d = drawingOf(self)) d.list->lineTo(d.node, twips(x), twips(y));
}

void Graphics_curveTo(GraphicsObject* self, double controlX, double controlY, double anchorX,
                      double anchorY) {
  if (Drawing d = drawingOf(self))
    d.list->curveTo(d.node, twips(controlX), twips(controlY), twips(anchorX), twips(anchorY));
}

void Graphics_cubicCurveTo(GraphicsObject* self, double controlX1, double controlY1, double controlX2,
                           double controlY2, double anchorX, double anchorY) {
  if (Drawing d = drawingOf(self))
    d.list->cubicCurveTo(d.node, twips(controlX1), twips(controlY1), twips(controlX2), twips(controlY2),
                         twips(anchorX), twips(anchorY));
}

void Graphics_drawRect(GraphicsObject* self, double x, double y, double width, double height) {
  if (std::isnan(x)) x = 0;
  if (std::isnan(y)) y = 0;
  if (std::isnan(width) || std::isnan(height)) throwInvalid(self);
  Drawing d = drawingOf(self);
  if (!d) return;
  const double X = x * 20, Y = y * 20;
  const int32_t left = roundedTwips(X), top = roundedTwips(Y);
  const int32_t right = roundedTwips(width * 20 + X), bottom = roundedTwips(height * 20 + Y);
  d.list->moveTo(d.node, left, top);
  d.list->lineTo(d.node, right, top);
  d.list->lineTo(d.node, right, bottom);
  d.list->lineTo(d.node, left, bottom);
  d.list->lineTo(d.node, left, top);
}

void Graphics_drawRoundRect(GraphicsObject* self, double x, double y, double width, double height,
                            double ellipseWidth, double ellipseHeight) {
  if (std::isnan(x)) x = 0;
  if (std::isnan(y)) y = 0;
  if (std::isnan(width) || std::isnan(height) || std::isnan(ellipseWidth)) throwInvalid(self);
  if (std::isnan(ellipseHeight)) ellipseHeight = ellipseWidth;
  Drawing d = drawingOf(self);
  if (!d) return;
  x *= 20, y *= 20, width *= 20, height *= 20, ellipseWidth *= 20, ellipseHeight *= 20;
  const double minW = std::min(width, ellipseWidth), minH = std::min(height, ellipseHeight);
  double rx = minW / 2, ry = minH / 2;
  if (minW == 0 || minH == 0) rx = ry = 0;
  const double right = x + width, bottom = y + height;
  auto move = [&](double px, double py) { d.list->moveTo(d.node, roundedTwips(px), roundedTwips(py)); };
  auto line = [&](double px, double py) { d.list->lineTo(d.node, roundedTwips(px), roundedTwips(py)); };
  if (rx == 0) {
    move(right, bottom);
    line(x, bottom);
    line(x, y);
    line(right, y);
    line(right, bottom);
    return;
  }
  move(right, bottom - ry);
  quarterArc(d, right - rx, bottom - ry, rx, ry, 0);
  line(x + rx, bottom);
  quarterArc(d, x + rx, bottom - ry, rx, ry, 90);
  line(x, y + ry);
  quarterArc(d, x + rx, y + ry, rx, ry, 180);
  line(right - rx, y);
  quarterArc(d, right - rx, y + ry, rx, ry, 270);
  line(right, bottom - ry);
}

void Graphics_drawRoundRectComplex(GraphicsObject* self, double x, double y, double width, double height,
                                   double topLeftRadius, double topRightRadius, double bottomLeftRadius,
                                   double bottomRightRadius) {
  if (std::isnan(x)) x = 0;
  if (std::isnan(y)) y = 0;
  for (double v : {width, height, topLeftRadius, topRightRadius, bottomLeftRadius, bottomRightRadius})
    if (std::isnan(v)) throwInvalid(self);
  Drawing d = drawingOf(self);
  if (!d) return;
  x *= 20, y *= 20, width *= 20, height *= 20;
  double tl = topLeftRadius * 20, tr = topRightRadius * 20, bl = bottomLeftRadius * 20,
         br = bottomRightRadius * 20;
  if (tl + tr > width) tl = tr = width / 2;
  if (bl + br > width) bl = br = width / 2;
  if (tl + bl > height) tl = bl = height / 2;
  if (tr + br > height) tr = br = height / 2;
  const double right = x + width, bottom = y + height;
  constexpr double kControl = 0.585786437626905, kAnchor = 0.292893218813453;
  int32_t penX = roundedTwips(right), penY = roundedTwips(bottom - br);
  d.list->moveTo(d.node, penX, penY);
  auto line = [&](double px, double py) {
    const int32_t nx = roundedTwips(px), ny = roundedTwips(py);
    if (nx == penX && ny == penY) return;
    d.list->lineTo(d.node, nx, ny);
    penX = nx, penY = ny;
  };
  auto curve = [&](double cx, double cy, double ax, double ay) {
    penX = roundedTwips(ax), penY = roundedTwips(ay);
    d.list->curveTo(d.node, roundedTwips(cx), roundedTwips(cy), penX, penY);
  };
  // Each corner: from its first tangent point, two curves to the second; (sx, sy) point away from the
  // rectangle's inside along the corner's axes.
  auto corner = [&](double cx, double cy, double r, double sx, double sy, bool vertical) {
    if (r == 0) return;
    if (vertical) {  // arriving along a vertical edge
      curve(cx, cy - sy * kControl * r, cx - sx * kAnchor * r, cy - sy * kAnchor * r);
      curve(cx - sx * kControl * r, cy, cx - sx * r, cy);
    } else {  // arriving along a horizontal edge
      curve(cx - sx * kControl * r, cy, cx - sx * kAnchor * r, cy - sy * kAnchor * r);
      curve(cx, cy - sy * kControl * r, cx, cy - sy * r);
    }
  };
  corner(right, bottom, br, 1, 1, true);
  line(x + bl, bottom);
  corner(x, bottom, bl, -1, 1, false);
  line(x, y + tl);
  corner(x, y, tl, -1, -1, true);
  line(right - tr, y);
  corner(right, y, tr, 1, -1, false);
  line(right, bottom - br);
}

namespace {

// A Vector.<Number>'s elements as the drawing list takes them (none for a null vector).
std::vector<float> narrowedToFloats(const korvex::DoubleVectorObject* numbers) {
  if (!numbers) return {};
  const std::span<const double> run = numbers->elementRange(0, numbers->length());
  std::vector<float> out(run.size());
  for (size_t i = 0; i < run.size(); i++) out[i] = static_cast<float>(run[i]);
  return out;
}

}  // namespace

void Graphics_drawPath(GraphicsObject* self, korvex::IntVectorObject* commands,
                       korvex::DoubleVectorObject* data, korvex::String* winding) {
  if (!commands || !data) return;
  int32_t rule = 1;
  if (is(winding, "nonZero"))
    rule = 2;
  else if (winding && !is(winding, "evenOdd"))
    throwError(self, korvex::kArgumentErrorClassIndex, korvex::kInvalidEnumError, "winding");
  const uint32_t commandCount = commands->length(), dataCount = data->length();
  if (commandCount == 0 || dataCount == 0) return;
  if (dataCount % 2 != 0) throwInvalid(self);
  Drawing d = drawingOf(self);
  if (!d) return;
  // The drawing list copies the commands.
  const std::span<const int32_t> codes = commands->elementRange(0, commandCount);
  const std::vector<float> numbers = narrowedToFloats(data);
  d.list->drawPath(d.node, codes.data(), int32_t(commandCount), numbers.data(), int32_t(dataCount), rule);
}

void Graphics_drawTriangles(GraphicsObject* self, korvex::DoubleVectorObject* vertices,
                            korvex::IntVectorObject* indices, korvex::DoubleVectorObject* uvtData,
                            korvex::String* culling) {
  if (!vertices || vertices->length() == 0) return;
  const uint32_t vertexNumbers = vertices->length();
  if (vertexNumbers % 2 != 0) throwInvalid(self);
  if (indices ? indices->length() % 3 != 0 : vertexNumbers % 6 != 0) throwInvalid(self);
  if (uvtData && uvtData->length() != vertexNumbers && uvtData->length() != vertexNumbers / 2 * 3)
    throwInvalid(self);
  int32_t cull = 0;
  if (is(culling, "positive"))
    cull = 1;
  else if (is(culling, "negative"))
    cull = -1;
  else if (culling && !is(culling, "none"))
    throwError(self, korvex::kArgumentErrorClassIndex, korvex::kInvalidEnumError, "culling");
  Drawing d = drawingOf(self);
  if (!d) return;
  const std::vector<float> v = narrowedToFloats(vertices);
  // The drawing list copies the indices.
  const std::span<const int32_t> idx =
      indices ? indices->elementRange(0, indices->length()) : std::span<const int32_t>();
  const std::vector<float> uvt = narrowedToFloats(uvtData);
  d.list->drawTriangles(d.node, v.data(), int32_t(v.size()), indices ? idx.data() : nullptr,
                        int32_t(idx.size()), uvtData ? uvt.data() : nullptr, int32_t(uvt.size()), cull);
}

void Graphics_copyFrom(GraphicsObject* self, GraphicsObject* sourceGraphics) {
  SObject* node = self->node();
  if (!node) return;
  if (NodeDrawing* old = node->drawing()) {
    static_cast<DrawingList*>(old)->dropGpuCaches(node);
    node->setDrawing(nullptr);
    old->release();
  }
  SObject* from = sourceGraphics ? sourceGraphics->node() : nullptr;
  if (auto* source = from ? static_cast<DrawingList*>(from->drawing()) : nullptr)
    node->setDrawing(DrawingList::copyFrom(*source, node));
  node->invalidateTree();
}

}  // namespace scripts_platform::natives
