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

// The last GUID bytes of the pixel formats the texture planes use.
constexpr uint8_t kJxrBgr24 = 0x0C;
constexpr uint8_t kJxrBgra32 = 0x0F;
constexpr uint8_t kJxrPbgra32 = 0x10;
constexpr uint8_t kJxrGray8 = 0x08;
constexpr uint8_t kJxrBgr555 = 0x09;
constexpr uint8_t kJxrBgr565 = 0x0A;
constexpr uint8_t kJxrRgb24 = 0x0D;

}  // namespace coreplayer
