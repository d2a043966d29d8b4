// The Spark encoder: the context with its two bordered reconstructed pictures, the picture loop (frame
// dropping, key and P pictures, disposable pictures, intra refresh) and the coding of macroblocks and blocks
// into the bitstream. Every coded block is reconstructed with the decoder's dequantisation and transform.
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

#include "media/codecs/spark_encoder_context.h"
#include "media/codecs/spark_header.h"
#include "media/codecs/spark_tables.h"

namespace coreplayer::vcodec {

namespace {

using namespace spark;

int16_t quantTable[31][4096];
std::atomic<int32_t> quantReferences{0};

void buildQuant() {
  for (int32_t q = 1; q <= 31; q++) {
    for (int32_t c = -2048; c <= 2047; c++) {
      const int32_t m = c < 0 ? -c : c;
      int32_t level = m < q / 2 ? 0 : (m - q / 2) / (2 * q);
      if (level > 1024) level = 1024;
      level = c < 0 ? -level : level;
      quantTable[q - 1][c + 2048] = int16_t(level > 1023 ? 1023 : level);
    }
  }
}

void buildQuantOnce() {
  static std::once_flag once;
  std::call_once(once, buildQuant);
}

inline int32_t quantise(int32_t q, int32_t coefficient) {
  const int32_t c = coefficient < -2048 ? -2048 : coefficient > 2047 ? 2047 : coefficient;
  return quantTable[q - 1][c + 2048];
}

// (RUN, LEVEL) to TCOEF value, -1 where the table has no code.
struct DirectIndex {
  int16_t notLast[27][13];
  int16_t last[41][4];
};
const DirectIndex& directIndex() {
  static DirectIndex index;
  static std::once_flag once;
  std::call_once(once, [] {
    std::memset(index.notLast, 0xFF, sizeof index.notLast);
    std::memset(index.last, 0xFF, sizeof index.last);
    for (int32_t v = 0; v < kTcoefEscape; v++) {
      if (v < kTcoefFirstLast)
        index.notLast[kTcoefRun[v]][kTcoefLevel[v]] = int16_t(v);
      else
        index.last[kTcoefRun[v]][kTcoefLevel[v]] = int16_t(v);
    }
  });
  return index;
}

SparkEncoderContext* encoderOf(VideoCodecHandle* h) {
  return h ? static_cast<SparkEncoderContext*>(h->context) : nullptr;
}

void destroyEncoderContext(SparkEncoderContext* c) {
  if (!c) return;
  for (auto& picture : c->raw)
    for (uint8_t* p : picture) codecFreeAligned(p);
  codecFree(c->refresh);
  codecFree(c->searched);
  codecFree(c->coded);
  codecFree(c->modes);
  if (c->tables) sparkQuantTableRelease();
  c->~SparkEncoderContext();
  codecFree(c);
}

SparkEncoderContext* createEncoderContext(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0 || int64_t{width} * height > (int64_t{1} << 24)) return nullptr;
  void* memory = codecAllocZeroed(sizeof(SparkEncoderContext), 0);
  if (!memory) return nullptr;
  auto* c = new (memory) SparkEncoderContext();
  sparkQuantTableAcquire();
  c->tables = true;
  directIndex();
  c->width = width, c->height = height;
  c->width16 = (width + 15) & ~15, c->height16 = (height + 15) & ~15;
  c->mbColumns = c->width16 / 16, c->mbRows = c->height16 / 16, c->mbCount = c->mbColumns * c->mbRows;
  c->lumaStride = c->width16 + 2 * SparkEncoderContext::kLumaBorder;
  c->chromaStride = c->width16 / 2 + 2 * SparkEncoderContext::kChromaBorder;
  c->rate.writer = &c->writer;
  c->rate.macroblocks = c->mbCount;
  for (int32_t n = 0; n < 2; n++) {
    for (int32_t p = 0; p < 3; p++) {
      const int32_t border = p == 0 ? SparkEncoderContext::kLumaBorder : SparkEncoderContext::kChromaBorder;
      const int32_t stride = p == 0 ? c->lumaStride : c->chromaStride;
      const int32_t rows = (p == 0 ? c->height16 : c->height16 / 2) + 2 * border;
      auto* plane = static_cast<uint8_t*>(codecAllocAligned(size_t(stride) * rows, 32));
      if (!plane) {
        destroyEncoderContext(c);
        return nullptr;
      }
      // As the decoder's planes start, so a P picture before any key frame predicts alike.
      std::memset(plane, 127, size_t(stride) * rows);
      c->raw[n][p] = plane;
      c->planes[n][p] = plane + border * stride + border;
    }
  }
  c->refresh = static_cast<int32_t*>(codecAllocZeroed(sizeof(int32_t) * c->mbCount, 0));
  c->searched = static_cast<MacroblockVectors*>(codecAllocZeroed(sizeof(MacroblockVectors) * c->mbCount, 0));
  c->coded = static_cast<MacroblockVectors*>(codecAllocZeroed(sizeof(MacroblockVectors) * c->mbCount, 0));
  c->modes = static_cast<int16_t*>(codecAllocZeroed(sizeof(int16_t) * c->mbCount, 0));
  if (!c->refresh || !c->searched || !c->coded || !c->modes) {
    destroyEncoderContext(c);
    return nullptr;
  }
  c->random.seed(0);
  return c;
}

// One picture's macroblock coding.
struct PictureCoder {
  SparkEncoderContext& c;
  SparkBitstream& w;
  uint8_t* const* out;        // the reconstruction being written
  const uint8_t* const* ref;  // the reference
  int32_t status = 0;

  void fail(int32_t s) {
    if (!status) status = s;
  }

  void writeEvents(const int32_t* levels, int32_t first) { writeCoefficientEvents(w, levels, first); }

  // An intra block: its DC, whether it has AC levels, and its reconstruction written into `recon`.
  struct IntraBlock {
    int32_t dc;
    int32_t levels[64];
    bool coded;
  };
  IntraBlock intraBlock(const uint8_t* src, ptrdiff_t srcStride, uint8_t* recon, ptrdiff_t reconStride,
                        int32_t q) {
    IntraBlock b{};
    int16_t samples[64];
    for (int32_t r = 0; r < 8; r++)
      for (int32_t i = 0; i < 8; i++) samples[r * 8 + i] = src[r * srcStride + i];
    int32_t f[64];
    forwardTransform(samples, 8, f);
    b.dc = (f[0] + 4) >> 3;
    b.dc = b.dc < 1 ? 1 : b.dc > 254 ? 254 : b.dc;
    for (int32_t k = 1; k < 64; k++) {
      b.levels[k] = quantise(q, f[k]);
      if (b.levels[k]) b.coded = true;
    }
    if (!b.coded) {
      fillBlock(recon, reconStride, uint8_t(b.dc));
      return b;
    }
    const int16_t* row = dequantRow(q);
    int32_t coefficients[64] = {};
    coefficients[0] = b.dc * 8;
    for (int32_t k = 1; k < 64; k++) coefficients[k] = b.levels[k] ? dequantise(row, b.levels[k]) : 0;
    inverseTransformIntra(coefficients, recon, reconStride);
    return b;
  }

  void writeIntraBlock(const IntraBlock& b) {
    w.writeBits(b.dc == 128 ? 255 : uint32_t(b.dc), 8);
    if (b.coded) writeEvents(b.levels, 1);
  }

  void intraMacroblock(int32_t mb, int32_t mode, bool inP, int32_t q) {
    const int32_t mbX = mb % c.mbColumns, mbY = mb / c.mbColumns;
    IntraBlock blocks[6];
    for (int32_t k = 0; k < 4; k++) {
      const int32_t x = mbX * 16 + (k & 1) * 8, y = mbY * 16 + (k >> 1) * 8;
      blocks[k] = intraBlock(c.sourcePlanes[0] + y * c.width16 + x, c.width16, out[0] + y * c.lumaStride + x,
                             c.lumaStride, q);
    }
    for (int32_t p = 1; p <= 2; p++) {
      const int32_t cs = c.width16 / 2;
      blocks[3 + p] = intraBlock(c.sourcePlanes[p] + mbY * 8 * cs + mbX * 8, cs,
                                 out[p] + mbY * 8 * c.chromaStride + mbX * 8, c.chromaStride, q);
    }
    const int32_t cbpc = (blocks[4].coded ? 2 : 0) | (blocks[5].coded ? 1 : 0);
    int32_t cbpy = 0;
    for (int32_t k = 0; k < 4; k++) cbpy |= blocks[k].coded ? 8 >> k : 0;
    const bool quantChange = mode == kModeIntraQuant;
    if (inP) {
      w.writeBits(0, 1);
      w.writeCode(kInterMcbpc[(quantChange ? 4 : 3) * 4 + cbpc]);
    } else {
      w.writeCode(kIntraMcbpc[(quantChange ? 4 : 0) + cbpc]);
    }
    w.writeCode(kCbpy[cbpy]);
    if (quantChange) writeQuantiserChange();
    for (const IntraBlock& b : blocks) writeIntraBlock(b);
  }

  void writeQuantiserChange() {
    static constexpr int32_t kCode[5] = {1, 0, -1, 2, 3};  // change -2..+2 to its 2-bit code
    const int32_t change = c.rate.change;
    if (change < -2 || change > 2 || change == 0) {
      fail(kCodecBadQuantiserChange);
      return;
    }
    w.writeBits(uint32_t(kCode[change + 2]), 2);
  }

  void writeVector(int32_t mbX, int32_t mbY, int32_t block, const int32_t* v) {
    int32_t px = 0, py = 0;
    predictVector(c.coded, c.mbColumns, mbX, mbY, block, &px, &py);
    for (int32_t axis = 0; axis < 2; axis++) {
      const int32_t d = wrapVector(v[axis] - (axis ? py : px));
      if (d < -32 || d > 31) {
        fail(kCodecBadVector);
        return;
      }
      const int32_t m = d < 0 ? -d : d;
      w.writeCode(kMvdMagnitude[m]);
      if (m) w.writeBits(d < 0 ? 1 : 0, 1);
    }
  }

  // An inter macroblock: prediction into the reconstruction, residual levels, the reconstruction of the
  // coded blocks; answers whether it was skipped.
  bool interMacroblock(int32_t mb, int32_t mode) {
    const int32_t mbX = mb % c.mbColumns, mbY = mb / c.mbColumns;
    const bool four = mode == kModeInterFour;
    const MacroblockVectors& v = c.searched[mb];
    const ptrdiff_t ls = c.lumaStride, cs = c.chromaStride;
    const int32_t q = c.rate.quantiser;
    int32_t levels[6][64] = {};
    bool codedBlock[6] = {};
    int32_t sumX = 0, sumY = 0;
    auto residual = [&](const uint8_t* src, ptrdiff_t srcStride, const uint8_t* pred, ptrdiff_t predStride,
                        int32_t k) {
      int16_t d[64];
      for (int32_t r = 0; r < 8; r++)
        for (int32_t i = 0; i < 8; i++)
          d[r * 8 + i] = int16_t(src[r * srcStride + i] - pred[r * predStride + i]);
      int32_t f[64];
      forwardTransform(d, 8, f);
      for (int32_t n = 0; n < 64; n++) {
        levels[k][n] = quantise(q, f[n]);
        if (levels[k][n]) codedBlock[k] = true;
      }
    };
    for (int32_t k = 0; k < 4; k++) {
      const int32_t vx = v.v[k][0], vy = v.v[k][1];
      sumX += vx, sumY += vy;
      const int32_t bx = mbX * 16 + (k & 1) * 8, by = mbY * 16 + (k >> 1) * 8;
      uint8_t* dst = out[0] + by * ls + bx;
      predictBlock(ref[0] + (by + (vy >> 1)) * ls + bx + (vx >> 1), ls, vx & 1, vy & 1, dst, ls, 8);
      residual(c.sourcePlanes[0] + by * c.width16 + bx, c.width16, dst, ls, k);
    }
    const int32_t cx = four ? chromaVectorFour(sumX) : chromaVectorOne(v.v[0][0]);
    const int32_t cy = four ? chromaVectorFour(sumY) : chromaVectorOne(v.v[0][1]);
    for (int32_t p = 1; p <= 2; p++) {
      uint8_t* dst = out[p] + mbY * 8 * cs + mbX * 8;
      predictBlock(ref[p] + (mbY * 8 + (cy >> 1)) * cs + mbX * 8 + (cx >> 1), cs, cx & 1, cy & 1, dst, cs, 8);
      residual(c.sourcePlanes[p] + mbY * 8 * (c.width16 / 2) + mbX * 8, c.width16 / 2, dst, cs, 3 + p);
    }
    bool any = false;
    for (bool b : codedBlock) any = any || b;
    if (!four && !any && v.v[0][0] == 0 && v.v[0][1] == 0) {
      c.rate.undoChange();
      w.writeBits(1, 1);
      return true;
    }
    // The coded blocks' reconstruction: prediction plus the decoder's residual.
    const int16_t* row = dequantRow(q);
    for (int32_t k = 0; k < 6; k++) {
      if (!codedBlock[k]) continue;
      int32_t coefficients[64];
      for (int32_t n = 0; n < 64; n++) coefficients[n] = levels[k][n] ? dequantise(row, levels[k][n]) : 0;
      int16_t res[64];
      inverseTransformResidual(coefficients, res, 8);
      uint8_t* dst = k < 4 ? out[0] + (mbY * 16 + (k >> 1) * 8) * ls + mbX * 16 + (k & 1) * 8
                           : out[k - 3] + mbY * 8 * cs + mbX * 8;
      addResidual(dst, k < 4 ? ls : cs, res, 8);
    }
    if (mode == kModeInterQuant && c.rate.change == 0) mode = kModeInter;
    const int32_t cbpc = (codedBlock[4] ? 2 : 0) | (codedBlock[5] ? 1 : 0);
    int32_t cbpy = 0;
    for (int32_t k = 0; k < 4; k++) cbpy |= codedBlock[k] ? 8 >> k : 0;
    w.writeBits(0, 1);
    w.writeCode(kInterMcbpc[mode * 4 + cbpc]);
    w.writeCode(kCbpy[cbpy ^ 15]);
    if (mode == kModeInterQuant) writeQuantiserChange();
    MacroblockVectors& coded = c.coded[mb];
    for (int32_t k = 0; k < (four ? 4 : 1); k++) {
      writeVector(mbX, mbY, k, v.v[k]);
      coded.v[k][0] = v.v[k][0], coded.v[k][1] = v.v[k][1];
    }
    if (!four)
      for (int32_t k = 1; k < 4; k++) coded.v[k][0] = v.v[0][0], coded.v[k][1] = v.v[0][1];
    for (int32_t k = 0; k < 6; k++)
      if (codedBlock[k]) writeEvents(levels[k], 0);
    return false;
  }
};

}  // namespace

namespace spark {
void writeCoefficientEvents(SparkBitstream& w, const int32_t* levels, int32_t first) {
  int32_t lastPos = -1;
  for (int32_t pos = first; pos < 64; pos++)
    if (levels[kZigzag[pos]]) lastPos = pos;
  const DirectIndex& index = directIndex();
  int32_t run = 0;
  for (int32_t pos = first; pos <= lastPos; pos++) {
    const int32_t level = levels[kZigzag[pos]];
    if (!level) {
      run++;
      continue;
    }
    const bool last = pos == lastPos;
    const int32_t m = level < 0 ? -level : level;
    int32_t code = -1;
    if (!last && run <= 26 && m <= 12) code = index.notLast[run][m];
    if (last && run <= 40 && m <= 3) code = index.last[run][m];
    if (code >= 0) {
      w.writeCode(kTcoef[code]);
      w.writeBits(level < 0 ? 1 : 0, 1);
    } else {
      const bool shortLevel = level >= -64 && level <= 63;
      w.writeCode(kTcoef[kTcoefEscape]);
      w.writeBits(shortLevel ? 0 : 1, 1);
      w.writeBits(last ? 1 : 0, 1);
      w.writeBits(uint32_t(run), 6);
      w.writeBits(uint32_t(level) & (shortLevel ? 0x7F : 0x7FF), shortLevel ? 7 : 11);
    }
    run = 0;
  }
}
}  // namespace spark

void sparkQuantTableAcquire() {
  buildQuantOnce();
  quantReferences.fetch_add(1);
}

void sparkQuantTableRelease() {
  dropReference(quantReferences);
}

VideoCodecHandle* sparkEncoderCreate(int32_t width, int32_t height) {
  void* memory = codecAllocZeroed(sizeof(VideoCodecHandle), 0);
  if (!memory) return nullptr;
  auto* h = new (memory) VideoCodecHandle();
  h->width = width, h->height = height;
  sparkDequantTableAcquire();
  h->planes = static_cast<YuvPlanes*>(codecAllocZeroed(sizeof(YuvPlanes), 0));
  h->table = yuvTableCreate(0, false);
  SparkEncoderContext* c = createEncoderContext(width, height);
  if (c) {
    const size_t luma = size_t(c->width16) * c->height16;
    for (int32_t p = 0; p < 3; p++)
      h->workPlanes[p] = static_cast<uint8_t*>(codecAlloc(p == 0 ? luma : luma / 4));
    if (!h->workPlanes[0] || !h->workPlanes[1] || !h->workPlanes[2]) {
      destroyEncoderContext(c);
      c = nullptr;
    } else {
      for (int32_t p = 0; p < 3; p++) c->sourcePlanes[p] = h->workPlanes[p];
    }
  }
  h->context = c;
  return h;
}

void sparkEncoderDestroy(VideoCodecHandle* h) {
  if (!h) return;
  destroyEncoderContext(encoderOf(h));
  for (uint8_t* p : h->workPlanes) codecFree(p);
  yuvTableFree(h->table);
  codecFree(h->planes);
  codecFree(h);
  sparkDequantTableRelease();
}

int32_t sparkEncoderSetParams(VideoCodecHandle* h, const SparkEncoderParams& params) {
  if (params.tag != kSparkEncoderParamsTag) return kCodecUnknownOption;
  SparkEncoderContext* c = encoderOf(h);
  if (!c) return kCodecNoContext;
  c->deblocking = params.deblocking ? 1 : 0;
  c->motionSearchOff = params.motionSearchOff != 0;
  c->disposableInterval = params.disposableInterval;
  c->frameDropping = params.frameDropping != 0;
  c->quality = params.quality;
  if (c->frameDropping) {
    c->rate.maxQuantiser = (3050 - 30 * params.quality) / 100 + 1;
    if (c->rate.maxQuantiser < 1) c->rate.maxQuantiser = 1;
    if (c->rate.maxQuantiser > 31) c->rate.maxQuantiser = 31;
    if (c->rate.quantiser > c->rate.maxQuantiser) c->rate.quantiser = c->rate.maxQuantiser;
  }
  c->separateIntra = params.separateIntraQuantiser != 0;
  return kCodecOk;
}

int32_t sparkEncoderGetParams(VideoCodecHandle* h, SparkEncoderParams* params) {
  if (!params || params->tag != kSparkEncoderParamsTag) return kCodecUnknownOption;
  SparkEncoderContext* c = encoderOf(h);
  if (!c) return kCodecNoContext;
  params->disposableInterval = c->disposableInterval;
  params->frameDropping = c->frameDropping;
  params->quality = c->quality;
  params->motionSearchOff = c->motionSearchOff;
  params->deblocking = c->deblocking;
  params->separateIntraQuantiser = c->separateIntra;
  return kCodecOk;
}

int32_t sparkEncodeFrame(VideoCodecHandle* h, const RgbSurface& source, bool keyFrame, int32_t targetBytes,
                         int32_t quality, uint8_t* output, int32_t* size, int32_t* activity, float frameRate,
                         int32_t* pictureType) {
  SparkEncoderContext* c = encoderOf(h);
  if (!c) return kCodecNoContext;
  if (source.format != 2 && source.format != 3) return kCodecBadSourceFormat;
  if (!size || !output || *size < 0) return kCodecWriterFull;
  if (source.width > c->width16 || source.height > c->height16) return kCodecBadSourceFormat;
  const int32_t converted = rgbSurfaceToYuv(source, c->sourcePlanes[0], c->sourcePlanes[1],
                                            c->sourcePlanes[2], c->width16, c->height16);
  if (converted) return converted;
  c->writer.attachWriter(output, uint32_t(*size));
  SparkRateControl& rc = c->rate;
  rc.start(targetBytes * 8, c->mbCount, quality, c->separateIntra);
  if (c->frameDropping && rc.target && rc.balance < -(rc.target / 2)) {
    rc.balance += rc.target;
    *size = 0;
    return kCodecOk;
  }
  c->temporalReference = (c->temporalReference + 1) & 255;
  const int32_t cur = c->current, other = 1 - cur;
  PictureCoder coder{*c, c->writer, c->planes[cur], c->planes[other]};
  SparkHeader header;
  header.temporalReference = c->temporalReference;
  header.width = c->width, header.height = c->height;
  header.deblocking = c->deblocking;
  std::memset(static_cast<void*>(c->coded), 0, sizeof(MacroblockVectors) * c->mbCount);
  int32_t type = 0;
  if (keyFrame) {
    if (activity && c->picturesEncoded > 0) {
      int32_t largest = 0;
      for (int32_t mb = 0; mb < c->mbCount; mb++) {
        const int32_t sad = zeroVectorSad(*c, c->planes[cur][0], mb % c->mbColumns, mb / c->mbColumns);
        if (sad > largest) largest = sad;
      }
      *activity = activityScore(largest, 65280, frameRate);
    }
    rc.startPicture(true);
    header.type = 0, header.quantiser = rc.quantiser;
    writeHeader(c->writer, header);
    for (int32_t mb = 0; mb < c->mbCount; mb++) {
      const int32_t mode = rc.beforeMacroblock(kModeIntra);
      coder.intraMacroblock(mb, mode, false, rc.quantiser);
      rc.afterMacroblock();
    }
    c->writer.padToByte();
    rc.endPicture();
    for (int32_t mb = 0; mb < c->mbCount; mb++)
      if (c->refresh[mb] == 0)
        c->refresh[mb] = int32_t(std::trunc(double(c->random.next()) / 2147483647.0 * 132 + 0.5)) % 132;
  } else {
    if (c->disposableCounter < c->disposableInterval) {
      type = 2;
      c->disposableCounter++;
    } else {
      type = 1;
      c->disposableCounter = 0;
    }
    if (!c->motionSearchOff) {
      extendBorders(c->planes[other][0], c->width16, c->height16, c->lumaStride,
                    SparkEncoderContext::kLumaBorder);
      for (int32_t p = 1; p <= 2; p++)
        extendBorders(c->planes[other][p], c->width16 / 2, c->height16 / 2, c->chromaStride,
                      SparkEncoderContext::kChromaBorder);
    }
    int32_t largest = 0;
    estimateMotion(*c, c->planes[other], &largest);
    if (activity) *activity = activityScore(largest, 56064, frameRate);
    rc.startPicture(false);
    header.type = type, header.quantiser = rc.quantiser;
    writeHeader(c->writer, header);
    int32_t intra = 0;
    for (int32_t mb = 0; mb < c->mbCount; mb++) {
      const int32_t mode = rc.beforeMacroblock(c->modes[mb]);
      if (mode == kModeIntra || mode == kModeIntraQuant) {
        coder.intraMacroblock(mb, mode, true, rc.quantiser);
        intra++;
      } else if (mode == kModeInter || mode == kModeInterQuant || mode == kModeInterFour) {
        coder.interMacroblock(mb, mode);
      } else {
        coder.fail(kCodecBadQuantiser);
      }
      rc.afterMacroblock();
      if ((mb + 1) % c->mbColumns == 0) rc.afterRow();
    }
    c->writer.padToByte();
    rc.endPicture();
    if (intra * 10 > c->mbCount * 3)
      for (int32_t mb = 0; mb < c->mbCount; mb++)
        if (c->refresh[mb] == 0)
          c->refresh[mb] = int32_t(std::trunc(double(c->random.next()) / 2147483647.0 * 132 + 0.5)) % 132;
  }
  if (c->writer.status) return c->writer.takeStatus();
  if (coder.status) return coder.status;
  c->pictureType = type;
  if (pictureType) *pictureType = type;
  h->planes->y = c->planes[cur][0], h->planes->u = c->planes[cur][1], h->planes->v = c->planes[cur][2];
  h->lumaStride = c->lumaStride, h->chromaStride = c->chromaStride, h->alphaStride = 0;
  c->picturesEncoded++;
  if (type != 2) c->current = other;
  *size = int32_t((c->writer.end + 7) / 8);
  return kCodecOk;
}

}  // namespace coreplayer::vcodec
