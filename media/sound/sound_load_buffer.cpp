// A script Sound's data: growth under the mixer lock, format discovery past an ID3v2 tag, the header count,
// the buffering test, the length, extraction and the PCM replacement.
#include "media/sound/sound_load_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "media/codecs/mp3_frame_header.h"
#include "media/sound/pcm_resampler.h"
#include "media/sound/sound_formats.h"
#include "platform/host/threads/optional_lock.h"
#include "player/core/util/id3v2_reader.h"

namespace coreplayer {

namespace {

constexpr int32_t kExtractFrames = 2048;

// The mixer lock for a scope, when there is a mixer.
using MixerGuard = host::OptionalCriticalSectionLock;

}  // namespace

SoundLoadBuffer::SoundLoadBuffer(host::CriticalSection* mixerLock) : mixerLock_(mixerLock) {
  descriptor.sampleCount = kUnknownSamples;
  descriptor.dataMayMove = true;
}

SoundLoadBuffer::~SoundLoadBuffer() {
  std::free(buffer_);
}

SoundLoadBuffer::Append SoundLoadBuffer::append(const uint8_t* bytes, int64_t n, int32_t contentVersion) {
  if (n <= 0 || !bytes) return Append::kAppended;
  const int64_t needed = bufferLength_ + n;
  if (needed > kMaxBytes) return Append::kTooLarge;
  bool id3Due = false;
  {
    MixerGuard guard(mixerLock_);
    if (needed > bufferCapacity_) {
      int64_t capacity = bufferCapacity_ ? bufferCapacity_ : kInitialCapacity;
      while (capacity < needed) capacity *= 2;
      auto* grown = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(capacity)));
      if (!grown) return Append::kTooLarge;
      if (bufferLength_ > 0) std::memcpy(grown, buffer_, static_cast<size_t>(bufferLength_));
      std::free(buffer_);
      buffer_ = grown;
      bufferCapacity_ = capacity;
      if (descriptor.data) descriptor.data = buffer_ + audioOffset_;
    }
    std::memcpy(buffer_ + bufferLength_, bytes, static_cast<size_t>(n));
    bufferLength_ = needed;
    bufferCountdown_ -= n;
    if (descriptor.data) descriptor.dataLength = static_cast<int32_t>(bufferLength_ - audioOffset_);
    if (descriptor.format == 0) discoverFormat(&id3Due);
  }
  // Buffering: the sound plays again once bufferTime more milliseconds have arrived.
  if (!descriptor.ranDry) {
    bufferCountdown_ = kBufferCountdown;
    bufferEnd = lengthMs(contentVersion) + bufferTime;
  } else if (bufferCountdown_ <= 0 && lengthMs(contentVersion) >= bufferEnd) {
    MixerGuard guard(mixerLock_);
    descriptor.ranDry = false;
    bufferCountdown_ = kBufferCountdown;
    bufferEnd = lengthMs(contentVersion) + bufferTime;
  }
  return id3Due ? Append::kId3Due : Append::kAppended;
}

void SoundLoadBuffer::discoverFormat(bool* id3Due) {
  if (bufferLength_ < 13) return;
  if (headerSearch_ == 0) {
    Id3v2Reader reader;
    const int64_t tag = reader.open(buffer_, bufferLength_);
    if (tag == 0) return;  // the tag is not complete yet
    if (tag > 0) {
      audioOffset_ = static_cast<int32_t>(tag);
      scanPosition_ = tag;
      mp3Samples_ = 0;
      id3Pending_ = reader.majorVersion() > 2;
    }
    headerSearch_ = audioOffset_;
  }
  for (; headerSearch_ + 4 <= bufferLength_; ++headerSearch_) {
    Mp3FrameInfo info;
    if (!parseMp3FrameHeader(buffer_ + headerSearch_, &info)) continue;
    mp3SampleRate_ = info.sampleRate;
    descriptor.format = kMp3Format;
    descriptor.data = buffer_ + audioOffset_;
    descriptor.dataLength = static_cast<int32_t>(bufferLength_ - audioOffset_);
    *id3Due = id3Pending_;
    id3Pending_ = false;
    return;
  }
}

int64_t SoundLoadBuffer::countMp3Samples() {
  while (scanPosition_ + 4 <= bufferLength_) {
    Mp3FrameInfo info;
    if (parseMp3FrameHeader(buffer_ + scanPosition_, &info) && info.frameBytes() > 0) {
      mp3Samples_ += info.samplesPerFrame;
      scanPosition_ += info.frameBytes();
    } else {
      ++scanPosition_;
    }
  }
  if (mp3SampleRate_ == 44100 || mp3SampleRate_ <= 0) return mp3Samples_;
  return static_cast<int64_t>(std::ceil(static_cast<double>(mp3Samples_) * 44100 / mp3SampleRate_));
}

double SoundLoadBuffer::lengthMs(int32_t contentVersion) {
  if (descriptor.sampleCount != kUnknownSamples) {
    if (mp3SampleRate_ != 0) return descriptor.sampleCount * 1000.0 / 44100;
    return static_cast<double>(int64_t{descriptor.sampleCount} << soundformat::rateShift(descriptor.format)) /
           44.1;
  }
  if (descriptor.format == 0 || descriptor.dataComplete) return 0;
  const auto x = static_cast<double>(countMp3Samples());
  if (contentVersion > 9) return x / 44.1;
  return mp3SampleRate_ > 0 ? x * 1000 / mp3SampleRate_ : 0;
}

void SoundLoadBuffer::beginLoad(double bufferMs) {
  MixerGuard guard(mixerLock_);
  descriptor.dataComplete = false;
  descriptor.ranDry = true;
  bufferTime = bufferEnd = bufferMs;
}

void SoundLoadBuffer::complete() {
  MixerGuard guard(mixerLock_);
  descriptor.dataComplete = true;
  const int64_t counted = countMp3Samples();
  if (counted != 0)
    descriptor.sampleCount = static_cast<int32_t>(std::min<int64_t>(counted, kUnknownSamples - 1));
}

bool SoundLoadBuffer::hasId3v1() const {
  return endsWithId3v1(buffer_, bufferLength_);
}

int64_t SoundLoadBuffer::extract(int64_t startPosition, int64_t count, const DecoderFactory& factory,
                                 const std::function<void(float, float)>& write) {
  if (!descriptor.data || descriptor.dataLength == 0 || !isSoundFormatSupported(descriptor.format) ||
      count <= 0) {
    return 0;
  }
  const uint64_t start = startPosition < 0 ? extractPosition_ : static_cast<uint64_t>(startPosition);
  count = std::min<int64_t>(count, 0x7fffffff);
  const bool existed = extractDecompressor_ != nullptr;
  if (!existed) {
    extractDecompressor_ = factory(descriptor.codec() << 4);
    if (!extractDecompressor_) return 0;
  }
  if (!existed || start != extractPosition_) {
    extractDecompressor_->setup(&descriptor, true, 0);
    const int32_t skip = start >= (uint64_t{1} << 31) ? 0 : static_cast<int32_t>(start);
    extractPosition_ = static_cast<uint32_t>(std::max(extractDecompressor_->decompress(nullptr, skip, 0), 0));
  }
  const int shift = soundformat::rateShift(descriptor.format);
  const int64_t wanted = count >> shift;
  const int B = soundformat::bytesPerFrame(descriptor.format);
  const bool sixteen = soundformat::sixteenBit(descriptor.format);
  const bool stereo = soundformat::stereo(descriptor.format);
  uint8_t frames[kExtractFrames * 4];
  int64_t decoded = 0;
  while (decoded < wanted) {
    const auto ask = static_cast<int32_t>(std::min<int64_t>(wanted - decoded, kExtractFrames));
    const int32_t got = std::clamp(extractDecompressor_->decompress(frames, ask, 0), 0, ask);
    if (got == 0) break;
    extractPosition_ += static_cast<uint64_t>(got);
    for (int32_t i = 0; i < got; ++i) {
      const uint8_t* f = frames + int64_t{i} * B;
      float left;
      float right;
      if (sixteen) {
        int16_t s[2];
        std::memcpy(s, f, stereo ? 4 : 2);
        left = s[0] * (1.0f / 32768);
        right = stereo ? s[1] * (1.0f / 32768) : left;
      } else {
        left = (f[0] * 256 - 32768) * (1.0f / 32768);
        right = stereo ? (f[1] * 256 - 32768) * (1.0f / 32768) : left;
      }
      for (int k = 0; k < (1 << shift); ++k) write(left, right);
    }
    decoded += got;
  }
  return decoded << shift;
}

bool SoundLoadBuffer::replaceWithPcm(const PcmResampler& resampler, const PcmInput& input, int64_t frames) {
  const int64_t bytes = frames * 4;
  if (frames < 0 || bytes > kMaxBytes) return false;
  auto* pcm = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(std::max<int64_t>(bytes, 1)), 1));
  if (!pcm) return false;
  resampler.convert(input, reinterpret_cast<int16_t*>(pcm), frames);
  uint8_t* old;
  {
    MixerGuard guard(mixerLock_);
    old = buffer_;
    buffer_ = pcm;
    bufferLength_ = bufferCapacity_ = bytes;
    audioOffset_ = 0;
    scanPosition_ = headerSearch_ = mp3Samples_ = 0;
    mp3SampleRate_ = 0;
    descriptor.format = 0x0F;
    descriptor.sampleCount = static_cast<int32_t>(frames);
    descriptor.dataLength = static_cast<int32_t>(bytes);
    descriptor.data = pcm;
    descriptor.ranDry = false;
    descriptor.dataComplete = true;
    extractDecompressor_.reset();
    extractPosition_ = 0;
  }
  std::free(old);
  return true;
}

}  // namespace coreplayer
