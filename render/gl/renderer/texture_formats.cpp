// The texture format table and its adjustment to the device.
#include "render/gl/renderer/texture_formats.h"

#include <algorithm>
#include <iterator>

namespace coreplayer {

using namespace host::gfx;

const GLTextureFormat kInitialTextureFormats[kTextureFormatRows] = {
    {GL_RGBA, 0, 0, 11, 1, 1},
    {GL_RGBA, 0, 0, 11, 2, 1},
    {GL_RGBA, 0, 0, 11, 4, 1},
    {GL_RGBA, 0, 0, 11, 8, 1},
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 4, 16, 0},
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 5, 16, 0},
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 6, 16, 0},
    {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 8, 16, 0},
    {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 8, 16, 0},
    {GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, 9, 24, 0},
    {GL_RGB, GL_RGBA, GL_UNSIGNED_BYTE, 10, 32, 1},
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 11, 32, 1},
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 12, 32, 1},
    {GL_RGB, GL_RGBA, GL_UNSIGNED_BYTE, 13, 32, 0},
    {GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 14, 8, 0},
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 15, 32, 0},
    {0, 0, 0, 16, 0, 0},
};

GLTextureFormatTable::GLTextureFormatTable() {
  std::copy(std::begin(kInitialTextureFormats), std::end(kInitialTextureFormats), rows);
}

void GLTextureFormatTable::init(bool prefer16Bit, bool bgraTextures, int32_t maxSize) {
  std::copy(std::begin(kInitialTextureFormats), std::end(kInitialTextureFormats), rows);
  if (prefer16Bit)
    for (int32_t id : {0, 1, 2, 3, 11, 12}) rows[id].storageRow = kPixelRgba4444;
  const int32_t firstStorageRow = prefer16Bit ? kPixelRgba4444 : kPixelBgra8888;
  for (int32_t i = 0; i < kPixelNoFormat; i++) {
    GLTextureFormat& f = rows[i];
    if (f.type == GL_UNSIGNED_BYTE && f.swapRedBlue && bgraTextures && f.internalFormat == GL_RGBA &&
        f.format == GL_RGBA) {
      f.internalFormat = f.format = GL_BGRA_EXT;
      f.swapRedBlue = 0;
    }
  }
  // In order, so that the palette rows see the BGRA row's flag as adjusted above.
  for (int32_t i = 0; i < kPixelNoFormat; i++) {
    if (i == 0)
      rows[i].swapRedBlue = rows[firstStorageRow].swapRedBlue;
    else if (rows[i].storageRow != i)
      rows[i].swapRedBlue = rows[rows[i].storageRow].swapRedBlue;
  }
  maxTextureSize = maxSize;
}

}  // namespace coreplayer
