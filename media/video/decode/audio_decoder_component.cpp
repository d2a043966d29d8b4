#include "media/video/decode/audio_decoder_component.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "player/core/util/vexil_string.h"
#include "player/movie/swf/sound_decompressor.h"

namespace VexilVideo {

namespace sf = coreplayer::soundformat;

namespace {

constexpr uint32_t kSoundCodePcm = 0x00;
constexpr uint32_t kSoundCodeMp3 = 0x20;
constexpr uint32_t kSoundCodePcmLittleEndian = 0x30;
constexpr uint32_t kSoundCodeAac = 0xA0;

bool isPcmSoundCode(uint32_t code) {
  return code == kSoundCodePcm || code == kSoundCodePcmLittleEndian;
}

// The codecs whose decoder carries its state from packet to packet (frames run on across packets).
bool decodesAcrossPackets(uint32_t code) {
  return code == kSoundCodeMp3 || code == kSoundCodeAac;
}

// The output bits of the format byte: AAC is always 44.1 kHz 16-bit stereo, the decoders of compressed
// audio give 16-bit samples, PCM keeps its own sample size.
uint32_t audioOutputBitsOf(uint32_t code, uint32_t formatByte) {
  if (code == kSoundCodeAac) return sf::kDevice;
  uint32_t bits = formatByte & 0x0F;
  if (!isPcmSoundCode(code)) bits |= sf::kSixteenBit;
  return bits;
}

}  // namespace

AudioDecoderComponent::AudioDecoderComponent(DecompressorFactory factory) : factory_(std::move(factory)) {}

AudioDecoderComponent::~AudioDecoderComponent() {
  if (packet_) packet_->release();
  if (previous_) previous_->release();
}

PcmFormat AudioDecoderComponent::pcmFormatOf(uint32_t formatByte) {
  PcmFormat f;
  f.sampleRate = sf::sampleRate(formatByte);
  f.channels = uint8_t(sf::channels(formatByte));
  f.bytesPerSample = sf::sixteenBit(formatByte) ? 2 : 1;
  return f;
}

int32_t AudioDecoderComponent::getCapabilities(ComponentProvider*, MediaCapabilities* record) {
  if (record) {
    record->video.fill({});
    record->audio.fill({});
  }
  return 1;
}

bool AudioDecoderComponent::makeDecompressor(uint32_t code) {
  decompressor_ = factory_ ? factory_(code) : nullptr;
  code_ = code;
  if (packet_) dropPacket();
  return decompressor_ != nullptr;
}

int32_t AudioDecoderComponent::open(const MediaStreamFormat& format, MediaOutputInfo* output) {
  if (format.audioCodec == kNoCodec || format.audioCodec < 0 || format.audioCodec > 0xF0) return 0;
  const uint32_t code = uint32_t(format.audioCodec) & 0xF0;
  // Without the stream's byte: 44.1 kHz 16-bit stereo.
  const uint32_t byte = format.audioFormatByte >= 0 ? uint32_t(format.audioFormatByte) : sf::kDevice;
  outputFormat_ = audioOutputBitsOf(code, byte);
  clockSet_ = false;
  if (!makeDecompressor(code)) return 0;
  if (output) output->audio = pcmFormatOf(outputFormat_);
  return 1;
}

int32_t AudioDecoderComponent::changeFormat(const MediaStreamFormat& format, MediaOutputInfo* output) {
  const uint32_t code = uint32_t(std::clamp(format.audioCodec, 0, 0xF0)) & 0xF0;
  if (format.audioFormatByte >= 0) outputFormat_ = audioOutputBitsOf(code, uint32_t(format.audioFormatByte));
  if ((code != code_ || !decompressor_) && !makeDecompressor(code)) return 0;
  if (output) output->audio = pcmFormatOf(outputFormat_);
  return 1;
}

void AudioDecoderComponent::dropPacket() {
  if (previous_) previous_->release();
  previous_ = packet_;
  packet_ = nullptr;
  packetFramesLeft_ = 0;
}

int32_t AudioDecoderComponent::submitPacket(MediaSample* sample, int32_t) {
  if (!sample) return 0;
  if (sample->kind == MediaSample::kKindAudioFormat) {
    // The format marker: a new codec gets its decoder (PCM reads its own packets' format; the decoders of
    // compressed audio keep giving the stream's output format).
    if (sample->codecId != kNoCodec && (uint32_t(sample->codecId) & 0xF0) != code_)
      makeDecompressor(uint32_t(sample->codecId) & 0xF0);
    sample->release();
    return 1;
  }
  if (sample->kind != MediaSample::kKindAudio) {
    sample->release();
    return 1;
  }
  if (packet_) return 0;
  // A packet without data, or of a codec without a decoder, gives no PCM.
  const uint32_t code = sample->payload.empty() ? code_ : sample->payload[0] & 0xF0u;
  bool fresh = false;
  if (code != code_ || !decompressor_) {
    makeDecompressor(code);
    fresh = true;
  }
  if (sample->payload.size() < 2 || !decompressor_) {
    sample->release();
    return 1;
  }
  packet_ = sample;
  const uint32_t byte = sample->payload[0];
  descriptor_ = coreplayer::SoundDescriptor();
  descriptor_.format = code | (isPcmSoundCode(code) ? byte & 0x0F : outputFormat_);
  descriptor_.data = sample->payload.data() + 1;
  descriptor_.dataLength = int32_t(sample->payload.size() - 1);
  // A decoder that reads across packets takes the next packet's bytes after these: its data ends only with
  // the input (the MP3 decoder pads the end of complete data with zeros, which inside the stream would cut
  // the frame that follows).
  descriptor_.dataComplete = !decodesAcrossPackets(code);
  const int32_t frameBytes = sf::bytesPerFrame(descriptor_.format);
  if (isPcmSoundCode(code)) {
    descriptor_.sampleCount = descriptor_.dataLength / frameBytes;
    packetFramesLeft_ = descriptor_.sampleCount;
  } else {
    packetFramesLeft_ = framesAtMost(code, descriptor_.dataLength);
  }
  decompressor_->setup(&descriptor_, fresh || !decodesAcrossPackets(code), 0);
  // The output clock follows the packets' times unless they agree with it.
  const int64_t rate = sf::sampleRate(descriptor_.format);
  const int64_t at = clockTime_ + clockFrames_ * 1000 / rate;
  if (!clockSet_ || std::llabs(sample->time - at) > kResyncMs) {
    clockSet_ = true;
    clockTime_ = sample->time;
    clockFrames_ = 0;
  }
  return 1;
}

int32_t AudioDecoderComponent::framesAtMost(uint32_t code, int32_t dataLength) {
  // A decoder that keeps its state may give frames of earlier packets too: at most 4 096 a byte and two
  // more packets' worth (far above any real packet's), so a damaged packet cannot play on without end.
  if (decodesAcrossPackets(code))
    return int32_t(std::min<int64_t>(std::numeric_limits<int32_t>::max(), (int64_t{dataLength} + 2) * 4096));
  // At most a frame for every bit of the packet: a decoder that pads its end cannot run on forever.
  return dataLength * 8;
}

void AudioDecoderComponent::endOfInput() {
  // The last packet's data is now complete: what the decoder still holds of it comes out.
  if (!decodesAcrossPackets(code_) || !decompressor_ || descriptor_.dataComplete) return;
  if (!packet_ && previous_ && descriptor_.data == previous_->payload.data() + 1) {
    packet_ = previous_;
    previous_ = nullptr;
    packetFramesLeft_ = framesAtMost(code_, descriptor_.dataLength);
  }
  if (packet_) descriptor_.dataComplete = true;
}

int32_t AudioDecoderComponent::readAudio(PcmRequest* request) {
  if (!request) return 0;
  request->length = 0;
  if (!packet_ || !decompressor_ || !request->data) return 0;
  const int32_t frameBytes = sf::bytesPerFrame(descriptor_.format);
  const int32_t frames = std::min(request->capacity / frameBytes, packetFramesLeft_);
  if (frames <= 0) {
    if (request->capacity >= frameBytes) dropPacket();
    return 0;
  }
  const int32_t got = std::clamp(decompressor_->decompress(request->data, frames, 0), 0, frames);
  if (got == 0) {
    dropPacket();
    return 0;
  }
  packetFramesLeft_ -= got;
  const int64_t rate = sf::sampleRate(descriptor_.format);
  const int64_t time = clockTime_ + clockFrames_ * 1000 / rate;
  clockFrames_ += got;
  request->time = int32_t(std::clamp<int64_t>(time, 0, std::numeric_limits<int32_t>::max()));
  request->length = got * frameBytes;
  return 1;
}

void AudioDecoderComponent::seek(int32_t) {
  if (packet_) packet_->release();
  if (previous_) previous_->release();
  packet_ = previous_ = nullptr;
  packetFramesLeft_ = 0;
  clockSet_ = false;
  makeDecompressor(code_);
}

int32_t AudioDecoderComponent::getDescription(coreplayer::VexilString* out) {
  if (out) out->assignCString("Software,Audio,,,");
  return 1;
}

}  // namespace VexilVideo
