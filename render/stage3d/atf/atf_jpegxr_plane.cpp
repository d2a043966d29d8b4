// JPEG XR planes. The file's container is checked first (jpegxr_container.h): its image must have the
// plane's pixel format and be no larger than the plane's image, so decoding never needs more memory than the
// level itself. Each decoded pixel's samples s0..s3 (red, green, blue, alpha; 5 or 6 bits for the 16-bit
// formats, else 8) are then merged into the block or pixel it stands for. A block-colour image is the
// blocks' width across and twice their rows down: its upper half gives each block's first colour, its lower
// half the second, which for ETC1 and differential ETC2 is stored relative to the first, so the upper half
// is always merged first.
#include "render/stage3d/atf/atf_jpegxr_plane.h"

#include <algorithm>
#include <cstring>

#include "platform/host/threads/background_threads.h"

#include "render/stage3d/atf/atf_planes.h"
#include "render/stage3d/atf/block_decoders.h"
#include "render/stage3d/atf/jpegxr_container.h"
#include "render/stage3d/atf/jpegxr_library.h"

namespace coreplayer {
namespace atf_jpegxr {

uint8_t guidByteOf(AtfPixelFormat f) {
  switch (f) {
    case AtfPixelFormat::kBgr24:
      return kJxrBgr24;
    case AtfPixelFormat::kBgra32:
      return kJxrBgra32;
    case AtfPixelFormat::kGray8:
      return kJxrGray8;
    case AtfPixelFormat::kBgr555:
      return kJxrBgr555;
    case AtfPixelFormat::kBgr565:
      return kJxrBgr565;
    case AtfPixelFormat::kNone:
      break;
  }
  return 0;
}

struct Samples {
  int s[4] = {0, 0, 0, 255};
};

Samples samplesAt(const JpegXrPixels& px, uint32_t x, uint32_t y) {
  const uint8_t* p = px.bytes.data() + (size_t(y) * px.width + x) * px.bytesPerPixel;
  Samples v;
  switch (px.bytesPerPixel) {
    case 1:
      v.s[0] = p[0];
      break;
    case 2:
      break;  // the caller, which knows 555 from 565, unpacks these
    case 3:
      v.s[0] = p[2], v.s[1] = p[1], v.s[2] = p[0];
      break;
    default:
      v.s[0] = p[2], v.s[1] = p[1], v.s[2] = p[0], v.s[3] = p[3];
      break;
  }
  return v;
}

inline void orLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] |= uint8_t(v >> (8 * i));
}
inline void orLe16(uint8_t* p, uint32_t v) {
  p[0] |= uint8_t(v);
  p[1] |= uint8_t(v >> 8);
}
inline void putLe16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline int clampDifference(int d) {
  return std::clamp(d, -4, 3);
}
// The bits that make T, H and planar blocks overflow their differential colour.
inline uint8_t overflowControl(int x, int y) {
  return x + y >= 4 ? 0xE0 : 0x04;
}

enum class Etc2Mode { kIndividual, kDifferential, kT, kH, kPlanar };

Etc2Mode etc2ModeOf(const uint8_t* b, const int* s, uint8_t formatCode) {
  if (!(b[3] & 2)) return Etc2Mode::kIndividual;
  if (formatCode == 12 || formatCode == 13) {
    static constexpr Etc2Mode kFromPlane[4] = {Etc2Mode::kT, Etc2Mode::kH, Etc2Mode::kDifferential,
                                               Etc2Mode::kPlanar};
    return kFromPlane[b[7] & 3];
  }
  switch (s[2] & 3) {
    case 0:
      return Etc2Mode::kT;
    case 2:
      return Etc2Mode::kDifferential;
    default:
      return (s[0] & 3) == 3 ? Etc2Mode::kPlanar : Etc2Mode::kH;
  }
}

void mergeEtc2(uint8_t* b, const int* s, bool second, uint8_t formatCode) {
  const int s0 = s[0], s1 = s[1], s2 = s[2];
  const bool modePlane = formatCode == 12 || formatCode == 13;
  switch (etc2ModeOf(b, s, formatCode)) {
    case Etc2Mode::kIndividual:
      if (!second) {
        b[0] |= s2 & 0xF0, b[1] |= s1 & 0xF0, b[2] |= s0 & 0xF0;
      } else {
        b[0] |= s2 >> 4, b[1] |= s1 >> 4, b[2] |= s0 >> 4;
      }
      break;
    case Etc2Mode::kDifferential:
      if (!second) {
        b[0] |= s2 & 0xF8, b[1] |= s1 & 0xF8, b[2] |= s0 & 0xF8;
      } else if (!modePlane) {
        b[0] |= s2 >> 5, b[1] |= s1 >> 5, b[2] |= s0 >> 5;
      } else {
        b[0] |= clampDifference((s2 >> 3) - (b[0] >> 3)) & 7;
        b[1] |= clampDifference((s1 >> 3) - (b[1] >> 3)) & 7;
        b[2] |= clampDifference((s0 >> 3) - (b[2] >> 3)) & 7;
      }
      break;
    case Etc2Mode::kT:
      if (!second) {
        b[0] |=
            uint8_t(((s2 >> 6) & 3) << 3 | ((s2 >> 4) & 3) | overflowControl((s2 >> 6) & 3, (s2 >> 4) & 3));
        b[1] |= uint8_t((s1 & 0xF0) | s0 >> 4);
      } else {
        b[2] |= uint8_t((s2 & 0xF0) | s1 >> 4);
        b[3] |= uint8_t(s0 & 0xF0);
      }
      break;
    case Etc2Mode::kH:
      if (!second) {
        b[0] |= uint8_t((s1 & 0x80) | (s2 >> 4) << 3 | s1 >> 5);
        b[1] |= uint8_t((s1 & 0x10) | (s0 >> 7) << 3 | ((s0 >> 5) & 3) |
                        overflowControl(((s1 >> 4) & 1) << 1 | s0 >> 7, (s0 >> 5) & 3));
        b[2] |= uint8_t((s0 & 0x10) << 3);
      } else {
        b[2] |= uint8_t((s2 >> 4) << 3 | s1 >> 5);
        b[3] |= uint8_t(((s1 >> 4) & 1) << 7 | (s0 >> 4) << 3);
      }
      break;
    case Etc2Mode::kPlanar:
      if (!second || !modePlane) {
        b[0] |= uint8_t((s2 >> 2) << 1 | (s2 & 8) << 4 | s1 >> 7);
        b[1] |= uint8_t((s1 & 0x7E) | (s1 & 4) << 5 | s0 >> 7);
        b[2] |= uint8_t(((s0 >> 3) & 3) | ((s0 >> 2) & 0x18) | overflowControl((s0 >> 5) & 3, (s0 >> 3) & 3));
        b[3] |= uint8_t(((s0 >> 2) & 1) << 7);
      }
      break;
  }
}

// Merges one pixel (x, y) of an image of height h into the plane's destination; writes outside it are
// skipped.
void mergePixel(const AtfJpegXrPlane& p, uint32_t x, uint32_t y, uint32_t h, const int* s) {
  auto c565 = [&] { return uint32_t(s[2] << 11 | s[1] << 5 | s[0]) & 0xFFFF; };
  if (p.role == AtfJpegXrRole::kPixels) {
    const uint32_t w = p.across;
    if (p.formatCode == 0 || p.formatCode == 1) {
      const size_t at = (size_t(y) * w + x) * 4;
      if (at + 4 > p.blocksSize) return;
      uint8_t* o = p.blocks + at;
      o[0] = uint8_t(s[2]), o[1] = uint8_t(s[1]), o[2] = uint8_t(s[0]);
      o[3] = p.formatCode == 1 ? uint8_t(s[3]) : 255;
    } else {
      // Rows bottom-up.
      const size_t at = (size_t(h - 1 - y) * w + x) * 2;
      if (at + 2 > p.blocksSize) return;
      const uint32_t v = p.formatCode == 6
                             ? uint32_t((s[2] >> 4) << 12 | (s[1] >> 4) << 8 | (s[0] >> 4) << 4 | s[3] >> 4)
                             : c565();
      putLe16(p.blocks + at, v);
    }
    return;
  }
  const bool gray = p.pixelFormat == AtfPixelFormat::kGray8;
  const bool halves = !(gray && p.role == AtfJpegXrRole::kEtc2Eac);
  const bool second = halves && y >= h / 2;
  const uint32_t by = second ? y - h / 2 : y;
  const bool wide = p.role == AtfJpegXrRole::kDxt5 || p.role == AtfJpegXrRole::kEtc2Eac;
  const uint32_t blockBytes = wide ? 16 : 8;
  size_t index;
  if (p.role == AtfJpegXrRole::kPvrtc || p.role == AtfJpegXrRole::kPvrtcOpaque) {
    if (x >= p.across || by >= p.down) return;
    index = pvrtcMortonIndex(p.down, p.across, by, x);
  } else {
    if (x >= p.across) return;
    index = size_t(by) * p.across + x;
  }
  const size_t at = index * blockBytes;
  if (at + blockBytes > p.blocksSize) return;
  uint8_t* b = p.blocks + at;
  switch (p.role) {
    case AtfJpegXrRole::kDxt1:
      orLe32(b, second ? c565() << 16 : c565());
      break;
    case AtfJpegXrRole::kDxt5:
      if (gray)
        b[second ? 1 : 0] = uint8_t(s[0]);
      else
        orLe16(b + (second ? 10 : 8), c565());
      break;
    case AtfJpegXrRole::kEtc1: {
      const bool diff = b[3] & 2;
      if (!second) {
        for (int c = 0; c < 3; ++c) b[c] |= uint8_t(diff ? s[2 - c] << 3 : (s[2 - c] >> 1) << 4);
      } else {
        for (int c = 0; c < 3; ++c)
          b[c] |= uint8_t(diff ? clampDifference(s[2 - c] - (b[c] >> 3)) & 7 : s[2 - c] >> 1);
      }
      break;
    }
    case AtfJpegXrRole::kPvrtcOpaque:
    case AtfJpegXrRole::kPvrtc: {
      const bool opaque = p.role == AtfJpegXrRole::kPvrtcOpaque;
      const uint32_t v = second ? uint32_t(s[2]) << 26 | uint32_t(s[1]) << 21 | uint32_t(s[0]) << 16 |
                                      (opaque ? 0x80000000u : 0)
                                : uint32_t(s[2] << 10 | s[1] << 5 | (s[0] & 0x1E)) | (opaque ? 0x8000u : 0);
      orLe32(b + 4, v);
      break;
    }
    case AtfJpegXrRole::kEtc2:
      mergeEtc2(b, s, second, p.formatCode);
      break;
    case AtfJpegXrRole::kEtc2Eac:
      if (gray)
        b[0] |= uint8_t(s[0]);
      else
        mergeEtc2(b + 8, s, second, p.formatCode);
      break;
    case AtfJpegXrRole::kNone:
    case AtfJpegXrRole::kPixels:
      break;
  }
}

// The size a plane's image may have at most.
void expectedSize(const AtfJpegXrPlane& p, uint32_t* w, uint32_t* h) {
  *w = p.across;
  if (p.role == AtfJpegXrRole::kPixels ||
      (p.role == AtfJpegXrRole::kEtc2Eac && p.pixelFormat == AtfPixelFormat::kGray8))
    *h = p.down;
  else
    *h = p.down * 2;
}

}  // namespace atf_jpegxr

using namespace atf_jpegxr;

namespace atf_jpegxr {

// Merges image rows [top, end) of the decoded image into the plane's destination.
void mergeRows(const AtfJpegXrPlane& plane, const JpegXrPixels& px, uint32_t top, uint32_t end) {
  const bool is565 = px.bytesPerPixel == 2 && plane.pixelFormat == AtfPixelFormat::kBgr565;
  for (uint32_t y = top; y < end; ++y)
    for (uint32_t x = 0; x < px.width; ++x) {
      Samples v = samplesAt(px, x, y);
      if (px.bytesPerPixel == 2) {
        const uint8_t* q = px.bytes.data() + (size_t(y) * px.width + x) * 2;
        const int w = q[0] | q[1] << 8;
        if (is565)
          v.s[0] = w >> 11, v.s[1] = (w >> 5) & 63, v.s[2] = w & 31;
        else
          v.s[0] = (w >> 10) & 31, v.s[1] = (w >> 5) & 31, v.s[2] = w & 31;
        v.s[3] = 255;
      }
      mergePixel(plane, x, y, px.height, v.s);
    }
}

// Whether the image's upper and lower halves describe the same blocks.
bool hasHalves(const AtfJpegXrPlane& p) {
  return p.role != AtfJpegXrRole::kPixels &&
         !(p.pixelFormat == AtfPixelFormat::kGray8 && p.role == AtfJpegXrRole::kEtc2Eac);
}

// The parallel path: the tile rows are merged on the workers, in batches of at most four rows taken in
// order. Rows of an image's two halves merge into the same blocks (and the second colour of ETC1 and
// differential ETC2 blocks is computed from the first), so a batch never holds rows of both halves, and a
// tile row spanning the middle runs alone. False when the path is not taken.
bool mergeTileRowsInParallel(const AtfJpegXrPlane& plane, const JpegXrPixels& px, const JpegXrTiling& t) {
  if (!plane.workers || t.tileRows < 2 || t.tileRows > JpegXrTiling::kMaxTileRows) return false;
  const uint32_t limit = plane.formatCode == 2 || plane.formatCode == 12 ? t.tileRows / 2 : 15;
  if (limit < 2) return false;
  const uint32_t middle = hasHalves(plane) ? px.height / 2 : 0;
  auto rowEnd = [&](uint32_t i) { return i + 1 < t.tileRows ? t.rowTop[i + 1] : px.height; };
  // 0: wholly in the upper half, 1: across the middle, 2: wholly in the lower half (or no halves).
  auto sideOf = [&](uint32_t i) { return rowEnd(i) <= middle ? 0 : t.rowTop[i] < middle ? 1 : 2; };
  host::BackgroundThread* workers[4] = {};
  AtfJpegXrTileJob jobs[4];
  registerAtfJobHandlers();
  uint32_t next = 0;
  while (next < t.tileRows) {
    const int side = sideOf(next);
    uint32_t batch = 1;
    while (side != 1 && batch < std::min(4u, limit) && next + batch < t.tileRows &&
           sideOf(next + batch) == side)
      ++batch;
    const int taken = plane.workers->acquire(int(batch), workers, true);
    if (taken == 0) {
      if (next == 0) return false;
      // Every worker went elsewhere: this thread merges the next row itself.
      mergeRows(plane, px, t.rowTop[next], rowEnd(next));
      ++next;
      continue;
    }
    for (int i = 0; i < taken; ++i, ++next) {
      jobs[i] = {&plane, &px, t.rowTop[next], rowEnd(next)};
      workers[i]->post(host::kJobTexture7, &jobs[i]);
    }
    for (int i = 0; i < taken; ++i) workers[i]->waitDone();
  }
  return true;
}

}  // namespace atf_jpegxr

bool decodeAtfJpegXrPlane(const AtfJpegXrPlane& plane) {
  JpegXrContainer c;
  if (!parseJpegXrContainer(plane.data, plane.length, &c)) return false;
  uint32_t maxW = 0, maxH = 0;
  expectedSize(plane, &maxW, &maxH);
  if (!c.knownGuid || c.pixelFormat != guidByteOf(plane.pixelFormat) || c.width > maxW || c.height > maxH)
    return false;
  JpegXrPixels px;
  if (!decodeJpegXrPixels(plane.data, plane.length, c, &px)) return false;
  JpegXrTiling tiling;
  if (readJpegXrTiling(plane.data, plane.length, c, &tiling) && mergeTileRowsInParallel(plane, px, tiling))
    return true;
  mergeRows(plane, px, 0, px.height);
  return true;
}

void runAtfJpegXrTileRow(AtfJpegXrTileJob* job) {
  mergeRows(*job->plane, *job->pixels, job->top, job->end);
}

}  // namespace coreplayer
