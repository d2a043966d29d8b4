// The sample arithmetic shared by the Spark decoder and encoder: the inverse-quantisation table, the
// integer inverse transform of intra and inter blocks (and the encoder's forward transform at the same
// scale), half-sample prediction, the chroma vector rules, skipped-macroblock copies, border extension of a
// reference picture and the deblocking post-filter. The encoder reconstructs with exactly these, so its
// pictures equal the decoder's.
#pragma once

#include <cstddef>
#include <cstdint>

namespace coreplayer::vcodec {

// The process-wide inverse-quantisation table's reference (built on first acquire; the table then stays).
void sparkDequantTableAcquire();
void sparkDequantTableRelease();

namespace spark {

// Quantiser q (1..31) and level (-1024..1023) reconstructed with the format's rule, limited to -2048..2047;
// null before the table was first acquired.
const int16_t* dequantRow(int32_t q);
inline int32_t dequantise(const int16_t* row, int32_t level) {
  return row[level + 1024];
}

// The inverse transform of 64 raster-order coefficients: samples clamped to 0..255 into the picture, or
// signed residuals into the scratch.
void inverseTransformIntra(const int32_t* coefficients, uint8_t* out, ptrdiff_t stride);
void inverseTransformResidual(const int32_t* coefficients, int16_t* out, ptrdiff_t stride);
// The forward transform at the inverse's scale (the DC term is 8 x the block's mean).
void forwardTransform(const int16_t* samples, ptrdiff_t stride, int32_t* coefficients);

void fillBlock(uint8_t* out, ptrdiff_t stride, uint8_t value);
// A size x size block read from `ref` (at its top-left sample) with the half-sample bits of a vector.
void predictBlock(const uint8_t* ref, ptrdiff_t refStride, bool halfX, bool halfY, uint8_t* out,
                  ptrdiff_t outStride, int32_t size);
// `out` += the 8 x 8 residual, clamped.
void addResidual(uint8_t* out, ptrdiff_t stride, const int16_t* residual, ptrdiff_t residualStride);
void copyBlock(const uint8_t* from, ptrdiff_t fromStride, uint8_t* to, ptrdiff_t toStride, int32_t size);

// The chroma vector component of a one-vector macroblock's component, and of the sum of four block vectors.
int32_t chromaVectorOne(int32_t v);
int32_t chromaVectorFour(int32_t sum);

// Copies each row's edge samples `border` samples out, then the first and last rows `border` rows out.
void extendBorders(uint8_t* plane, int32_t width, int32_t height, ptrdiff_t stride, int32_t border);

struct PicturePlanes {
  uint8_t* y;
  uint8_t* u;
  uint8_t* v;
};
// The deblocking filter from `decoded` into `out` (which may be the same planes), over macroblocks
// columns x rows with their recorded quantisers.
void deblockPicture(const PicturePlanes& decoded, const PicturePlanes& out, int32_t mbColumns, int32_t mbRows,
                    ptrdiff_t lumaStride, ptrdiff_t chromaStride, const int32_t* quantisers);
// One edge between B and C: A = p[-2 step], B = p[-step], C = p[0], D = p[step], with strength `s`.
void filterEdge(uint8_t* p, ptrdiff_t step, int32_t s);
extern const uint8_t kDeblockStrength[32];

// The four block vectors of a macroblock in half pixels (a one-vector macroblock holds its vector in all
// four; intra and skipped macroblocks hold zeros).
struct MacroblockVectors {
  int32_t v[4][2];
};
// The prediction of block `block` (0 top-left .. 3 bottom-right) of macroblock (x, y): per component the
// median of the left, above and above-right candidates, with the picture-edge rules of the format.
void predictVector(const MacroblockVectors* vectors, int32_t mbColumns, int32_t mbX, int32_t mbY,
                   int32_t block, int32_t* px, int32_t* py);
// A predicted vector plus its difference, wrapped into -32..31.
inline int32_t wrapVector(int32_t sum) {
  return sum >= 32 ? sum - 64 : sum < -32 ? sum + 64 : sum;
}

}  // namespace spark
}  // namespace coreplayer::vcodec
