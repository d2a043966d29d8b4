// JPEG XR planes of a compressed texture container: a JPEG XR file whose pixels stand for blocks (a colour
// endpoint of each block, an alpha endpoint) or, for the whole-pixel formats, the picture itself. The
// decoded samples are merged into the blocks by the plane's role.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {
class BackgroundThreadManager;
}

namespace coreplayer {

// How a plane's samples are merged (the number is the container's own role number).
enum class AtfJpegXrRole : uint8_t {
  kNone = 0,
  kDxt1 = 1,
  kDxt5 = 2,
  kEtc1 = 3,
  kPvrtcOpaque = 5,
  kPvrtc = 6,
  kEtc2 = 8,
  kEtc2Eac = 9,
  kPixels = 10,  // whole-pixel formats 0, 1, 6 and 8: the format code decides the layout
};

// The pixel format a plane must have.
enum class AtfPixelFormat : uint8_t { kNone, kBgr24, kBgra32, kGray8, kBgr555, kBgr565 };

struct AtfJpegXrPlane {
  const uint8_t* data = nullptr;
  uint32_t length = 0;
  AtfJpegXrRole role = AtfJpegXrRole::kNone;
  AtfPixelFormat pixelFormat = AtfPixelFormat::kNone;
  uint8_t formatCode = 0;
  // Block geometry (for kPixels: the level's width and height in pixels).
  uint32_t across = 0, down = 0;
  uint8_t* blocks = nullptr;
  size_t blocksSize = 0;
  host::BackgroundThreadManager* workers = nullptr;
};

// Decodes the plane into the blocks; false for a plane that does not parse, has another pixel format or a
// larger image than expected, or fails to decode.
bool decodeAtfJpegXrPlane(const AtfJpegXrPlane& plane);

struct JpegXrPixels;

// Job kind 7: merges one tile row of a decoded plane. A tiled image with idle workers has its tile rows
// merged on them; the image itself is decoded whole, since the library's region decode decodes every row
// above the region too.
struct AtfJpegXrTileJob {
  const AtfJpegXrPlane* plane = nullptr;
  const JpegXrPixels* pixels = nullptr;
  uint32_t top = 0, end = 0;  // the tile row's image rows
};
void runAtfJpegXrTileRow(AtfJpegXrTileJob* job);

}  // namespace coreplayer
