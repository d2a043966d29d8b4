// The VP6 frame loop: header, partitions, models, then every macroblock's mode, tokens, DC prediction,
// transform and reconstruction, and the rotation of the frame stores.
#include "media/codecs/vp6/vp6_context.h"
#include "media/codecs/vp6/vp6_tables.h"

namespace coreplayer::vcodec::vp6 {

int32_t vp6DecodeFrameData(VP6DecoderContext& c, const uint8_t* bytes, uint32_t length) {
  bitReaderInit(c.raw, bytes, bytes ? length : 0);
  if (!vp6ParseFrameHeader(c)) return -1;
  vp6SetupPartitions(c);
  vp6DecodeMacroblocks(c);
  vp6RotateFrames(c);
  return 0;
}

void vp6DecodeMacroblocks(VP6DecoderContext& c) {
  VP6Models& m = c.models;
  if (!c.keyFrame) {
    vp6ParseModeModels(c);
    vp6ParseVectorModels(c);
    c.previousType = 0;
  } else {
    vp6SetKeyFrameDefaults(c);
  }
  vp6ParseCoeffModels(c, !c.keyFrame);
  if (c.huffman) {
    m.groupOf = kGroupOfIndexHuffman;
    vp6BuildHuffmanTrees(m);
    m.dcZeroRun[0] = m.dcZeroRun[1] = m.acZeroRun[0] = m.acZeroRun[1] = 0;
  } else {
    m.groupOf = kGroupOfIndexBool;
  }
  vp6ResetAboveContexts(c);
  const Vp6Functions& f = vp6Functions();
  const int32_t blockCount = c.alphaOnly ? 4 : 6;
  for (int32_t row = kMacroblockBorder; row < c.mbRowsBordered - kMacroblockBorder; row++) {
    vp6ResetLeftContexts(c);
    for (int32_t b = 0; b < 4; b++)
      c.blocks[b].offset = 16 * row * c.yStride + 48 + (b & 1) * 8 + (b >> 1) * 8 * c.yStride;
    for (int32_t b = 4; b < 6; b++) c.blocks[b].offset = 8 * row * c.chromaStride + 24;
    for (int32_t column = kMacroblockBorder; column < c.mbColumnsBordered - kMacroblockBorder; column++) {
      c.currentType = 1;
      for (auto& block : c.blocks) {
        block.type = 1;
        block.vx = block.vy = 0;
      }
      // A vector out of range ends the frame here: the rest keeps what the work frame held.
      if (!c.keyFrame && !vp6ParseMacroblockMode(c, row, column)) return;
      if (c.huffman)
        vp6DecodeTokensHuffman(c, column);
      else
        vp6DecodeTokensBool(c, column);
      vp6PredictDc(c, column);
      for (int32_t b = 0; b < blockCount; b++) {
        VP6BlockRecord& block = c.blocks[b];
        f.transform[block.selector](block.coefficients, block.dequant, block.residual);
      }
      for (int32_t b = 0; b < blockCount; b++) vp6ReconstructBlock(c, c.blocks[b]);
      for (int32_t b = 0; b < 4; b++) c.blocks[b].offset += 16;
      for (int32_t b = 4; b < 6; b++) c.blocks[b].offset += 8;
    }
  }
}

}  // namespace coreplayer::vcodec::vp6
