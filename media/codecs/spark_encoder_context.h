// The Spark encoder's own state, shared by its three parts: the picture and macroblock coding
// (spark_encoder.cpp), the motion estimation (spark_motion_search.cpp) and the rate control
// (spark_rate_control.cpp). Nothing outside the encoder includes it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/codecs/spark_bitstream.h"
#include "media/codecs/spark_encoder.h"
#include "media/codecs/spark_reconstruction.h"

namespace coreplayer::vcodec::spark {

// Macroblock modes, as the P-picture type numbers.
enum MacroblockMode : int16_t {
  kModeInter = 0,
  kModeInterQuant = 1,
  kModeInterFour = 2,
  kModeIntra = 3,
  kModeIntraQuant = 4,
};

struct SparkRateControl {
  int64_t balance = 0;  // target bits minus bits spent, over the pictures so far
  SparkBitstream* writer = nullptr;
  int32_t kind = 0;  // 0 I, 1 P
  bool previousWasP = true;
  int32_t quantiser = 31;
  int32_t change = 0;  // the quantiser change of the current macroblock
  bool first = true;
  int32_t target = 0;         // bits per picture, 0 without a target
  int32_t pictureTarget = 0;  // bits of the current picture
  int32_t nextIntra = 5, nextInter = 5;
  int32_t rowTarget = 31;
  int32_t macroblocks = 0;
  int32_t quality = 0;
  int32_t maxQuantiser = 31;
  bool separateIntra = false;
  int32_t coded = 0;
  int32_t quantiserSum = 0;

  void start(int32_t targetBits, int32_t count, int32_t quality, bool separateIntraQuantiser);
  void startPicture(bool intra);
  // Before a macroblock of `mode`: moves the quantiser towards the row target and answers the mode with its
  // quantiser-change form when it moved.
  int32_t beforeMacroblock(int32_t mode);
  void undoChange();
  void afterMacroblock();
  void afterRow();
  void endPicture();
};

struct SparkEncoderContext {
  int32_t temporalReference = -1;
  int32_t pictureType = 0;
  int32_t width = 0, height = 0, width16 = 0, height16 = 0;
  int32_t mbRows = 0, mbColumns = 0, mbCount = 0;
  int32_t deblocking = 0;
  SparkRateControl rate;
  SparkBitstream writer;
  int32_t lumaStride = 0, chromaStride = 0;
  int32_t current = 0;
  uint8_t* planes[2][3] = {};  // origins of the reconstructed pictures
  uint8_t* raw[2][3] = {};
  int32_t* refresh = nullptr;
  MacroblockVectors* searched = nullptr;  // the vectors motion estimation chose
  MacroblockVectors* coded = nullptr;     // the vectors as the decoder sees them, for the predictions
  int16_t* modes = nullptr;
  int32_t* zeroSads = nullptr;
  bool motionSearchOff = false;
  int32_t disposableInterval = 0, disposableCounter = 0;
  bool frameDropping = false;
  int32_t quality = 0;
  bool separateIntra = false;
  int32_t picturesEncoded = 0;
  SparkRandom random;
  bool tables = false;

  static constexpr int32_t kLumaBorder = 32, kChromaBorder = 16;
  uint8_t* sourcePlanes[3] = {};
  int32_t sourceStride(int32_t plane) const { return plane == 0 ? width16 : width16 / 2; }
};

// Motion estimation of a P picture: modes and vectors of every macroblock; the largest zero-vector SAD in
// `largestZeroSad`.
void estimateMotion(SparkEncoderContext& c, const uint8_t* const* reference, int32_t* largestZeroSad);
// The zero-vector SAD of a macroblock against a picture.
int32_t zeroVectorSad(const SparkEncoderContext& c, const uint8_t* luma, int32_t mbX, int32_t mbY);
// The coefficient events of 64 raster-order levels from scan position `first` (1 intra, 0 inter): a table
// code and sign where the (RUN, LEVEL) pair has one, else the escape with a 7-bit or 11-bit level.
void writeCoefficientEvents(SparkBitstream& w, const int32_t* levels, int32_t first);
// The activity score of a largest zero-vector SAD against its scale.
int32_t activityScore(int32_t largestSad, double scale, float frameRate);

}  // namespace coreplayer::vcodec::spark
