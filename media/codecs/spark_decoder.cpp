// The Spark decoder: the context with its two bordered frame buffers, the picture header, and the macroblock
// layer of I and P pictures (types, patterns, quantiser changes, vectors, coefficient events). The sample
// arithmetic is spark_reconstruction.cpp's.
//
// Decoding stops at the first failed read: the packet is then refused whatever follows, and a P picture's
// stuffing loop cannot spin on a read that consumes nothing.
#include "media/codecs/spark_decoder.h"

#include <cstring>
#include <new>

#include "media/codecs/spark_bitstream.h"
#include "media/codecs/spark_header.h"
#include "media/codecs/spark_reconstruction.h"
#include "media/codecs/spark_tables.h"

namespace coreplayer::vcodec {

namespace {

using spark::MacroblockVectors;

constexpr int32_t kBorder = 16;

struct SparkDecoderContext {
  int32_t codedWidth = 0, codedHeight = 0, mbCount = 0, picturesDecoded = 0;
  SparkBitstream* reader = nullptr;
  int32_t width = 0, height = 0;
  int32_t mbColumns = 0, mbRows = 0;
  int16_t* mbTypes = nullptr;
  int32_t* mbQuantisers = nullptr;
  MacroblockVectors* vectors = nullptr;
  int32_t current = 0;
  uint8_t* planes[2][3] = {};  // origins inside the bordered allocations
  uint8_t* raw[2][3] = {};
  int32_t lumaStride = 0, chromaStride = 0;
  int32_t deblocking = 0;
  int16_t scratch[384] = {};  // luma 16 x 16, then Cb and Cr 8 x 8
  bool trees = false;
};

void destroyContext(SparkDecoderContext* c) {
  if (!c) return;
  for (auto& buffer : c->raw)
    for (uint8_t* p : buffer) codecFreeAligned(p);
  codecFree(c->mbTypes);
  codecFree(c->mbQuantisers);
  codecFree(c->vectors);
  if (c->reader) {
    c->reader->~SparkBitstream();
    codecFree(c->reader);
  }
  if (c->trees) spark::releaseCodeTrees();
  c->~SparkDecoderContext();
  codecFree(c);
}

SparkDecoderContext* createContext(int32_t width, int32_t height) {
  void* memory = codecAllocZeroed(sizeof(SparkDecoderContext), 0);
  if (!memory) return nullptr;
  auto* c = new (memory) SparkDecoderContext();
  spark::acquireCodeTrees();
  c->trees = true;
  void* reader = codecAllocZeroed(sizeof(SparkBitstream), 0);
  if (!reader) {
    destroyContext(c);
    return nullptr;
  }
  c->reader = new (reader) SparkBitstream();
  c->width = width, c->height = height;
  if (width <= 0 || height <= 0) return c;
  if (int64_t{width} * height > kSparkMaxArea) {
    destroyContext(c);
    return nullptr;
  }
  c->codedWidth = (width + 15) & ~15;
  c->codedHeight = (height + 15) & ~15;
  c->mbColumns = c->codedWidth / 16, c->mbRows = c->codedHeight / 16;
  c->mbCount = c->mbColumns * c->mbRows;
  c->lumaStride = c->codedWidth + 2 * kBorder;
  c->chromaStride = c->codedWidth / 2 + 2 * kBorder;
  const size_t lumaBytes = size_t(c->lumaStride) * (c->codedHeight + 2 * kBorder);
  const size_t chromaBytes = size_t(c->chromaStride) * (c->codedHeight / 2 + 2 * kBorder);
  for (int32_t b = 0; b < 2; b++) {
    for (int32_t p = 0; p < 3; p++) {
      const size_t bytes = p == 0 ? lumaBytes : chromaBytes;
      const int32_t stride = p == 0 ? c->lumaStride : c->chromaStride;
      auto* plane = static_cast<uint8_t*>(codecAllocAligned(bytes, 32));
      if (!plane) {
        destroyContext(c);
        return nullptr;
      }
      // A P picture before any I picture predicts from mid-grey.
      std::memset(plane, 127, bytes);
      c->raw[b][p] = plane;
      c->planes[b][p] = plane + kBorder * stride + kBorder;
    }
  }
  c->mbTypes = static_cast<int16_t*>(codecAllocZeroed(sizeof(int16_t) * c->mbCount, 0));
  c->mbQuantisers = static_cast<int32_t*>(codecAllocZeroed(sizeof(int32_t) * c->mbCount, 0));
  c->vectors = static_cast<MacroblockVectors*>(codecAllocZeroed(sizeof(MacroblockVectors) * c->mbCount, 0));
  if (!c->mbTypes || !c->mbQuantisers || !c->vectors) {
    destroyContext(c);
    return nullptr;
  }
  return c;
}

// The state of one picture's macroblock layer.
struct PictureDecode {
  SparkDecoderContext& c;
  SparkBitstream& b;
  const spark::SparkCodeTrees& trees;
  int32_t version;
  int32_t quantiser;
  uint8_t* const* out;  // Y, U, V of the picture being decoded
  uint8_t* const* ref;

  bool failed() const { return b.status != 0; }

  // One coefficient event; a code that cannot be read ends the block (the reader keeps the failure).
  void event(bool* last, int32_t* run, int32_t* level) {
    int32_t code = 0;
    if (!b.readCode(trees.tcoef, &code)) {
      *last = true, *run = 0, *level = 0;
      return;
    }
    if (code == spark::kTcoefEscape) {
      int32_t bits = 8;
      if (version == 1) bits = b.readBits(1) ? 11 : 7;
      *last = b.readBits(1) != 0;
      *run = int32_t(b.readBits(6));
      *level = b.readSigned(bits);
      return;
    }
    *last = code >= spark::kTcoefFirstLast;
    *run = spark::kTcoefRun[code];
    *level = b.readBits(1) ? -spark::kTcoefLevel[code] : spark::kTcoefLevel[code];
  }

  // Events from scan position `first` into the coefficients; false when one passes position 63.
  bool coefficients(int32_t first, int32_t* coefficients) {
    const int16_t* row = spark::dequantRow(quantiser);
    for (int32_t pos = first;;) {
      bool last = false;
      int32_t run = 0, level = 0;
      event(&last, &run, &level);
      if (failed()) return false;
      pos += run;
      if (pos > 63) return false;
      coefficients[spark::kZigzag[pos]] = spark::dequantise(row, level < -1024 ? -1024 : level);
      pos++;
      if (last) return true;
    }
  }

  void intraBlock(uint8_t* dst, ptrdiff_t stride, bool coded) {
    int32_t dc = int32_t(b.readBits(8));
    if (dc == 255) dc = 128;
    if (failed()) return;
    if (!coded) {
      spark::fillBlock(dst, stride, uint8_t(dc));
      return;
    }
    int32_t coeff[64] = {};
    coeff[0] = dc * 8;
    // A block whose events pass position 63 is abandoned: nothing is written for it.
    if (coefficients(1, coeff)) spark::inverseTransformIntra(coeff, dst, stride);
  }

  void intraMacroblock(int32_t mbX, int32_t mbY, int32_t cbpc, int32_t cbpy) {
    const ptrdiff_t ls = c.lumaStride, cs = c.chromaStride;
    uint8_t* y = out[0] + mbY * 16 * ls + mbX * 16;
    for (int32_t k = 0; k < 4 && !failed(); k++)
      intraBlock(y + (k >> 1) * 8 * ls + (k & 1) * 8, ls, (cbpy >> (3 - k)) & 1);
    if (!failed()) intraBlock(out[1] + mbY * 8 * cs + mbX * 8, cs, cbpc & 2);
    if (!failed()) intraBlock(out[2] + mbY * 8 * cs + mbX * 8, cs, cbpc & 1);
  }

  void changeQuantiser() { quantiser += spark::kQuantiserChange[b.readBits(2)]; }

  int32_t decodeI() {
    for (int32_t mb = 0; mb < c.mbCount; mb++) {
      int32_t mcbpc = 0, cbpy = 0;
      do {
        if (!b.readCode(trees.intraMcbpc, &mcbpc)) return 0;
      } while (mcbpc == spark::kIntraStuffing);
      if (!b.readCode(trees.cbpy, &cbpy)) return 0;
      if (mcbpc & 4) changeQuantiser();
      quantiser = quantiser < 1 ? 1 : quantiser > 31 ? 31 : quantiser;
      intraMacroblock(mb % c.mbColumns, mb / c.mbColumns, mcbpc & 3, cbpy);
      if (failed()) return 0;
      c.mbQuantisers[mb] = quantiser;
    }
    return 0;
  }

  bool readVector(int32_t mbX, int32_t mbY, int32_t block, int32_t* v) {
    int32_t px = 0, py = 0, dx = 0, dy = 0;
    spark::predictVector(c.vectors, c.mbColumns, mbX, mbY, block, &px, &py);
    if (!b.readCode(trees.mvd, &dx) || !b.readCode(trees.mvd, &dy)) return false;
    v[0] = spark::wrapVector(px + dx);
    v[1] = spark::wrapVector(py + dy);
    return true;
  }

  void interMacroblock(int32_t mbX, int32_t mbY, bool four, int32_t cbp) {
    MacroblockVectors& mv = c.vectors[mbY * c.mbColumns + mbX];
    if (four) {
      for (int32_t k = 0; k < 4; k++)
        if (!readVector(mbX, mbY, k, mv.v[k])) return;
    } else {
      if (!readVector(mbX, mbY, 0, mv.v[0])) return;
      for (int32_t k = 1; k < 4; k++) mv.v[k][0] = mv.v[0][0], mv.v[k][1] = mv.v[0][1];
    }
    // Residuals of the coded blocks (bit 5 Cb, bit 4 Cr, bits 3..0 the luma blocks).
    static constexpr int32_t kOffset[6] = {0, 8, 128, 136, 256, 320};
    for (int32_t k = 0; k < 6; k++) {
      const bool coded = k < 4 ? (cbp >> (3 - k)) & 1 : (cbp >> (k == 4 ? 5 : 4)) & 1;
      if (!coded) continue;
      int32_t coeff[64] = {};
      const ptrdiff_t stride = k < 4 ? 16 : 8;
      const bool complete = coefficients(0, coeff);
      if (failed()) return;
      if (complete) {
        spark::inverseTransformResidual(coeff, c.scratch + kOffset[k], stride);
      } else {
        // An abandoned block adds nothing, not what an earlier macroblock left in the scratch.
        for (int32_t r = 0; r < 8; r++) std::memset(c.scratch + kOffset[k] + r * stride, 0, 16);
      }
    }
    const ptrdiff_t ls = c.lumaStride, cs = c.chromaStride;
    const int32_t x = mbX * 16, y = mbY * 16;
    int32_t sumX = 0, sumY = 0;
    for (int32_t k = 0; k < 4; k++) {
      const int32_t vx = mv.v[k][0], vy = mv.v[k][1];
      sumX += vx, sumY += vy;
      const int32_t bx = x + (k & 1) * 8, by = y + (k >> 1) * 8;
      uint8_t* dst = out[0] + by * ls + bx;
      spark::predictBlock(ref[0] + (by + (vy >> 1)) * ls + bx + (vx >> 1), ls, vx & 1, vy & 1, dst, ls, 8);
      if ((cbp >> (3 - k)) & 1) spark::addResidual(dst, ls, c.scratch + kOffset[k], 16);
    }
    const int32_t cx = four ? spark::chromaVectorFour(sumX) : spark::chromaVectorOne(mv.v[0][0]);
    const int32_t cy = four ? spark::chromaVectorFour(sumY) : spark::chromaVectorOne(mv.v[0][1]);
    for (int32_t p = 1; p <= 2; p++) {
      uint8_t* dst = out[p] + mbY * 8 * cs + mbX * 8;
      spark::predictBlock(ref[p] + (mbY * 8 + (cy >> 1)) * cs + mbX * 8 + (cx >> 1), cs, cx & 1, cy & 1, dst,
                          cs, 8);
      if ((cbp >> (p == 1 ? 5 : 4)) & 1) spark::addResidual(dst, cs, c.scratch + kOffset[3 + p], 8);
    }
  }

  int32_t decodeP() {
    const ptrdiff_t ls = c.lumaStride, cs = c.chromaStride;
    spark::extendBorders(ref[0], c.codedWidth, c.codedHeight, ls, kBorder);
    spark::extendBorders(ref[1], c.codedWidth / 2, c.codedHeight / 2, cs, kBorder);
    spark::extendBorders(ref[2], c.codedWidth / 2, c.codedHeight / 2, cs, kBorder);
    std::memset(static_cast<void*>(c.vectors), 0, sizeof(MacroblockVectors) * c.mbCount);
    for (int32_t mb = 0; mb < c.mbCount; mb++) {
      const int32_t mbX = mb % c.mbColumns, mbY = mb / c.mbColumns;
      int32_t mcbpc = 0;
      for (;;) {
        if (b.readBits(1)) {
          mcbpc = -1;  // skipped
          break;
        }
        if (failed() || !b.readCode(trees.interMcbpc, &mcbpc)) return 0;
        if (mcbpc != spark::kInterStuffing) break;
      }
      if (failed()) return 0;
      if (mcbpc < 0) {
        spark::copyBlock(ref[0] + mbY * 16 * ls + mbX * 16, ls, out[0] + mbY * 16 * ls + mbX * 16, ls, 16);
        for (int32_t p = 1; p <= 2; p++)
          spark::copyBlock(ref[p] + mbY * 8 * cs + mbX * 8, cs, out[p] + mbY * 8 * cs + mbX * 8, cs, 8);
        c.mbTypes[mb] = 0;
        continue;
      }
      const int32_t type = mcbpc / 4, cbpc = mcbpc % 4;
      int32_t cbpy = 0;
      if (!b.readCode(trees.cbpy, &cbpy)) return 0;
      if (type < 3) cbpy ^= 15;
      if (type == 1 || type == 4) {
        changeQuantiser();
        quantiser = quantiser < 1 ? 1 : quantiser > 31 ? 31 : quantiser;
      }
      if (quantiser < 1 || quantiser > 31) return kCodecBadQuantiser;
      if (type < 3) {
        interMacroblock(mbX, mbY, type == 2, cbpc << 4 | cbpy);
      } else {
        intraMacroblock(mbX, mbY, cbpc, cbpy);
      }
      if (failed()) return 0;
      c.mbTypes[mb] = int16_t(type);
      c.mbQuantisers[mb] = quantiser;
    }
    return 0;
  }
};

SparkDecoderContext* contextOf(VideoCodecHandle* h) {
  return h ? static_cast<SparkDecoderContext*>(h->context) : nullptr;
}

}  // namespace

VideoCodecHandle* sparkDecoderCreate(int32_t width, int32_t height) {
  void* memory = codecAllocZeroed(sizeof(VideoCodecHandle), 0);
  if (!memory) return nullptr;
  auto* h = new (memory) VideoCodecHandle();
  h->width = width, h->height = height;
  h->planes = static_cast<YuvPlanes*>(codecAllocZeroed(sizeof(YuvPlanes), 0));
  h->context = createContext(width, height);
  h->table = yuvTableCreate(0, false);
  return h;
}

void sparkDecoderDestroy(VideoCodecHandle* h) {
  if (!h) return;
  yuvTableFree(h->table);
  destroyContext(contextOf(h));
  codecFree(h->planes);
  codecFree(h);
}

int32_t sparkPeekHeaderSize(VideoCodecHandle* h, const uint8_t* data, uint32_t length, int32_t* pictureType,
                            int32_t* width, int32_t* height) {
  SparkDecoderContext* c = contextOf(h);
  if (!c) return kCodecNoContext;
  SparkBitstream b;
  b.attachReader(data, data ? length : 0);
  spark::SparkHeader header;
  const int32_t status = spark::readHeader(b, &header);
  if (status) return status;
  if (pictureType) *pictureType = header.type;
  if (width) *width = header.width;
  if (height) *height = header.height;
  return kCodecOk;
}

int32_t sparkSetOption(VideoCodecHandle* h, const SparkOption& option) {
  if (option.tag != kSparkOptionDeblocking) return kCodecUnknownOption;
  SparkDecoderContext* c = contextOf(h);
  if (!c) return kCodecNoContext;
  c->deblocking = option.value;
  return kCodecOk;
}

int32_t sparkDecodeFrame(VideoCodecHandle* h, const uint8_t* data, uint32_t length,
                         const RgbSurface* surface) {
  if (!spark::dequantRow(1)) return kCodecInvalidData;
  SparkDecoderContext* c = contextOf(h);
  if (!c || !c->planes[0][0]) return kCodecNoContext;
  SparkBitstream& b = *c->reader;
  b.attachReader(data, data ? length : 0);
  spark::SparkHeader header;
  int32_t status = spark::readHeader(b, &header);
  if (status) return status;
  if (header.width != c->width || header.height != c->height) return kCodecSizeChanged;
  const int32_t cur = c->current, other = 1 - cur;
  PictureDecode picture{
      *c, b, spark::sparkCodeTrees(), header.version, header.quantiser, c->planes[cur], c->planes[other]};
  status = header.type == 0 ? picture.decodeI() : picture.decodeP();
  const int32_t readStatus = b.takeStatus();
  if (readStatus) return readStatus;
  if (status) return status;
  c->picturesDecoded++;
  const bool disposable = header.type == 2;
  int32_t published = cur;
  if (c->deblocking == 2 || (c->deblocking == 0 && header.deblocking)) {
    // The filtered picture goes to the spare buffer so that the unfiltered one stays the reference; a
    // disposable picture is nobody's reference and is filtered in place.
    published = disposable ? cur : other;
    spark::PicturePlanes in{c->planes[cur][0], c->planes[cur][1], c->planes[cur][2]};
    spark::PicturePlanes outPlanes{c->planes[published][0], c->planes[published][1], c->planes[published][2]};
    spark::deblockPicture(in, outPlanes, c->mbColumns, c->mbRows, c->lumaStride, c->chromaStride,
                          c->mbQuantisers);
  }
  if (h->planes) {
    h->planes->y = c->planes[published][0];
    h->planes->u = c->planes[published][1];
    h->planes->v = c->planes[published][2];
    h->planes->a = nullptr;
  }
  h->lumaStride = c->lumaStride;
  h->chromaStride = c->chromaStride;
  h->alphaStride = 0;
  if (!disposable) c->current = other;
  if (surface) videoHandleToRgb(h, surface);
  return kCodecOk;
}

int32_t sparkTrimTables() {
  return spark::releaseCodeTrees();
}

}  // namespace coreplayer::vcodec
