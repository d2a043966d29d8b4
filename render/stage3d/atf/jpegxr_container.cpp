// The container is parsed here rather than trusted to the library: offsets, counts and sizes are checked
// against the data, so the library only sees files whose codestreams lie inside what it is given.
#include "render/stage3d/atf/jpegxr_container.h"

#include <cstring>

namespace coreplayer {
namespace jpegxr_container {

constexpr uint8_t kGuidPrefix[15] = {0x24, 0xC3, 0xDD, 0x6F, 0x03, 0x4E, 0xFE, 0x4B,
                                     0xB1, 0x85, 0x3D, 0x77, 0x76, 0x8D, 0xC9};

inline uint32_t jxrLe16(const uint8_t* p) {
  return uint32_t(p[0] | p[1] << 8);
}
inline uint32_t jxrLe32(const uint8_t* p) {
  return jxrLe16(p) | jxrLe16(p + 2) << 16;
}

// Most significant bit first; reads past the end set `overrun` and give zeros.
struct JxrHeaderBits {
  const uint8_t* p;
  size_t size;
  size_t bit = 0;
  bool overrun = false;
  uint32_t take(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i, ++bit) {
      const size_t at = bit >> 3;
      if (at >= size) {
        overrun = true;
        v <<= 1;
        continue;
      }
      v = v << 1 | ((p[at] >> (7 - (bit & 7))) & 1);
    }
    return v;
  }
};

}  // namespace jpegxr_container

using namespace jpegxr_container;

bool parseJpegXrContainer(const uint8_t* data, size_t length, JpegXrContainer* out) {
  *out = {};
  if (!data || length < 8 || data[0] != 'I' || data[1] != 'I' || data[2] != 0xBC || data[3] > 1) return false;
  const uint32_t ifd = jxrLe32(data + 4);
  if (ifd > length || length - ifd < 2) return false;
  const uint32_t count = jxrLe16(data + ifd);
  if ((length - ifd - 2) / 12 < count) return false;
  bool haveFormat = false, haveWidth = false, haveHeight = false, haveOffset = false, haveSize = false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = data + ifd + 2 + size_t(i) * 12;
    const uint32_t tag = jxrLe16(e), type = jxrLe16(e + 2), n = jxrLe32(e + 4);
    // A one-value number of type 3 (16 bits) or 4 (32 bits) held in the entry itself.
    auto number = [&](uint32_t* v) {
      if (n != 1 || (type != 3 && type != 4)) return false;
      *v = type == 3 ? jxrLe16(e + 8) : jxrLe32(e + 8);
      return true;
    };
    switch (tag) {
      case 0xBC01: {  // pixel format: 16 bytes at an offset
        const uint32_t at = jxrLe32(e + 8);
        if (type != 1 || n != 16 || at > length || length - at < 16) return false;
        out->pixelFormat = data[at + 15];
        out->knownGuid = std::memcmp(data + at, kGuidPrefix, 15) == 0;
        haveFormat = true;
        break;
      }
      case 0xBC80:
        if (!number(&out->width)) return false;
        haveWidth = true;
        break;
      case 0xBC81:
        if (!number(&out->height)) return false;
        haveHeight = true;
        break;
      case 0xBCC0:
        if (!number(&out->imageOffset)) return false;
        haveOffset = true;
        break;
      case 0xBCC1:
        if (!number(&out->imageSize)) return false;
        haveSize = true;
        break;
      case 0xBCC2:
        if (!number(&out->alphaOffset)) return false;
        break;
      case 0xBCC3:
        if (!number(&out->alphaSize)) return false;
        break;
      default:
        break;
    }
  }
  if (!haveFormat || !haveWidth || !haveHeight || !haveOffset || !haveSize) return false;
  if (out->width == 0 || out->height == 0 || out->width >= 65536 || out->height >= 65536) return false;
  auto inside = [&](uint32_t at, uint32_t size) { return size > 0 && at <= length && length - at >= size; };
  if (!inside(out->imageOffset, out->imageSize)) return false;
  if (out->alphaSize || out->alphaOffset) {
    // The JPEG XR library's own encoder writes the alpha codestream's end offset as its byte count: a count
    // past the data is cut to the data, so that such files load and the codestream still lies inside.
    if (out->alphaOffset < length && out->alphaSize > length - out->alphaOffset)
      out->alphaSize = uint32_t(length - out->alphaOffset);
    if (!inside(out->alphaOffset, out->alphaSize)) return false;
  }
  return true;
}

bool readJpegXrTiling(const uint8_t* data, size_t length, const JpegXrContainer& c, JpegXrTiling* out) {
  out->tileRows = out->tileColumns = 1;
  out->rowTop[0] = 0;
  if (!data || c.imageOffset > length || length - c.imageOffset < c.imageSize || c.imageSize < 8)
    return false;
  const uint8_t* s = data + c.imageOffset;
  if (std::memcmp(s, "WMPHOTO", 8) != 0) return false;
  JxrHeaderBits b{s + 8, c.imageSize - 8};
  b.take(8);  // version and hard tiling
  const bool tiled = b.take(1);
  b.take(7);  // frequency mode, subordinate transform, index table, overlap
  const bool shortHeader = b.take(1);
  b.take(1);
  const bool windowed = b.take(1);
  b.take(13);  // flexbits, colour and alpha flags, output format and depth
  const int sizeBits = shortHeader ? 16 : 32;
  const uint64_t width = uint64_t(b.take(sizeBits)) + 1, height = uint64_t(b.take(sizeBits)) + 1;
  uint32_t columnsMinus1 = 0, rowsMinus1 = 0;
  if (tiled) {
    columnsMinus1 = b.take(12);
    rowsMinus1 = b.take(12);
  }
  const int tileBits = shortHeader ? 8 : 16;
  b.bit += size_t(columnsMinus1) * tileBits;
  out->tileColumns = columnsMinus1 + 1;
  if (rowsMinus1 >= JpegXrTiling::kMaxTileRows) {
    out->tileRows = rowsMinus1 + 1;
    return width == c.width && height == c.height;
  }
  uint32_t heights[JpegXrTiling::kMaxTileRows] = {0};
  for (uint32_t i = 0; i < rowsMinus1; ++i) heights[i] = b.take(tileBits);
  const uint32_t top = windowed ? b.take(6) : 0;
  if (b.overrun || width != c.width || height != c.height) return false;
  // Macroblock rows start `top` rows above the image.
  const uint64_t mbRows = (height + top + 15) / 16;
  uint64_t mb = 0;
  uint32_t rows = 1;
  for (uint32_t i = 0; i < rowsMinus1; ++i) {
    mb += heights[i];
    if (heights[i] == 0 || mb >= mbRows) return false;
    const uint64_t row = mb * 16 > top ? mb * 16 - top : 0;
    if (row >= height) break;
    if (row > out->rowTop[rows - 1]) out->rowTop[rows++] = uint32_t(row);
  }
  out->tileRows = rows;
  return true;
}

}  // namespace coreplayer
