#include "media/video/camera/raw_camera_display_decoder.h"

#include "player/core/util/vexil_string.h"

namespace coreplayer {

int32_t RawCameraDisplayDecoder::describeCodec(VexilString* out) {
  if (out) out->assignCString("Software,Camera,,,");
  return 1;
}

void RawCameraDisplayDecoder::pictureCopied() {
  frames_++;
  if (BitmapBits* bits = targetBits()) bits->onPixelsChanged(nullptr);
}

}  // namespace coreplayer
