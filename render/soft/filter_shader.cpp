#include "render/soft/filter_shader.h"

#include <limits>

#include "render/soft/shader_interpreter.h"
#include "render/soft/shader_sampling.h"
#include "render/soft/surface_canvas.h"

namespace coreplayer {

namespace {

bool fitsInt32(int64_t v) {
  return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

// A canvas as an 8-bit four-component image: its size, the address of image row y at column x and the
// signed row distance (negative for bottom-up canvases).
ShaderTextureDescriptor imageOf(const Canvas& c, int32_t x, int32_t y, int32_t width, int32_t height) {
  ShaderTextureDescriptor d;
  d.width = uint16_t(width);
  d.height = uint16_t(height);
  d.format = uint32_t(int32_t(c.rowStep()) * 256) | 0x40;
  d.data = c.row(y) + ptrdiff_t{x} * 4;
  return d;
}

// Places the four lanes of a coordinate set at (x + i, y) with a unit step, offset (offset, offset).
void placeLanes(ShaderCoordinateSlot& s, float x, float y, float offset) {
  s.a = 1;
  s.b = 0;
  s.c = 0;
  s.d = 1;
  s.offsetX = s.offsetY = offset;
  for (int i = 0; i < 4; i++) {
    s.x[i] = s.rowStartX[i] = x + float(i);
    s.y[i] = s.rowStartY[i] = y;
  }
  s.flags &= ~ShaderCoordinateSlot::kStream;
}

}  // namespace

void ShaderFilterCore::setShader(const void* shaderObject, std::shared_ptr<const ShaderProgram> program) {
  program_ = std::move(program);
  shaderObject_ = shaderObject;
}

void ShaderFilterCore::copyFrom(const ShaderFilterCore& other) {
  program_ = other.program_;
  extendLeft = other.extendLeft;
  extendRight = other.extendRight;
  extendTop = other.extendTop;
  extendBottom = other.extendBottom;
  shaderObject_ = other.shaderObject_;
}

std::unique_ptr<BitmapFilterCore> ShaderFilterCore::clone() const {
  auto copy = std::make_unique<ShaderFilterCore>(shaderEnvironment_);
  copy->environment = environment;
  copy->copyFrom(*this);
  return copy;
}

bool ShaderFilterCore::equals(const BitmapFilterCore& other) const {
  return other.filterType() == filterType() &&
         static_cast<const ShaderFilterCore&>(other).shaderObject_ == shaderObject_;
}

bool ShaderFilterCore::growBounds(const SRECT& content, const SRECT& in, SRECT* out, int32_t m,
                                  const FilterScale& scale) const {
  int64_t r[4] = {int64_t{in.xmin} - int64_t{extendLeft} * m, int64_t{in.xmax} + int64_t{extendRight} * m,
                  int64_t{in.ymin} - int64_t{extendTop} * m, int64_t{in.ymax} + int64_t{extendBottom} * m};
  for (int64_t v : r)
    if (!fitsInt32(v)) return false;
  *out = {int32_t(r[0]), int32_t(r[1]), int32_t(r[2]), int32_t(r[3])};
  return true;
}

bool ShaderFilterCore::apply(Canvas* src, const SRECT& srcRect, Canvas* dst, const SRECT& dstRect,
                             const SRECT& content, const FilterScale& scale) {
  if (!src || !dst || !environment.factory) return false;
  const int32_t w = src->width(), h = src->height();
  if (w > std::numeric_limits<int32_t>::max() - 2 || h > std::numeric_limits<int32_t>::max() - 2)
    return false;
  std::unique_ptr<Canvas> padded = environment.factory->createCanvas(w + 2, h + 2, src->format(), 0x100);
  if (!padded) return false;
  // The source inside a one-pixel transparent border.
  if (!padded->lock()) return false;
  const PixelRect border[4] = {
      {0, w + 2, 0, 1}, {0, 1, 0, h + 2}, {0, w + 2, h + 1, h + 2}, {w + 1, w + 2, 0, h + 2}};
  for (const PixelRect& r : border) padded->clearRect(&r);
  if (src->is32Bit() && padded->hasStorage() && src->lock()) {
    if (src->hasStorage()) copyPixels32(*src, {0, w, 0, h}, *padded, 1, 1);
    src->unlock(true);
  }
  bool ok = applyFilterInBands(*this, padded.get(), {0, w + 2, 0, h + 2}, dst, dstRect, content, scale,
                               nullptr, nullptr, environment.pool);
  padded->unlock(false);
  return ok;
}

bool ShaderFilterCore::applyBand(Canvas* src, const SRECT& srcRect, Canvas* dst, const SRECT& dstRect,
                                 const SRECT& content, const FilterScale& scale, const void* aux,
                                 const SRECT* auxRect) {
  if (!src || !dst) return false;
  // The band in destination-canvas coordinates, clipped to the canvas.
  SRECT c = dstRect;
  if (!c.isEmpty()) {
    int64_t moved[4] = {int64_t{c.xmin} + extendLeft, int64_t{c.xmax} + extendLeft,
                        int64_t{c.ymin} + extendTop, int64_t{c.ymax} + extendTop};
    for (int64_t& v : moved) v = std::max<int64_t>(0, v);
    c = {int32_t(std::min<int64_t>(moved[0], dst->width())),
         int32_t(std::min<int64_t>(moved[1], dst->width())),
         int32_t(std::min<int64_t>(moved[2], dst->height())),
         int32_t(std::min<int64_t>(moved[3], dst->height()))};
  }
  if (c.isEmpty() || c.xmin >= c.xmax || c.ymin >= c.ymax) return true;
  if (!src->is32Bit() || !dst->is32Bit() || !program_ || !program_->valid()) return false;
  if (!src->hasStorage() || !dst->hasStorage()) return true;
  // Images are addressed with 16-bit sizes.
  if (src->width() > 0xFFFF || src->height() > 0xFFFF || dst->width() > 0xFFFF || dst->height() > 0xFFFF)
    return true;

  ShaderTextureDescriptor images[ShaderInterpreter::kSlots] = {};
  // The output starts at the band's corner; its bounds stop at the canvas's edges.
  images[0] = imageOf(*dst, c.xmin, c.ymin, dst->width() - c.xmin, dst->height() - c.ymin);
  images[1] = imageOf(*src, 0, 0, src->width(), src->height());
  ShaderInterpreter shader(*program_, images);
  shader.setPixelIo(ShaderSampler::instance());

  const int32_t width = c.xmax - c.xmin, rows = c.ymax - c.ymin;
  const int32_t whole = width & ~3;
  // Pixel centres in source coordinates; the input's set is offset by the border.
  const float y = float(c.ymin - extendTop) + 0.5f;
  placeLanes(shader.slot(1), -0.5f, -0.5f, 0.5f);
  if (whole > 0) {
    placeLanes(shader.slot(0), float(c.xmin - extendLeft) + 0.5f, y, -0.5f);
    shader.run(whole, rows, 4);
  }
  if (int32_t rest = width - whole) {
    shader.descriptor(0) =
        imageOf(*dst, c.xmin + whole, c.ymin, dst->width() - c.xmin - whole, dst->height() - c.ymin);
    placeLanes(shader.slot(0), float(c.xmin + whole - extendLeft) + 0.5f, y, -0.5f);
    placeLanes(shader.slot(1), -0.5f, -0.5f, 0.5f);
    shader.run(rest, rows, rest);
  }
  return true;
}

}  // namespace coreplayer
