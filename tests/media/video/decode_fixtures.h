// Fixtures of the video decoder tests: the video tags of the FLV files that data/make_video_fixtures.sh
// (Debian's ffmpeg) writes once per test process, engine samples made from tag bodies, the engine's input
// format and the planes of a picture cut to its area.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/video/decode/media_component.h"
#include "media/video/decode/media_sample.h"
#include "media/video/decode/yuv_image.h"
#include "tests/media/codecs/video_fixtures.h"
#include "tests/media/video/video_fakes.h"

namespace testdecode {

inline std::vector<testflv::FlvTag> fixtureTags(const std::string& name) {
  const std::string& dir = testvideo::fixtureDir();
  if (dir.empty()) return {};
  std::vector<testflv::FlvTag> video;
  for (testflv::FlvTag& tag : testflv::flvTags(testaudio::readFile(dir + name)))
    if (tag.type == 9 && !tag.body.empty()) video.push_back(std::move(tag));
  return video;
}

inline VexilVideo::MediaSample* makeSample(const std::vector<uint8_t>& body, int64_t time, int32_t kind = 9) {
  auto* s = new VexilVideo::MediaSample;
  s->kind = kind;
  s->time = time;
  s->payload = body;
  s->size = uint32_t(body.size());
  s->frameType = body.empty() ? 0 : body[0] >> 4;
  s->codecId = body.empty() ? 0 : body[0] & 15;
  return s;
}

inline VexilVideo::MediaStreamFormat videoFormat(int32_t codec, VexilVideo::PictureAllocator* allocator,
                                                 int32_t width = 0, int32_t height = 0) {
  VexilVideo::MediaStreamFormat f;
  f.videoCodec = codec;
  f.width = width;
  f.height = height;
  f.allocator = allocator;
  return f;
}

// A YUV image's planes, cut to its picture area.
struct Planes {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> y, u, v, a;
  bool operator==(const Planes&) const = default;
};

inline Planes cut(const coreplayer::vcodec::YuvPlanes& p, int32_t width, int32_t height, int32_t lumaStride,
                  int32_t chromaStride, int32_t alphaStride) {
  Planes out;
  out.width = width;
  out.height = height;
  for (int32_t r = 0; r < height; r++) {
    out.y.insert(out.y.end(), p.y + int64_t{r} * lumaStride, p.y + int64_t{r} * lumaStride + width);
    if (p.a)
      out.a.insert(out.a.end(), p.a + int64_t{r} * alphaStride, p.a + int64_t{r} * alphaStride + width);
  }
  for (int32_t r = 0; r < (height + 1) / 2; r++) {
    const int64_t at = int64_t{r} * chromaStride;
    out.u.insert(out.u.end(), p.u + at, p.u + at + (width + 1) / 2);
    out.v.insert(out.v.end(), p.v + at, p.v + at + (width + 1) / 2);
  }
  return out;
}

inline Planes cut(VexilVideo::YuvImage& image) {
  return cut(*image.acquirePlanes(), image.width(), image.height(), image.lumaStride(), image.chromaStride(),
             image.alphaStride());
}

inline Planes cut(const coreplayer::vcodec::VideoCodecHandle* h, int32_t width, int32_t height) {
  return cut(*h->planes, width, height, h->lumaStride, h->chromaStride, h->alphaStride);
}

}  // namespace testdecode
