// The Spark picture header.
#include "media/codecs/spark_header.h"

#include "media/codecs/spark_decoder.h"

namespace coreplayer::vcodec::spark {

namespace {
struct FixedSize {
  int32_t code, width, height;
};
constexpr FixedSize kFixedSizes[] = {
    {2, 352, 288}, {3, 176, 144}, {4, 128, 96}, {5, 320, 240}, {6, 160, 120}};
}  // namespace

int32_t readHeader(SparkBitstream& b, SparkHeader* h) {
  if (b.bitsLeft() < 17 || b.readBits(17) != 1) return kCodecInvalidData;
  h->version = int32_t(b.readBits(5));
  if (h->version > 1) return kCodecInvalidData;
  h->temporalReference = int32_t(b.readBits(8));
  const int32_t size = int32_t(b.readBits(3));
  if (size == 0 || size == 1) {
    const int32_t bits = size == 0 ? 8 : 16;
    h->width = int32_t(b.readBits(bits));
    h->height = int32_t(b.readBits(bits));
  } else if (size == 7) {
    return kCodecInvalidData;
  } else {
    for (const FixedSize& f : kFixedSizes)
      if (f.code == size) h->width = f.width, h->height = f.height;
  }
  if (b.status) return b.takeStatus();
  // A custom size may ask for a frame store of gigabytes: refused like any invalid header.
  if (h->width == 0 || h->height == 0 || int64_t{h->width} * h->height > kSparkMaxArea)
    return kCodecInvalidData;
  h->type = int32_t(b.readBits(2));
  h->deblocking = int32_t(b.readBits(1));
  h->quantiser = int32_t(b.readBits(5));
  while (!b.status && b.readBits(1)) b.readBits(8);
  if (b.status) return b.takeStatus();
  // Type 3 is not a picture of the format: no content to publish.
  if (h->type == 3) return kCodecInvalidData;
  return kCodecOk;
}

int32_t sizeCodeFor(int32_t width, int32_t height) {
  for (const FixedSize& f : kFixedSizes)
    if (f.width == width && f.height == height) return f.code;
  return width < 256 && height < 256 ? 0 : 1;
}

void writeHeader(SparkBitstream& b, const SparkHeader& h) {
  b.writeBits(33, 22);  // the start code and version 1
  b.writeBits(uint32_t(h.temporalReference) & 0xFF, 8);
  const int32_t code = sizeCodeFor(h.width, h.height);
  b.writeBits(uint32_t(code), 3);
  if (code < 2) {
    const int32_t bits = code == 0 ? 8 : 16;
    b.writeBits(uint32_t(h.width), bits);
    b.writeBits(uint32_t(h.height), bits);
  }
  b.writeBits(uint32_t(h.type), 2);
  b.writeBits(uint32_t(h.deblocking), 1);
  b.writeBits(uint32_t(h.quantiser), 5);
  b.writeBits(0, 1);
}

}  // namespace coreplayer::vcodec::spark
