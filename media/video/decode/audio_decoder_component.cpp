#include "media/video/decode/audio_decoder_component.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "media/codecs/nellymoser.h"
#include "media/sound/sound_arithmetic.h"
#include "media/sound/sound_formats.h"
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

// The speech formats, decoded a packet at a time into 16-bit mono.
bool isSpeechSoundCode(uint32_t code) {
  switch (code >> 4) {
    case coreplayer::kCodecNellymoser16k:
    case coreplayer::kCodecNellymoser8k:
    case coreplayer::kCodecNellymoser:
    case coreplayer::kCodecAlaw:
    case coreplayer::kCodecMulaw:
    case coreplayer::kCodecSpeex:
      return true;
    default:
      return false;
  }
}

// Those that come at 8 or 16 kHz and are stretched to 11.025 or 22.05 kHz.
bool isStretchedSoundCode(uint32_t code) {
  return isSpeechSoundCode(code) && code >> 4 != coreplayer::kCodecNellymoser;
}

constexpr uint32_t kRate11 = 1 << 2;
constexpr uint32_t kRate22 = 2 << 2;

// The output bits of the format byte: AAC is always 44.1 kHz 16-bit stereo, the speech formats 16-bit mono
// at their (stretched) rate, the decoders of other compressed audio give 16-bit samples, PCM keeps its own
// sample size.
uint32_t audioOutputBitsOf(uint32_t code, uint32_t formatByte) {
  if (code == kSoundCodeAac) return sf::kDevice;
  switch (code >> 4) {
    case coreplayer::kCodecNellymoser16k:
    case coreplayer::kCodecSpeex:
      return sf::kSixteenBit | kRate22;
    case coreplayer::kCodecNellymoser8k:
    case coreplayer::kCodecAlaw:
    case coreplayer::kCodecMulaw:
      return sf::kSixteenBit | kRate11;
    case coreplayer::kCodecNellymoser:
      return sf::kSixteenBit | (formatByte & 0x0C);
    default:
      break;
  }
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

PcmFormat AudioDecoderComponent::pcmFromFormatWord(uint32_t word) {
  PcmFormat f;
  f.sampleRate = sf::sampleRate(word);
  f.channels = uint8_t(sf::channels(word));
  f.bytesPerSample = sf::sixteenBit(word) ? 2 : 1;
  return f;
}

uint32_t AudioDecoderComponent::formatWordFromPcm(int32_t sampleRate, int32_t bytesPerSample,
                                                  int32_t channels) {
  uint32_t word = (channels != 1 ? sf::kStereo : 0) | (bytesPerSample != 1 ? sf::kSixteenBit : 0);
  switch (sampleRate) {
    case 5512:
    case 5513:
      break;
    case 11025:
      word |= kRate11;
      break;
    case 22050:
      word |= kRate22;
      break;
    default:
      word |= sf::kRate44;
      break;
  }
  return word;
}

int32_t AudioDecoderComponent::framesInPacket(uint32_t codec, const MediaSample& packet,
                                              const PcmFormat& pcm) {
  // The packet's first byte is its format byte.
  const int32_t payload = packet.payload.empty() ? 0 : int32_t(packet.payload.size() - 1);
  switch (codec) {
    case coreplayer::kCodecPcm:
    case coreplayer::kCodecPcmLittleEndian: {
      const int32_t frameBytes = pcm.channels * pcm.bytesPerSample;
      return frameBytes > 0 ? payload / frameBytes : -1;
    }
    case coreplayer::kCodecAdpcm:
      return pcm.sampleRate / 5512 * 256;
    case coreplayer::kCodecNellymoser16k:
    case coreplayer::kCodecNellymoser8k:
    case coreplayer::kCodecNellymoser:
      return payload * 4;
    case coreplayer::kCodecAlaw:
    case coreplayer::kCodecMulaw:
      return 640;
    case coreplayer::kCodecSpeex:
      return 2560;
    default:
      return -1;
  }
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
  if (output) output->audio = pcmFromFormatWord(outputFormat_);
  return 1;
}

int32_t AudioDecoderComponent::changeFormat(const MediaStreamFormat& format, MediaOutputInfo* output) {
  const uint32_t code = uint32_t(std::clamp(format.audioCodec, 0, 0xF0)) & 0xF0;
  if (format.audioFormatByte >= 0) outputFormat_ = audioOutputBitsOf(code, uint32_t(format.audioFormatByte));
  if ((code != code_ || !decompressor_) && !makeDecompressor(code)) return 0;
  if (output) output->audio = pcmFromFormatWord(outputFormat_);
  return 1;
}

void AudioDecoderComponent::dropPacket() {
  if (previous_) previous_->release();
  previous_ = packet_;
  packet_ = nullptr;
  packetFramesLeft_ = 0;
  speechFrames_ = speechRead_ = 0;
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
  wholePacket_ = isSpeechSoundCode(code);
  speechFrames_ = speechRead_ = 0;
  descriptor_ = coreplayer::SoundDescriptor();
  descriptor_.format = code | (isPcmSoundCode(code) ? byte & 0x0F : audioOutputBitsOf(code, byte));
  descriptor_.data = sample->payload.data() + 1;
  descriptor_.dataLength = int32_t(sample->payload.size() - 1);
  // A decoder that reads across packets takes the next packet's bytes after these: its data ends only with
  // the input (the MP3 decoder pads the end of complete data with zeros, which inside the stream would cut
  // the frame that follows).
  descriptor_.dataComplete = !decodesAcrossPackets(code);
  const int32_t frameBytes = sf::bytesPerFrame(descriptor_.format);
  if (wholePacket_) {
    packetFramesLeft_ = framesInPacket(code >> 4, *sample, pcmFromFormatWord(descriptor_.format));
  } else if (isPcmSoundCode(code)) {
    descriptor_.sampleCount = descriptor_.dataLength / frameBytes;
    packetFramesLeft_ = descriptor_.sampleCount;
  } else {
    packetFramesLeft_ = framesAtMost(code, descriptor_.dataLength);
  }
  // The speech decoders keep their state (a G.711 ring, the concealers) from packet to packet.
  decompressor_->setup(&descriptor_, fresh || !(decodesAcrossPackets(code) || wholePacket_), 0);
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

void AudioDecoderComponent::stampRead(PcmRequest* request, int32_t frames) {
  const int64_t rate = sf::sampleRate(descriptor_.format);
  const int64_t time = clockTime_ + clockFrames_ * 1000 / rate;
  clockFrames_ += frames;
  request->time = int32_t(std::clamp<int64_t>(time, 0, std::numeric_limits<int32_t>::max()));
  request->length = frames * sf::bytesPerFrame(descriptor_.format);
}

bool AudioDecoderComponent::decodeWholePacket() {
  int32_t frames = packetFramesLeft_;
  packetFramesLeft_ = 0;
  // Nellymoser decodes whole blocks only: the bytes after the last one are left.
  const uint32_t codec = code_ >> 4;
  if (codec == coreplayer::kCodecNellymoser16k || codec == coreplayer::kCodecNellymoser8k ||
      codec == coreplayer::kCodecNellymoser)
    frames -= frames % coreplayer::nellymoser::kBlockSamples;
  // Mono 16-bit: two bytes a frame.
  if (frames <= 0 || frames * 2 > kSpeechPacketBytes) return false;
  speech_.resize(size_t(coreplayer::speechStretchedFrames(kSpeechPacketBytes / 2)));
  const int32_t got =
      std::clamp(decompressor_->decompress(reinterpret_cast<uint8_t*>(speech_.data()), frames, 0), 0, frames);
  speechFrames_ = got;
  if (isStretchedSoundCode(code_)) {
    speechFrames_ = coreplayer::speechStretchedFrames(got);
    coreplayer::stretchSamplesLinear(speech_.data(), got, speechFrames_);
  }
  speechRead_ = 0;
  return speechFrames_ > 0;
}

int32_t AudioDecoderComponent::readAudio(PcmRequest* request) {
  if (!request) return 0;
  request->length = 0;
  if (!packet_ || !decompressor_ || !request->data) return 0;
  const int32_t frameBytes = sf::bytesPerFrame(descriptor_.format);
  if (wholePacket_) {
    if (speechFrames_ == 0 && !decodeWholePacket()) {
      dropPacket();
      return 0;
    }
    const int32_t frames = std::min(request->capacity / frameBytes, speechFrames_ - speechRead_);
    if (frames <= 0) return 0;
    std::memcpy(request->data, speech_.data() + speechRead_, size_t(frames) * sizeof(int16_t));
    speechRead_ += frames;
    stampRead(request, frames);
    if (speechRead_ == speechFrames_) dropPacket();
    return 1;
  }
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
  stampRead(request, got);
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
