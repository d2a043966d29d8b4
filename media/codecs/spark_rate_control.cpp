// The Spark encoder's rate control: a bit balance carried over pictures, a quantiser per picture from the
// last pictures' average, and within a P picture a target quantiser per macroblock row from how far the
// bits written run ahead of the picture's share. Without a target the quantiser follows the quality alone.
#include <cmath>

#include "media/codecs/spark_encoder_context.h"

namespace coreplayer::vcodec::spark {

namespace {
int32_t limit(int32_t v, int32_t lo, int32_t hi) {
  return v < lo ? lo : v > hi ? hi : v;
}
}  // namespace

void SparkRateControl::start(int32_t targetBits, int32_t count, int32_t q, bool separateIntraQuantiser) {
  target = targetBits;
  macroblocks = count;
  quality = q;
  separateIntra = separateIntraQuantiser;
}

void SparkRateControl::startPicture(bool intra) {
  kind = intra ? 0 : 1;
  coded = 0, quantiserSum = 0, change = 0;
  if (target == 0) {
    const int32_t scaled = 3000 - 30 * quality;
    quantiser = scaled <= -150 ? 1 : 1 + (scaled + 50) / 100;
    if (quantiser > maxQuantiser) quantiser = maxQuantiser;
    quantiser = limit(quantiser, 1, 31);
    rowTarget = quantiser;
    return;
  }
  if (intra) {
    if (first) nextIntra = nextInter = 5;
    quantiser = separateIntra ? nextIntra : nextInter;
    pictureTarget = target;
  } else {
    quantiser = nextInter;
    pictureTarget = balance < -(target / 2) ? target / 2 : int32_t(target + balance);
  }
  first = false;
  quantiser = limit(quantiser, 1, maxQuantiser);
  rowTarget = quantiser;
}

int32_t SparkRateControl::beforeMacroblock(int32_t mode) {
  change = 0;
  if (target == 0 || mode == kModeInterFour) return mode;
  change = limit(rowTarget - quantiser, -2, 2);
  quantiser += change;
  if (change == 0) return mode;
  return mode == kModeInter ? kModeInterQuant : mode == kModeIntra ? kModeIntraQuant : mode;
}

void SparkRateControl::undoChange() {
  quantiser -= change;
  change = 0;
}

void SparkRateControl::afterMacroblock() {
  coded++;
  quantiserSum += quantiser;
}

void SparkRateControl::afterRow() {
  if (target == 0 || kind == 0 || coded == 0 || pictureTarget <= 0) return;
  const double average = double(quantiserSum) / coded;
  const double written = double(writer->end);
  const double share = double(pictureTarget) * coded / macroblocks;
  const int32_t q = int32_t(std::trunc(average * (1 + 1.2 * (written - share) / pictureTarget) + 0.5));
  rowTarget = limit(limit(q, 1, 31), 1, maxQuantiser);
}

void SparkRateControl::endPicture() {
  if (target == 0) return;
  const int64_t bits = writer->end;
  balance += target - bits;
  const double average = coded ? double(quantiserSum) / coded : quantiser;
  const int32_t a = int32_t(std::trunc(average + 0.5));
  nextIntra = nextInter = a;
  if (kind == 1) {
    const int32_t half = int32_t(std::trunc(0.5 * a + 0.5));
    nextIntra = half < 1 ? 1 : half;
    previousWasP = true;
  } else if (previousWasP) {
    previousWasP = false;
  } else if (pictureTarget > 0) {
    nextIntra =
        limit(int32_t(std::trunc(average * (1 + 1.2 * (double(bits) - pictureTarget) / pictureTarget) + 0.5)),
              1, 31);
  }
}

}  // namespace coreplayer::vcodec::spark
