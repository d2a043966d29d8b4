// The four signature tests and the classification order of the bitmap tag reader.
#include "media/codecs/image_signature.h"

#include <algorithm>
#include <cstring>

namespace coreplayer {
namespace {

bool startsWith(const uint8_t* bytes, size_t size, const void* signature, size_t n) {
  return bytes != nullptr && size >= n && std::memcmp(bytes, signature, n) == 0;
}

}  // namespace

bool isPngSignature(const uint8_t* bytes, size_t size) {
  static constexpr uint8_t kPng[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  return startsWith(bytes, size, kPng, sizeof kPng);
}

bool isGifSignature(const uint8_t* bytes, size_t size) {
  return startsWith(bytes, size, "GIF87a", 6) || startsWith(bytes, size, "GIF89a", 6);
}

bool isJpegXrSignature(const uint8_t* bytes, size_t size) {
  static constexpr uint8_t kJxr[4] = {0x49, 0x49, 0xBC, 0x01};
  return startsWith(bytes, size, kJxr, sizeof kJxr);
}

bool isAtfSignature(const uint8_t* bytes, size_t size) {
  return startsWith(bytes, size, "ATF", 3);
}

ImageEncoding classifyImageData(const uint8_t* bytes, size_t size) {
  // The tag reader asks every test with eight bytes; a shorter body is tested with what it has, so a short
  // tag never reads past its end.
  size_t n = std::min<size_t>(size, 8);
  if (isPngSignature(bytes, n)) return kImagePng;
  if (isGifSignature(bytes, n)) return kImageGif;
  if (isJpegXrSignature(bytes, n)) return kImageJpegXr;
  if (isAtfSignature(bytes, n)) return kImageAtf;
  return kImageJpeg;
}

}  // namespace coreplayer
