// MP3 sounds: feeding, the frame-header walks (counting on setup, whole-frame skips) and the rate and
// channel conversion. The conversion picks input frames by a phase accumulator without interpolating: at
// equal rates the newest frame is output, at unequal rates the frame 32 input frames back, so a converted
// sound lags its input by 32 frames.
#include "media/sound/mp3_decompressor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "media/codecs/mp3_frame_header.h"

namespace coreplayer {

namespace {

// libmad decodes a frame only when this many bytes follow it; fed once at the end of complete data.
const uint8_t kGuardBytes[8] = {};

int16_t toSample16(float v) {
  return static_cast<int16_t>(std::clamp<long>(std::lround(v), -32768, 32767));
}

}  // namespace

Mp3Decompressor::Mp3Decompressor() : decoder_(std::make_unique<Mp3StreamDecoder>()) {}

Mp3Decompressor::~Mp3Decompressor() = default;

void Mp3Decompressor::clearHistory() {
  historyCount_ = 0;
  std::memset(history_, 0, sizeof history_);
}

void Mp3Decompressor::setup(const SoundDescriptor* given, bool restart, int32_t recount) {
  if (!given) return;
  auto* sound = const_cast<SoundDescriptor*>(given);
  descriptor_ = sound;
  sound_ = sound;
  data_ = sound->data;
  skipPending_ = sound->seekSamples;
  if (decoder_) {
    lastData_ = sound->data;
    lastDataLength_ = sound->dataLength;
    readOffset_ = 0;
    guardFed_ = false;
    if (restart) {
      decoder_->reset();
      pcmBytes_ = 0;
    }
  }
  const int32_t length = sound->data ? sound->dataLength : 0;
  if (length <= 4) {
    if (decoder_ && restart) clearHistory();
    return;
  }
  streamRate_ = -1.0;
  double total = 0;
  if (sound->blockSamples != 0) {
    streamRate_ = soundformat::sampleRate(sound->format);
    streamChannels_ = soundformat::channels(sound->format);
    total = sound->sampleCount;
  } else {
    int32_t at = 0;
    while (at + 4 <= length) {
      Mp3FrameInfo info;
      if (!parseMp3FrameHeader(sound->data + at, &info) || info.frameBytes() <= 0) {
        ++at;
        continue;
      }
      if (streamRate_ < 0) {
        streamRate_ = info.sampleRate;
        streamChannels_ = info.channels;
      } else if (info.sampleRate != streamRate_) {
        break;
      }
      total += info.samplesPerFrame;
      if (!recount) break;
      at += info.frameBytes();
    }
  }
  if (decoder_ && restart) clearHistory();
  if (recount && streamRate_ > 0) {
    const double counted = std::round(total * soundformat::sampleRate(sound->format) / streamRate_);
    sound->sampleCount = static_cast<int32_t>(std::clamp(counted, 0.0, 2147483647.0));
  }
  status_ = 0;
}

int32_t Mp3Decompressor::decompress(uint8_t* destination, int32_t frames, int32_t) {
  if (!descriptor_) return 0;
  frames = std::max(frames, 0);
  if (!destination) {
    skipPending_ = std::min<int64_t>(skipPending_ + frames, INT32_MAX);
    return frames;
  }
  if (skipPending_ > 0) {
    skipPending_ -= decodeFrames(nullptr, static_cast<int32_t>(skipPending_));
    if (skipPending_ > 0) return 0;
  }
  const int32_t decoded = decodeFrames(destination, frames);
  skipPending_ = 0;
  return decoded;
}

bool Mp3Decompressor::readsFrom(const uint8_t* start, int32_t length) const {
  return decoder_ && decoder_->readsFrom(start, length);
}

int64_t Mp3Decompressor::skipWholeFrames(double target) {
  const SoundDescriptor& d = *descriptor_;
  const uint8_t* data = d.data;
  const int32_t length = d.dataLength;
  const double declaredRate = soundformat::sampleRate(d.format);
  const int32_t start = readOffset_;
  int64_t skipped = 0;
  while (length - readOffset_ >= 4) {
    Mp3FrameInfo info;
    if (!parseMp3FrameHeader(data + readOffset_, &info) || info.frameBytes() <= 0) {
      // Resynchronise on the next 0xFF byte that starts an accepted header.
      int32_t at = readOffset_ + 1;
      for (; at + 4 <= length; ++at) {
        if (data[at] == 0xFF && parseMp3FrameHeader(data + at, &info) && info.frameBytes() > 0) break;
      }
      if (at + 4 > length) break;
      readOffset_ = at;
    }
    if (d.seekSamples + static_cast<double>(info.samplesPerFrame) >= target) break;
    if (int64_t{readOffset_} + info.frameBytes() > length) break;
    readOffset_ += info.frameBytes();
    skipped += std::llround(info.samplesPerFrame * declaredRate / streamRate_);
    target -= info.samplesPerFrame;
  }
  if (readOffset_ != start) {
    pcmBytes_ = 0;
    decoder_->reset();
    guardFed_ = false;
  }
  return skipped;
}

int64_t Mp3Decompressor::convert(uint8_t* destination, int64_t asked) {
  const SoundDescriptor& d = *descriptor_;
  const int32_t declaredRate = soundformat::sampleRate(d.format);
  const int declaredChannels = soundformat::channels(d.format);
  const bool sixteen = soundformat::sixteenBit(d.format);
  const int B = soundformat::bytesPerFrame(d.format);
  if (asked <= 0 || pcmBytes_ <= 0) return 0;
  if (streamRate_ == declaredRate && streamChannels_ == declaredChannels && sixteen) {
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(asked, pcmBytes_));
    const auto* bytes = reinterpret_cast<uint8_t*>(pcm_);
    if (destination) std::memcpy(destination, bytes, static_cast<size_t>(n));
    std::memmove(pcm_, bytes + n, static_cast<size_t>(pcmBytes_ - n));
    pcmBytes_ -= n;
    return n;
  }
  if (streamRate_ <= 0) return 0;
  const int inChannels = streamChannels_ == 1 ? 1 : 2;
  const int32_t inFrames = pcmBytes_ / (2 * inChannels);
  const int64_t outFrames = asked / B;
  int32_t consumed = 0;
  int64_t produced = 0;
  uint8_t* out = destination;
  for (; produced < outFrames; ++produced) {
    while (resamplePhase_ >= 0 && consumed < inFrames) {
      const int16_t* frame = pcm_ + int64_t{consumed} * inChannels;
      float* slot = history_[historyCount_ & 31];
      slot[0] = frame[0];
      slot[1] = frame[inChannels - 1];
      ++historyCount_;
      ++consumed;
      resamplePhase_ -= declaredRate;
    }
    if (resamplePhase_ >= 0) break;
    const float* f =
        streamRate_ == declaredRate ? history_[(historyCount_ - 1) & 31] : history_[historyCount_ & 31];
    for (int c = 0; c < declaredChannels; ++c) {
      const int16_t v = toSample16(f[c]);
      if (!out) continue;
      if (sixteen) {
        std::memcpy(out, &v, 2);
        out += 2;
      } else {
        *out++ = static_cast<uint8_t>((v >> 8) + 128);
      }
    }
    resamplePhase_ += streamRate_;
  }
  const int32_t used = consumed * 2 * inChannels;
  std::memmove(pcm_, reinterpret_cast<uint8_t*>(pcm_) + used, static_cast<size_t>(pcmBytes_ - used));
  pcmBytes_ -= used;
  return produced * B;
}

int32_t Mp3Decompressor::decodeFrames(uint8_t* destination, int32_t n) {
  if (n < 1 || !decoder_) {
    status_ = Mp3StreamDecoder::kDecodeError;
    return 0;
  }
  SoundDescriptor& d = *descriptor_;
  if (d.dataMayMove && d.data != lastData_ && lastData_ && d.data) {
    decoder_->rebase(lastData_, lastDataLength_, d.data);
  }
  lastData_ = d.data;
  data_ = d.data;
  if (!lastData_) return 0;
  lastDataLength_ = d.dataLength;

  const int B = soundformat::bytesPerFrame(d.format);
  const double declaredRate = soundformat::sampleRate(d.format);
  const int64_t wanted = int64_t{n} * B;
  int64_t done = 0;  // bytes delivered or skipped
  if (!destination && streamRate_ > 0 && d.dataLength - readOffset_ >= 4) {
    const double target = std::round(streamRate_ * n / declaredRate) - kSkipMargin;
    done += skipWholeFrames(target) * B;
  }
  auto outAt = [&] { return destination ? destination + done : nullptr; };
  done += convert(outAt(), wanted - done);

  while (done < wanted && decoder_) {
    int32_t written = 0;
    int32_t rate = 0;
    int32_t channels = 0;
    status_ = decoder_->decodeFrame(pcm_ + pcmBytes_ / 2, kPcmBytes - pcmBytes_, &written, &rate, &channels);
    if (rate > 0) streamRate_ = rate;
    if (channels > 0) streamChannels_ = channels;
    pcmBytes_ += std::clamp(written, 0, kPcmBytes - pcmBytes_);
    decodedSamples_ += written / (2 * (streamChannels_ == 1 ? 1 : 2));
    switch (status_) {
      case Mp3StreamDecoder::kDelivered:
        if (written == 0) return static_cast<int32_t>(done / B);
        done += convert(outAt(), wanted - done);
        continue;
      case Mp3StreamDecoder::kNeedsInput: {
        // Data that arrived since the skip began is passed over by whole frames too, with the same margin:
        // a skip that landed on its target would start output without the frames the decoder needs first.
        if (!destination && wanted - done >= B && streamRate_ > 0 && d.dataLength - readOffset_ >= 4) {
          const double target = std::round(streamRate_ * ((wanted - done) / B) / declaredRate) - kSkipMargin;
          done += std::min(wanted - done, skipWholeFrames(target) * B);
        }
        const int32_t left = d.dataLength - readOffset_;
        int32_t accepted = 0;
        if (left > 0) {
          accepted = decoder_->feed(left, d.data + readOffset_);
          readOffset_ += accepted;
        } else if (d.dataComplete && !guardFed_) {
          guardFed_ = true;
          accepted = decoder_->feed(sizeof kGuardBytes, kGuardBytes);
        }
        if (accepted <= 0) return static_cast<int32_t>(done / B);
        continue;
      }
      case Mp3StreamDecoder::kLostSync:
        return static_cast<int32_t>(done / B);
      case Mp3StreamDecoder::kNoSamples:
        if (destination && wanted - done > written) {
          std::memset(destination + done, 0, static_cast<size_t>(wanted - done));
        }
        return static_cast<int32_t>(done / B);
      default:
        decoder_.reset();
        break;
    }
  }
  if (done < wanted && !decoder_ && destination) {
    std::memset(destination + done, 0, static_cast<size_t>(wanted - done));
  }
  return static_cast<int32_t>(done / B);
}

}  // namespace coreplayer
