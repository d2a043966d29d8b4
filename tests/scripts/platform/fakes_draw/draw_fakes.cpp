// Strong definitions of the generated BitmapData ctor, width and height and of the Graphics native
// prototypes, replacing the weak fallbacks in the test binary only. Surfaces are kept by object address;
// the objects are only looked up, never read, so a collected one is merely forgotten late.
#include "tests/scripts/platform/fakes_draw/draw_fakes.h"

#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <utility>

#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/toplevel.h"
#include "vm/lib/array_object.h"
#include "vm/lib/vector_object.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform {

namespace {

constexpr int32_t kInvalidParameter = 2004;
constexpr int32_t kInvalidBitmapData = 2015;
// The largest side of a surface the fake makes.
constexpr int32_t kMaxSide = 8191;

struct DrawFakes {
  std::vector<fakes::GraphicsCall> calls;
  std::string lastCtor;
  std::unordered_map<const void*, std::pair<int32_t, int32_t>> sizes;
};

DrawFakes& state() {
  static DrawFakes fakes;
  return fakes;
}

// The text of one argument, by its C++ type.
struct Recorder {
  fakes::GraphicsCall call;
  bool first = true;

  void separate() {
    call.text += first ? "" : ",";
    first = false;
  }
  void add(double d) {
    separate();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", d);
    call.text += std::isnan(d) ? "NaN" : buf;
  }
  void add(uint32_t u) { add(double(u)); }
  void add(bool b) {
    separate();
    call.text += b ? "true" : "false";
  }
  void add(korvex::String* s) {
    separate();
    if (!s) {
      call.text += "null";
      return;
    }
    korvex::StringUtf8Buffer b(s);
    call.text += std::string(b.c_str(), size_t(b.length()));
  }
  void add(korvex::ScriptObject* o) {
    separate();
    call.text += o ? "object" : "null";
    call.objects.push_back(o);
  }
};

template <class... Args>
void recordCall(const char* name, Args... args) {
  Recorder r;
  r.call.text = std::string(name) + "(";
  (r.add(args), ...);
  r.call.text += ")";
  state().calls.push_back(std::move(r.call));
}

}  // namespace

namespace fakes {

const std::vector<GraphicsCall>& graphicsCalls() {
  return state().calls;
}
std::vector<std::string> graphicsCallTexts() {
  std::vector<std::string> out;
  for (const GraphicsCall& c : state().calls) out.push_back(c.text);
  return out;
}
std::string lastBitmapDataCtor() {
  return state().lastCtor;
}
void resetDrawFakes() {
  state() = DrawFakes{};
}

}  // namespace fakes

namespace natives {

// ---- BitmapData

void BitmapData_private_ctor(coreplayer::BitmapDataObject* self, int32_t width, int32_t height,
                             bool transparent, uint32_t fillColor) {
  state().lastCtor = "(" + std::to_string(width) + "," + std::to_string(height) + "," +
                     (transparent ? "true" : "false") + "," + std::to_string(fillColor) + ")";
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
    self->toplevel()->throwArgumentError(kInvalidBitmapData);
  state().sizes[self] = {width, height};
}

int32_t BitmapData_get_width(coreplayer::BitmapDataObject* self) {
  auto it = state().sizes.find(self);
  return it == state().sizes.end() ? 0 : it->second.first;
}

int32_t BitmapData_get_height(coreplayer::BitmapDataObject* self) {
  auto it = state().sizes.find(self);
  return it == state().sizes.end() ? 0 : it->second.second;
}

// ---- Graphics

void Graphics_beginFill(coreplayer::GraphicsObject*, uint32_t color, double alpha) {
  recordCall("beginFill", color, alpha);
}

void Graphics_beginGradientFill(coreplayer::GraphicsObject*, korvex::String* type,
                                korvex::ArrayObject* colors, korvex::ArrayObject* alphas,
                                korvex::ArrayObject* ratios, coreplayer::MatrixObject* matrix,
                                korvex::String* spreadMethod, korvex::String* interpolationMethod,
                                double focalPointRatio) {
  recordCall("beginGradientFill", type, colors, alphas, ratios, matrix, spreadMethod, interpolationMethod,
             focalPointRatio);
}

void Graphics_beginBitmapFill(coreplayer::GraphicsObject*, coreplayer::BitmapDataObject* bitmap,
                              coreplayer::MatrixObject* matrix, bool repeat, bool smooth) {
  recordCall("beginBitmapFill", bitmap, matrix, repeat, smooth);
}

void Graphics_beginShaderFill(coreplayer::GraphicsObject*, coreplayer::ShaderObject* shader,
                              coreplayer::MatrixObject* matrix) {
  recordCall("beginShaderFill", shader, matrix);
}

void Graphics_lineGradientStyle(coreplayer::GraphicsObject*, korvex::String* type,
                                korvex::ArrayObject* colors, korvex::ArrayObject* alphas,
                                korvex::ArrayObject* ratios, coreplayer::MatrixObject* matrix,
                                korvex::String* spreadMethod, korvex::String* interpolationMethod,
                                double focalPointRatio) {
  recordCall("lineGradientStyle", type, colors, alphas, ratios, matrix, spreadMethod, interpolationMethod,
             focalPointRatio);
}

void Graphics_lineStyle(coreplayer::GraphicsObject*, double thickness, uint32_t color, double alpha,
                        bool pixelHinting, korvex::String* scaleMode, korvex::String* caps,
                        korvex::String* joints, double miterLimit) {
  recordCall("lineStyle", thickness, color, alpha, pixelHinting, scaleMode, caps, joints, miterLimit);
}

void Graphics_lineBitmapStyle(coreplayer::GraphicsObject*, coreplayer::BitmapDataObject* bitmap,
                              coreplayer::MatrixObject* matrix, bool repeat, bool smooth) {
  recordCall("lineBitmapStyle", bitmap, matrix, repeat, smooth);
}

void Graphics_lineShaderStyle(coreplayer::GraphicsObject*, coreplayer::ShaderObject* shader,
                              coreplayer::MatrixObject* matrix) {
  recordCall("lineShaderStyle", shader, matrix);
}

// NaN x or y count as 0, a NaN ellipse height takes the width; a NaN size is ArgumentError 2004.
void Graphics_drawRoundRect(coreplayer::GraphicsObject* self, double x, double y, double width, double height,
                            double ellipseWidth, double ellipseHeight) {
  if (std::isnan(ellipseHeight)) ellipseHeight = ellipseWidth;
  if (std::isnan(width) || std::isnan(height) || std::isnan(ellipseWidth))
    self->toplevel()->throwArgumentError(kInvalidParameter);
  recordCall("drawRoundRect", std::isnan(x) ? 0 : x, std::isnan(y) ? 0 : y, width, height, ellipseWidth,
             ellipseHeight);
}

void Graphics_endFill(coreplayer::GraphicsObject*) {
  recordCall("endFill");
}

void Graphics_drawPath(coreplayer::GraphicsObject*, korvex::IntVectorObject* commands,
                       korvex::DoubleVectorObject* data, korvex::String* winding) {
  recordCall("drawPath", commands, data, winding);
}

void Graphics_drawTriangles(coreplayer::GraphicsObject*, korvex::DoubleVectorObject* vertices,
                            korvex::IntVectorObject* indices, korvex::DoubleVectorObject* uvtData,
                            korvex::String* culling) {
  recordCall("drawTriangles", vertices, indices, uvtData, culling);
}

void Graphics_private_nativeGetGraphicsData(coreplayer::GraphicsObject*, korvex::ObjectVectorObject* result,
                                            bool recurse) {
  recordCall("nativeGetGraphicsData", result, recurse);
}

}  // namespace natives

}  // namespace scripts_platform
