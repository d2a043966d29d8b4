#include "media/video/decode/yuv_image.h"

#include <cstdlib>
#include <cstring>

namespace VexilVideo {

using coreplayer::vcodec::VideoCodecHandle;

YuvImage::~YuvImage() {
  coreplayer::vcodec::yuvTableFree(table_);
  releaseStorage();
}

void YuvImage::releaseStorage() {
  if (ownsStorage_) {
    std::free(storage_);
    storage_ = nullptr;
    ownsStorage_ = false;
    alignment_ = 0;
  }
  storage_ = nullptr;
  planes_ = {};
  lumaStride_ = chromaStride_ = alphaStride_ = 0;
}

bool YuvImage::allocate(int32_t lumaStride, int32_t chromaStride, int32_t alphaStride, int32_t alignment) {
  releaseStorage();
  const int64_t h = height_;
  const int64_t chroma = int64_t{chromaStride} * ((h + 1) / 2);
  const int64_t bytes = alignment + h * (int64_t{lumaStride} + alphaStride) + 2 * chroma - 1;
  uint8_t* block = nullptr;
  if (lumaStride >= 0 && chromaStride >= 0 && alphaStride >= 0 && alignment > 0 && bytes > 0 &&
      bytes <= 0x7FFFFFFF)
    block = static_cast<uint8_t*>(std::malloc(size_t(bytes)));
  if (!block) {
    accessCount_ = 0;
    planeCount_ = 0;
    return false;
  }
  storage_ = block;
  ownsStorage_ = true;
  alignment_ = alignment;
  const uintptr_t raw = reinterpret_cast<uintptr_t>(block);
  uint8_t* y = block + (alignment - raw % uintptr_t(alignment)) % uintptr_t(alignment);
  planes_.y = y;
  planes_.u = y + int64_t{lumaStride} * h;
  planes_.v = planes_.u + chroma;
  planes_.a = int64_t{alphaStride} * h != 0 ? planes_.v + chroma : nullptr;
  lumaStride_ = lumaStride;
  chromaStride_ = chromaStride;
  alphaStride_ = alphaStride;
  return true;
}

void YuvImage::resetFill(const VideoCodecHandle* handle, int32_t width, int32_t height) {
  width_ = width ? width : handle->width;
  height_ = height ? height : handle->height;
  scaleX_ = scaleY_ = 1;
  std::memset(offsets_, 0, sizeof offsets_);
}

void YuvImage::referenceHandle(const VideoCodecHandle* handle, int32_t width, int32_t height) {
  if (!handle) return;
  releaseStorage();
  accessCount_ = 0;
  planeCount_ = 0;
  resetFill(handle, width, height);
  if (handle->planes) planes_ = *handle->planes;
  lumaStride_ = handle->lumaStride;
  chromaStride_ = handle->chromaStride;
  alphaStride_ = handle->alphaStride;
  planeCount_ = handle->alphaStride ? 2 : 1;
}

void YuvImage::copyFromHandle(const VideoCodecHandle* handle, int32_t width, int32_t height) {
  if (!handle) return;
  const int32_t previousHeight = height_;
  resetFill(handle, width, height);
  if (!ownsStorage_ || lumaStride_ != handle->lumaStride || chromaStride_ != handle->chromaStride ||
      alphaStride_ != handle->alphaStride || previousHeight != height_) {
    releaseStorage();
    if (width_ == 0 || height_ == 0) return;
    if (!allocate(handle->lumaStride, handle->chromaStride, handle->alphaStride, 4)) return;
  }
  if (!handle->planes) return;
  const coreplayer::vcodec::YuvPlanes& from = *handle->planes;
  const size_t h = size_t(height_);
  const size_t chroma = size_t(chromaStride_) * ((h + 1) / 2);
  if (from.y) std::memcpy(planes_.y, from.y, h * size_t(lumaStride_));
  if (from.u) std::memcpy(planes_.u, from.u, chroma);
  if (from.v) std::memcpy(planes_.v, from.v, chroma);
  if (planes_.a && from.a) std::memcpy(planes_.a, from.a, h * size_t(alphaStride_));
  planeCount_ = planes_.a ? 2 : 1;
}

void YuvImage::setColourSpace(int32_t matrix, bool fullRange) {
  if (matrix == -1) matrix = 0;
  if (matrix == matrix_ && fullRange == fullRange_) return;
  coreplayer::vcodec::yuvTableFree(table_);
  table_ = nullptr;
  matrix_ = matrix;
  fullRange_ = fullRange;
}

const coreplayer::vcodec::YuvToRgbTable* YuvImage::conversionTable() {
  if (!table_) table_ = coreplayer::vcodec::yuvTableCreate(matrix_, fullRange_);
  return table_;
}

const coreplayer::vcodec::YuvPlanes* YuvImage::acquirePlanes() {
  ++accessCount_;
  return &planes_;
}

}  // namespace VexilVideo
