// VP6 fixtures of the decoder tests: frame plans with seeded coefficients and vectors for the test writer,
// and the decoder's pictures cut to their picture area for comparing with the peer decoder.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "media/codecs/vp6/vp6_decoder.h"
#include "tests/support/vp6_writer.h"

namespace testvp6 {

// Blocks with a few coefficients of moderate size at the first `reach` coefficient indexes.
inline void fillBlocks(MacroblockPlan& mb, std::mt19937& random, int reach, int count, int magnitude) {
  for (auto& block : mb.blocks) {
    for (int k = 0; k < count; k++) {
      const int index = int(random() % uint32_t(reach));
      const int v = int(random() % uint32_t(2 * magnitude + 1)) - magnitude;
      block.coefficients[index] = int16_t(v);
    }
  }
}

inline FramePlan keyPlan(int columns, int rows, uint32_t seed, int version = 7, int profile = 1) {
  FramePlan plan;
  plan.key = true;
  plan.columns = columns;
  plan.rows = rows;
  plan.version = version;
  plan.profile = profile;
  plan.quantiser = 30;
  std::mt19937 random(seed);
  plan.macroblocks.resize(size_t(columns * rows));
  for (auto& mb : plan.macroblocks) fillBlocks(mb, random, 20, 4, 40);
  return plan;
}

// Inter macroblocks of the given types in turn, with vectors inside +-range quarter pixels.
inline FramePlan interPlan(int columns, int rows, uint32_t seed, const std::vector<uint8_t>& types,
                           int range) {
  FramePlan plan;
  plan.key = false;
  plan.quantiser = 30;
  std::mt19937 random(seed);
  plan.macroblocks.resize(size_t(columns * rows));
  size_t n = 0;
  for (auto& mb : plan.macroblocks) {
    mb.type = types[n++ % types.size()];
    auto component = [&] { return int16_t(int(random() % uint32_t(2 * range + 1)) - range); };
    mb.vector = {component(), component()};
    for (int b = 0; b < 4; b++) {
      mb.blockTypes[b] = uint8_t(b == 0 ? 2 : random() % 2 ? 0 : 2);
      mb.blockVectors[b] = {component(), component()};
    }
    fillBlocks(mb, random, 12, 2, 6);
  }
  return plan;
}

struct OurPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> y, u, v, a;
};

// Every frame through one decoder (and the alpha frames through a second), each picture published at the
// coded size.
inline std::vector<OurPicture> decodeOurs(const std::vector<std::vector<uint8_t>>& frames,
                                          const std::vector<std::vector<uint8_t>>& alphaFrames = {}) {
  using namespace coreplayer::vcodec;
  std::vector<OurPicture> out;
  VideoCodecHandle* h = vp6DecoderCreate();
  VideoCodecHandle* alpha = alphaFrames.empty() ? nullptr : vp6DecoderCreate();
  for (size_t i = 0; i < frames.size(); i++) {
    int32_t w = 0, hgt = 0;
    if (vp6DecoderPeekHeader(h, frames[i].data(), uint32_t(frames[i].size()), &w, &hgt) != 0 && i == 0) break;
    auto* c = static_cast<vp6::VP6DecoderContext*>(h->context);
    w = c->width, hgt = c->height;
    if (alpha) {
      vp6DecoderDecodeFrame(alpha, alphaFrames[i].data(), uint32_t(alphaFrames[i].size()));
      vp6DecoderGetFrame(alpha, nullptr, w, hgt);
    }
    if (vp6DecoderDecodeFrame(h, frames[i].data(), uint32_t(frames[i].size())) != 0) continue;
    vp6DecoderAttachAlpha(h, alpha);
    if (vp6DecoderGetFrame(h, nullptr, w, hgt) != 0) continue;
    YuvPlanes planes;
    int32_t ys = 0, cs = 0, as = 0;
    vp6DecoderGetPlanes(h, &planes, &ys, &cs, &as);
    OurPicture p;
    p.width = w, p.height = hgt;
    for (int r = 0; r < hgt; r++) p.y.insert(p.y.end(), planes.y + r * ys, planes.y + r * ys + w);
    for (int r = 0; r < hgt / 2; r++) {
      p.u.insert(p.u.end(), planes.u + r * cs, planes.u + r * cs + w / 2);
      p.v.insert(p.v.end(), planes.v + r * cs, planes.v + r * cs + w / 2);
    }
    if (planes.a)
      for (int r = 0; r < hgt; r++) p.a.insert(p.a.end(), planes.a + r * as, planes.a + r * as + w);
    out.push_back(std::move(p));
  }
  vp6DecoderDestroy(alpha);
  vp6DecoderDestroy(h);
  return out;
}

}  // namespace testvp6
