// The renderer's table of texture formats: for each of the sixteen source pixel layouts, the GL internal
// format, format and type its textures are stored with, the row that holds them (a layout GL cannot take,
// such as the palette formats, is stored as another row), its bits per pixel, and whether such textures hold
// red and blue exchanged. The table is adjusted once per renderer to the device (16-bit storage preferred,
// BGRA uploads available); uploads (gl_texture.cpp) read it.
#pragma once

#include <cstdint>

#include "platform/host/gfx/gl_api.h"

namespace coreplayer {

// Source pixel layouts (the row numbers of the table).
enum PixelFormatId : int32_t {
  kPixelIndexed1 = 0,
  kPixelIndexed2 = 1,
  kPixelIndexed4 = 2,
  kPixelIndexed8 = 3,
  kPixelRgba4444 = 4,    // 16-bit: red 12-15, green 8-11, blue 4-7, alpha 0-3
  kPixelArgb1555 = 5,    // 16-bit: alpha 15, red 10-14, green 5-9, blue 0-4
  kPixelArgb1555b = 6,   // as 5
  kPixelXrgb1555 = 7,    // as 5, bit 15 ignored (opaque)
  kPixelRgb565 = 8,      // 16-bit: red 11-15, green 5-10, blue 0-4
  kPixelRgb888 = 9,      // bytes red, green, blue
  kPixelBgrx8888 = 10,   // bytes blue, green, red, ignored
  kPixelBgra8888 = 11,   // bytes blue, green, red, alpha
  kPixelBgra8888b = 12,  // as 11
  kPixelRgbx8888 = 13,   // bytes red, green, blue, ignored
  kPixelAlpha8 = 14,     // one alpha byte
  kPixelRgba8888 = 15,   // bytes red, green, blue, alpha
  kPixelNoFormat = 16
};

struct GLTextureFormat {
  host::gfx::GLenum internalFormat;
  host::gfx::GLenum format;
  host::gfx::GLenum type;
  int32_t storageRow;
  uint8_t bitsPerPixel;
  uint8_t swapRedBlue;  // 1: the bytes go to GL in memory order, so red and blue are exchanged in the texture
  bool operator==(const GLTextureFormat&) const = default;
};

inline constexpr int32_t kTextureFormatRows = 17;

// The internal format GL is given for a row: OpenGL ES takes none that differs from the pixel format, so the
// opaque 32-bit rows (internal GL_RGB, pixel GL_RGBA) are held as GL_RGBA, with their fourth byte made opaque
// by the upload.
inline host::gfx::GLenum glInternalFormat(const GLTextureFormat& f) {
  return f.format != 0 && f.format != f.internalFormat ? f.format : f.internalFormat;
}

// The table before any adjustment.
extern const GLTextureFormat kInitialTextureFormats[kTextureFormatRows];

struct GLTextureFormatTable {
  GLTextureFormat rows[kTextureFormatRows];
  int32_t maxTextureSize = 0;

  GLTextureFormatTable();
  // The initial table adjusted to a device: `prefer16Bit` stores the palette and BGRA rows as 4444;
  // `bgraTextures` lets the BGRA rows upload as GL_BGRA_EXT (and lose their swap flag); then every row that
  // is stored as another takes that row's swap flag.
  void init(bool prefer16Bit, bool bgraTextures, int32_t maxSize);
  // Row `id`, or the all-zero row for an id outside 0 to 15.
  const GLTextureFormat& row(int32_t id) const {
    return rows[id >= 0 && id < kPixelNoFormat ? id : kPixelNoFormat];
  }
};

}  // namespace coreplayer
