// Planar 4:2:0 YUV frames to 32-bit ARGB rows for the stage-video software plane: the conversion matrix kind
// chosen from the source's Cb-to-blue coefficient, a converter built for a kind and a range (full, or video
// range with its black level of 16), and the conversion of a whole frame, split in row bands over at most 15
// worker threads while the calling thread converts the rest; every worker is joined before it returns.
#pragma once

#include <cstddef>
#include <cstdint>

namespace coreplayer {

// A converted channel saturated to 0..255 (the JPEG decoder's conversions use it too).
inline uint8_t clampByte(int32_t v) {
  return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// 0: the standard-definition matrix, 1: the high-definition matrix (Cb to blue 1.8556), 2: the older
// high-definition matrix (1.826). A video-range coefficient is first scaled by 224/255.
int32_t yuvMatrixKind(double cbToBlue, bool videoRange);

struct YuvPlanes {
  const uint8_t* y = nullptr;
  const uint8_t* u = nullptr;
  const uint8_t* v = nullptr;
  size_t yStride = 0;
  size_t uvStride = 0;  // of the half-size chroma planes
  int32_t width = 0;
  int32_t height = 0;
};

class YuvConverter {
 public:
  YuvConverter(int32_t kind, bool videoRange);
  int32_t kind() const { return kind_; }
  bool videoRange() const { return videoRange_; }
  // Rows [first, end) of the frame into out (ARGB words, outStride bytes per row).
  void convertRows(const YuvPlanes& frame, uint32_t* out, size_t outStride, int32_t first, int32_t end) const;
  // The whole frame; with at least 64 rows, up to `workers` (at most 15) threads take equal row bands and
  // the caller the remainder.
  void convertFrame(const YuvPlanes& frame, uint32_t* out, size_t outStride, int32_t workers) const;

  static constexpr int32_t kMaxWorkers = 15;
  static constexpr int32_t kMinRowsForWorkers = 64;

 private:
  int32_t kind_;
  bool videoRange_;
  // 16.16 fixed-point coefficients: luma scale, Cr to red, Cb and Cr to green, Cb to blue.
  int32_t luma_, crToRed_, cbToGreen_, crToGreen_, cbToBlue_;
};

}  // namespace coreplayer
