// The YUV to ARGB conversion of the stage-video software plane.
#include "media/codecs/yuv_convert.h"

#include <cmath>
#include <thread>
#include <vector>

namespace coreplayer {

namespace {

constexpr double kVideoRangeChromaScale = 224.0 / 255.0;
constexpr double kKindTolerance = 0.0001;

struct YuvCoefficients {
  double crToRed, cbToGreen, crToGreen, cbToBlue;
};

// Per kind, for full-range components.
constexpr YuvCoefficients kYuvMatrices[3] = {
    {1.402, 0.344136, 0.714136, 1.772},
    {1.5748, 0.187324, 0.468124, 1.8556},
    {1.576, 0.226622, 0.476622, 1.826},
};

int32_t fixed16(double v) {
  return int32_t(std::lround(v * 65536.0));
}

}  // namespace

int32_t yuvMatrixKind(double cbToBlue, bool videoRange) {
  const double c = videoRange ? cbToBlue * kVideoRangeChromaScale : cbToBlue;
  if (std::fabs(c - 1.8556) <= kKindTolerance) return 1;
  if (std::fabs(c - 1.826) <= kKindTolerance) return 2;
  return 0;
}

YuvConverter::YuvConverter(int32_t kind, bool videoRange)
    : kind_(kind >= 0 && kind <= 2 ? kind : 0), videoRange_(videoRange) {
  const YuvCoefficients& m = kYuvMatrices[kind_];
  // Video range: luma 16..235 and chroma 16..240 stretched to the full range.
  const double lumaScale = videoRange ? 255.0 / 219.0 : 1.0;
  const double chromaScale = videoRange ? 255.0 / 224.0 : 1.0;
  luma_ = fixed16(lumaScale);
  crToRed_ = fixed16(m.crToRed * chromaScale);
  cbToGreen_ = fixed16(m.cbToGreen * chromaScale);
  crToGreen_ = fixed16(m.crToGreen * chromaScale);
  cbToBlue_ = fixed16(m.cbToBlue * chromaScale);
}

void YuvConverter::convertRows(const YuvPlanes& f, uint32_t* out, size_t outStride, int32_t first,
                               int32_t end) const {
  const int32_t black = videoRange_ ? 16 : 0;
  for (int32_t row = first < 0 ? 0 : first; row < end && row < f.height; row++) {
    const uint8_t* y = f.y + size_t(row) * f.yStride;
    const uint8_t* u = f.u + size_t(row / 2) * f.uvStride;
    const uint8_t* v = f.v + size_t(row / 2) * f.uvStride;
    uint32_t* o = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(out) + size_t(row) * outStride);
    for (int32_t x = 0; x < f.width; x++) {
      const int32_t l = (int32_t(y[x]) - black) * luma_;
      const int32_t cb = int32_t(u[x / 2]) - 128, cr = int32_t(v[x / 2]) - 128;
      const int32_t r = (l + crToRed_ * cr + 32768) >> 16;
      const int32_t g = (l - cbToGreen_ * cb - crToGreen_ * cr + 32768) >> 16;
      const int32_t b = (l + cbToBlue_ * cb + 32768) >> 16;
      o[x] = 0xFF000000u | uint32_t(clampByte(r)) << 16 | uint32_t(clampByte(g)) << 8 | clampByte(b);
    }
  }
}

void YuvConverter::convertFrame(const YuvPlanes& f, uint32_t* out, size_t outStride, int32_t workers) const {
  if (workers > kMaxWorkers) workers = kMaxWorkers;
  if (f.height < kMinRowsForWorkers || workers <= 0) {
    convertRows(f, out, outStride, 0, f.height);
    return;
  }
  // Equal bands for the workers; the caller takes the last band with the remainder.
  const int32_t bands = workers + 1;
  const int32_t band = f.height / bands;
  std::vector<std::thread> jobs;
  jobs.reserve(size_t(workers));
  for (int32_t i = 0; i < workers; i++)
    jobs.emplace_back(
        [this, &f, out, outStride, i, band] { convertRows(f, out, outStride, i * band, (i + 1) * band); });
  convertRows(f, out, outStride, workers * band, f.height);
  for (std::thread& t : jobs) t.join();
}

}  // namespace coreplayer
