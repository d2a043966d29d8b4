// Colour records: the type switch, the binding step and the callbacks of the solid, erase and clip types.
#include "render/soft/raster_color.h"

#include <algorithm>

#include "render/soft/bitmap_fill.h"
#include "render/soft/blend.h"
#include "render/soft/glyph_fill.h"
#include "render/soft/gradient.h"
#include "render/soft/raster_context.h"
#include "render/soft/render_3d.h"
#include "render/soft/shader_fill.h"
#include "render/soft/shader_interpreter.h"
#include "render/soft/shader_sampling.h"

namespace coreplayer {

namespace {

void noDraw(RColor*, int32_t, int32_t, bool) {}
void noBuild(RColor*, int32_t, int32_t, RPixel*) {}

// The default pixel operation: an erase record clears the target pixel, any other does nothing.
void defaultPixel(RColor* c, int32_t column) {
  if (c->type != RColor::kErase || !c->raster) return;
  RRaster* r = c->raster;
  if (!r->writeRow) return;
  RPixel zero;
  r->writeRow(r, column, column + 1, &zero, false);
}

void solidBuild(RColor* c, int32_t x0, int32_t x1, RPixel* buffer) {
  RPixel p = c->colorPixel();
  int32_t n = x1 - x0;
  if (c->mode == 0) {
    std::fill(buffer, buffer + n, p);
  } else if (c->layerPath && c->mode >= 2) {
    blendGroupedRun(c, &p, buffer, n, true);
  } else {
    for (int32_t i = 0; i < n; i++) buffer[i] = blendOver(p, buffer[i]);
  }
}

void eraseDraw(RColor* c, int32_t x0, int32_t x1, bool) {
  RRaster* r = c->raster;
  if (!r->writeRow) return;
  RPixel zero[256] = {};
  for (int32_t x = x0; x < x1; x += 256) r->writeRow(r, x, std::min(x1, x + 256), zero, false);
}

void eraseBuild(RColor*, int32_t x0, int32_t x1, RPixel* buffer) {
  std::fill(buffer, buffer + (x1 - x0), RPixel{});
}

void erasePixel(RColor* c, int32_t) {
  c->setColorPixel({});
}

}  // namespace

uint32_t transformChannel(uint32_t c, int32_t mul, int32_t add) {
  return static_cast<uint32_t>(std::clamp(((static_cast<int32_t>(c) * mul) >> 8) + add, 0, 255));
}

RColor::RColor() : drawRun(noDraw), buildRun(noBuild), pixel(defaultPixel) {}

RColor::~RColor() {
  if (gradient && !isClone_) releaseGradient(gradient.get());
  gradientRow.reset();
  if (bitmap && !isClone_) releaseBitmap(bitmap.get());
  clearBandClones();
}

void RColor::clearBandClones() {
  // Most records never get a clone: one look at all the slots first.
  uintptr_t any = 0;
  for (RColor* c : bandClones) any |= reinterpret_cast<uintptr_t>(c);
  if (any == 0) return;
  for (RColor*& c : bandClones) {
    delete c;
    c = nullptr;
  }
}

RColor* RColor::forBand(RRaster* r) {
  if (!r || r->bandIndex < 0 || r->bandIndex >= kMaxBands || isClone_) return this;
  RColor*& clone = bandClones[r->bandIndex];
  if (!clone) {
    clone = new RColor;
    clone->isClone_ = true;
    clone->order = order;
    // Only a solid record's colour is constant; the others write theirs per pixel while bands are copied.
    if (type == kSolid) std::copy(color, color + 4, clone->color);
    clone->mode = mode;
    clone->type = type;
    clone->savedType = savedType;
    clone->packed = packed;
    std::copy(ditherPattern, ditherPattern + 16, clone->ditherPattern);
    clone->gradient = gradient;
    clone->bitmap = bitmap;
    if (glyphs) clone->glyphs = glyphs->cloneForBand();
    clone->coverage = coverage;
    if (coverage) clone->coverageCursor = coverage->newCursor();
    clone->shaderFill = shaderFill;
    if (layerPath) {
      clone->bandPath_ = std::make_unique<RLayerPath>(*layerPath);
      clone->layerPath = clone->bandPath_.get();
    }
    clone->drawRun = drawRun;
    clone->buildRun = buildRun;
    clone->pixel = pixel;
    clone->flags = flags;
    clone->raster = r;
    clone->tag = 0x80008000;
    // The clip chain is read for visibility: it must be the band's own copies, whose states this band sets.
    RColor* clipRec = clipRecord();
    clone->clipLink = clipRec ? reinterpret_cast<uintptr_t>(clipRec->forBand(r)) : clipLink;
  }
  return clone;
}

void RColor::setShader(const ColorTransform* transform, const MATRIX& m, ShaderInterpreter* const* instances,
                       int count) {
  setType(kShader);
  shaderFill = std::make_shared<RShaderData>();
  RShaderData& d = *shaderFill;
  d.matrix = m;
  if (transform) d.colorTransform = *transform;
  for (int i = 0; i < count; i++) {
    if (!instances[i]) continue;
    d.instances.push_back(instances[i]);
    instances[i]->setPixelIo(ShaderSampler::instance());
  }
  if (!d.instances.empty()) {
    // The output is a 256-pixel row of expanded pixels; every coordinate slot steps one unit per pixel.
    ShaderInterpreter& s = *d.instances[0];
    ShaderTextureDescriptor& out = s.descriptor(0);
    out.width = 256;
    out.height = 1;
    out.format = 1 | 4 << 4 | 2048u << 8;
    out.data = nullptr;
    for (int i = 0; i < ShaderInterpreter::kSlots; i++) {
      ShaderCoordinateSlot& slot = s.slot(i);
      slot.a = 1.0f;
      slot.b = slot.c = 0.0f;
      slot.d = 1.0f;
      slot.offsetX = slot.offsetY = -0.5f;
      slot.flags &= ~ShaderCoordinateSlot::kStream;
    }
  }
  mode = 1;
}

void RColor::prepareForPass(RRaster*) {
  if (type == kGlyphRun && glyphs) glyphs->sortForPass();
  if (type == kGlyphCoverage && coverage) {
    coverage->prepareForPass();
    coverageCursor = coverage->newCursor();
  }
}

void RColor::setGlyphCoverage(std::shared_ptr<GlyphCoverageRun> run) {
  setType(kGlyphCoverage);
  mode = 1;
  coverageCursor = run ? run->newCursor() : nullptr;
  coverage = std::move(run);
}

GlyphRun& RColor::setGlyphRun(GlyphCache* cache) {
  setType(kGlyphRun);
  // Glyphs always blend over what lies below.
  mode = 1;
  if (!glyphs) glyphs = std::make_unique<GlyphRun>(cache);
  return *glyphs;
}

void RColor::setType(uint8_t newType) {
  if (newType == type) return;
  if (newType == kErase) savedType = type;
  type = newType;
}

void RColor::setSolid(const ColorTransform* transform, uint32_t red, uint32_t green, uint32_t blue,
                      uint32_t alpha) {
  setType(kSolid);
  if (transform && transform->flags != 0) {
    red = transformChannel(red, transform->redMul, transform->redAdd);
    green = transformChannel(green, transform->greenMul, transform->greenAdd);
    blue = transformChannel(blue, transform->blueMul, transform->blueAdd);
    alpha = transformChannel(alpha, transform->alphaMul, transform->alphaAdd);
  }
  mode = 0;
  if (alpha <= 254) {
    red = (red * (alpha + 1)) >> 8;
    green = (green * (alpha + 1)) >> 8;
    blue = (blue * (alpha + 1)) >> 8;
    mode = 1;
  }
  color[0] = static_cast<uint16_t>(blue);
  color[1] = static_cast<uint16_t>(green);
  color[2] = static_cast<uint16_t>(red);
  color[3] = static_cast<uint16_t>(alpha);
}

void RColor::setGradient(const ColorTransform& transform, bool isLinear, uint8_t spreadInterp, int32_t focal9,
                         const MATRIX& matrix, const GradientRecord& stops) {
  setType(kGradient);
  color[0] = 0;
  color[1] = 0;
  color[2] = 255;
  color[3] = 255;
  if (gradient) releaseGradient(gradient.get());
  gradient = std::make_shared<RGradientData>();
  RGradientData& g = *gradient;
  g.spreadInterp = spreadInterp;
  int32_t focal = focal9 & 0x1FF;
  if (focal != 0 || (!isLinear && (spreadInterp & (kSpreadReflect | kSpreadRepeat)) != 0)) {
    g.focal = static_cast<int16_t>(focal >= 0x100 ? focal - 0x200 : focal);
    g.kind = RGradientData::kFocal;
  } else {
    g.kind = isLinear ? RGradientData::kLinear : RGradientData::kRadial;
  }
  g.matrix = matrix;
  g.gradient = stops;
  g.gradient.count = static_cast<uint8_t>(std::min<int>(stops.count, kGradientMaxStops));
  mode = 0;
  for (int i = 0; i < g.gradient.count; i++) {
    SRGB& c = g.gradient.colors[i];
    if (transform.flags != 0) {
      c = transformChannel(c >> 24, transform.alphaMul, transform.alphaAdd) << 24 |
          transformChannel((c >> 16) & 0xFF, transform.redMul, transform.redAdd) << 16 |
          transformChannel((c >> 8) & 0xFF, transform.greenMul, transform.greenAdd) << 8 |
          transformChannel(c & 0xFF, transform.blueMul, transform.blueAdd);
    }
    if ((c >> 24) != 255) mode = 1;
  }
}

void RColor::setBitmap(const ColorTransform* transform, std::shared_ptr<FillBitmap> source, const MATRIX& m,
                       uint16_t fillFlags, bool smooth) {
  color[0] = color[1] = 0;
  mode = 1;
  if (!source || source->isEmpty()) {
    setSolid(nullptr, color[2], color[1], color[0], color[3]);
    return;
  }
  setType(kBitmap);
  if (bitmap) releaseBitmap(bitmap.get());
  bitmap = std::make_shared<RBitmapData>();
  RBitmapData& d = *bitmap;
  d.matrix = m;
  d.bitmap = std::move(source);
  d.fillFlags =
      static_cast<uint16_t>(fillFlags | RBitmapData::kBitmapFill | (smooth ? 0 : RBitmapData::kNotSmoothed));
  if (transform) d.colorTransform = *transform;
  mode = d.bitmap->transparent() || (transform && transform->lowersAlpha()) ? 1 : 0;
}

void RColor::setBitmapRect(std::shared_ptr<FillBitmap> source, const SRECT& dst, const SRECT& src,
                           bool smooth) {
  ColorTransform identity;
  setBitmap(&identity, std::move(source), MATRIX{}, 0, smooth);
  if (type != kBitmap || dst.xmax <= dst.xmin || dst.ymax <= dst.ymin) return;
  // x' = x * sx + tx in 16.16, sx = (source width << 16) / target width; likewise y.
  auto scale = [](int32_t s0, int32_t s1, int32_t d0, int32_t d1) {
    return (int64_t{s1} - s0) * 65536 / (int64_t{d1} - d0);
  };
  auto sat = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  int64_t sx = scale(src.xmin, src.xmax, dst.xmin, dst.xmax),
          sy = scale(src.ymin, src.ymax, dst.ymin, dst.ymax);
  MATRIX& m = bitmap->inverse;
  m.a = sat(sx);
  m.d = sat(sy);
  m.b = m.c = 0;
  m.tx = sat(int64_t{src.xmin} * 65536 - dst.xmin * sx);
  m.ty = sat(int64_t{src.ymin} * 65536 - dst.ymin * sy);
}

void RColor::build(RRaster* r) {
  if (isBuilt()) return;
  raster = r;
  drawRun = noDraw;
  buildRun = noBuild;
  pixel = defaultPixel;
  if (!r || !r->canvas) return;
  // Level tables are built here, on the main thread, so band workers only read them.
  if (layerPath) layerPath->prepareTables();
  switch (type) {
    case kSolid: {
      drawRun = fillSolidFor(r->pixelFormat);
      if (!drawRun) drawRun = noDraw;
      buildRun = solidBuild;
      RPixel p = colorPixel();
      packed = packPixel(p);
      // Only the 16-bit filler reads the pattern.
      if (r->pixelFormat == 0) {
        for (int i = 0; i < 4; i++) {
          for (int j = 0; j < 4; j++) ditherPattern[i * 4 + j] = pack555Dithered(p, kDither16[i][j]);
        }
      }
      break;
    }
    case kGradient:
      bindGradient(this, r);
      break;
    case kBitmap:
      bindBitmap(this, r);
      break;
    case kProjectedBitmap:
      bindProjectedBitmap(this, r);
      break;
    case kGlyphRun:
      bindGlyphRun(this, r);
      break;
    case kGlyphCoverage:
      bindGlyphCoverage(this, r);
      break;
    case kShader:
      if (shaderFill) bindShader(this, r);
      break;
    case kErase:
      drawRun = eraseDraw;
      buildRun = eraseBuild;
      pixel = erasePixel;
      break;
    default:
      break;
  }
  flags |= kBuilt;
  tag = 0x80008000;
}

void RColor::setLayerPath(std::unique_ptr<RLayerPath> path) {
  if (!path && !groupPath_) return;
  // The callbacks of a type are chosen by whether the record blends: joining or leaving groups rebinds.
  const bool rebind = isBuilt() && (path != nullptr) != (groupPath_ != nullptr);
  RRaster* r = raster;
  if (rebind) freeCache();
  if (path) {
    if (!groupPath_) ungroupedMode_ = mode;
    groupPath_ = std::move(path);
    layerPath = groupPath_.get();
    mode = std::max<uint8_t>(ungroupedMode_, 1);
  } else {
    leaveGroups();
  }
  if (rebind)
    build(r);
  else if (layerPath && isBuilt())
    layerPath->prepareTables();
}

void RColor::leaveGroups() {
  if (!groupPath_) return;
  groupPath_.reset();
  layerPath = nullptr;
  mode = ungroupedMode_;
}

void RColor::freeCache() {
  if (isBuilt()) flags &= static_cast<uint8_t>(~kBuilt);
  if (gradient && !isClone_) releaseGradient(gradient.get());
  gradientRow.reset();
  if (bitmap && !isClone_) releaseBitmap(bitmap.get());
  if (glyphs) glyphs->releaseCachedGlyphs();
  if (shaderFill && !isClone_) releaseShader(shaderFill.get());
  leaveGroups();
  clearBandClones();
  raster = nullptr;
}

}  // namespace coreplayer
