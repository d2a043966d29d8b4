// Fuzzes what a texture or buffer upload does with script data: the first bytes choose a source and target
// format, the compressed encoding, a width and a stride; the rest is the pixel data, whose length fixes how
// many rows there are. The conversion must answer a whole buffer (rowBytes for each pixel row, or for each
// row of blocks) or none. The same bytes then drive the upload-range list and the index bounds of a buffer,
// whose ranges must stay ascending and disjoint inside the count. Never a crash, a hang or unbounded memory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "render/stage3d/null_device3d.h"
#include "render/stage3d/pixel_convert.h"
#include "render/stage3d/upload_ranges.h"
#include "vm/gc/fixed_malloc.h"

namespace {

void checkRanges(const coreplayer::UploadRangeList& list) {
  uint32_t floor = 0;
  for (const coreplayer::UploadRange* n = list.head; n; n = n->next) {
    if (n->start < floor || n->end <= n->start || n->end > list.count) std::abort();
    floor = n->end;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static coreplayer::NullDevice3D& device = *new coreplayer::NullDevice3D(false);
  if (size < 8 || size > 1 << 16) return 0;
  const uint32_t sourceFormat = data[0] % 12;
  const uint32_t targetFormat = data[1] % 17;
  const uint32_t encoding = (data[2] & 1) ? 1 : (data[2] & 2) ? 16 : 0;
  const int32_t width = 1 + data[3] % 64;
  const int32_t stride = int32_t(data[4] | (data[5] << 8)) - 64;
  const uint8_t* pixels = data + 8;
  const size_t length = size - 8;
  // As many whole rows as the data holds at that stride (the callers guarantee stride x height bytes).
  const int32_t height = stride > 0 ? int32_t(length / size_t(stride)) : 1;

  coreplayer::Texture3DBase* texture = device.createTexture(width, height, targetFormat, false, 0);
  // The null texture keeps no encoding; the block paths are reached through a texture of the core's.
  struct Encoded final : coreplayer::Texture3DResource {
    using Texture3DResource::Texture3DResource;
    bool uploadFromBitmap(coreplayer::Canvas*, uint32_t, uint32_t) override { return true; }
  } encoded(nullptr, width, height, targetFormat);
  encoded.setCompressedEncoding(encoding);
  if (stride > 0 && height > 0 && size_t(stride) * size_t(height) <= length) {
    for (const coreplayer::Texture3DBase* t : {static_cast<coreplayer::Texture3DBase*>(texture),
                                               static_cast<coreplayer::Texture3DBase*>(&encoded)}) {
      size_t rowBytes = 0;
      uint8_t* out = coreplayer::convertTexturePixels(*t, pixels, sourceFormat, stride, width, height,
                                                      targetFormat, &rowBytes);
      if (out) {
        // Every byte of the answer is there to read: one row per pixel row, or per row of 4 x 4 blocks.
        const bool blocks =
            targetFormat == 6 || targetFormat == 8 || targetFormat == 12 || targetFormat == 13;
        const size_t rows = blocks ? (size_t(height) + 3) / 4 : size_t(height);
        volatile uint8_t sink = out[rowBytes * rows - 1];
        (void)sink;
      }
      QZgc::systemFree(out);
    }
  }
  texture->release();

  coreplayer::IndexBuffer3DResource* ib = device.createIndexBuffer(uint32_t(width) * 4, 0);
  for (size_t i = 0; i + 4 <= length; i += 4) {
    const uint32_t start = pixels[i] | (pixels[i + 1] << 8);
    const uint32_t count = pixels[i + 2] | (pixels[i + 3] << 8);
    coreplayer::markRangeUploaded(ib->ranges, start % 300, (i & 4) ? count : count | 0xFFFF0000u);
    checkRanges(ib->ranges);
  }
  uint16_t indices[256];
  const uint32_t n = uint32_t(length / 2 < 256 ? length / 2 : 256);
  std::memcpy(indices, pixels, n * 2);
  if (coreplayer::trackIndexBounds(*ib, indices, nullptr, n) && n > 0 &&
      ib->smallestIndex > ib->largestIndex) {
    std::abort();
  }
  ib->release();
  return 0;
}
