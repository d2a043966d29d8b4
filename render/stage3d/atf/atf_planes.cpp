// Section and plane decoding. Each section is a fixed list of planes (kSections); a plane's length field is
// 24 or 32 bits by container version. Raw planes are copied, LZMA planes are decompressed to exactly the size
// their block count fixes and merged into the blocks, and JPEG XR planes go to atf_jpegxr_plane. A plane
// whose blocks would not fit the destination fails before anything is decompressed, so no plane allocates
// more than a fraction of the output the reader already accepted.
#include "render/stage3d/atf/atf_planes.h"

#include <cstring>
#include <memory>
#include <mutex>

#include "LzmaDec.h"
#include "platform/host/threads/background_threads.h"
#include "render/stage3d/atf/atf_jpegxr_plane.h"

namespace coreplayer {
namespace atf_planes {

enum class Plane : uint8_t {
  kRaw,
  kBit1,         // B3 |= byte
  kBit0,         // the three PVRTC bits
  kWord1,        // word 0 = word
  kWord0,        // word 1 = word
  kMode,         // the last byte of the block = 2 bits
  kEacTable,     // B1 |= byte
  kIndex6,       // B2..B7 = 6 bytes (EAC and DXT5 alpha indices)
  kColourTable,  // B11 |= byte
  kColourIndex,  // B12..B15 = word
  kJpegXr,
};

struct PlaneSpec {
  Plane kind;
  AtfJpegXrRole role = AtfJpegXrRole::kNone;
  AtfPixelFormat pixelFormat = AtfPixelFormat::kNone;
  bool deferred = false;  // applied after the section's JPEG XR planes (the mode plane sections' indices)
};

struct SectionSpec {
  AtfSection section;
  int family;
  uint32_t blockBytes;
  PlaneSpec planes[8];
  int count;
};

using R = AtfJpegXrRole;
using F = AtfPixelFormat;

const SectionSpec kSections[] = {
    {AtfSection::kDxt1Raw, 0, 8, {{Plane::kRaw}}, 1},
    {AtfSection::kDxt5Raw, 0, 16, {{Plane::kRaw}}, 1},
    {AtfSection::kPvrtcRaw, 1, 8, {{Plane::kRaw}}, 1},
    {AtfSection::kEtc1Raw, 2, 8, {{Plane::kRaw}}, 1},
    {AtfSection::kEtc2Raw, 3, 8, {{Plane::kRaw}}, 1},
    {AtfSection::kEtc2EacRaw, 3, 16, {{Plane::kRaw}}, 1},
    {AtfSection::kDxt1, 0, 8, {{Plane::kWord0}, {Plane::kJpegXr, R::kDxt1, F::kBgr565}}, 2},
    {AtfSection::kDxt5,
     0,
     16,
     {{Plane::kIndex6},
      {Plane::kJpegXr, R::kDxt5, F::kGray8},
      {Plane::kColourIndex},
      {Plane::kJpegXr, R::kDxt5, F::kBgr565}},
     4},
    {AtfSection::kPvrtc,
     1,
     8,
     {{Plane::kBit0}, {Plane::kWord1}, {Plane::kJpegXr, R::kPvrtcOpaque, F::kBgr555}},
     3},
    {AtfSection::kPvrtcAlpha,
     1,
     8,
     {{Plane::kBit0}, {Plane::kWord1}, {Plane::kJpegXr, R::kPvrtc, F::kBgr555}},
     3},
    {AtfSection::kEtc1, 2, 8, {{Plane::kBit1}, {Plane::kWord0}, {Plane::kJpegXr, R::kEtc1, F::kBgr555}}, 3},
    {AtfSection::kEtc2, 3, 8, {{Plane::kBit1}, {Plane::kWord0}, {Plane::kJpegXr, R::kEtc2, F::kBgr24}}, 3},
    {AtfSection::kEtc2ModePlane,
     3,
     8,
     {{Plane::kBit1},
      {Plane::kMode},
      {Plane::kWord0, R::kNone, F::kNone, true},
      {Plane::kJpegXr, R::kEtc2, F::kBgr24}},
     4},
    {AtfSection::kEtc2Eac,
     3,
     16,
     {{Plane::kEacTable},
      {Plane::kIndex6},
      {Plane::kJpegXr, R::kEtc2Eac, F::kGray8},
      {Plane::kColourTable},
      {Plane::kColourIndex},
      {Plane::kJpegXr, R::kEtc2Eac, F::kBgr24}},
     6},
    {AtfSection::kEtc2EacModePlane,
     3,
     16,
     {{Plane::kEacTable},
      {Plane::kIndex6},
      {Plane::kJpegXr, R::kEtc2Eac, F::kGray8},
      {Plane::kColourTable},
      {Plane::kMode},
      {Plane::kColourIndex, R::kNone, F::kNone, true},
      {Plane::kJpegXr, R::kEtc2Eac, F::kBgr24}},
     7},
};

const SectionSpec& specOf(AtfSection s) {
  return kSections[int(s)];
}

// The bytes a plane of this kind decompresses to for n blocks.
uint64_t planeBytes(Plane kind, uint64_t n, uint32_t blockBytes) {
  switch (kind) {
    case Plane::kRaw:
      return n * blockBytes;
    case Plane::kBit1:
    case Plane::kBit0:
    case Plane::kEacTable:
    case Plane::kColourTable:
      return n;
    case Plane::kWord1:
    case Plane::kWord0:
    case Plane::kColourIndex:
      return n * 4;
    case Plane::kIndex6:
      return n * 6;
    case Plane::kMode:
      return (n + 3) / 4;
    case Plane::kJpegXr:
      return 0;
  }
  return 0;
}

void* lzmaAllocate(void*, size_t size) {
  return ::operator new(size, std::nothrow);
}
void lzmaRelease(void*, void* address) {
  ::operator delete(address);
}
ISzAlloc gAtfLzmaAllocator{lzmaAllocate, lzmaRelease};

// An LZMA plane (5 property bytes, then the stream without a size field) into exactly `expected` bytes.
std::unique_ptr<uint8_t[]> inflatePlane(const uint8_t* plane, uint32_t length, uint64_t expected) {
  if (length < LZMA_PROPS_SIZE || expected == 0) return nullptr;
  std::unique_ptr<uint8_t[]> out(new (std::nothrow) uint8_t[expected]);
  if (!out) return nullptr;
  SizeT outLength = expected;
  SizeT inLength = length - LZMA_PROPS_SIZE;
  ELzmaStatus status;
  const SRes rc = LzmaDecode(out.get(), &outLength, plane + LZMA_PROPS_SIZE, &inLength, plane,
                             LZMA_PROPS_SIZE, LZMA_FINISH_ANY, &status, &gAtfLzmaAllocator);
  // A short output is a damaged plane: the blocks it leaves unset would decode as whatever the other planes
  // put there.
  if (rc != SZ_OK || outLength != expected) return nullptr;
  return out;
}

// Merges a decompressed plane of n blocks into the blocks.
void mergePlane(Plane kind, const uint8_t* v, uint64_t n, uint8_t* blocks, uint32_t blockBytes) {
  for (uint64_t i = 0; i < n; ++i) {
    uint8_t* b = blocks + i * blockBytes;
    switch (kind) {
      case Plane::kBit1:
        b[3] |= v[i];
        break;
      case Plane::kBit0:
        b[4] |= v[i] & 1;
        b[5] |= uint8_t((v[i] >> 1 & 1) << 7);
        b[7] |= uint8_t((v[i] >> 2 & 1) << 7);
        break;
      case Plane::kWord1:
        std::memcpy(b, v + i * 4, 4);
        break;
      case Plane::kWord0:
        std::memcpy(b + 4, v + i * 4, 4);
        break;
      case Plane::kMode:
        b[blockBytes - 1] = uint8_t((v[i / 4] >> ((i % 4) * 2)) & 3);
        break;
      case Plane::kEacTable:
        b[1] |= v[i];
        break;
      case Plane::kIndex6:
        std::memcpy(b + 2, v + i * 6, 6);
        break;
      case Plane::kColourTable:
        b[11] |= v[i];
        break;
      case Plane::kColourIndex:
        std::memcpy(b + 12, v + i * 4, 4);
        break;
      case Plane::kRaw:
      case Plane::kJpegXr:
        break;
    }
  }
}

bool lzmaPlane(Plane kind, const uint8_t* plane, uint32_t length, uint32_t across, uint32_t down,
               uint8_t* blocks, size_t blocksSize, uint32_t blockBytes) {
  const uint64_t n = uint64_t(across) * down;
  if (n * blockBytes > blocksSize) return false;
  std::unique_ptr<uint8_t[]> v = inflatePlane(plane, length, planeBytes(kind, n, blockBytes));
  if (!v) return false;
  mergePlane(kind, v.get(), n, blocks, blockBytes);
  return true;
}

void runJob(AtfJobRecord* job, Plane kind) {
  if (!lzmaPlane(kind, job->plane, job->length, job->across, job->down, job->blocks, job->blocksSize,
                 job->blockBytes))
    job->failed.store(true);
}

bool readLength(const AtfSectionReader& r, uint32_t* out) {
  const uint64_t width = r.version == 0 ? 3 : 4;
  const uint64_t at = *r.cursor;
  if (at > r.size || r.size - at < width) return false;
  uint32_t v = 0;
  for (uint64_t i = 0; i < width; ++i) v = v << 8 | r.data[at + i];
  *r.cursor = at + width;
  *out = v;
  return true;
}

}  // namespace atf_planes

using namespace atf_planes;

int atfSectionFamily(AtfSection s) {
  return specOf(s).family;
}

int atfSectionsOf(uint8_t formatCode, uint8_t version, AtfSection* out) {
  const bool etc2 = version >= 3;
  int n = 0;
  switch (formatCode) {
    case 2:
    case 12:
      out[n++] = AtfSection::kDxt1;
      out[n++] = AtfSection::kPvrtc;
      out[n++] = AtfSection::kEtc1;
      if (etc2) out[n++] = formatCode == 2 ? AtfSection::kEtc2 : AtfSection::kEtc2ModePlane;
      break;
    case 3:
      out[n++] = AtfSection::kDxt1Raw;
      out[n++] = AtfSection::kPvrtcRaw;
      out[n++] = AtfSection::kEtc1Raw;
      if (etc2) out[n++] = AtfSection::kEtc2Raw;
      break;
    case 4:
    case 10:
    case 13:
      out[n++] = AtfSection::kDxt5;
      out[n++] = AtfSection::kPvrtcAlpha;
      out[n++] = AtfSection::kEtc1;
      if (etc2) out[n++] = formatCode == 13 ? AtfSection::kEtc2EacModePlane : AtfSection::kEtc2Eac;
      break;
    case 5:
    case 11:
      out[n++] = AtfSection::kDxt5Raw;
      out[n++] = AtfSection::kPvrtcRaw;
      out[n++] = AtfSection::kEtc1Raw;
      if (etc2) out[n++] = AtfSection::kEtc2EacRaw;
      break;
    default:
      break;
  }
  return n;
}

bool readAtfSection(const AtfSectionReader& r, AtfSection section, bool decode, bool* empty) {
  const SectionSpec& spec = specOf(section);
  *empty = true;
  struct Pending {
    const uint8_t* plane = nullptr;
    uint32_t length = 0;
    Plane kind = Plane::kRaw;
  } deferred;
  // The DXT1 index plane runs on a worker while this thread decodes the colour image.
  AtfJobRecord job;
  host::BackgroundThread* worker = nullptr;
  auto finishWorker = [&]() {
    if (!worker) return true;
    worker->waitDone();
    worker = nullptr;
    return !job.failed.load();
  };
  bool ok = true;
  for (int i = 0; i < spec.count && ok; ++i) {
    const PlaneSpec& p = spec.planes[i];
    uint32_t length = 0;
    if (!readLength(r, &length)) {
      if (decode) {
        ok = false;
        break;
      }
      // Past the end: every later read of a length fails too.
      *r.cursor = r.size + 1;
      continue;
    }
    if (!decode) {
      *r.cursor += length;
      continue;
    }
    if (length > r.size - *r.cursor) {
      ok = false;
      break;
    }
    const uint8_t* plane = r.data + *r.cursor;
    *r.cursor += length;
    if (length == 0) continue;
    *empty = false;
    if (p.kind == Plane::kRaw) {
      const uint64_t expected = uint64_t(r.across) * r.down * spec.blockBytes;
      if (length != expected || expected > r.blocksSize) {
        ok = false;
        break;
      }
      std::memcpy(r.blocks, plane, length);
    } else if (p.kind == Plane::kJpegXr) {
      AtfJpegXrPlane x;
      x.data = plane;
      x.length = length;
      x.role = p.role;
      x.pixelFormat = p.pixelFormat;
      x.formatCode = r.formatCode;
      x.across = r.across;
      x.down = r.down;
      x.blocks = r.blocks;
      x.blocksSize = r.blocksSize;
      x.workers = r.workers;
      ok = decodeAtfJpegXrPlane(x);
    } else if (p.deferred) {
      deferred = {plane, length, p.kind};
    } else if (section == AtfSection::kDxt1 && p.kind == Plane::kWord0 && r.workers &&
               r.workers->acquire(1, &worker, false) == 1) {
      job.plane = plane;
      job.length = length;
      job.across = r.across;
      job.down = r.down;
      job.variant = 0;
      job.blocks = r.blocks;
      job.blocksSize = r.blocksSize;
      job.blockBytes = 8;
      registerAtfJobHandlers();
      worker->post(host::kJobTexture9, &job);
    } else {
      ok = lzmaPlane(p.kind, plane, length, r.across, r.down, r.blocks, r.blocksSize, spec.blockBytes);
    }
  }
  if (!finishWorker()) ok = false;
  if (ok && deferred.plane)
    ok = lzmaPlane(deferred.kind, deferred.plane, deferred.length, r.across, r.down, r.blocks, r.blocksSize,
                   spec.blockBytes);
  return ok;
}

void decodeAtfBitPlane(AtfJobRecord* job) {
  runJob(job, job->variant ? Plane::kBit1 : Plane::kBit0);
}

void decodeAtfWordPlane(AtfJobRecord* job) {
  runJob(job, job->variant ? Plane::kWord1 : Plane::kWord0);
}

void registerAtfJobHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    host::setBackgroundJobHandler(host::kJobTexture7,
                                  [](void* d) { runAtfJpegXrTileRow(static_cast<AtfJpegXrTileJob*>(d)); });
    host::setBackgroundJobHandler(host::kJobTexture8,
                                  [](void* d) { decodeAtfBitPlane(static_cast<AtfJobRecord*>(d)); });
    host::setBackgroundJobHandler(host::kJobTexture9,
                                  [](void* d) { decodeAtfWordPlane(static_cast<AtfJobRecord*>(d)); });
  });
}

}  // namespace coreplayer
