// The public handle of the software video codecs (the Spark decoder and encoder, and the decoders that come
// after them): the picture a codec publishes as 4:2:0 planes, the codec library's memory operations, the
// conversion of a published picture into 32-bit or 16-bit RGB through a per-handle table, the conversion of
// camera RGB pictures into 4:2:0 planes for the encoder, and the 3 x 3 colour matrix of the hardware path.
// These types are not yuv_convert.h's stage-video converter: that one is another arithmetic with its own
// values. Everything answers integer status codes; nothing here throws.
#pragma once

#include <cstddef>
#include <cstdint>

namespace coreplayer::vcodec {

// The status codes every codec operation answers (0 is success).
enum CodecStatus : int32_t {
  kCodecOk = 0,
  kCodecWriterFull = 2,
  kCodecReadPastEnd = 4,
  kCodecBadSourceFormat = 6,
  kCodecInvalidData = 12,
  kCodecNotInTable = 13,
  kCodecUnknownOption = 16,
  kCodecSizeChanged = 30,
  kCodecBadQuantiser = 44,
  kCodecBadQuantiserChange = 47,
  kCodecBadVector = 48,
  kCodecNoContext = 49,
  kCodecBadSurface = 50,
};

// Memory of the codec library. `codecAllocAligned` wants an alignment that is a multiple of 4 (else null)
// and keeps the distance back to the raw block in the 4 bytes before the block it answers. Every allocation
// may fail (null): the codecs answer a status, never abort.
void* codecAlloc(size_t length);
void* codecAllocZeroed(size_t length, uint8_t fill);
void codecFree(void* block);
void* codecAllocAligned(size_t length, size_t alignment);
void codecFreeAligned(void* block);

// Y, U (Cb), V (Cr) and alpha; absent planes are null. The chroma planes are half the width and height
// rounded up; a V pointer equal to U + 1 means one interleaved chroma plane (U and V alternating).
struct YuvPlanes {
  uint8_t* y = nullptr;
  uint8_t* u = nullptr;
  uint8_t* v = nullptr;
  uint8_t* a = nullptr;
};

// The per-handle YUV-to-RGB table. Each entry packs the blue, green and red contributions of one sample
// value into three 10-bit groups at bits 2, 12 and 22 (8 bits of value, 2 above it for carries); see
// yuvPixel. The coefficient fields are the same conversion for converters that compute with coefficients.
struct YuvToRgbTable {
  uint32_t luma[256];
  uint32_t cr[256];
  uint32_t cb[256];
  int32_t lumaOffset;                          // 16 for video range, 0 for full range
  int32_t lumaScale128;                        // luma scale x 128, rounded
  int32_t crToR64, cbToB64, crToG64, cbToG64;  // chroma coefficient magnitudes x 64, rounded
  int32_t chromaBias;                          // 128
  int32_t matrix;                              // the colour matrix built for, -1 before the first build
  bool fullRange;
};

// A destination of a conversion (format 3 = 32-bit ARGB), or a camera source picture (format 2: blue,
// green, red bytes; format 3: blue, green, red and an ignored byte). Bottom-up: picture row r is surface
// row (height - 1 - r).
struct RgbSurface {
  int32_t format = 3;
  int32_t width = 0;
  int32_t height = 0;
  bool bottomUp = false;
  int32_t rowBytes = 0;
  uint8_t* pixels = nullptr;
};

// One codec instance as its callers see it. The published planes belong to the codec and stay valid until
// its next decode call or its destruction.
struct VideoCodecHandle {
  void* context = nullptr;
  YuvToRgbTable* table = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  uint8_t* workPlanes[3] = {};  // the encoder's converted input (encoder handles only)
  YuvPlanes* planes = nullptr;
  int32_t lumaStride = 0;
  int32_t chromaStride = 0;
  int32_t alphaStride = 0;
};

// Colour matrix 0 BT.601, 1 BT.709, 2 SMPTE 240M, 3 FCC; any other index is 0.
YuvToRgbTable* yuvTableCreate(int32_t matrix, bool fullRange);
void yuvTableSetup(YuvToRgbTable* table, int32_t matrix, bool fullRange);
void yuvTableFree(YuvToRgbTable* table);

// One sample through the table: 0xFFRRGGBB, each channel the clamped sum of its contributions.
uint32_t yuvPixel(const YuvToRgbTable& table, uint8_t y, uint8_t u, uint8_t v);

// The whole published picture into the top-left corner of `surface` (format 3, else 50); nothing is written
// when the surface is smaller than the picture. A null handle answers 0 at once.
int32_t videoHandleToRgb(const VideoCodecHandle* handle, const RgbSurface* surface);
// The same on explicit planes and strides: `rows` rows of `width` pixels (a caller converting a band offsets
// the planes to an even first row).
int32_t videoHandlePlanesToArgb(const VideoCodecHandle* handle, int32_t width, int32_t rows,
                                const YuvPlanes& planes, int32_t lumaStride, int32_t chromaStride,
                                int32_t alphaStride, const RgbSurface* surface);
// `count` pixels of row y from column x (16.16 fixed point; the integer parts count) as 0xAARRGGBB. A span
// not inside the picture is opaque black.
int32_t videoHandleSpanToArgb(const VideoCodecHandle* handle, int32_t x, int32_t y, int32_t count,
                              uint32_t* out);
int32_t videoHandlePixelToArgb(const VideoCodecHandle* handle, int32_t x, int32_t y, uint32_t* out);
// 16-bit pixels: format 4 is 1-5-5-5, any other 5-6-5 (green's low bit 0). Outside the picture: 0.
int32_t videoHandleSpanTo16(const VideoCodecHandle* handle, int32_t x, int32_t y, int32_t count,
                            uint16_t* out, int32_t format);
int32_t videoHandlePixelTo16(const VideoCodecHandle* handle, int32_t x, int32_t y, uint16_t* out,
                             int32_t format);
int32_t videoHandleGetPlanes(const VideoCodecHandle* handle, YuvPlanes* planes, int32_t* lumaStride,
                             int32_t* chromaStride, int32_t* alphaStride);

// A camera picture (format 2 or 3, else 6) into 4:2:0 planes of its size rounded up to multiples of 16
// (BT.601 video range): the rows and columns past the source repeat its last ones.
int32_t rgbSurfaceToYuv(const RgbSurface& source, uint8_t* y, uint8_t* u, uint8_t* v, int32_t width16,
                        int32_t height16);

// The 3 x 3 matrix (row-major) of the hardware drawing path: YUV to linear RGB through the primaries.
void yuvColorMatrix(int32_t matrix, bool fullRange, float out[9]);

}  // namespace coreplayer::vcodec
