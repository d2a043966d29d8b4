// The 500-node movie of the whole-frame benchmarks: a stage of 500 nodes on its root in a 20 x 25 grid, each
// covering 1.6 x 1.6 cells so that neighbours overlap: solid rectangles (half of them translucent), linear
// and radial gradients, a smoothed bitmap (64 x 64, lossless), one sprite with a blur filter whose content
// moves every frame and one sprite cached as a bitmap. Written with the project's tag writer; the software
// renderer's benchmark draws it against cairo, the GPU renderer's against the software renderer.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <vector>

#include "tools/bundle/movie_tags.h"

namespace tarro::bench::node_grid {

using coreplayer::SwfWriter;
using namespace ::tarro::movie_tags;

inline constexpr int kColumns = 20, kRows = 25, kNodes = kColumns * kRows;
inline constexpr int kFilteredNode = 250, kCachedNode = 251;
inline constexpr int kBitmapSize = 64;
inline constexpr int kBlur = 8;  // the filter's box: 8 pixels each way, one pass
inline constexpr uint16_t kSolidShapes = 10, kGradientShapes = 2;
// Character ids.
inline constexpr uint16_t kSolidId = 1, kGradientId = kSolidId + kSolidShapes,
                          kBitmapId = kGradientId + kGradientShapes, kBitmapShapeId = kBitmapId + 1,
                          kFilteredSpriteId = kBitmapShapeId + 1, kCachedSpriteId = kFilteredSpriteId + 1;

inline uint32_t solidColour(int k) {
  const uint32_t rgb = 0x305070u + uint32_t(k) * 0x1B2D13u;
  return (k % 2 ? 0xC0000000u : 0xFF000000u) | (rgb & 0xFFFFFF);
}
inline constexpr uint32_t kStops[2][3] = {{0xFFFF4020, 0xFF20C040, 0xFF2040FF},
                                          {0xFFFFFFFF, 0xC0FFC000, 0x80800080}};
inline uint32_t texel(int x, int y) {
  return 0xFF000000u | uint32_t(x * 4) << 16 | uint32_t(y * 4) << 8 | uint32_t(((x ^ y) & 8) ? 0xE0 : 0x20);
}

// The scene's geometry in twips for a stage of width x height pixels.
struct Layout {
  int32_t width, height;
  int32_t cellW() const { return width * 20 / kColumns; }
  int32_t cellH() const { return height * 20 / kRows; }
  int32_t nodeW() const { return cellW() * 8 / 5; }
  int32_t nodeH() const { return cellH() * 8 / 5; }
  int32_t x(int i) const { return (i % kColumns) * cellW() - cellW() * 3 / 10; }
  int32_t y(int i) const { return (i / kColumns) * cellH() - cellH() * 3 / 10; }
};

// Which drawing a node has: 0 solid, 1 gradient, 2 bitmap, 3 filtered sprite, 4 cached sprite.
inline int kindOf(int i) {
  if (i == kFilteredNode) return 3;
  if (i == kCachedNode) return 4;
  const int k = (i + i / kColumns * 2) % 5;
  return k < 3 ? 0 : k - 2;
}

// A MATRIX record that only translates, wide enough for a large stage (twips).
inline void translationRecord(SwfWriter& w, int32_t tx, int32_t ty) {
  w.writeBits(0, 1);
  w.writeBits(0, 1);
  w.writeBits(24, 5);
  w.writeBits(uint32_t(tx), 24);
  w.writeBits(uint32_t(ty), 24);
  w.flushBits();
}

// PlaceObject2 of a character at a depth (twips).
inline void placeAt(SwfWriter& w, uint16_t id, uint16_t depth, int32_t tx, int32_t ty) {
  w.beginTag(26, true);
  w.writeByte(0x06);
  w.writeU16(depth);
  w.writeU16(id);
  translationRecord(w, tx, ty);
  w.endTag();
}

// DefineShape3 of the node's rectangle with one fill style, written by `fill`.
template <typename Fill>
void shape3(SwfWriter& w, uint16_t id, const Layout& l, Fill&& fill) {
  w.beginTag(32, true);
  w.writeU16(id);
  w.writeRect(0, l.nodeW(), 0, l.nodeH());
  w.writeByte(1);
  fill();
  rectangleRecords(w, l.nodeW(), l.nodeH());
  w.endTag();
}

inline void rgba(SwfWriter& w, uint32_t argb) {
  for (int s : {16, 8, 0, 24}) w.writeByte(uint8_t(argb >> s));
}

// DefineBitsLossless, 32-bit pixels.
inline void bitmap(SwfWriter& w) {
  std::vector<uint8_t> rows;
  for (int y = 0; y < kBitmapSize; y++)
    for (int x = 0; x < kBitmapSize; x++) {
      const uint32_t p = texel(x, y);
      for (int s : {24, 16, 8, 0}) rows.push_back(s == 24 ? 0 : uint8_t(p >> s));
    }
  uLongf size = compressBound(uLong(rows.size()));
  std::vector<uint8_t> packed(size);
  compress(packed.data(), &size, rows.data(), uLong(rows.size()));
  w.beginTag(20, true);
  w.writeU16(kBitmapId);
  w.writeByte(5);
  w.writeU16(kBitmapSize);
  w.writeU16(kBitmapSize);
  w.writeBytes(packed.data(), int64_t(size));
  w.endTag();
}

// PlaceObject3 of a sprite with a blur filter (filtered) or cached as a bitmap.
inline void placeSprite(SwfWriter& w, uint16_t id, uint16_t depth, int32_t tx, int32_t ty, bool filtered) {
  w.beginTag(70, true);
  w.writeByte(0x06);
  w.writeByte(filtered ? 0x01 : 0x04);
  w.writeU16(depth);
  w.writeU16(id);
  translationRecord(w, tx, ty);
  if (filtered) {
    const uint8_t blur[] = {1, 1, 0, 0, uint8_t(2 * kBlur + 1), 0, 0, 0, uint8_t(2 * kBlur + 1), 0, 0x08};
    w.writeBytes(blur, sizeof blur);
  } else {
    w.writeByte(1);
  }
  w.endTag();
}

inline std::vector<uint8_t> movieFile(const Layout& l) {
  SwfWriter w = header(10, l.width * 20, l.height * 20, 60, 1);
  backgroundColour(w, 0xFFFFFF);
  for (uint16_t k = 0; k < kSolidShapes; k++) {
    shape3(w, uint16_t(kSolidId + k), l, [&] {
      w.writeByte(0);
      rgba(w, solidColour(k));
    });
  }
  for (uint16_t k = 0; k < kGradientShapes; k++) {
    shape3(w, uint16_t(kGradientId + k), l, [&] {
      w.writeByte(k ? 0x12 : 0x10);
      // The 32768-twip gradient square over the rectangle.
      scaledMatrix(w, l.nodeW() * 2, l.nodeH() * 2, l.nodeW() / 2, l.nodeH() / 2);
      w.writeByte(3);
      const uint8_t ratios[] = {0, 128, 255};
      for (int s = 0; s < 3; s++) {
        w.writeByte(ratios[s]);
        rgba(w, kStops[k][s]);
      }
    });
  }
  bitmap(w);
  shape3(w, kBitmapShapeId, l, [&] {
    w.writeByte(0x41);  // clipped, smoothed
    w.writeU16(kBitmapId);
    scaledMatrix(w, l.nodeW() * 65536 / kBitmapSize, l.nodeH() * 65536 / kBitmapSize, 0, 0);
  });
  // The filtered sprite's content moves by a pixel every frame; the cached one's holds still.
  {
    SwfWriter frames;
    place(frames, kSolidId + 2, 1, 0, 0);
    showFrame(frames);
    place(frames, 0, 1, 20, 20);
    showFrame(frames);
    sprite(w, kFilteredSpriteId, 2, frames);
  }
  {
    SwfWriter frames;
    place(frames, kGradientId + 1, 1, 0, 0);
    showFrame(frames);
    sprite(w, kCachedSpriteId, 1, frames);
  }
  for (int i = 0; i < kNodes; i++) {
    const uint16_t depth = uint16_t(1 + i);
    switch (kindOf(i)) {
      case 0:
        placeAt(w, uint16_t(kSolidId + (i / 5 * 3 + i % 5) % kSolidShapes), depth, l.x(i), l.y(i));
        break;
      case 1:
        placeAt(w, uint16_t(kGradientId + i / 5 % 2), depth, l.x(i), l.y(i));
        break;
      case 2:
        placeAt(w, kBitmapShapeId, depth, l.x(i), l.y(i));
        break;
      default:
        placeSprite(w, kindOf(i) == 3 ? kFilteredSpriteId : kCachedSpriteId, depth, l.x(i), l.y(i),
                    kindOf(i) == 3);
    }
  }
  showFrame(w);
  return finish(w);
}

}  // namespace tarro::bench::node_grid
