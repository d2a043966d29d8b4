// The format-code table, the decoder factory and the sample count of a movie sound's data.
#include "media/sound/sound_formats.h"

#include <cmath>

#include "media/codecs/mp3_frame_header.h"
#include "media/sound/adpcm_decompressor.h"
#include "media/sound/mp3_decompressor.h"
#include "media/sound/pcm_decompressor.h"
#include "media/sound/speech_decompressors.h"

namespace coreplayer {

bool isSoundFormatSupported(uint32_t format) {
  return format < 192 && ((0xDFFu >> (format >> 4)) & 1) != 0;
}

std::unique_ptr<SoundDecompressor> createSoundDecompressor(uint32_t format) {
  if (format & 0xF) return nullptr;
  switch (format >> 4) {
    case kCodecPcm:
    case kCodecPcmLittleEndian:
      return std::make_unique<PcmDecompressor>();
    case kCodecAdpcm:
      return std::make_unique<AdpcmDecompressor>();
    case kCodecMp3:
      return std::make_unique<Mp3Decompressor>();
    case kCodecNellymoser16k:
    case kCodecNellymoser8k:
    case kCodecNellymoser:
      return std::make_unique<NellymoserDecompressor>();
    case kCodecAlaw:
      return std::make_unique<G711Decompressor>(true);
    case kCodecMulaw:
      return std::make_unique<G711Decompressor>(false);
    case kCodecSpeex:
      return std::make_unique<SpeexDecompressor>();
    default:
      // Script-fed sound has its decoder elsewhere; AAC has none on this platform.
      return nullptr;
  }
}

namespace {

double mp3Samples(const SoundDescriptor& sound) {
  static constexpr int32_t kRates[4] = {5512, 11025, 22050, 44100};
  const double rate = kRates[soundformat::rateCode(sound.format)];
  double samples = 0;
  int32_t at = 0;
  while (at + 4 <= sound.dataLength) {
    Mp3FrameInfo info;
    if (parseMp3FrameHeader(sound.data + at, &info) && info.frameBytes() > 0) {
      samples += rate * info.samplesPerFrame / info.sampleRate;
      at += info.frameBytes();
    } else {
      ++at;
    }
  }
  return samples;
}

}  // namespace

void computeSoundDuration(SoundDescriptor* sound) {
  const uint32_t code = sound->codec();
  const int32_t length = sound->data ? sound->dataLength : 0;
  const int channels = soundformat::channels(sound->format);
  double samples;
  switch (code) {
    case kCodecPcm:
    case kCodecPcmLittleEndian:
      samples = length / soundformat::bytesPerFrame(sound->format);
      break;
    case kCodecAdpcm:
      samples =
          length > 0 ? static_cast<double>(int64_t{length} * 8 / ((sound->data[0] >> 6) + 2) / channels) : 0;
      break;
    case kCodecMp3:
      samples = length > 0 ? mp3Samples(*sound) : 0;
      break;
    case kCodecNellymoser16k:
    case kCodecNellymoser8k:
    case kCodecNellymoser:
      samples = static_cast<double>(int64_t{length} * 4);
      break;
    default:
      return;
  }
  sound->computedSamples = samples;
  if (samples < sound->sampleCount) sound->sampleCount = static_cast<int32_t>(std::lround(samples));
}

}  // namespace coreplayer
