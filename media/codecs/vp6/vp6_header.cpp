// The VP6 frame header: the raw fields (kind, quantiser, version, profile, partition offset), then from the
// boolean decoder the size of a key frame (resizing the context), the filter information and the Huffman
// flag; and the split of the frame into the mode partition and an optional coefficient partition.
#include <algorithm>

#include "media/codecs/vp6/vp6_context.h"

namespace coreplayer::vcodec::vp6 {

namespace {

int32_t flag(VP6BoolDecoder& d) {
  return boolDecoderRead(d, 128);
}

// Filter mode, threshold and vector-length code; a key frame's threshold is scaled for versions below 8.
void parseFilterInfo(VP6DecoderContext& c, bool scaleThreshold) {
  if (flag(c.main)) {
    c.filterMode = 2;
    c.varianceThreshold = int32_t(boolDecoderReadBits(c.main, 5));
    if (scaleThreshold && c.version < 8) c.varianceThreshold <<= 5;
    c.maxVectorCode = int32_t(boolDecoderReadBits(c.main, 3));
  } else if (flag(c.main)) {
    c.filterMode = 1;
  } else {
    c.filterMode = 0;
  }
}

}  // namespace

int32_t vp6ParseFrameHeader(VP6DecoderContext& c) {
  VP6BitReader& raw = c.raw;
  const bool key = bitReaderRead(raw, 1) == 0;
  const int32_t quantiser = int32_t(bitReaderRead(raw, 6));
  const bool separated = bitReaderRead(raw, 1) != 0;
  uint32_t rawBytes = 1;
  if (key) {
    const int32_t version = int32_t(bitReaderRead(raw, 5));
    const int32_t profile = int32_t(bitReaderRead(raw, 2));
    const bool interlace = bitReaderRead(raw, 1) != 0;
    if (version > 8 || interlace) return 0;
    c.version = version;
    c.profile = profile;
    rawBytes = 2;
  } else if (c.blockRows == 0 || c.blockColumns == 0) {
    return 0;  // no key frame has given the context a size yet
  }
  c.keyFrame = key;
  c.quantiser = quantiser;
  c.separatedCoefficients = separated;
  c.hasPartitionOffset = separated || c.profile == 0;
  c.partitionOffset = 0;
  if (c.hasPartitionOffset) {
    c.partitionOffset = bitReaderRead(raw, 16);
    rawBytes += 2;
    if (c.partitionOffset > raw.length) return 0;
  }
  const uint32_t mainStart = std::min(rawBytes, raw.length);
  boolDecoderInit(c.main, raw.start + mainStart, raw.end);

  if (key) {
    const int32_t rows = int32_t(boolDecoderReadBits(c.main, 8));
    const int32_t columns = int32_t(boolDecoderReadBits(c.main, 8));
    boolDecoderReadBits(c.main, 8);  // displayed rows and columns: the container's crop decides
    boolDecoderReadBits(c.main, 8);
    boolDecoderReadBits(c.main, 2);
    // Zero rows or columns are refused even when the context has no size yet either.
    if (rows == 0 || columns == 0) return 0;
    if ((2 * rows != c.blockRows || 2 * columns != c.blockColumns) &&
        !vp6ResizeContext(c, 16 * columns, 16 * rows))
      return 0;
    if (c.profile != 0) {
      parseFilterInfo(c, true);
      c.filterSelection = c.version < 8 ? 16 : int32_t(boolDecoderReadBits(c.main, 4));
    }
    c.haveKeyFrame = true;
  } else {
    c.goldenRefresh = flag(c.main) != 0;
    if (c.profile != 0) {
      c.loopFilter = flag(c.main) != 0;
      if (c.loopFilter) flag(c.main);  // the filter's second flag changes nothing here
      if (c.version < 8) {
        c.filterSelection = 16;
      } else if (flag(c.main)) {
        parseFilterInfo(c, false);
        c.filterSelection = int32_t(boolDecoderReadBits(c.main, 4));
      }
    }
  }
  c.huffman = flag(c.main) != 0;
  vp6SetQuantiser(c, quantiser);
  vp6SetVectorLimits(c);
  return 1;
}

void vp6SetVectorLimits(VP6DecoderContext& c) {
  c.vectorLimitX = 64 * c.mbColumnsBordered + 376;
  c.vectorLimitY = 64 * c.mbRowsBordered - 8;
}

void vp6SetupPartitions(VP6DecoderContext& c) {
  c.tokensFromMain = !c.hasPartitionOffset;
  // Without an offset a Huffman frame reads from the frame's first byte (encoders never write that).
  const uint8_t* start = c.raw.start + c.partitionOffset;
  if (c.huffman)
    vp6HuffmanInit(c.huffmanReader, start, c.raw.end);
  else if (c.hasPartitionOffset)
    boolDecoderInit(c.coefficientDecoder, start, c.raw.end);
}

}  // namespace coreplayer::vcodec::vp6
