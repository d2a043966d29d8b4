// Writes movie files in code for tests, fuzz seeds and benchmarks: the header (signature, version, total
// length), the frame header, any tag in the short or long form, and the body plain, zlib-compressed or
// LZMA-compressed in the layout the stream reader accepts.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "LzmaEnc.h"
#include "tests/player/movie/bit_writer.h"

namespace tarro::testing {

using Bytes = std::vector<uint8_t>;

inline void putU16(Bytes& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void putU32(Bytes& out, uint32_t v) {
  putU16(out, v & 0xFFFF);
  putU16(out, v >> 16);
}
inline void putBytes(Bytes& out, const uint8_t* more, size_t n) {
  size_t at = out.size();
  out.resize(at + n);
  if (n) std::memcpy(out.data() + at, more, n);
}
inline void putBytes(Bytes& out, const Bytes& more) {
  putBytes(out, more.data(), more.size());
}
inline void putString(Bytes& out, const char* text) {
  while (*text) out.push_back(static_cast<uint8_t>(*text++));
  out.push_back(0);
}

// A SWF RECT record with the smallest field width that holds the four values.
inline Bytes rectRecord(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax) {
  auto width = [](int32_t v) {
    int bits = 1;
    while (bits < 31 && (v < -(int64_t{1} << (bits - 1)) || v >= (int64_t{1} << (bits - 1)))) bits++;
    return bits;
  };
  int n = std::max({width(xmin), width(xmax), width(ymin), width(ymax)});
  coreplayer::BitWriter w;
  w.put(static_cast<uint32_t>(n), 5)
      .putSigned(xmin, n)
      .putSigned(xmax, n)
      .putSigned(ymin, n)
      .putSigned(ymax, n);
  return w.bytes();
}

// One tag: the short header when the body is shorter than 63 bytes and the long form is not asked for.
inline Bytes tagRecord(int code, const Bytes& body, bool longForm = false) {
  Bytes out;
  if (body.size() < 0x3F && !longForm) {
    putU16(out, static_cast<uint32_t>(code) << 6 | static_cast<uint32_t>(body.size()));
  } else {
    putU16(out, static_cast<uint32_t>(code) << 6 | 0x3F);
    putU32(out, static_cast<uint32_t>(body.size()));
  }
  putBytes(out, body);
  return out;
}

inline Bytes zlibCompress(const Bytes& data, int level = 6) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  Bytes out(size);
  if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), level) != Z_OK)
    throw std::runtime_error("zlib compression failed");
  out.resize(size);
  return out;
}

// A raw LZMA stream with an end mark; `props` receives the 5 property bytes.
inline Bytes lzmaCompress(const Bytes& data, uint8_t props[5]) {
  ISzAlloc alloc{[](void*, size_t n) { return n ? std::malloc(n) : nullptr; },
                 [](void*, void* p) { std::free(p); }};
  CLzmaEncProps encProps;
  LzmaEncProps_Init(&encProps);
  encProps.level = 5;
  encProps.dictSize = 1 << 20;
  SizeT size = data.size() + data.size() / 3 + 256;
  Bytes out(size);
  SizeT propsSize = 5;
  if (LzmaEncode(out.data(), &size, data.data(), data.size(), &encProps, props, &propsSize, 1, nullptr,
                 &alloc, &alloc) != SZ_OK)
    throw std::runtime_error("LZMA compression failed");
  out.resize(size);
  return out;
}

class MovieBuilder {
 public:
  MovieBuilder& version(uint8_t v) {
    version_ = v;
    return *this;
  }
  MovieBuilder& frameRect(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax) {
    rect_ = rectRecord(xmin, xmax, ymin, ymax);
    return *this;
  }
  // 8.8 fixed point: the whole frames per second and the fraction in 1/256.
  MovieBuilder& frameRate(uint8_t whole, uint8_t fraction = 0) {
    rate_ = static_cast<uint16_t>(whole << 8 | fraction);
    return *this;
  }
  MovieBuilder& frameCount(uint16_t n) {
    frames_ = n;
    return *this;
  }
  MovieBuilder& tag(int code, const Bytes& body = {}, bool longForm = false) {
    putBytes(tags_, tagRecord(code, body, longForm));
    return *this;
  }
  MovieBuilder& raw(const Bytes& bytes) {
    putBytes(tags_, bytes);
    return *this;
  }
  MovieBuilder& fileAttributes(uint32_t flags) {
    Bytes body;
    putU32(body, flags);
    return tag(69, body);
  }
  MovieBuilder& showFrame() { return tag(1); }
  MovieBuilder& end() { return tag(0); }

  // The uncompressed movie after its 8 header bytes.
  Bytes body() const {
    Bytes out = rect_;
    putU16(out, rate_);
    putU16(out, frames_);
    putBytes(out, tags_);
    return out;
  }
  uint32_t totalLength() const { return static_cast<uint32_t>(8 + body().size()); }

  Bytes plain() const { return withHeader('F', body()); }
  Bytes zlib(int level = 6) const { return withHeader('C', zlibCompress(body(), level)); }
  Bytes lzma() const {
    uint8_t props[5];
    Bytes packed = lzmaCompress(body(), props);
    Bytes out;
    putU32(out, static_cast<uint32_t>(packed.size()));
    putBytes(out, props, 5);
    putBytes(out, packed);
    return withHeader('Z', out);
  }

 private:
  Bytes withHeader(char signature, const Bytes& rest) const {
    Bytes out{static_cast<uint8_t>(signature), 'W', 'S', version_};
    putU32(out, totalLength());
    putBytes(out, rest);
    return out;
  }

  uint8_t version_ = 13;
  Bytes rect_ = rectRecord(0, 11000, 0, 8000);
  uint16_t rate_ = 24 << 8;
  uint16_t frames_ = 1;
  Bytes tags_;
};

}  // namespace tarro::testing
