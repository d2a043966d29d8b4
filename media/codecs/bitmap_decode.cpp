#include "media/codecs/bitmap_decode.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "media/codecs/jpeg_errors.h"
#include "media/codecs/jpeg_tables.h"

namespace coreplayer {

namespace {

using R = BitmapDecodeResult;

constexpr bool kLittleEndian = std::endian::native == std::endian::little;
// The byte orders that put 0xAARRGGBB into a native 32-bit word.
constexpr J_COLOR_SPACE kJpegWordOrder = kLittleEndian ? JCS_EXT_BGRA : JCS_EXT_ARGB;
constexpr png_uint_32 kPngWordOrder = kLittleEndian ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
// What a progressive JPEG may hold in coefficient buffers: enough for the largest allowed image.
constexpr long kJpegMemoryLimit = 256L << 20;

uint16_t readU16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t readU32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

R allocate(DecodedBitmap* out, int64_t width, int64_t height) {
  if (!bitmapSizeAllowed(width, height)) return R::kTooLarge;
  out->width = static_cast<int32_t>(width);
  out->height = static_cast<int32_t>(height);
  out->transparent = false;
  out->pixels.assign(static_cast<size_t>(width * height), 0xFF000000u);
  return R::kOk;
}

uint32_t premultiplied(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  auto scale = [a](uint32_t c) { return (c * a + 127) / 255; };
  return a << 24 | scale(r) << 16 | scale(g) << 8 | scale(b);
}

// Exactly `size` bytes of zlib data into `out`; false when the data ends first or is damaged.
bool inflateExactly(const uint8_t* data, size_t length, uint8_t* out, size_t size) {
  if (length > 0xFFFFFFFFu || size > 0xFFFFFFFFu) return false;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(length);
  z.next_out = out;
  z.avail_out = static_cast<uInt>(size);
  int status = Z_OK;
  // Every call makes progress or stops with something other than Z_OK.
  while (z.avail_out > 0 && status == Z_OK) status = inflate(&z, Z_NO_FLUSH);
  const bool full = z.avail_out == 0 && (status == Z_OK || status == Z_STREAM_END);
  inflateEnd(&z);
  return full;
}

// Older tools put an end-of-image and start-of-image marker pair before the real stream.
const uint8_t* skipStrayMarkers(const uint8_t* data, size_t* length) {
  static constexpr uint8_t kStray[] = {0xFF, 0xD9, 0xFF, 0xD8};
  if (*length >= 8 && std::memcmp(data, kStray, 4) == 0) {
    *length -= 4;
    return data + 4;
  }
  return data;
}

void forgetSource(jpeg_decompress_struct* decoder) {
  if (!decoder->src) return;
  decoder->src->next_input_byte = nullptr;
  decoder->src->bytes_in_buffer = 0;
}

// Decodes one image on `decoder`, whose error handler jumps to `exit`. The decoder keeps the tables it
// holds, so a movie's shared tables serve its next image too. A stream that ends early decodes as far as it
// goes (the library fills the rest), as the format's readers always have.
R decodeOn(jpeg_decompress_struct* decoder, std::jmp_buf* exit, const uint8_t* data, size_t length,
           DecodedBitmap* out) {
  if (setjmp(*exit) != 0) {
    jpeg_abort_decompress(decoder);
    forgetSource(decoder);
    out->pixels.clear();
    return R::kDamaged;
  }
  decoder->mem->max_memory_to_use = kJpegMemoryLimit;
  jpeg_mem_src(decoder, data, static_cast<unsigned long>(length));
  int header = jpeg_read_header(decoder, FALSE);
  // A stream of its own tables first, then the image.
  if (header == JPEG_HEADER_TABLES_ONLY) header = jpeg_read_header(decoder, FALSE);
  R result = header == JPEG_HEADER_OK ? R::kOk : R::kDamaged;
  if (result == R::kOk && !bitmapSizeAllowed(decoder->image_width, decoder->image_height))
    result = R::kTooLarge;
  if (result != R::kOk) {
    jpeg_abort_decompress(decoder);
    forgetSource(decoder);
    return result;
  }
  decoder->out_color_space = kJpegWordOrder;
  jpeg_start_decompress(decoder);
  allocate(out, decoder->output_width, decoder->output_height);
  while (decoder->output_scanline < decoder->output_height) {
    auto row = reinterpret_cast<JSAMPROW>(out->pixels.data() + size_t{decoder->output_scanline} * out->width);
    if (jpeg_read_scanlines(decoder, &row, 1) != 1) break;
  }
  jpeg_finish_decompress(decoder);
  forgetSource(decoder);
  return R::kOk;
}

// decodeOn, past the stray marker pair; no variable of this frame is live across the library's jump.
R runJpeg(jpeg_decompress_struct* decoder, std::jmp_buf* exit, const uint8_t* data, size_t length,
          DecodedBitmap* out) {
  data = skipStrayMarkers(data, &length);
  if (length < 4 || length > 0xFFFFFFFFu) return R::kDamaged;
  return decodeOn(decoder, exit, data, length, out);
}

// The alpha plane of DefineBitsJPEG3 and 4: one zlib-compressed byte per pixel, applied to opaque pixels.
R applyAlphaPlane(const uint8_t* data, size_t length, DecodedBitmap* image) {
  std::vector<uint8_t> alpha(image->pixels.size());
  if (!inflateExactly(data, length, alpha.data(), alpha.size())) return R::kDamaged;
  for (size_t i = 0; i < alpha.size(); i++) {
    const uint32_t p = image->pixels[i];
    image->pixels[i] = premultiplied(alpha[i], p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF);
    image->transparent |= alpha[i] != 0xFF;
  }
  return R::kOk;
}

R decodeEmbedded(const uint8_t* data, size_t length, DecodedBitmap* out, bool* hasOwnAlpha) {
  switch (sniffEmbeddedImage(data, length)) {
    case EmbeddedImage::kPng:
      *hasOwnAlpha = true;
      return decodePng(data, length, out);
    case EmbeddedImage::kGif:
      return R::kUnsupported;
    case EmbeddedImage::kJpeg:
      break;
  }
  *hasOwnAlpha = false;
  return decodeJpeg(data, length, out);
}

// DefineBitsJPEG3 and 4: the alpha plane's offset, the deblocking strength (4 only, not applied), the image,
// the alpha plane.
R decodeJpegWithAlpha(const uint8_t* body, size_t length, size_t headerBytes, DecodedBitmap* out) {
  if (length < headerBytes) return R::kDamaged;
  const uint32_t imageLength = readU32(body);
  if (imageLength > length - headerBytes) return R::kDamaged;
  const uint8_t* image = body + headerBytes;
  bool ownAlpha = false;
  R result = decodeEmbedded(image, imageLength, out, &ownAlpha);
  const size_t alphaLength = length - headerBytes - imageLength;
  if (result != R::kOk || ownAlpha || alphaLength == 0) return result;
  result = applyAlphaPlane(image + imageLength, alphaLength, out);
  if (result != R::kOk) out->pixels.clear();
  return result;
}

// DefineBitsLossless (version 1: opaque colours) and DefineBitsLossless2 (version 2: premultiplied colours
// with alpha).
R decodeLossless(const uint8_t* body, size_t length, int version, DecodedBitmap* out) {
  if (length < 5) return R::kDamaged;
  const uint8_t format = body[0];
  const int64_t width = readU16(body + 1);
  const int64_t height = readU16(body + 3);
  if (format != 3 && format != 5 && !(format == 4 && version == 1)) return R::kUnsupported;
  if (!bitmapSizeAllowed(width, height)) return R::kTooLarge;
  size_t header = 5;
  int64_t colors = 0;
  const int64_t entryBytes = version == 1 ? 3 : 4;
  if (format == 3) {
    if (length < 6) return R::kDamaged;
    colors = int64_t{body[5]} + 1;
    header = 6;
  }
  const int64_t rowBytes = format == 3 ? (width + 3) & ~3 : format == 4 ? (width * 2 + 3) & ~3 : width * 4;
  const int64_t tableBytes = colors * entryBytes;
  std::vector<uint8_t> raw(static_cast<size_t>(tableBytes + rowBytes * height));
  if (!inflateExactly(body + header, length - header, raw.data(), raw.size())) return R::kDamaged;
  allocate(out, width, height);

  uint32_t palette[256] = {};  // indices past the table are transparent
  for (int64_t i = 0; i < colors; i++) {
    const uint8_t* e = raw.data() + i * entryBytes;
    const uint32_t a = version == 1 ? 0xFF : e[3];
    palette[i] = a << 24 | std::min<uint32_t>(e[0], a) << 16 | std::min<uint32_t>(e[1], a) << 8 |
                 std::min<uint32_t>(e[2], a);
  }
  bool transparent = false;
  for (int64_t y = 0; y < height; y++) {
    const uint8_t* row = raw.data() + tableBytes + y * rowBytes;
    uint32_t* dst = out->pixels.data() + y * width;
    for (int64_t x = 0; x < width; x++) {
      uint32_t p;
      if (format == 3) {
        p = palette[row[x]];
      } else if (format == 4) {
        const uint32_t v = uint32_t{row[x * 2]} << 8 | row[x * 2 + 1];
        auto expand = [](uint32_t c) { return c << 3 | c >> 2; };
        p = 0xFF000000u | expand(v >> 10 & 0x1F) << 16 | expand(v >> 5 & 0x1F) << 8 | expand(v & 0x1F);
      } else {
        const uint8_t* s = row + x * 4;
        const uint32_t a = version == 1 ? 0xFF : s[0];
        // Premultiplied colours never exceed their alpha; damaged data is held to it.
        p = a << 24 | std::min<uint32_t>(s[1], a) << 16 | std::min<uint32_t>(s[2], a) << 8 |
            std::min<uint32_t>(s[3], a);
      }
      transparent |= (p >> 24) != 0xFF;
      dst[x] = p;
    }
  }
  out->transparent = transparent;
  return R::kOk;
}

}  // namespace

EmbeddedImage sniffEmbeddedImage(const uint8_t* data, size_t length) {
  static constexpr uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (length >= 8 && std::memcmp(data, kPng, 8) == 0) return EmbeddedImage::kPng;
  if (length >= 4 && std::memcmp(data, "GIF8", 4) == 0) return EmbeddedImage::kGif;
  return EmbeddedImage::kJpeg;
}

BitmapDecodeResult decodeJpeg(const uint8_t* data, size_t length, DecodedBitmap* out) {
  jpeg_decompress_struct decoder{};
  jpeg::ErrorManager errors{};
  jpeg::useErrors(&decoder, &errors);
  if (setjmp(errors.exit) != 0) return R::kDamaged;  // no memory for the decoder
  jpeg_create_decompress(&decoder);
  const R result = runJpeg(&decoder, &errors.exit, data, length, out);
  jpeg_destroy_decompress(&decoder);
  return result;
}

BitmapDecodeResult decodePng(const uint8_t* data, size_t length, DecodedBitmap* out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, length)) return R::kDamaged;
  if (!bitmapSizeAllowed(image.width, image.height)) {
    png_image_free(&image);
    return R::kTooLarge;
  }
  image.format = kPngWordOrder;
  allocate(out, image.width, image.height);
  if (!png_image_finish_read(&image, nullptr, out->pixels.data(), static_cast<png_int_32>(out->width) * 4,
                             nullptr)) {
    png_image_free(&image);
    out->pixels.clear();
    return R::kDamaged;
  }
  premultiply(out);
  return R::kOk;
}

void premultiply(DecodedBitmap* image) {
  bool transparent = false;
  for (uint32_t& p : image->pixels) {
    const uint32_t a = p >> 24;
    if (a == 0xFF) continue;
    transparent = true;
    p = premultiplied(a, p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF);
  }
  image->transparent = transparent;
}

BitmapDecodeResult decodeBitmapTag(uint16_t code, const uint8_t* body, size_t length, JpegTables* tables,
                                   DecodedBitmap* out) {
  *out = DecodedBitmap{};
  if (!body) return R::kDamaged;
  switch (code) {
    case kDefineBits: {
      // The movie's shared tables, unless the image brings its own.
      std::jmp_buf* exit = tables && tables->loaded() ? tables->errorExit() : nullptr;
      if (!exit) return decodeJpeg(body, length, out);
      return runJpeg(tables->decoder(), exit, body, length, out);
    }
    case kDefineBitsJpeg2: {
      bool ownAlpha = false;
      return decodeEmbedded(body, length, out, &ownAlpha);
    }
    case kDefineBitsJpeg3:
      return decodeJpegWithAlpha(body, length, 4, out);
    case kDefineBitsJpeg4:
      return decodeJpegWithAlpha(body, length, 6, out);
    case kDefineBitsLossless:
      return decodeLossless(body, length, 1, out);
    case kDefineBitsLossless2:
      return decodeLossless(body, length, 2, out);
    default:
      return R::kUnsupported;
  }
}

bool bitmapSizeAllowed(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= kMaxBitmapSide && height <= kMaxBitmapSide &&
         width * height <= kMaxBitmapPixels;
}

bool bitmapDefinitionBody(const uint8_t* data, size_t length, uint16_t* code, const uint8_t** body,
                          size_t* bodyLength) {
  if (!data || length < 8) return false;
  const uint16_t word = readU16(data);
  *code = word >> 6;
  // Bitmaps are always written with the long header; a short one means the data is not what it claims.
  if ((word & 0x3F) != 0x3F) return false;
  const uint32_t tagLength = readU32(data + 2);
  if (tagLength < 2) return false;
  *body = data + 8;
  *bodyLength = std::min<size_t>(tagLength - 2, length - 8);
  return true;
}

BitmapDecodeResult decodeBitmapDefinition(const uint8_t* data, size_t length, JpegTables* tables,
                                          DecodedBitmap* out, uint16_t* code) {
  *out = DecodedBitmap{};
  uint16_t tag = 0;
  const uint8_t* body = nullptr;
  size_t bodyLength = 0;
  const bool readable = bitmapDefinitionBody(data, length, &tag, &body, &bodyLength);
  if (code && data && length >= 8) *code = tag;
  if (!readable) return R::kDamaged;
  return decodeBitmapTag(tag, body, bodyLength, tables, out);
}

}  // namespace coreplayer
