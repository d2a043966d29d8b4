// Block decoders. Each walks the blocks of a level, decodes one 4 × 4 block into a small colour array and
// stores the pixels of it that lie inside the level. ETC2's extra modes (T, H, planar) are those that a
// differential colour outside 0..31 selects; ETC1 wraps that colour instead.
#include "render/stage3d/atf/block_decoders.h"

#include <algorithm>
#include <cstring>

namespace coreplayer {
namespace block_decoding {

struct Rgba {
  int r = 0, g = 0, b = 0, a = 255;
};

inline int clamp255(int v) {
  return std::clamp(v, 0, 255);
}
inline uint16_t le16(const uint8_t* p) {
  return uint16_t(p[0] | p[1] << 8);
}
inline uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint32_t be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Which bytes of a pixel a block writes.
enum Write { kAll, kColourOnly, kAlphaFromGreen, kAlphaOnly };

// Stores block (bx, by)'s 16 colours (index x + 4y) into the pixels that exist.
void storeBlock(const Rgba (&c)[16], uint8_t* pixels, uint32_t w, uint32_t h, uint32_t bx, uint32_t by,
                Write what) {
  for (uint32_t y = 0; y < 4; ++y) {
    const uint32_t py = by * 4 + y;
    if (py >= h) break;
    for (uint32_t x = 0; x < 4; ++x) {
      const uint32_t px = bx * 4 + x;
      if (px >= w) break;
      uint8_t* out = pixels + (size_t(py) * w + px) * 4;
      const Rgba& v = c[x + 4 * y];
      switch (what) {
        case kAll:
          out[3] = uint8_t(v.a);
          [[fallthrough]];
        case kColourOnly:
          out[0] = uint8_t(v.b);
          out[1] = uint8_t(v.g);
          out[2] = uint8_t(v.r);
          break;
        case kAlphaFromGreen:
          out[3] = uint8_t(v.g);
          break;
        case kAlphaOnly:
          out[3] = uint8_t(v.a);
          break;
      }
    }
  }
}

Rgba expand565(uint16_t v) {
  const int r = v >> 11, g = (v >> 5) & 63, b = v & 31;
  return {r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2, 255};
}

// The colours of a DXT1 block (bytes 0-7) into c. DXT5's colour block always uses the four-colour set
// (`fourColours`), as the GPUs and the reference decoders read it: its alpha comes from the alpha block, so
// the three-colour set's black would only darken the texture where the device path shows colour.
void dxtColourBlock(const uint8_t* p, Rgba (&c)[16], bool fourColours = false) {
  const uint16_t w0 = le16(p), w1 = le16(p + 2);
  Rgba set[4] = {expand565(w0), expand565(w1)};
  const Rgba& a = set[0];
  const Rgba& b = set[1];
  if (w0 > w1 || fourColours) {
    set[2] = {(2 * a.r + b.r + 1) / 3, (2 * a.g + b.g + 1) / 3, (2 * a.b + b.b + 1) / 3, 255};
    set[3] = {(a.r + 2 * b.r + 1) / 3, (a.g + 2 * b.g + 1) / 3, (a.b + 2 * b.b + 1) / 3, 255};
  } else {
    set[2] = {(a.r + b.r) >> 1, (a.g + b.g) >> 1, (a.b + b.b) >> 1, 255};
    set[3] = {0, 0, 0, 255};
  }
  const uint32_t indices = le32(p + 4);
  for (int i = 0; i < 16; ++i) c[i] = set[(indices >> (i * 2)) & 3];
}

// ETC1's tables: modifier pairs by codeword, the 3-bit differences.
constexpr int kEtcModifiers[8][2] = {{2, 8},   {5, 17},  {9, 29},   {13, 42},
                                     {18, 60}, {24, 80}, {33, 106}, {47, 183}};
constexpr int kEtcDifference[8] = {0, 1, 2, 3, -4, -3, -2, -1};
constexpr int kEtc2Distance[8] = {3, 6, 11, 16, 23, 32, 41, 64};

inline int expand4(int v) {
  return v << 4 | v;
}
inline int expand5(int v) {
  return v << 3 | v >> 2;
}

// The 2-bit index of pixel (x, y) of an ETC block: most significant bit in the upper half of bytes 4-7.
inline int etcIndex(uint32_t word, int x, int y) {
  const int k = x * 4 + y;
  return int((word >> (k + 16)) & 1) << 1 | int((word >> k) & 1);
}

// Individual or differential mode with the flip bit; `wrap` makes an out-of-range differential colour wrap
// (ETC1), which ETC2 never passes here.
void etcSubBlocks(const uint8_t* p, Rgba (&c)[16]) {
  int base[2][3];
  const bool diff = p[3] & 2;
  if (diff) {
    for (int ch = 0; ch < 3; ++ch) {
      const int b5 = p[ch] >> 3;
      const int second = (b5 + kEtcDifference[p[ch] & 7]) & 31;
      base[0][ch] = expand5(b5);
      base[1][ch] = expand5(second);
    }
  } else {
    for (int ch = 0; ch < 3; ++ch) {
      base[0][ch] = expand4(p[ch] >> 4);
      base[1][ch] = expand4(p[ch] & 15);
    }
  }
  const int codeword[2] = {p[3] >> 5, (p[3] >> 2) & 7};
  const bool flip = p[3] & 1;
  const uint32_t word = be32(p + 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const int sub = flip ? (y >= 2) : (x >= 2);
      const int idx = etcIndex(word, x, y);
      const int m = kEtcModifiers[codeword[sub]][idx & 1] * ((idx & 2) ? -1 : 1);
      c[x + 4 * y] = {clamp255(base[sub][0] + m), clamp255(base[sub][1] + m), clamp255(base[sub][2] + m),
                      255};
    }
}

Rgba rgb444(int r, int g, int b) {
  return {expand4(r), expand4(g), expand4(b), 255};
}
Rgba offset(const Rgba& c, int d) {
  return {clamp255(c.r + d), clamp255(c.g + d), clamp255(c.b + d), 255};
}

void etc2Paint(const uint8_t* p, const Rgba (&paint)[4], Rgba (&c)[16]) {
  const uint32_t word = be32(p + 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) c[x + 4 * y] = paint[etcIndex(word, x, y)];
}

void etc2TMode(const uint8_t* p, Rgba (&c)[16]) {
  const Rgba c1 = rgb444(((p[0] >> 3) & 3) << 2 | (p[0] & 3), p[1] >> 4, p[1] & 15);
  const Rgba c2 = rgb444(p[2] >> 4, p[2] & 15, p[3] >> 4);
  const int d = kEtc2Distance[((p[3] >> 2) & 3) << 1 | (p[3] & 1)];
  const Rgba paint[4] = {c1, offset(c2, d), c2, offset(c2, -d)};
  etc2Paint(p, paint, c);
}

void etc2HMode(const uint8_t* p, Rgba (&c)[16]) {
  const int r1 = (p[0] >> 3) & 15, g1 = (p[0] & 7) << 1 | ((p[1] >> 4) & 1),
            b1 = (p[1] & 8) | (p[1] & 3) << 1 | p[2] >> 7;
  const int r2 = (p[2] >> 3) & 15, g2 = (p[2] & 7) << 1 | p[3] >> 7, b2 = (p[3] >> 3) & 15;
  const int v1 = r1 << 8 | g1 << 4 | b1, v2 = r2 << 8 | g2 << 4 | b2;
  const int d = kEtc2Distance[((p[3] >> 2) & 1) << 2 | (p[3] & 1) << 1 | (v1 >= v2 ? 1 : 0)];
  const Rgba c1 = rgb444(r1, g1, b1), c2 = rgb444(r2, g2, b2);
  const Rgba paint[4] = {offset(c1, d), offset(c1, -d), offset(c2, d), offset(c2, -d)};
  etc2Paint(p, paint, c);
}

void etc2Planar(const uint8_t* p, Rgba (&c)[16]) {
  auto e6 = [](int v) { return v << 2 | v >> 4; };
  auto e7 = [](int v) { return v << 1 | v >> 6; };
  const int ro = e6((p[0] >> 1) & 63);
  const int go = e7((p[0] & 1) << 6 | ((p[1] >> 1) & 63));
  const int bo = e6((p[1] & 1) << 5 | (p[2] & 0x18) | (p[2] & 3) << 1 | p[3] >> 7);
  const int rh = e6(((p[3] >> 2) & 31) << 1 | (p[3] & 1));
  const int gh = e7(p[4] >> 1);
  const int bh = e6((p[4] & 1) << 5 | p[5] >> 3);
  const int rv = e6((p[5] & 7) << 3 | p[6] >> 5);
  const int gv = e7((p[6] & 31) << 2 | p[7] >> 6);
  const int bv = e6(p[7] & 63);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      c[x + 4 * y] = {clamp255((x * (rh - ro) + y * (rv - ro) + 4 * ro + 2) >> 2),
                      clamp255((x * (gh - go) + y * (gv - go) + 4 * go + 2) >> 2),
                      clamp255((x * (bh - bo) + y * (bv - bo) + 4 * bo + 2) >> 2), 255};
}

void etc2ColourBlock(const uint8_t* p, Rgba (&c)[16]) {
  if (p[3] & 2) {
    auto overflows = [](uint8_t b) {
      const int v = (b >> 3) + kEtcDifference[b & 7];
      return v < 0 || v > 31;
    };
    if (overflows(p[0])) return etc2TMode(p, c);
    if (overflows(p[1])) return etc2HMode(p, c);
    if (overflows(p[2])) return etc2Planar(p, c);
  }
  etcSubBlocks(p, c);
}

// EAC: the modifier rows are built once from their four negative values.
struct EacTables {
  int8_t modifier[16][8];
  int16_t product[256][8];
};

const EacTables& eacTables() {
  static const EacTables tables = [] {
    static constexpr int8_t kNegatives[16][4] = {
        {-15, -9, -6, -3}, {-13, -10, -7, -3}, {-13, -8, -5, -2}, {-13, -6, -4, -2},
        {-12, -8, -6, -3}, {-11, -9, -7, -3},  {-11, -8, -7, -4}, {-11, -8, -5, -3},
        {-10, -8, -6, -2}, {-10, -8, -5, -2},  {-10, -8, -4, -2}, {-10, -7, -5, -2},
        {-10, -7, -4, -3}, {-10, -3, -2, -1},  {-9, -8, -6, -4},  {-9, -7, -5, -3}};
    EacTables t{};
    for (int r = 0; r < 16; ++r)
      for (int i = 0; i < 4; ++i) {
        t.modifier[r][i] = kNegatives[r][3 - i];
        t.modifier[r][4 + i] = int8_t(-kNegatives[r][3 - i] - 1);
      }
    for (int b = 0; b < 256; ++b)
      for (int i = 0; i < 8; ++i) t.product[b][i] = int16_t((b >> 4) * t.modifier[b & 15][i]);
    return t;
  }();
  return tables;
}

void eacBlock(const uint8_t* p, Rgba (&c)[16]) {
  const EacTables& t = eacTables();
  uint64_t bits = 0;
  for (int i = 2; i < 8; ++i) bits = bits << 8 | p[i];
  for (int i = 0; i < 16; ++i) {
    const int x = i / 4, y = i % 4;
    const int index = int((bits >> (45 - 3 * i)) & 7);
    c[x + 4 * y].a = clamp255(p[0] + t.product[p[1]][index]);
  }
}

template <typename Block>
void forEachBlock(const uint8_t* blocks, uint8_t* pixels, uint32_t w, uint32_t h, size_t blockSize,
                  Write what, Block decode) {
  const uint32_t across = std::max(w / 4, 1u), down = std::max(h / 4, 1u);
  Rgba c[16];
  for (uint32_t by = 0; by < down; ++by)
    for (uint32_t bx = 0; bx < across; ++bx) {
      decode(blocks + (size_t(by) * across + bx) * blockSize, c);
      storeBlock(c, pixels, w, h, bx, by, what);
    }
}

}  // namespace block_decoding

using namespace block_decoding;

void decodeDxt1Blocks(const uint8_t* blocks, uint8_t* pixels, uint32_t w, uint32_t h) {
  forEachBlock(blocks, pixels, w, h, 8, kAll, [](const uint8_t* p, Rgba(&c)[16]) { dxtColourBlock(p, c); });
}

void decodeDxt5Blocks(const uint8_t* blocks, uint8_t* pixels, uint32_t w, uint32_t h) {
  forEachBlock(blocks, pixels, w, h, 16, kAll, [](const uint8_t* p, Rgba(&c)[16]) {
    dxtColourBlock(p + 8, c, true);
    const int a0 = p[0], a1 = p[1];
    int set[8] = {a0, a1};
    if (a1 < a0) {
      for (int i = 1; i <= 6; ++i) set[1 + i] = ((7 - i) * a0 + i * a1 + 3) / 7;
    } else {
      for (int i = 1; i <= 4; ++i) set[1 + i] = ((5 - i) * a0 + i * a1 + 2) / 5;
      set[6] = 0;
      set[7] = 255;
    }
    uint64_t bits = 0;
    for (int i = 7; i >= 2; --i) bits = bits << 8 | p[i];
    for (int i = 0; i < 16; ++i) c[i].a = set[(bits >> (i * 3)) & 7];
  });
}

void decodeEtc1Blocks(const uint8_t* blocks, uint8_t* pixels, uint32_t w, uint32_t h, int mode) {
  forEachBlock(blocks, pixels, w, h, 8, mode == 1 ? kAlphaFromGreen : kAll,
               [](const uint8_t* p, Rgba(&c)[16]) { etcSubBlocks(p, c); });
}

void decodeEtc2Blocks(const uint8_t* blocks, uint8_t* pixels, uint32_t w, uint32_t h, bool withAlpha) {
  // Without alpha the pixels are opaque: the buffer's zero alpha would make an opaque texture invisible.
  if (!withAlpha) {
    forEachBlock(blocks, pixels, w, h, 8, kAll,
                 [](const uint8_t* p, Rgba(&c)[16]) { etc2ColourBlock(p, c); });
    return;
  }
  forEachBlock(blocks, pixels, w, h, 16, kAll, [](const uint8_t* p, Rgba(&c)[16]) {
    etc2ColourBlock(p + 8, c);
    eacBlock(p, c);
  });
}

namespace block_decoding {

// One PVRTC block's two colours at the scale of 5-bit channels and 4-bit alpha, and its modulation.
struct PvrtcBlock {
  int a[4], b[4];  // r, g, b, alpha
  uint32_t modulation;
  bool punchThrough;
};

PvrtcBlock pvrtcBlock(const uint8_t* p) {
  PvrtcBlock k;
  k.modulation = le32(p);
  const uint32_t colours = le32(p + 4);
  auto widen4 = [](int v) { return v << 1 | v >> 3; };
  const uint32_t vb = colours >> 16;
  if (vb & 0x8000) {
    k.b[0] = (vb >> 10) & 31, k.b[1] = (vb >> 5) & 31, k.b[2] = vb & 31, k.b[3] = 15;
  } else {
    k.b[0] = widen4((vb >> 8) & 15), k.b[1] = widen4((vb >> 4) & 15), k.b[2] = widen4(vb & 15);
    k.b[3] = int((vb >> 12) & 7) * 2;
  }
  const uint32_t va = colours & 0xFFFF;
  if (va & 0x8000) {
    k.a[0] = (va >> 10) & 31, k.a[1] = (va >> 5) & 31, k.a[2] = widen4((va >> 1) & 15), k.a[3] = 15;
  } else {
    const int b3 = (va >> 1) & 7;
    k.a[0] = widen4((va >> 8) & 15), k.a[1] = widen4((va >> 4) & 15), k.a[2] = b3 << 2 | b3 >> 1;
    k.a[3] = int((va >> 12) & 7) * 2;
  }
  k.punchThrough = va & 1;
  return k;
}

}  // namespace block_decoding

void decodePvrtc4Blocks(const uint8_t* blocks, uint8_t* pixels, uint32_t w, uint32_t h, int mode,
                        size_t blockBytes) {
  const uint32_t across = std::max(w / 4, 2u), down = std::max(h / 4, 2u);
  auto blockAt = [&](uint32_t row, uint32_t col, PvrtcBlock* out) {
    const size_t at = size_t(pvrtcMortonIndex(down, across, row, col)) * 8;
    if (at + 8 > blockBytes) return false;
    *out = pvrtcBlock(blocks + at);
    return true;
  };
  static constexpr int kWeights[2][4] = {{0, 3, 5, 8}, {0, 4, 4, 8}};
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t xs = std::min(x >= 2 ? x - 2 : 0, w - 1), ys = std::min(y >= 2 ? y - 2 : 0, h - 1);
      const uint32_t c0 = xs / 4, c1 = std::min(c0 + 1, across - 1);
      const uint32_t r0 = ys / 4, r1 = std::min(r0 + 1, down - 1);
      PvrtcBlock p, q, r, s, own;
      if (!blockAt(r0, c0, &p) || !blockAt(r0, c1, &q) || !blockAt(r1, c0, &r) || !blockAt(r1, c1, &s) ||
          !blockAt(std::min(y / 4, down - 1), std::min(x / 4, across - 1), &own))
        return;
      const int wx = int((x + 2) & 3), wy = int((y + 2) & 3);
      int colour[2][4];
      for (int which = 0; which < 2; ++which)
        for (int ch = 0; ch < 4; ++ch) {
          auto v = [&](const PvrtcBlock& k) { return which ? k.b[ch] : k.a[ch]; };
          const int upper = 4 * v(p) + wx * (v(q) - v(p));
          const int lower = 4 * v(r) + wx * (v(s) - v(r));
          const int t = 4 * upper + wy * (lower - upper);
          colour[which][ch] = ch < 3 ? (t >> 1) + ((t >> 1) >> 5) : t + (t >> 4);
        }
      const int m = int((own.modulation >> (((y & 3) * 4 + (x & 3)) * 2)) & 3);
      const int weight = kWeights[own.punchThrough ? 1 : 0][m];
      int out[4];
      for (int ch = 0; ch < 4; ++ch)
        out[ch] = (8 * colour[0][ch] + weight * (colour[1][ch] - colour[0][ch])) >> 3;
      if (own.punchThrough && m == 2) out[3] = 0;
      uint8_t* px = pixels + (size_t(y) * w + x) * 4;
      if (mode == 1) {
        px[3] = uint8_t(clamp255(out[1]));
      } else {
        px[0] = uint8_t(clamp255(out[2]));
        px[1] = uint8_t(clamp255(out[1]));
        px[2] = uint8_t(clamp255(out[0]));
        px[3] = uint8_t(clamp255(out[3]));
      }
    }
}

void ycocgToBgra(uint8_t* pixels, uint32_t w, uint32_t h) {
  for (size_t i = 0, n = size_t(w) * h; i < n; ++i) {
    uint8_t* p = pixels + i * 4;
    const int alpha = p[0], cg = p[1], co = p[2], y = p[3];
    p[0] = uint8_t(clamp255(y - co - cg + 256));
    p[1] = uint8_t(clamp255(y + cg - 128));
    p[2] = uint8_t(clamp255(y + co - cg));
    p[3] = uint8_t(alpha);
  }
}

uint32_t pvrtcMortonIndex(uint32_t blocksDown, uint32_t blocksAcross, uint32_t row, uint32_t column) {
  const uint32_t smaller = std::min(blocksDown, blocksAcross);
  int bits = 0;
  while ((1u << bits) < smaller) ++bits;
  uint32_t index = 0;
  for (int i = 0; i < bits; ++i) index |= ((row >> i) & 1) << (2 * i) | ((column >> i) & 1) << (2 * i + 1);
  const uint32_t rest = blocksAcross > blocksDown ? column >> bits : row >> bits;
  return index | rest << (2 * bits);
}

}  // namespace coreplayer
