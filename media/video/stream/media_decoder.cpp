#include "media/video/stream/media_decoder.h"

#include <algorithm>

#include "player/movie/swf/sound_descriptor.h"

namespace coreplayer {

AudioDescription audioDescriptionOf(uint32_t formatByte) {
  AudioDescription d;
  if (formatByte > 0xFF) return d;
  d.codec = int32_t(formatByte >> 4);
  d.sampleRate = soundformat::sampleRate(formatByte);
  d.sampleSize = soundformat::sixteenBit(formatByte) ? 16 : 8;
  d.channels = soundformat::channels(formatByte);
  switch (d.codec) {
    case 10:  // AAC: the configuration tells; the decoder answers 44.1 kHz stereo
      d.sampleRate = 44100;
      d.sampleSize = 16;
      d.channels = 2;
      break;
    case 4:
      d.sampleRate = 16000;
      break;
    case 5:
      d.sampleRate = 8000;
      break;
    case 11:  // Speex is 16 kHz mono
      d.sampleRate = 16000;
      d.channels = 1;
      break;
    default:
      break;
  }
  if (d.codec == 2 || d.codec == 4 || d.codec == 5 || d.codec == 6 || d.codec == 11 || d.codec == 14)
    d.sampleSize = 16;
  return d;
}

uint32_t decoderLatencyFor(uint32_t b) {
  if (b == 0) return 0;
  const uint32_t latency = b >= 2350 ? 2000 : b >= 350 ? b - 350 : 0;
  return std::max<uint32_t>(latency, 100);
}

bool DecoderCapabilities::hasVideo(int32_t id) const {
  return std::find(video, video + std::min(videoCount, kCapacity), id) !=
         video + std::min(videoCount, kCapacity);
}

bool DecoderCapabilities::hasAudio(int32_t id) const {
  return std::find(audio, audio + std::min(audioCount, kCapacity), id) !=
         audio + std::min(audioCount, kCapacity);
}

}  // namespace coreplayer
