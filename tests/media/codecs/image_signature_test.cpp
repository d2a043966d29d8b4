#include "media/codecs/image_signature.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace coreplayer {
namespace {

struct SignatureCase {
  std::vector<uint8_t> bytes;
  ImageEncoding expected;
};

std::vector<uint8_t> text(const std::string& s) {
  return {s.begin(), s.end()};
}

TEST(ImageSignature, ClassificationTakesTheFirstMatchingTestElseJpeg) {
  const SignatureCase cases[] = {
      {{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}, kImagePng},
      {{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A}, kImageJpeg},  // seven bytes of the PNG signature
      {text("GIF89a"), kImageGif},
      {text("GIF87a\x01\x00"), kImageGif},
      {text("GIF89"), kImageJpeg},   // five bytes are not a GIF
      {text("GIF88a"), kImageJpeg},  // fifth byte neither 7 nor 9
      {text("GIF89b"), kImageJpeg},
      {{0x49, 0x49, 0xBC, 0x01}, kImageJpegXr},
      {{0x49, 0x49, 0x2A, 0x00}, kImageJpeg},  // a TIFF header
      {text("ATF\x00"), kImageAtf},
      {text("AT"), kImageJpeg},
      {{0xFF, 0xD8, 0xFF, 0xE0}, kImageJpeg},
      {{}, kImageJpeg},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classifyImageData(c.bytes.data(), c.bytes.size()), c.expected)
        << std::string(c.bytes.begin(), c.bytes.end());
  }
}

TEST(ImageSignature, EachTestNeedsItsWholeSignature) {
  auto gif = text("GIF89a");
  EXPECT_TRUE(isGifSignature(gif.data(), 6));
  EXPECT_FALSE(isGifSignature(gif.data(), 5));
  EXPECT_FALSE(isGifSignature(nullptr, 6));
  auto atf = text("ATF");
  EXPECT_TRUE(isAtfSignature(atf.data(), 3));
  EXPECT_FALSE(isAtfSignature(atf.data(), 2));
  const uint8_t jxr[] = {0x49, 0x49, 0xBC, 0x01};
  EXPECT_TRUE(isJpegXrSignature(jxr, 4));
  EXPECT_FALSE(isJpegXrSignature(jxr, 3));
  EXPECT_FALSE(isPngSignature(jxr, 4));
}

}  // namespace
}  // namespace coreplayer
