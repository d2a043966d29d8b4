// Changes the duration of 16-bit mono PCM without changing its pitch. Input is cut into blocks of
// baseLen x factor samples and each block yields baseLen output samples: above 1 the blocks overlap where
// they match best and input is dropped, below 1 pitch periods are repeated; every join is a raised-cosine
// cross-fade. The stream audio's catch-up converter plays lagging audio faster through it.
#pragma once

#include <cstdint>
#include <vector>

namespace coreplayer {

class AudioTimeScaler {
 public:
  // The output block length for a rate.
  static int32_t baseLengthFor(int32_t rate);

  AudioTimeScaler(int32_t rate, double factor) { configure(rate, factor); }

  // Starts afresh at a rate (1000 to 192000 Hz) and a factor (0.25 to 4): false, and nothing processed
  // until a good configuration, when either is outside.
  bool configure(int32_t rate, double factor);
  // A new factor; pending input stays when its buffer is large enough.
  bool setFactor(double factor);
  // Scales `count` input samples into `output`, which has room for *capacity samples. The count produced
  // goes to *capacity; when it exceeds the room nothing is consumed and the result is false. With `flush`
  // the incomplete last block is padded with zeros and its share of output is added. *matchOffset gives the
  // offset found for the previous call's last block (or -1) and receives this call's.
  bool process(const int16_t* input, int32_t count, int16_t* output, int32_t* capacity, bool flush,
               int32_t* matchOffset);

  int32_t rate() const { return rate_; }
  int32_t outLength() const { return outLen_; }
  int32_t inLength() const { return inLen_; }
  int32_t overlapCount() const { return overlapCount_; }
  int32_t pendingCount() const { return pendingCount_; }
  const int16_t* pendingSamples() const { return pending_.data(); }
  double factor() const { return factor_; }

 private:
  void setLengths(int32_t out, int32_t in);
  void sizeBuffers();
  int32_t processBlock(const int16_t* block, int16_t* output, int32_t offset);
  void lengthen(int32_t* content);
  // The lag in [first, last] with the greatest autocorrelation of the block over `window(lag)` samples.
  template <class Window>
  int32_t bestLag(int32_t first, int32_t last, Window window) const;
  void writeCopy(int32_t start, int32_t fade, int32_t* content);

  int32_t rate_ = 8000;
  int32_t outLen_ = 0, inLen_ = 0;
  int32_t overlapCount_ = 0;
  std::vector<double> inBuf_, outBuf_;
  std::vector<int16_t> pending_;
  double factor_ = 1;
  int32_t pendingCount_ = 0;
  int32_t baseLen_ = 0, inBlockLen_ = 0;
  bool configured_ = false;
};

}  // namespace coreplayer
