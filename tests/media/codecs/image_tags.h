// Hand-made image tags for the codec tests: zlib streams, tag records with the long header, lossless and
// JPEG-with-alpha bodies, and bits built over a record by a test host.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <vector>

#include "media/codecs/bitmap_bits.h"
#include "media/codecs/image_builder.h"
#include "tests/media/codecs/test_host.h"

namespace coreplayer::testing {

using Bytes = std::vector<uint8_t>;
inline Bytes zlib(const Bytes& raw) {
  uLongf size = compressBound(uLong(raw.size()));
  Bytes out(size);
  compress(out.data(), &size, raw.data(), uLong(raw.size()));
  out.resize(size);
  return out;
}

inline void put16(Bytes* b, uint32_t v) {
  b->push_back(uint8_t(v));
  b->push_back(uint8_t(v >> 8));
}

inline void put32(Bytes* b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A tag record: the long header, character id 1, the body.
inline Bytes tag(uint16_t code, const Bytes& body) {
  Bytes t;
  put16(&t, uint32_t(code) << 6 | 0x3F);
  put32(&t, uint32_t(body.size() + 2));
  put16(&t, 1);
  t.insert(t.end(), body.begin(), body.end());
  return t;
}

inline Bytes lossless(uint8_t format, uint16_t w, uint16_t h, const Bytes& raw, int countByte = -1) {
  Bytes b{format};
  put16(&b, w);
  put16(&b, h);
  if (countByte >= 0) b.push_back(uint8_t(countByte));
  return concat({b, zlib(raw)});
}

inline Bytes jpegWithAlpha(const Bytes& jpeg, const Bytes& after) {
  Bytes b;
  put32(&b, uint32_t(jpeg.size()));
  return concat({b, jpeg, after});
}

// Bits over a tag record, with the host that builds them.
struct Built {
  explicit Built(const Bytes& record, JpegDecoder* tables = nullptr, uint32_t loaded = 0xFFFFFFFF)
      : bytes(record) {
    auto* data = new SharedImageData;
    data->data = bytes.data();
    data->length.store(std::min<uint32_t>(loaded, uint32_t(bytes.size())));
    bits = std::make_unique<BitmapBits>(data, bytes.data(), uint32_t(bytes.size()));
    data->release();
    this->tables = tables;
  }
  void build(bool headerOnly = false) { decodeNow(bits.get(), &host, tables, headerOnly); }
  uint32_t pixel(int32_t x, int32_t y) {
    bits->lockBits(false);
    const uint32_t p = bits->getPixel(x, y);
    bits->unlockBits();
    return p;
  }
  Bytes bytes;
  TestHost host;
  JpegDecoder* tables = nullptr;
  std::unique_ptr<BitmapBits> bits;
};

}  // namespace coreplayer::testing
