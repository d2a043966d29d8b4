// Small media files made in code for the loading tests: MP3 frames, PNG and JPEG headers, and a tag walk
// over a movie's bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace coreplayer::media {

using Bytes = std::vector<uint8_t>;

// An MPEG-1 layer III frame, 128 kbit/s, 44.1 kHz: 417 bytes (418 padded), 1152 samples.
inline Bytes mp3Frame(uint8_t fill = 0x11, bool padded = false) {
  Bytes f(padded ? 418 : 417, fill);
  f[0] = 0xFF;
  f[1] = 0xFB;
  f[2] = padded ? 0x92 : 0x90;
  f[3] = 0x64;
  return f;
}

inline Bytes mp3Frames(int count) {
  Bytes out;
  for (int i = 0; i < count; i++) {
    Bytes f = mp3Frame(static_cast<uint8_t>(0x20 + i), i % 3 == 1);
    out.insert(out.end(), f.begin(), f.end());
  }
  return out;
}

inline void be32(Bytes& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

// Signature and IHDR of a PNG (no image data: only the header is read), plus `extra` bytes.
inline Bytes png(uint32_t width, uint32_t height, size_t extra = 20) {
  Bytes out = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  be32(out, 13);
  for (char c : {'I', 'H', 'D', 'R'}) out.push_back(static_cast<uint8_t>(c));
  be32(out, width);
  be32(out, height);
  out.insert(out.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});
  out.resize(out.size() + extra, 0);
  return out;
}

// A JPEG with an application segment, a baseline frame header and the end marker.
inline Bytes jpeg(uint16_t width, uint16_t height) {
  Bytes out = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 'J', 'F'};
  out.insert(out.end(),
             {0xFF, 0xC0, 0x00, 0x0B, 0x08, static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height),
              static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width), 0x01, 0x01, 0x11, 0x00});
  out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

struct TagRef {
  int code;
  size_t body;    // offset of the body
  size_t length;  // body length
};

// The tags of an uncompressed movie, after its frame header; stops at a tag that runs past the bytes.
inline std::vector<TagRef> tagsOf(const Bytes& movie) {
  std::vector<TagRef> tags;
  if (movie.size() < 9) return tags;
  size_t at = 8 + (5 + 4 * (movie[8] >> 3) + 7) / 8 + 4;
  while (at + 2 <= movie.size()) {
    uint32_t h = movie[at] | movie[at + 1] << 8;
    size_t length = h & 0x3F;
    size_t body = at + 2;
    if (length == 0x3F) {
      if (at + 6 > movie.size()) break;
      length = movie[at + 2] | movie[at + 3] << 8 | movie[at + 4] << 16 | size_t{movie[at + 5]} << 24;
      body = at + 6;
    }
    if (body + length > movie.size()) break;
    tags.push_back({static_cast<int>(h >> 6), body, length});
    at = body + length;
  }
  return tags;
}

inline uint32_t le32(const Bytes& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t{b[at + 3]} << 24;
}

}  // namespace coreplayer::media
