// ImageBuilder: turns the bytes of one image tag into the pixels of its BitmapBits, the first time they are
// needed and again after every purge. It reads the tag header from the bits' source record, picks the
// decoder from the tag code and, for the JPEG tags, from the image data's signature (JPEG, PNG, GIF, JPEG XR,
// texture container), runs it and accounts the result in the player's bitmap cache. A header-only build
// gives format, size and has-alpha without decoding. The lossless formats are decoded here; the other
// decoders are their own files.
#pragma once

#include <cstddef>
#include <cstdint>

namespace coreplayer {

class BitmapBits;
class ImageHost;
class JpegDecoder;

// The tag codes of the image tags.
enum ImageTag : uint16_t {
  kDefineBits = 6,
  kDefineBitsLossless = 20,
  kDefineBitsJpeg2 = 21,
  kDefineBitsJpeg3 = 35,
  kDefineBitsLossless2 = 36,
  kDefineBitsJpeg4 = 90,
};

// The decoders of image data that are not built yet (JPEG XR and the texture container) come through here:
// header (size and alpha) and decode into the bits. Until then both fail.
struct ImageDecoderHooks {
  bool (*header)(const uint8_t* data, size_t length, int32_t* width, int32_t* height, bool* alpha) = nullptr;
  bool (*decode)(const uint8_t* data, size_t length, BitmapBits* bits, ImageHost* host) = nullptr;
};
ImageDecoderHooks& jpegXrDecoderHooks();
ImageDecoderHooks& textureContainerHooks();

class ImageBuilder {
 public:
  // 1 to 5 are the codes of classifyImageData (image_signature.h).
  enum Kind : uint8_t {
    kNone = 0,
    kGif = 1,
    kPng = 2,
    kJpeg = 3,
    kJpegXr = 4,
    kTextureContainer = 5,
    kLossless = 6
  };

  // `tables`: the movie's shared JPEG tables decoder, or null.
  ImageBuilder(BitmapBits* bits, ImageHost* host, JpegDecoder* tables);

  // begin, step, finish inside the ".rend.buildbits" span; false when the build failed.
  static bool run(BitmapBits* bits, ImageHost* host, JpegDecoder* tables, bool headerOnly);

  void begin(bool headerOnly);
  void step();
  void finish();

  // The bits' tag decoded straight into `level` at 1/`divisor` (2, 4 or 8) of its size, the level's size
  // being exactly that: lossless formats 3 to 5 halved band by band as they inflate, JPEG data through the
  // JPEG library's scaling. False for every other tag or data, and for damaged data; nothing of the bits
  // themselves is touched.
  bool decodeScaled(BitmapBits* level, int divisor);

  // The kind the signature of image data gives.
  static Kind sniff(const uint8_t* data, size_t length);

  Kind kind() const { return kind_; }
  bool failed() const { return failed_; }
  bool halted() const { return halt_; }

 private:
  bool readTagHeader();
  void sniffImage();
  void decodeShared();
  void decodeJpeg();
  void decodeGif();
  void decodePng();
  void decodeHooked(const ImageDecoderHooks& hooks);
  void decodeLossless();
  void mergeAlpha(BitmapBits* target, size_t from, int divisor);
  bool decodeLosslessScaled(BitmapBits* level, int divisor);
  bool decodeJpegScaled(BitmapBits* level, int divisor);

  BitmapBits* bits_;
  ImageHost* host_;
  JpegDecoder* tables_;
  // The tag as read from the source record: the whole record, its body and the image data within it.
  const uint8_t* record_ = nullptr;
  size_t tagEnd_ = 0;    // offset of the tag's end in the record
  size_t position_ = 0;  // read position in the record
  size_t dataEnd_ = 0;   // end of the image data (the parser's end)
  uint16_t code_ = 0;
  bool headerOnly_ = false;
  uint16_t deblocking_ = 0;
  Kind kind_ = kNone;
  bool halt_ = false;
  bool failed_ = false;
};

// The entry of the cache item's rebuild, the display list's header read and `BitmapBits::hasAlpha`: waits
// for a pending asynchronous decode, else builds. The bits' lock count is the same afterwards. False when
// the build failed (damaged data, a size out of bounds); true also when the data is still loading.
bool decodeNow(BitmapBits* bits, ImageHost* host, JpegDecoder* tables, bool headerOnly);

}  // namespace coreplayer
