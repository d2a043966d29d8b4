// Shader sampling and output.
#include "render/soft/shader_sampling.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace coreplayer {

namespace {

struct Texture {
  uint32_t type;   // 0 8-bit, 1 16-bit, 2 float
  uint32_t count;  // components per pixel
  int32_t rowDistance;
  int32_t pixelSize;
};

Texture describe(const ShaderTextureDescriptor& d) {
  Texture t{d.format & 0xF, (d.format >> 4) & 0xF, int32_t(d.format) >> 8, 0};
  t.pixelSize = t.type == 2 ? int32_t(4 * t.count) : t.type == 1 ? 8 : 4;
  return t;
}

void setF(ShaderInterpreter& s, int32_t r, int lane, float v) {
  s.reg(r).lane[lane] = std::bit_cast<uint32_t>(v);
}

// The register offsets (0-3) of the components a mask selects, bit 3 first.
int maskTargets(uint8_t mask, int out[4]) {
  int n = 0;
  for (int k = 0; k < 4; k++)
    if (mask & (8 >> k)) out[n++] = k;
  return n;
}

// rint(v x 256) clamped to [0, 2^31), NaN as 0: the 8.8 fixed position of a coordinate.
int64_t fixed8(float v) {
  float f = std::nearbyint(v * 256.0f);
  if (!(f > 0)) return 0;
  return f >= 2147483648.0f ? 2147483647 : static_cast<int64_t>(f);
}

// Four 8- or 16-bit channels (blue, green, red, alpha in memory) to D..D+3 by the mask, red first.
void storeChannels(ShaderInterpreter& s, int32_t d, int lane, uint8_t mask, const uint32_t bgra[4]) {
  const uint32_t rgba[4] = {bgra[2], bgra[1], bgra[0], bgra[3]};
  for (int k = 0; k < 4; k++)
    if (mask & (8 >> k)) setF(s, d + k, lane, float(rgba[k]) * kShaderByteScale);
}

void readChannels(const uint8_t* p, uint32_t type, uint32_t bgra[4]) {
  for (int k = 0; k < 4; k++) {
    if (type == 1) {
      uint16_t w;
      std::memcpy(&w, p + 2 * k, 2);
      bgra[k] = w;
    } else {
      bgra[k] = p[k];
    }
  }
}

void readFloats(const uint8_t* p, int n, float* out) {
  std::memcpy(out, p, size_t(n) * 4);
}

// Signed 32-bit pair arithmetic with the products wrapping as the processor's would.
int32_t lerpPair(int32_t p0, int32_t p1, int32_t f) {
  uint32_t diff = uint32_t(p1) - uint32_t(p0);
  int32_t scaled = std::bit_cast<int32_t>(diff * uint32_t(f)) >> 8;
  return std::bit_cast<int32_t>(uint32_t(p0) + uint32_t(scaled));
}

}  // namespace

ShaderSampler* ShaderSampler::instance() {
  static ShaderSampler sampler;
  return &sampler;
}

bool ShaderSampler::sample(ShaderInterpreter& s, const ShaderInstruction& in) {
  const int t = in.slot;
  ShaderCoordinateSlot& slot = s.slot(t);
  const ShaderTextureDescriptor& desc = s.descriptor(t);
  Texture tex = describe(desc);
  const int32_t d = in.d;
  if (slot.flags & ShaderCoordinateSlot::kStream) {
    for (int l = s.firstLane(); l < s.endLane(); l++) {
      const uint8_t* p = slot.data + ptrdiff_t{slot.pixelStep} * l;
      if (tex.type == 2) {
        // A float stream gives its first four floats; components it does not have read as 0.
        float f[4] = {0, 0, 0, 0};
        readFloats(p, int(std::min<uint32_t>(tex.count, 4)), f);
        for (int k = 0; k < 4; k++)
          if (in.writeMask & (8 >> k)) setF(s, d + k, l, f[k]);
      } else {
        uint32_t bgra[4];
        readChannels(p, tex.type, bgra);
        storeChannels(s, d, l, in.writeMask, bgra);
      }
    }
    return true;
  }
  if (in.b < 0 || in.b >= s.registerCount() || in.a < 0 || in.a >= s.registerCount()) return false;
  if (desc.width == 0 || desc.height == 0) return true;
  const bool bilinear = (in.sampling & 1) != 0;
  if (bilinear && tex.type == 1) return true;  // 16-bit textures have no bilinear form
  int targets[4];
  int nTargets = maskTargets(in.writeMask, targets);
  int nFloats = std::min<int>(nTargets, int(tex.count));
  for (int l = s.firstLane(); l < s.endLane(); l++) {
    // Nearest sampling rounds (x + offset + 0.5) x 256, so with the offset -0.5 the texel under x; bilinear
    // sampling takes x + offset itself, which puts texel centres at whole positions.
    float shift = bilinear ? 0.0f : 0.5f;
    int64_t fx = fixed8(s.regFloat(in.b, l) + slot.offsetX + shift);
    int64_t fy = fixed8(s.regFloat(in.a, l) + slot.offsetY + shift);
    int32_t u = int32_t(std::min<int64_t>(fx >> 8, desc.width - 1));
    int32_t v = int32_t(std::min<int64_t>(fy >> 8, desc.height - 1));
    auto texel = [&](int32_t cx, int32_t cy) {
      return desc.data + ptrdiff_t{cy} * tex.rowDistance + ptrdiff_t{cx} * tex.pixelSize;
    };
    if (!bilinear) {
      const uint8_t* p = texel(u, v);
      if (tex.type == 2) {
        float f[15];
        readFloats(p, nFloats, f);
        for (int k = 0; k < nFloats; k++) setF(s, d + targets[k], l, f[k]);
      } else {
        uint32_t bgra[4];
        readChannels(p, tex.type, bgra);
        storeChannels(s, d, l, in.writeMask, bgra);
      }
      continue;
    }
    int32_t u1 = u + 1 < desc.width ? u + 1 : u, v1 = v + 1 < desc.height ? v + 1 : v;
    int32_t tx = int32_t(fx & 255), ty = int32_t(fy & 255);
    if (tex.type == 2) {
      float c00[15], c10[15], c01[15], c11[15];
      readFloats(texel(u, v), nFloats, c00);
      readFloats(texel(u1, v), nFloats, c10);
      readFloats(texel(u, v1), nFloats, c01);
      readFloats(texel(u1, v1), nFloats, c11);
      float ffx = float(tx) / 256, ffy = float(ty) / 256;
      for (int k = 0; k < nFloats; k++) {
        float top = c00[k] + ffx * (c10[k] - c00[k]);
        float bottom = c01[k] + ffx * (c11[k] - c01[k]);
        setF(s, d + targets[k], l, top + ffy * (bottom - top));
      }
      continue;
    }
    uint32_t w[4];
    std::memcpy(&w[0], texel(u, v), 4);
    std::memcpy(&w[1], texel(u1, v), 4);
    std::memcpy(&w[2], texel(u, v1), 4);
    std::memcpy(&w[3], texel(u1, v1), 4);
    auto pair = [&](int shift) {
      int32_t p[4];
      for (int k = 0; k < 4; k++) p[k] = int32_t((w[k] >> shift) & 0x00FF00FF);
      int32_t top = lerpPair(p[0], p[1], tx) & 0x00FF00FF;
      int32_t bottom = lerpPair(p[2], p[3], tx) & 0x00FF00FF;
      return lerpPair(top, bottom, ty);
    };
    int32_t rb = pair(0), ag = pair(8);
    uint32_t bgra[4] = {uint32_t(rb & 255), uint32_t(ag & 255), uint32_t((rb >> 16) & 255),
                        uint32_t((ag >> 16) & 255)};
    storeChannels(s, d, l, in.writeMask, bgra);
  }
  return true;
}

void ShaderSampler::output(ShaderInterpreter& s, const ShaderInstruction& in) {
  ShaderCoordinateSlot& slot = s.slot(0);
  const ShaderTextureDescriptor& desc = s.descriptor(0);
  Texture tex = describe(desc);
  if (tex.type > 2 || !desc.data) return;
  int32_t size = tex.type == 2 ? int32_t(4 * tex.count) : tex.type == 1 ? 8 : 4;
  // The bytes descriptor 0's rows span, whichever way they run.
  int64_t span = int64_t{desc.height - 1} * tex.rowDistance;
  const uint8_t* lo = desc.data + std::min<int64_t>(span, 0);
  const uint8_t* hi = desc.data + std::max<int64_t>(span, 0) + int64_t{desc.width} * size;
  const int32_t d = in.d;
  const uint8_t mask = in.writeMask;
  for (int l = 0; l < s.laneCount(); l++) {
    uint8_t* p = slot.data;
    if (p < lo || p + size > hi || desc.width == 0 || desc.height == 0) return;
    if (tex.type == 2) {
      for (uint32_t j = 0; j < tex.count; j++) {
        float v = j < 4 && (mask & (8 >> j)) ? s.regFloat(d + int32_t(j), l) : 0.0f;
        std::memcpy(p + 4 * j, &v, 4);
      }
    } else {
      float alpha = 1.0f;
      uint32_t a = 255;
      if (mask & 1) {
        float v = s.regFloat(d + 3, l);
        alpha = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
        a = uint32_t(std::nearbyint(alpha * 255));
      } else {
        setF(s, d + 3, l, 1.0f);
      }
      auto channel = [&](int k) -> uint32_t {
        if (!(mask & (8 >> k))) return 0;
        float v = s.regFloat(d + k, l);
        v = std::isnan(v) ? 0.0f : std::min(std::max(v, 0.0f), alpha);
        return uint32_t(std::nearbyint(v * 255));
      };
      uint32_t bgra[4] = {channel(2), channel(1), channel(0), a};
      for (int k = 0; k < 4; k++) {
        if (tex.type == 1) {
          uint16_t w = uint16_t(bgra[k]);
          std::memcpy(p + 2 * k, &w, 2);
        } else {
          p[k] = uint8_t(bgra[k]);
        }
      }
    }
    slot.data = p + size;
  }
}

}  // namespace coreplayer
