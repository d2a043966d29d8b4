// AtfBitmapDecoder: a compressed texture container shown as a bitmap, a preview of the texture: its mip
// chain (level 0, the smaller levels in a row below), each cube level's faces in a cross, and for the block
// formats the DXT, PVRTC and ETC1 versions side by side.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/stage3d/atf/atf_reader.h"

namespace coreplayer {

class BitmapBits;
class ImageHost;

class AtfBitmapDecoder {
 public:
  // Reads the container's header, checks the preview's size against the player's bitmap size check
  // (`host`, may be null: the default limit) and only then decodes the container to pixels.
  AtfBitmapDecoder(const uint8_t* data, size_t length, BitmapBits* bits, ImageHost* host);

  // False when the header or the first decode failed.
  bool readHeader() const { return decoded_; }
  bool decode();

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  bool hasAlpha() const { return transparent_; }

 private:
  bool place(const AtfReader& reader, uint8_t* base, int32_t rowBytes, int32_t left);

  AtfReader reader_;
  BitmapBits* bits_;
  bool decoded_ = false;
  int32_t width_ = 0, height_ = 0;
  bool transparent_ = false;
  bool threeWay_ = false;
};

// Installs the JPEG XR and texture container decoders in the image builder's hooks, and the background
// workers' texture jobs; called once when the runtime starts.
void installAtfImageDecoders();

}  // namespace coreplayer
