// Image signatures: the first bytes that tell the image encodings of bitmap tags and loaded image files
// apart. The tag and the file name are never trusted for this; whatever no test claims is read as JPEG.
#pragma once

#include <cstddef>
#include <cstdint>

namespace coreplayer {

// Each test is false when fewer bytes than the signature are present.
bool isPngSignature(const uint8_t* bytes, size_t size);
bool isGifSignature(const uint8_t* bytes, size_t size);
bool isJpegXrSignature(const uint8_t* bytes, size_t size);
bool isAtfSignature(const uint8_t* bytes, size_t size);

// The encoding codes the bitmap tag reader records.
enum ImageEncoding : int32_t {
  kImageGif = 1,
  kImagePng = 2,
  kImageJpeg = 3,
  kImageJpegXr = 4,
  kImageAtf = 5,
  kImageInvalid = 257,  // a tag whose alpha-data offset is negative
};

// Classifies the image data of a JPEG-family bitmap tag: PNG, GIF, JPEG XR, then ATF, else JPEG. At most the
// first eight bytes are looked at, and never more than `size`.
ImageEncoding classifyImageData(const uint8_t* bytes, size_t size);

}  // namespace coreplayer
