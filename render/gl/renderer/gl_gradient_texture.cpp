// The ramp computation, the ramp texture source and the renderer's ramp cache with its two policies.
#include "render/gl/renderer/gl_gradient_texture.h"

#include <cstring>

#include "render/gl/renderer/gl_renderer.h"
#include "render/soft/gradient.h"

namespace coreplayer {

namespace {

// A stop's colour as bytes red, green, blue, alpha: linearised when asked, then transformed.
void prepareStop(uint32_t argb, bool linearRgb, const ColorTransform& t, int32_t out[4]) {
  uint8_t rgb[3] = {uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb)};
  if (linearRgb) srgbToLinear3(rgb);
  uint32_t c = uint32_t(argb & 0xFF000000) | uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
  c = ColorTransform::apply(t, c);
  out[0] = int32_t(c >> 16 & 0xFF);
  out[1] = int32_t(c >> 8 & 0xFF);
  out[2] = int32_t(c & 0xFF);
  out[3] = int32_t(c >> 24);
}

}  // namespace

void computeGradientRamp(const GPUGradientDefinition& g, const ColorTransform& t, uint8_t* ramp) {
  const int32_t n = g.count < 0 ? 0 : g.count > kGPUGradientMaxStops ? kGPUGradientMaxStops : g.count;
  const bool linearRgb = g.interpolation == 1;
  int32_t start[4] = {0, 0, 0, 0}, end[4] = {0, 0, 0, 0};
  int32_t a = 0, b = n > 0 ? g.ratios[0] : 255;
  if (n > 0) prepareStop(g.colors[0], linearRgb, t, start);
  std::memcpy(end, start, sizeof start);
  int32_t nextStop = 1;
  for (int32_t p = 0; p < kRampWidth; p++) {
    while (p > b) {
      a = b;
      std::memcpy(start, end, sizeof start);
      if (nextStop < n) {
        int32_t r = g.ratios[nextStop];
        b = r < a ? a : r;  // a stop before its predecessor starts where that one ended
        prepareStop(g.colors[nextStop], linearRgb, t, end);
        nextStop++;
      } else {
        b = 255;
      }
    }
    int32_t c[4];
    if (b == a || std::memcmp(start, end, sizeof start) == 0) {
      std::memcpy(c, start, sizeof c);
    } else {
      const int64_t k = 65536 / (b - a);
      for (int i = 0; i < 4; i++)
        c[i] = int32_t(((int64_t{start[i]} * (b - p) + int64_t{end[i]} * (p - a)) * k + 32768) >> 16);
    }
    if (linearRgb) {
      uint8_t rgb[3] = {uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2])};
      linearToSrgb3(rgb);
      c[0] = rgb[0];
      c[1] = rgb[1];
      c[2] = rgb[2];
    }
    uint8_t* o = ramp + 4 * p;
    o[0] = uint8_t(c[0] * c[3] >> 8);
    o[1] = uint8_t(c[1] * c[3] >> 8);
    o[2] = uint8_t(c[2] * c[3] >> 8);
    o[3] = uint8_t(c[3]);
  }
}

int32_t gradientBucket(const GPUGradientDefinition& g, const ColorTransform* t) {
  uint32_t c = g.hash;
  if (t && t->flags != 0) {
    auto word = [](int16_t lo, int16_t hi) { return uint32_t(uint16_t(lo)) | uint32_t(uint16_t(hi)) << 16; };
    const uint32_t w[4] = {word(t->alphaMul, t->alphaAdd), word(t->redMul, t->redAdd),
                           word(t->greenMul, t->greenAdd), word(t->blueMul, t->blueAdd)};
    uint32_t d = w[0] ^ w[1] << 2 ^ w[2] << 4 ^ w[3] << 8;
    d ^= d >> 16;
    c = d ^ g.hash ^ ((d >> 8) & 0xFF);
  }
  return int32_t(c & 0x1FF);
}

GLGradientTexture::GLGradientTexture(const GPUGradientDefinition& g, const ColorTransform& t, int32_t h)
    : home(h), gradient_(g), transform_(t) {}

GLGradientTexture::~GLGradientTexture() {
  if (texture_) texture_->release(renderer_, false);
  if (renderer_) renderer_->unregisterTextureOwner(this);
}

bool GLGradientTexture::matches(const GPUGradientDefinition& g, const ColorTransform* t) const {
  if (g.count != gradient_.count || g.type != gradient_.type || g.interpolation != gradient_.interpolation)
    return false;
  if (t) {
    if (!(*t == transform_)) return false;
  } else if (transform_.flags != 0) {
    return false;
  }
  for (int32_t i = 0; i < g.count && i < kGPUGradientMaxStops; i++)
    if (g.colors[i] != gradient_.colors[i] || g.ratios[i] != gradient_.ratios[i]) return false;
  return true;
}

void GLGradientTexture::reuse(const GPUGradientDefinition& g, const ColorTransform& t) {
  gradient_ = g;
  transform_ = t;
  rebuild_ = true;
}

bool GLGradientTexture::bindSource(GLRenderer* renderer, int32_t unit, int32_t, int32_t smoothing) {
  if (renderer_ != renderer) {
    if (renderer_) renderer_->unregisterTextureOwner(this);
    renderer_ = renderer;
    renderer->registerTextureOwner(this);
  }
  if (!texture_) texture_ = renderer->createTexture(this);
  if (!texture_->isValid()) {
    rebuild_ = true;
    if (!texture_->allocate(renderer, kRampWidth, 1, kPixelRgba8888)) return false;
  }
  if (rebuild_) {
    uint8_t ramp[kRampWidth * 4];
    computeGradientRamp(gradient_, transform_, ramp);
    if (!texture_->upload(renderer, 0, 0, kRampWidth, 1, ramp, sizeof ramp, kPixelRgba8888, nullptr))
      return false;
    rebuild_ = false;
  }
  return texture_->bind(renderer, unit, smoothing == 0 ? 2 : smoothing);
}

void GLGradientTexture::unbindSource(GLRenderer* renderer, int32_t unit) {
  if (texture_) texture_->unbind(renderer, unit);
}

void GLGradientTexture::releaseTextures(GLRenderer* renderer, bool contextLost) {
  if (texture_) texture_->release(renderer, contextLost);
  if (!renderer) renderer_ = nullptr;
}

GLGradientTexture* GLGradientCache::lookup(const GPUGradientDefinition& g, const ColorTransform* t,
                                           bool chained) {
  const ColorTransform copy = t ? *t : ColorTransform::identity();
  const int32_t home = gradientBucket(g, t);
  return chained ? lookupChained(g, copy, home) : lookupProbing(g, t, copy, home);
}

GLGradientTexture* GLGradientCache::lookupChained(const GPUGradientDefinition& g, const ColorTransform& t,
                                                  int32_t home) {
  for (GLGradientTexture* e = slots_[home].get(); e; e = e->next.get())
    if (e->matches(g, &t)) return e;
  auto entry = std::make_unique<GLGradientTexture>(g, t, home);
  entry->next = std::move(slots_[home]);
  slots_[home] = std::move(entry);
  return slots_[home].get();
}

GLGradientTexture* GLGradientCache::lookupProbing(const GPUGradientDefinition& g, const ColorTransform* t,
                                                  const ColorTransform& copy, int32_t home) {
  int32_t i = home, candidate = home;
  for (;;) {
    GLGradientTexture* e = slots_[i].get();
    if (!e) {
      candidate = i;
      break;
    }
    if (e->home != home) {
      candidate = i == home ? home : (i + kGradientBuckets - 1) % kGradientBuckets;
      break;
    }
    if (e->matches(g, t)) {
      moveToFront(i, home);
      return slots_[home].get();
    }
    i = (i + 1) % kGradientBuckets;
    if (i == home) {
      candidate = home;
      break;
    }
  }
  if (slots_[candidate])
    slots_[candidate]->reuse(g, copy);
  else
    slots_[candidate] = std::make_unique<GLGradientTexture>(g, copy, home);
  slots_[candidate]->home = home;
  moveToFront(candidate, home);
  return slots_[home].get();
}

void GLGradientCache::moveToFront(int32_t from, int32_t to) {
  for (int32_t i = from; i != to;) {
    int32_t before = (i + kGradientBuckets - 1) % kGradientBuckets;
    std::swap(slots_[i], slots_[before]);
    i = before;
  }
}

void GLGradientCache::clear() {
  for (auto& s : slots_) {
    // Chains are unlinked one by one so a long chain does not recurse through its destructors.
    while (s) s = std::move(s->next);
  }
}

int32_t GLGradientCache::entries() const {
  int32_t n = 0;
  for (const auto& s : slots_)
    for (const GLGradientTexture* e = s.get(); e; e = e->next.get()) n++;
  return n;
}

}  // namespace coreplayer
