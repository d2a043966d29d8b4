// The platform's AAC decoder over libavcodec, behind a face of our own: configured with the
// AudioSpecificConfig, it turns raw AAC frames into interleaved 16-bit PCM at the stream's own rate and
// channel count. Every call answers a status; nothing throws or aborts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/host/av/h264_decoder.h"

namespace host::av {

// What the checks of an AudioSpecificConfig found (the 5-bit object type, the rate index or explicit
// 24-bit rate, the channel configuration).
struct AacConfig {
  int objectType = 0;
  int sampleRate = 0;
  int channels = 0;  // 0: given by a program config element in the stream
};

AvStatus parseAacConfig(const uint8_t* data, size_t size, AacConfig* out);

class AacDecoder {
 public:
  AacDecoder();
  ~AacDecoder();
  AacDecoder(const AacDecoder&) = delete;
  AacDecoder& operator=(const AacDecoder&) = delete;

  AvStatus configure(const uint8_t* config, size_t size);
  // Decodes one raw frame and appends its samples, interleaved, to `pcm`.
  AvStatus decode(const uint8_t* data, size_t size, std::vector<int16_t>* pcm);
  int sampleRate() const;  // of the last decoded frame (the configured rate before any)
  int channels() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace host::av
