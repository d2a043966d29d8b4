// VideoDecoder: what a playing video stream keeps of its decoder for the stage video and the movie reader:
// the codec id and the current decoded picture (none before the first). The queries on it are the
// platform glue's (platform/ios/glue/video_decoder_queries.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/codecs/bitmap_bits.h"

namespace coreplayer {

class VideoDecoder {
 public:
  explicit VideoDecoder(int32_t codecId) : codecId(codecId) {}

  // The current picture's size; 0 without a picture.
  int32_t frameWidth() const;
  int32_t frameHeight() const;
  // The current picture when its luminance plane holds pixels; else none (the caller then uses the
  // stream's own frame buffer).
  const VideoPicture* displayablePicture() const;
  // Whether a compressed frame of this decoder's codec is a key frame (codecs other than 2 and 4: always).
  bool isKeyFrame(const uint8_t* bytes, size_t length) const;

  int32_t codecId;
  const VideoPicture* currentPicture = nullptr;
};

}  // namespace coreplayer
