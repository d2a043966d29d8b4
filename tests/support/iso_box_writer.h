// Boxes of the ISO media file format written by hand, for the cases an encoder never writes (64-bit sizes,
// broken headers, repeated or oversized tables) and for small movies whose every byte a test controls.
// Header-only.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace testiso {

using Bytes = std::vector<uint8_t>;

inline void put(Bytes& out, uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
inline Bytes be(uint64_t value, int bytes) {
  Bytes out;
  put(out, value, bytes);
  return out;
}
inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}
inline Bytes text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}
inline Bytes zeros(size_t n) {
  return Bytes(n, 0);
}

// A box with its 32-bit size (or, with `wide`, size 1 and the 64-bit size).
inline Bytes box(const char* type, const Bytes& payload, bool wide = false) {
  Bytes out;
  if (wide) {
    put(out, 1, 4);
    out.insert(out.end(), type, type + 4);
    put(out, payload.size() + 16, 8);
  } else {
    put(out, payload.size() + 8, 4);
    out.insert(out.end(), type, type + 4);
  }
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}
// A box with a version byte and 24 bits of flags before its payload.
inline Bytes fullBox(const char* type, uint8_t version, const Bytes& payload) {
  return box(type, cat({be(version, 1), be(0, 3), payload}));
}

inline Bytes mvhd(uint32_t timescale) {
  return fullBox("mvhd", 0, cat({zeros(8), be(timescale, 4), zeros(84)}));
}
inline Bytes tkhd(const std::vector<int32_t>& matrix = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000}) {
  Bytes m;
  for (int32_t v : matrix) put(m, static_cast<uint32_t>(v), 4);
  return fullBox("tkhd", 0, cat({zeros(20), zeros(16), m, zeros(8)}));
}
inline Bytes mdhd(uint32_t timescale, uint32_t duration, uint16_t language = 0x15C7) {
  return fullBox("mdhd", 0, cat({zeros(8), be(timescale, 4), be(duration, 4), be(language, 2), zeros(2)}));
}
inline Bytes avcC(uint8_t version = 1, uint8_t profile = 66, uint8_t level = 30) {
  return box("avcC", {version, profile, 0, level, 0xFF, 0xE0, 0x00});
}
// A visual sample entry of `format` with its children.
inline Bytes visualEntry(const char* format, uint16_t width, uint16_t height, const Bytes& children) {
  return box(format,
             cat({zeros(6), be(1, 2), zeros(16), be(width, 2), be(height, 2), be(0x00480000, 4),
                  be(0x00480000, 4), zeros(4), be(1, 2), zeros(32), be(24, 2), be(0xFFFF, 2), children}));
}
// An 'mp4a' entry whose decoder-specific information is `config`.
inline Bytes mp4aEntry(const Bytes& config) {
  const Bytes specific = cat({be(5, 1), be(config.size(), 1), config});
  const Bytes decoder =
      cat({be(4, 1), be(13 + specific.size(), 1), be(0x40, 1), be(0x15, 1), zeros(11), specific});
  const Bytes es = cat({be(3, 1), be(3 + decoder.size(), 1), be(1, 2), be(0, 1), decoder});
  return box("mp4a", cat({zeros(6), be(1, 2), zeros(8), be(2, 2), be(16, 2), zeros(4), be(48000u << 16, 4),
                          fullBox("esds", 0, es)}));
}
inline Bytes stsd(std::initializer_list<Bytes> entries) {
  Bytes all;
  for (const Bytes& e : entries) all.insert(all.end(), e.begin(), e.end());
  return fullBox("stsd", 0, cat({be(entries.size(), 4), all}));
}
// A table of 32-bit fields: the count of records and each record's fields.
inline Bytes table(const char* type, const std::vector<std::vector<uint32_t>>& records) {
  Bytes body = be(records.size(), 4);
  for (const auto& record : records)
    for (uint32_t field : record) put(body, field, 4);
  return fullBox(type, 0, body);
}
inline Bytes stsz(uint32_t constant, const std::vector<uint32_t>& sizes) {
  Bytes body = cat({be(constant, 4), be(constant ? sizes.size() : sizes.size(), 4)});
  if (!constant)
    for (uint32_t size : sizes) put(body, size, 4);
  return fullBox("stsz", 0, body);
}

// A track of `samples` samples of `size` bytes, `perChunk` to a chunk, chunks from `firstOffset` on.
inline Bytes simpleTrack(const Bytes& entry, uint32_t samples, uint32_t size, uint32_t perChunk,
                         uint32_t firstOffset, bool sync, uint32_t timescale = 1000, uint32_t delta = 40) {
  std::vector<std::vector<uint32_t>> offsets;
  for (uint32_t c = 0; c * perChunk < samples; ++c) offsets.push_back({firstOffset + c * perChunk * size});
  Bytes tables = cat({stsd({entry}), table("stts", {{samples, delta}}), table("stsc", {{1, perChunk, 1}}),
                      stsz(size, std::vector<uint32_t>(samples, size)), table("stco", offsets)});
  if (sync) tables = cat({tables, table("stss", {{1}})});
  return box(
      "trak",
      cat({tkhd(), box("mdia", cat({mdhd(timescale, samples * delta), box("minf", box("stbl", tables))}))}));
}

// A movie of `samples` one-byte AVC pictures (a sync-sample table of one entry), its movie box before its
// media data or after it: large tables in a small file.
inline Bytes tinyFrameMovie(uint32_t samples, bool movieFirst = true) {
  const Bytes ftyp = box("ftyp", cat({text("isom"), be(512, 4)}));
  const auto movieAt = [&](uint32_t offset) {
    return box(
        "moov",
        cat({mvhd(1000), simpleTrack(visualEntry("avc1", 64, 48, avcC()), samples, 1, 1000, offset, true)}));
  };
  // The movie box's length does not depend on the offsets' values, so it is built twice.
  const size_t movieSize = movieAt(0).size();
  const uint32_t offset = static_cast<uint32_t>(ftyp.size() + (movieFirst ? movieSize : 0) + 8);
  const Bytes media = cat({be(samples + 8, 4), text("mdat"), Bytes(samples, 0x65)});
  return movieFirst ? cat({ftyp, movieAt(offset), media}) : cat({ftyp, media, movieAt(offset)});
}

}  // namespace testiso
