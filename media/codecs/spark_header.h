// The Spark picture header: start code and version, temporal reference, size code (fixed sizes, or 8-bit or
// 16-bit custom sizes), picture type, deblocking flag, quantiser and extra-information bytes. Read by the
// decoder and written by the encoder.
#pragma once

#include <cstdint>

#include "media/codecs/spark_bitstream.h"

namespace coreplayer::vcodec::spark {

struct SparkHeader {
  int32_t version = 0;
  int32_t temporalReference = 0;
  int32_t width = 0, height = 0;
  int32_t type = 0;  // 0 I, 1 P, 2 disposable P
  int32_t deblocking = 0;
  int32_t quantiser = 0;
};

// 12 for a bad start code, a version above 1, size code 7, a zero size, an area above the decoders' limit or
// picture type 3; the reader's status (4) for a header cut short.
int32_t readHeader(SparkBitstream& b, SparkHeader* h);
// Version 1, with the smallest size code that holds the size.
void writeHeader(SparkBitstream& b, const SparkHeader& h);
// The size code the writer uses for a size.
int32_t sizeCodeFor(int32_t width, int32_t height);

}  // namespace coreplayer::vcodec::spark
