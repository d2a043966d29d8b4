// JPEG XR planes. Not decoded yet: a plane of non-zero length fails its section.
#include "render/stage3d/atf/atf_jpegxr_plane.h"

namespace coreplayer {

struct AtfJpegXrTileJob {};

bool decodeAtfJpegXrPlane(const AtfJpegXrPlane&) {
  return false;
}

void runAtfJpegXrTileRow(AtfJpegXrTileJob*) {}

}  // namespace coreplayer
