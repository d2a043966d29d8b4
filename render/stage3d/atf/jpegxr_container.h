// The JPEG XR file container (a little TIFF-like header and one image directory): the image's size, its
// pixel format and where its colour and alpha codestreams lie, each checked against the data before the
// JPEG XR library is given the file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace coreplayer {

struct JpegXrContainer {
  uint32_t width = 0, height = 0;
  uint8_t pixelFormat = 0;  // the last byte of the pixel-format GUID (all share the first fifteen)
  bool knownGuid = false;   // the GUID belongs to the JPEG XR pixel formats
  uint32_t imageOffset = 0, imageSize = 0;
  uint32_t alphaOffset = 0, alphaSize = 0;  // 0, 0 without a planar alpha image
  bool hasAlphaImage() const { return alphaSize != 0; }
};

// False unless the data is a container whose first image directory names a size below 65536 × 65536 and a
// colour codestream (and an alpha codestream, when named) lying wholly inside the data.
bool parseJpegXrContainer(const uint8_t* data, size_t length, JpegXrContainer* out);

// How the colour codestream is split into tiles: the tile rows and columns and, for at most kMaxTileRows
// tile rows, the first image row of each, top to bottom (rowTop[0] is 0).
struct JpegXrTiling {
  static constexpr uint32_t kMaxTileRows = 16;
  uint32_t tileRows = 1, tileColumns = 1;
  uint32_t rowTop[kMaxTileRows] = {0};
};

// Reads the tiling from the header of the colour codestream of `c` (parsed from `data`); false when the
// codestream does not begin with a header this reader knows, or its tiles do not fit the image. Tiles that
// start below the image's last row are dropped.
bool readJpegXrTiling(const uint8_t* data, size_t length, const JpegXrContainer& c, JpegXrTiling* out);

// The last GUID bytes of the pixel formats the texture planes use.
constexpr uint8_t kJxrBgr24 = 0x0C;
constexpr uint8_t kJxrBgra32 = 0x0F;
constexpr uint8_t kJxrPbgra32 = 0x10;
constexpr uint8_t kJxrGray8 = 0x08;
constexpr uint8_t kJxrBgr555 = 0x09;
constexpr uint8_t kJxrBgr565 = 0x0A;
constexpr uint8_t kJxrRgb24 = 0x0D;

}  // namespace coreplayer
