// Shader fills: instance set-up, the span runner and the shader record's callbacks.
#include "render/soft/shader_fill.h"

#include <algorithm>
#include <cmath>

#include "player/movie/geom/fixed_arith.h"
#include "render/soft/blend.h"
#include "render/soft/raster_color.h"
#include "render/soft/raster_context.h"
#include "render/soft/shader_interpreter.h"
#include "render/soft/shader_sampling.h"

namespace coreplayer {

namespace {

constexpr float kUnit = 1.0f / 65536.0f;
constexpr int32_t kSpan = 256;

// The instance a record's context paints with, and whether it is shared with other bands.
ShaderInterpreter* instanceFor(const RShaderData& d, const RRaster* r, bool* shared) {
  if (d.instances.empty()) return nullptr;
  size_t i = r && r->bandIndex >= 0 ? size_t(r->bandIndex) + 1 : 0;
  if (i >= d.instances.size()) i = 0;
  // The main instance is locked by every user, the main context included, unless each band has its own.
  *shared = i == 0 && d.instances.size() <= size_t(kMaxBands);
  return d.instances[i];
}

// Points the output at out (room for `room` pixels) and places the four lanes of slot 0 at pixel k.
void placeLanes(ShaderInterpreter& s, const MATRIX& m, int32_t px, int32_t py, int32_t k, RPixel* out,
                int32_t room) {
  ShaderTextureDescriptor& d0 = s.descriptor(0);
  d0.data = reinterpret_cast<uint8_t*>(out);
  // The output's width bounds what the output instruction may write.
  d0.width = static_cast<uint16_t>(room);
  ShaderCoordinateSlot& slot = s.slot(0);
  slot.a = float(m.a) * kUnit;
  slot.b = float(m.b) * kUnit;
  slot.c = 0.0f;
  slot.d = 1.0f;
  slot.offsetX = slot.offsetY = -0.5f;
  float x = (float(int64_t{k} * m.a) + float(px)) * kUnit + 0.5f;
  float y = (float(int64_t{k} * m.b) + float(py)) * kUnit + 0.5f;
  for (int i = 0; i < 4; i++) {
    slot.x[i] = slot.rowStartX[i] = x + float(i) * slot.a;
    slot.y[i] = slot.rowStartY[i] = y + float(i) * slot.b;
  }
}

void shaderBlendRun(RColor* c, int32_t x0, int32_t x1, RPixel* buffer) {
  RPixel scratch[kSpan];
  for (int32_t x = x0; x < x1; x += kSpan) {
    int32_t end = std::min(x1, x + kSpan);
    std::fill(scratch, scratch + (end - x), RPixel{});
    runShaderSpan(c, x, end, scratch);
    RPixel* dst = buffer + (x - x0);
    if (c->layerPath && c->mode >= 2) {
      blendGroupedRun(c, scratch, dst, end - x, false);
    } else {
      for (int32_t i = 0; i < end - x; i++) dst[i] = blendOver(scratch[i], dst[i]);
    }
  }
}

void shaderPixel(RColor* c, int32_t column) {
  RPixel p;
  runShaderSpan(c, column, column + 1, &p);
  c->setColorPixel(p);
}

double sq(int32_t v) {
  return static_cast<double>(v) * static_cast<double>(v);
}

}  // namespace

void runShaderSpan(RColor* c, int32_t x0, int32_t x1, RPixel* out) {
  RShaderData& d = *c->shaderFill;
  int32_t n = std::min(x1 - x0, kSpan);
  if (n <= 0) return;
  bool shared;
  ShaderInterpreter* s = instanceFor(d, c->raster, &shared);
  if (!s) return;
  std::unique_lock<std::mutex> hold(d.shared, std::defer_lock);
  if (shared) hold.lock();
  SPOINT p =
      d.inverse.transformPoint({static_cast<int32_t>(static_cast<uint32_t>(x0) << 16),
                                static_cast<int32_t>(static_cast<uint32_t>(c->raster->pixelRow) << 16)});
  int32_t px = wrapAdd(p.x, d.offsetX), py = wrapAdd(p.y, d.offsetY);
  int32_t whole = n & ~3;
  if (whole > 0) {
    placeLanes(*s, d.inverse, px, py, 0, out, n);
    s->run(whole, 1, 4);
  }
  if (n & 3) {
    placeLanes(*s, d.inverse, px, py, whole, out + whole, n - whole);
    s->run(n & 3, 1, n & 3);
  }
  if (d.colorTable) applyColorTable(*d.colorTable, out, n);
}

void bindShader(RColor* c, RRaster* r) {
  RShaderData& d = *c->shaderFill;
  // The lanes step by the 16.16 components.
  if (d.inverse.isFloat()) d.inverse.toFixedForm();
  const MATRIX& m = d.inverse;
  auto lowest = [](int32_t u, int32_t v) { return std::min(u, v) < 0 ? std::min(u, v) : 0; };
  d.offsetX = wrapAdd(-static_cast<int32_t>(rintToInt64((65536 - std::sqrt(sq(m.a) + sq(m.c))) * 0.5)),
                      lowest(m.a, m.c));
  d.offsetY = wrapAdd(-static_cast<int32_t>(rintToInt64((65536 - std::sqrt(sq(m.b) + sq(m.d))) * 0.5)),
                      lowest(m.b, m.d));
  d.colorTable = buildColorTable(r->contentVersion, d.colorTransform, true);
  // Band instances take the main instance's descriptors and slots here, on the main thread, before any band
  // runs.
  for (size_t i = 1; i < d.instances.size() && i <= size_t(kMaxBands); i++)
    ShaderInterpreter::cloneStateForBand(d.instances.data(), int(i));
  c->buildRun = shaderBlendRun;
  c->pixel = shaderPixel;
}

void releaseShader(RShaderData* d) {
  d->colorTable.reset();
}

}  // namespace coreplayer
