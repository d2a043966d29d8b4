// The video decoder's frame queries and its key-frame test.
#include "media/video/video_decoder.h"

namespace coreplayer {

int32_t VideoDecoder::frameWidth() const {
  return currentPicture ? currentPicture->width : 0;
}

int32_t VideoDecoder::frameHeight() const {
  return currentPicture ? currentPicture->height : 0;
}

const VideoPicture* VideoDecoder::displayablePicture() const {
  return currentPicture && currentPicture->y ? currentPicture : nullptr;
}

bool VideoDecoder::isKeyFrame(const uint8_t* bytes, size_t length) const {
  if (codecId == 4) return length > 0 && bytes && !(bytes[0] & 0x80);
  if (codecId != 2) return true;
  if (length < 5 || !bytes) return false;
  // The picture header's position follows the size kind in the top three bits of byte 3.
  const int32_t kind = bytes[3] >> 5;
  const size_t offset = kind == 0 ? 3 : kind == 1 ? 5 : 1;
  if (length < offset + 2) return false;
  return bytes[offset] == 0 && (bytes[offset + 1] >> 5) == 0;
}

}  // namespace coreplayer
