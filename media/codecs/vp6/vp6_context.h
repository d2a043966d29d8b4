// The VP6 decoder's own state behind a codec handle: the frame header, the probability models and the tables
// derived from them, the macroblock arrays and block contexts, the six block records, the dequantisation
// tables and the three frame stores. Internal to media/codecs/vp6/; the rest of the system sees only the
// operations of vp6_decoder.h. The stages (header, models, modes, tokens, reconstruction) are declared here
// so that each file holds one of them and the tests can drive them one by one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/codecs/vp6/vp6_bool_decoder.h"

namespace coreplayer::vcodec::vp6 {

constexpr int32_t kFrameBorder = 48;
constexpr int32_t kMacroblockBorder = 3;  // bordered macroblocks on every side of the picture
// Vectors reach up to 46 pixels past a bordered frame (and the filters a few more), so every store carries
// guard bytes before and after it; those reads are intended and are not clamped.
constexpr size_t kFrameGuard = 128;
constexpr uint16_t kNoReference = 4;

// A frame store: Y, then U and V (absent for an alpha-only decoder), each with its border.
struct VP6Frame {
  int32_t width = 0, height = 0, border = 0;
  int32_t yStride = 0, chromaStride = 0;
  uint8_t* storage = nullptr;  // aligned block, kFrameGuard bytes past its raw start
  uint8_t* base[3] = {};       // top-left of each bordered plane
  uint8_t* origin[3] = {};     // first picture pixel of each plane
};

struct BlockContextEntry {
  uint8_t nonZeroDc = 0;
  uint16_t reference = kNoReference;
  int16_t dc = 0;
};

struct VP6BlockRecord {
  int16_t coefficients[64] = {};  // zigzag order, index 0 the DC
  int16_t residual[64] = {};      // row-major
  const int16_t* dequant = nullptr;
  int32_t selector = 0;
  int32_t plane = 0;   // 0 Y, 1 U, 2 V
  int32_t offset = 0;  // from the bordered plane's top-left
  int32_t stride = 0;
  int32_t shift = 0, mask = 0;
  int32_t leftIndex = 0;
  uint8_t type = 1;
  int16_t vx = 0, vy = 0;
  alignas(16) uint8_t prediction[64] = {};
  alignas(16) uint8_t work[12 * 16] = {};
};

struct VP6Vector {
  int16_t x = 0, y = 0;
  bool operator==(const VP6Vector&) const = default;
  bool isZero() const { return x == 0 && y == 0; }
};

struct VP6Models {
  uint8_t modeStats[3][10][2] = {};  // (same-type count, weight)
  uint8_t sameTypeProb[3][10] = {};
  uint8_t modeTreeProbs[3][10][9] = {};
  uint8_t vectorLongForm[2] = {}, vectorSign[2] = {};
  uint8_t vectorShort[2][7] = {}, vectorLongBits[2][8] = {};
  uint8_t dcProbs[2][11] = {};
  uint8_t acProbs[2][3][6][11] = {};  // plane type, token context, group, node
  uint8_t runProbs[2][14] = {};
  uint8_t dcContextProbs[2][3][5] = {};
  uint8_t bands[64] = {};
  uint8_t scanOrder[64] = {};   // coefficient index -> zigzag position
  uint8_t selectorOf[64] = {};  // coefficient index -> transform selector
  const uint8_t* groupOf = nullptr;
  uint16_t dcTree[2][22] = {};
  uint16_t acTree[2][3][6][22] = {};  // plane type, token context, group
  uint16_t runTree[2][16] = {};
  int32_t dcZeroRun[2] = {}, acZeroRun[2] = {};
};

struct VP6HuffmanReader {
  const uint8_t* position = nullptr;
  const uint8_t* end = nullptr;
  uint32_t cache = 0;
  int32_t bits = 0;
};

struct VP6Candidates {
  VP6Vector nearest, near;
  int32_t nearestIndex = 0;
};

struct VP6DecoderContext {
  // Sizes (derived by the resize).
  int32_t width = 0, height = 0;
  int32_t blockColumns = 0, blockRows = 0;
  int32_t yStride = 0, chromaStride = 0;
  int32_t mbColumnsBordered = 0, mbRowsBordered = 0;
  int32_t neighbourOffsets[12] = {};

  // Frame header.
  VP6BitReader raw;
  bool keyFrame = false;
  int32_t quantiser = 0;
  bool separatedCoefficients = false;
  int32_t version = 0, profile = 0;
  bool haveKeyFrame = false;
  bool goldenRefresh = false;
  bool loopFilter = false;
  int32_t filterMode = 0;
  int32_t varianceThreshold = 0;
  int32_t maxVectorCode = 0;
  int32_t filterSelection = 16;
  bool huffman = false;
  bool hasPartitionOffset = false;
  uint32_t partitionOffset = 0;
  VP6BoolDecoder main;
  VP6BoolDecoder coefficientDecoder;
  VP6HuffmanReader huffmanReader;
  bool tokensFromMain = true;
  // Motion vector limits, in quarter luma pixels (see vp6_modes.cpp).
  int32_t vectorLimitX = 0, vectorLimitY = 0;

  VP6Models models;

  // Macroblock arrays over the bordered grid.
  uint8_t* mbTypes = nullptr;
  VP6Vector* mbVectors = nullptr;
  uint8_t previousType = 0;
  VP6Candidates previousCandidates, goldenCandidates;
  int32_t modeContext = 0;
  uint8_t currentType = 1;

  // Block contexts and DC values.
  BlockContextEntry* aboveLuma = nullptr;
  BlockContextEntry* aboveChroma[2] = {};
  BlockContextEntry left[4];
  int16_t lastDc[3][3] = {};  // plane, reference

  // Dequantisation.
  int32_t currentQuantiser = -1;
  int16_t lumaDequant[64] = {};
  int16_t chromaDequant[64] = {};

  VP6BlockRecord blocks[6];

  VP6Frame frames[3];  // storage owned here; the roles below rotate
  VP6Frame* previous = nullptr;
  VP6Frame* work = nullptr;
  VP6Frame* golden = nullptr;
  VP6Frame* picture = nullptr;  // the frame to hand out, null before the first decode

  bool alphaOnly = false;
  bool lastDecodeFailed = true;
  bool sizeBroken = false;  // a resize failed: every frame fails until a key frame resizes
  int32_t postProcessingLevel = 0;
  int32_t postProcessingBudget = 70;
  // The handle's recorded post-processing mode, and the published size of an attached alpha handle.
  int32_t postProcessingMode = 0;
  int32_t alphaWidth = 0, alphaHeight = 0;
};

// Resize and lifetime (vp6_context_lifetime.cpp).
VP6DecoderContext* vp6ContextCreate(int32_t width, int32_t height);
void vp6ContextDestroy(VP6DecoderContext* context);
bool vp6ResizeContext(VP6DecoderContext& context, int32_t width, int32_t height);

// Header (vp6_header.cpp): 1 usable, 0 invalid. The raw reader must have been started on the frame.
int32_t vp6ParseFrameHeader(VP6DecoderContext& context);
// The coefficient partition of the header just parsed.
void vp6SetupPartitions(VP6DecoderContext& context);
// The window a macroblock's vectors must keep to, from the bordered macroblock counts (quarter luma pixels).
void vp6SetVectorLimits(VP6DecoderContext& context);

// Models (vp6_models.cpp).
void vp6SetKeyFrameDefaults(VP6DecoderContext& context);
void vp6ParseModeModels(VP6DecoderContext& context);
int32_t vp6ModeStatDelta(VP6BoolDecoder& decoder);
void vp6DeriveModeProbs(VP6Models& models);
void vp6ParseVectorModels(VP6DecoderContext& context);
void vp6ParseCoeffModels(VP6DecoderContext& context, bool isInter);
void vp6DeriveDcContextProbs(VP6Models& models);
void vp6InitScanOrder(VP6Models& models, int32_t version);
void vp6BuildHuffmanTrees(VP6Models& models);
// n leaves of the given weights into tree (2(n - 1) entries).
void vp6BuildHuffmanTree(const uint32_t* weights, int32_t n, uint16_t* tree);
void vp6TokenWeights(const uint8_t* probs, uint32_t weights[12]);
void vp6RunWeights(const uint8_t* probs, uint32_t weights[9]);

// Modes and vectors (vp6_modes.cpp); row and column are bordered macroblock coordinates.
int32_t vp6ParseMacroblockMode(VP6DecoderContext& context, int32_t row, int32_t column);
void vp6FindVectorCandidates(VP6DecoderContext& context, int32_t row, int32_t column, int32_t reference);
uint8_t vp6ReadMacroblockType(VP6DecoderContext& context, uint8_t previousType, int32_t modeContext);
VP6Vector vp6ReadVector(VP6DecoderContext& context, VP6Vector predictor);
uint8_t vp6ReadBlockType(VP6DecoderContext& context);
int32_t vp6ReferenceOfType(uint8_t type);
int16_t vp6FourVectorChroma(int32_t sum);

// Tokens, DC and dequantisation (vp6_tokens.cpp).
void vp6DecodeTokensBool(VP6DecoderContext& context, int32_t column);
void vp6DecodeTokensHuffman(VP6DecoderContext& context, int32_t column);
void vp6PredictDc(VP6DecoderContext& context, int32_t column);
void vp6ResetAboveContexts(VP6DecoderContext& context);
void vp6ResetLeftContexts(VP6DecoderContext& context);

// The Huffman partition's reader (vp6_huffman_reader.cpp): bits past the end read as zero.
void vp6HuffmanInit(VP6HuffmanReader& reader, const uint8_t* start, const uint8_t* end);
uint32_t vp6HuffmanReadBits(VP6HuffmanReader& reader, int32_t n);
int32_t vp6HuffmanReadSymbol(VP6HuffmanReader& reader, const uint16_t* tree);
int32_t vp6HuffmanRunCount(VP6HuffmanReader& reader);

// Dequantisation (vp6_dequant.cpp): both tables follow a changed quantiser.
void vp6SetQuantiser(VP6DecoderContext& context, int32_t quantiser);

// Transform, prediction and reconstruction (vp6_reconstruct.cpp).
using Vp6Transform = void (*)(int16_t* coefficients, const int16_t* dequant, int16_t* residual);
void vp6IdctDc(int16_t* coefficients, const int16_t* dequant, int16_t* residual);
void vp6Idct3(int16_t* coefficients, const int16_t* dequant, int16_t* residual);
void vp6Idct10(int16_t* coefficients, const int16_t* dequant, int16_t* residual);
void vp6IdctFull(int16_t* coefficients, const int16_t* dequant, int16_t* residual);
void vp6PredictBlock(VP6DecoderContext& context, VP6BlockRecord& block, uint8_t* prediction);
int32_t vp6BlockVariance(const uint8_t* source, int32_t stride);
void vp6EdgeFilterVertical(uint8_t* column, int32_t stride, int32_t threshold);
void vp6EdgeFilterHorizontal(uint8_t* row, int32_t stride, int32_t threshold);
void vp6ReconstructBlock(VP6DecoderContext& context, VP6BlockRecord& block);

// Frame stores (vp6_frame_store.cpp). vp6FrameAlloc answers 0, -1 without storage, -2 without a frame.
int32_t vp6FrameAlloc(VP6Frame* frame, int32_t width, int32_t height, int32_t border, bool alphaOnly);
void vp6FrameFree(VP6Frame* frame);
void vp6FrameExtendBorders(VP6Frame& frame, bool alphaOnly);
void vp6FrameCopy(const VP6Frame& source, VP6Frame& destination, bool alphaOnly);
void vp6RotateFrames(VP6DecoderContext& context);

// The process-wide function tables, filled once by the first decoder created.
struct Vp6Functions {
  Vp6Transform transform[65];
  void (*copyBlock)(const uint8_t* source, int32_t stride, uint8_t* out);  // 8 x 8 into 8-byte rows
  void (*addResidual)(const uint8_t* prediction, int32_t predictionStride, const int16_t* residual,
                      uint8_t* out, int32_t stride);
  void (*putIntra)(const int16_t* residual, uint8_t* out, int32_t stride);
  void (*copyReference)(const uint8_t* source, int32_t stride, uint8_t* work);  // 12 x 12 into 16-byte rows
  void (*edgeFilterVertical)(uint8_t* column, int32_t stride, int32_t threshold);
  void (*edgeFilterHorizontal)(uint8_t* row, int32_t stride, int32_t threshold);
};
const Vp6Functions& vp6Functions();
void vp6InitOnce();

// The frame loop (vp6_frame.cpp).
int32_t vp6DecodeFrameData(VP6DecoderContext& context, const uint8_t* bytes, uint32_t length);
void vp6DecodeMacroblocks(VP6DecoderContext& context);

}  // namespace coreplayer::vcodec::vp6
