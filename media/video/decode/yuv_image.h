// YuvImage: the media engine's 4:2:0 picture (with an optional alpha plane), filled from a codec handle
// either by copying its planes into storage of its own, kept across fills while the strides and height stay
// the same, or by pointing at the handle's planes; with the colour space its consumers convert it by.
#pragma once

#include <cstdint>

#include "media/codecs/video_codec_handle.h"

namespace VexilVideo {

class YuvImage {
 public:
  YuvImage() = default;
  virtual ~YuvImage();
  YuvImage(const YuvImage&) = delete;
  YuvImage& operator=(const YuvImage&) = delete;

  void releaseStorage();
  // Storage for the image's height at these strides; false (and nothing held) when it cannot be had.
  bool allocate(int32_t lumaStride, int32_t chromaStride, int32_t alphaStride, int32_t alignment);
  // Points at the handle's planes (valid until its next decode). A width or height of 0 takes the handle's.
  void referenceHandle(const coreplayer::vcodec::VideoCodecHandle* handle, int32_t width, int32_t height);
  void copyFromHandle(const coreplayer::vcodec::VideoCodecHandle* handle, int32_t width, int32_t height);
  // Matrix -1 counts as 0; a change drops the conversion table.
  void setColourSpace(int32_t matrix, bool fullRange);
  // Built on first use; null when it cannot be had.
  const coreplayer::vcodec::YuvToRgbTable* conversionTable();
  // Counts an access and answers the planes (the strides follow them).
  const coreplayer::vcodec::YuvPlanes* acquirePlanes();

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  int32_t planeCount() const { return planeCount_; }
  int32_t accessCount() const { return accessCount_; }
  bool ownsStorage() const { return ownsStorage_; }
  const uint8_t* storage() const { return storage_; }
  const coreplayer::vcodec::YuvPlanes& planes() const { return planes_; }
  int32_t lumaStride() const { return lumaStride_; }
  int32_t chromaStride() const { return chromaStride_; }
  int32_t alphaStride() const { return alphaStride_; }
  int32_t matrix() const { return matrix_; }
  bool fullRange() const { return fullRange_; }

 private:
  void resetFill(const coreplayer::vcodec::VideoCodecHandle* handle, int32_t width, int32_t height);

  int32_t accessCount_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t alignment_ = 0;
  coreplayer::vcodec::YuvPlanes planes_;
  int32_t lumaStride_ = 0;
  int32_t chromaStride_ = 0;
  int32_t alphaStride_ = 0;
  coreplayer::vcodec::YuvToRgbTable* table_ = nullptr;
  int32_t planeCount_ = 0;
  int32_t matrix_ = 0;
  bool fullRange_ = false;
  uint8_t* storage_ = nullptr;
  bool ownsStorage_ = false;
  // Read by the image's consumers: the scales are 1 and the offsets 0 after every fill.
  int32_t scaleX_ = 1;
  int32_t scaleY_ = 1;
  int32_t offsets_[4] = {};
};

}  // namespace VexilVideo
