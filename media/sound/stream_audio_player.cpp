// The stream audio player: feeding, decoding onto the speaker, the jitter buffer's pull, catching up, the
// latency estimate, and the speaker manager.
#include "media/sound/stream_audio_player.h"

#include <speex/speex_jitter.h>

#include <algorithm>
#include <cstring>

#include "media/sound/sound_arithmetic.h"
#include "media/sound/sound_formats.h"
#include "media/sound/speech_decompressors.h"
#include "platform/host/clock.h"

namespace coreplayer {

namespace {

constexpr double kOffsetBias = 4294967295.0;
constexpr double kSpreadLimit = 2147483647.0;
// Each jitter packet's bytes are at most this many.
constexpr int32_t kJitterPacketBytes = 4096;

uint32_t codeOf(uint32_t formatByte) {
  return (formatByte >> 4) & 0x0F;
}

bool isNellymoser(uint32_t code) {
  return code == kCodecNellymoser16k || code == kCodecNellymoser8k || code == kCodecNellymoser;
}

// The speech decoders give 16-bit mono whatever the format byte's bits say.
bool decodesToMono16(uint32_t code) {
  return isNellymoser(code) || code == kCodecAlaw || code == kCodecMulaw || code == kCodecSpeex;
}

}  // namespace

// --- StreamLatencyEstimator

void StreamLatencyEstimator::record(int64_t timestamp, int32_t durationMs, double nowMs) {
  Slot& slot = slots_[index_];
  const double offset = nowMs - double(timestamp) + kOffsetBias;
  if (std::isinf(slot.first)) {
    slot.first = slot.largest = offset;
  } else {
    slot.largest = std::max(slot.largest, offset);
    if (slot.largest - slot.first + slot.carried > kSpreadLimit) slot = Slot();
  }
  amount_ += std::max(durationMs, 0);
  if (amount_ > kSlotMs) startSlot();
}

void StreamLatencyEstimator::startSlot() {
  index_ = (index_ + 1) % kSlots;
  slots_[index_] = Slot();
  amount_ = 0;
}

void StreamLatencyEstimator::closeSlot() {
  Slot& slot = slots_[index_];
  if (!std::isinf(slot.first)) slot.carried += slot.largest - slot.first;
  slot.first = INFINITY;
  slot.largest = 0;
}

int32_t StreamLatencyEstimator::estimate() const {
  double sum = 0;
  int64_t weight = 1, before = 1;
  for (int32_t i = 1; i < kSlots; ++i) {
    const Slot& slot = slots_[(index_ + i) % kSlots];
    const double spread = std::isinf(slot.first)
                              ? kMinimumMs
                              : std::max<double>(kMinimumMs, slot.largest - slot.first + slot.carried);
    sum += spread * double(weight);
    const int64_t following = weight + before;
    before = weight;
    weight = following;
  }
  // The weights 1, 2, 3, 5, ..., 987 add up to 2582.
  return int32_t(std::clamp(sum / 2582.0, double(kMinimumMs), double(kMaximumMs)));
}

// --- VoiceTranscoder

uint32_t VoiceTranscoder::transcodedFormat(uint32_t formatByte) {
  const uint32_t code = codeOf(formatByte);
  if (code == kCodecNellymoser16k || code == kCodecSpeex) return 0x0A;
  if (code == kCodecNellymoser8k || code == kCodecAlaw || code == kCodecMulaw) return 0x06;
  return 0;
}

bool VoiceTranscoder::transcode(const StreamAudioMessage& message, std::vector<uint8_t>* out) {
  if (!message.data || message.length < 2) return false;
  const uint32_t byte = message.data[0];
  const uint32_t code = codeOf(byte);
  const uint32_t transcoded = transcodedFormat(byte);
  if (!transcoded) return false;
  if (code != code_ || !decoder_) {
    decoder_ = createSoundDecompressor(code << 4);
    code_ = code;
  }
  if (!decoder_) return false;
  const int32_t length = int32_t(message.length - 1);
  descriptor_ = SoundDescriptor();
  descriptor_.format = byte;
  descriptor_.data = message.data + 1;
  descriptor_.dataLength = length;
  descriptor_.dataComplete = true;
  decoder_->setup(&descriptor_, true, 0);
  // Nellymoser: whole 64-byte blocks of 256 samples; G.711: a sample a byte; Speex: at most 3528 output
  // samples.
  int32_t in = 0;
  if (code == kCodecSpeex)
    in = 3528 * 16000 / 22050;
  else if (isNellymoser(code))
    in = length / 64 * 256;
  else
    in = std::min(length, G711Decompressor::kMaxFrame);
  if (in <= 0) return false;
  samples_.assign(size_t(speechStretchedFrames(in)) + 1, 0);
  const int32_t got =
      std::clamp(decoder_->decompress(reinterpret_cast<uint8_t*>(samples_.data()), in, 0), 0, in);
  if (got == 0) return false;
  const int32_t count = speechStretchedFrames(got);
  stretchSamplesLinear(samples_.data(), got, count);
  out->assign(1, uint8_t(transcoded));
  for (int32_t i = 0; i < count; ++i) {
    out->push_back(uint8_t(samples_[size_t(i)] & 0xFF));
    out->push_back(uint8_t((samples_[size_t(i)] >> 8) & 0xFF));
  }
  return true;
}

// --- StreamAudioPlayer

StreamAudioPlayer::StreamAudioPlayer(SpeakerManager* manager) : manager_(manager) {
  descriptor_.format = format_;
  descriptor_.sampleCount = samplesPerPacket_;
  makeJitterBuffer(20);
  speaker_ = std::make_unique<AudioQueueSpeaker>(this);
  speakerActive_ = true;
  if (manager_) manager_->add(this);
}

StreamAudioPlayer::~StreamAudioPlayer() {
  if (manager_) manager_->remove(this);
  reset(true);
  {
    host::CriticalSectionLock feeding(feedLock_);
    speakerActive_ = false;
    speaker_.reset();
  }
  host::CriticalSectionLock jitter(jitterLock_);
  if (jitter_) jitter_buffer_destroy(jitter_);
  jitter_ = nullptr;
  decoder_.reset();
}

bool StreamAudioPlayer::isSpeechCode(uint32_t code) {
  return code == kCodecAlaw || code == kCodecMulaw || code == kCodecSpeex;
}

bool StreamAudioPlayer::isSpeech(uint32_t formatByte) const {
  return isSpeechCode(codeOf(formatByte)) || useJitterBuffer_;
}

bool StreamAudioPlayer::isVoiceFormat() const {
  return isSpeech(format_);
}

int32_t StreamAudioPlayer::sampleRateHz(uint32_t formatByte) {
  switch (codeOf(formatByte)) {
    case kCodecAlaw:
    case kCodecMulaw:
    case kCodecNellymoser8k:
      return 8000;
    case kCodecNellymoser16k:
    case kCodecSpeex:
      return 16000;
    default:
      return soundformat::sampleRate(formatByte);
  }
}

int32_t StreamAudioPlayer::decodedChannels(uint32_t formatByte) {
  return decodesToMono16(codeOf(formatByte)) ? 1 : soundformat::channels(formatByte);
}

bool StreamAudioPlayer::decodesSixteenBit(uint32_t formatByte) {
  return decodesToMono16(codeOf(formatByte)) || soundformat::sixteenBit(formatByte);
}

int32_t StreamAudioPlayer::speakerChannels() const {
  return decodedChannels(format_);
}

int32_t StreamAudioPlayer::samplesPerPacket(uint32_t formatByte, int32_t dataLength) {
  const uint32_t code = codeOf(formatByte);
  const int32_t rateShift = soundformat::rateShift(formatByte);
  const int32_t b = std::max(dataLength, 0);
  switch (code) {
    case kCodecPcm:
    case kCodecPcmLittleEndian:
      return b > 0 ? b / soundformat::bytesPerFrame(formatByte) : 1024 >> rateShift;
    case kCodecAdpcm:
      return 2048 >> rateShift;
    case kCodecNellymoser16k:
    case kCodecNellymoser8k:
    case kCodecNellymoser:
      if (b > 0) return (4 * b) & ~0xFF;
      return code == kCodecNellymoser16k ? 768 : code == kCodecNellymoser8k ? 256 : 2048 >> rateShift;
    case kCodecAlaw:
    case kCodecMulaw:
      // One byte a sample, in frames of 80.
      return std::max(1, b / 80) * 80;
    case kCodecSpeex:
      return 320;
    case kCodecMp3:
    case kCodecAac:
      return 1152;
    default:
      return 1024;
  }
}

double StreamAudioPlayer::nowMs() const {
  return double(host::monotonicNanos()) / double(host::kNanosPerMilli);
}

void StreamAudioPlayer::makeJitterBuffer(int32_t step) {
  host::CriticalSectionLock jitter(jitterLock_);
  if (jitter_) jitter_buffer_destroy(jitter_);
  jitter_ = jitter_buffer_init(step);
  jitterStep_ = step;
}

int32_t StreamAudioPlayer::messageDuration(const StreamAudioMessage& message) {
  const uint32_t length = message.length;
  if (length == 0) return 0;
  const uint32_t byte = message.data[0];
  const int32_t rate = sampleRateHz(byte);
  int32_t frames = samplesPerPacket(byte, int32_t(length) - 1);
  const uint32_t code = codeOf(byte);
  if (code == kCodecMp3 || code == kCodecAac) {
    // MP3 and AAC keep no count: the frames a decoder finds in the message (AAC's after the stream's
    // configuration, drained 512 frames at a time, at its decoder's 44.1 kHz).
    std::unique_ptr<SoundDecompressor> counter =
        decoderFactory_ ? decoderFactory_(code << 4) : createSoundDecompressor(code << 4);
    if (counter) {
      SoundDescriptor d;
      d.format = byte;
      d.dataComplete = true;
      if (code == kCodecAac && !aacConfig_.empty()) {
        d.data = aacConfig_.data();
        d.dataLength = int32_t(aacConfig_.size());
        counter->setup(&d, true, 0);
      }
      d.data = message.data + 1;
      d.dataLength = int32_t(length - 1);
      counter->setup(&d, code == kCodecMp3, 0);
      frames = 0;
      const int32_t piece = code == kCodecAac ? 512 : 4096;
      for (int32_t got; (got = counter->decompress(nullptr, piece, 0)) > 0 && frames < (1 << 22);)
        frames += got;
      if (code == kCodecAac) return int32_t(int64_t{frames} * 1000 / 44100);
    }
  }
  return int32_t(int64_t{frames} * 1000 / rate);
}

int32_t StreamAudioPlayer::feed(const StreamAudioMessage& message, const StreamAudioContext& context) {
  StreamAudioMessage body = message;
  if (!body.data) body.length = 0;
  // A looped-back microphone's trailer never reaches the decoder, whichever transform the packets take.
  SoundXform trailer;
  const bool hasTrailer = body.streamId == kLoopbackStreamId && body.length >= kTransformTrailerBytes;
  if (hasTrailer) {
    body.length -= kTransformTrailerBytes;
    int32_t values[5];
    std::memcpy(values, body.data + body.length, sizeof values);
    trailer = {values[0], values[1], values[2], values[3], values[4]};
  }
  SoundXform transform;
  if (context.own)
    transform = *context.own;
  else if (hasTrailer)
    transform = trailer;
  else if (context.chain)
    transform = *context.chain;
  if (context.global) combineSoundXform(&transform, transform, *context.global);
  host::CriticalSectionLock feeding(feedLock_);
  if (context.aacConfig && context.aacConfigLength > 0)
    aacConfig_.assign(context.aacConfig, context.aacConfig + context.aacConfigLength);
  if (context.netStream) {
    host::CriticalSectionLock jitter(jitterLock_);
    pullTransform_ = transform;
  }
  return feedMessage(body, transform, context);
}

int32_t StreamAudioPlayer::feedMessage(const StreamAudioMessage& message, const SoundXform& transform,
                                       const StreamAudioContext& context) {
  const auto packetMs = [this] { return samplesPerPacket_ << soundformat::rateShift(format_); };
  if (!speakerActive_ || !speaker_) return packetMs();
  const uint32_t length = message.data ? message.length : 0;
  bool unmuteNow = false;
  {
    host::CriticalSectionLock state(stateLock_);
    idle_ = length == 0;
    if (length == 0) {
      // The end of a talk spurt.
      skip_ = 0;
      estimator_.closeSlot();
      if (prebuffering_ && buffered_ > 0) {
        prebuffering_ = false;
        unmuteNow = true;
      }
    }
  }
  if (length == 0) {
    catchUp_.reset();
    if (unmuteNow) speaker_->unmute();
    return packetMs();
  }
  if (!nativeVoice_ && transcoder_.transcode(message, &transcoded_))
    return feedMessage(StreamAudioMessage{transcoded_.data(), uint32_t(transcoded_.size()), message.timestamp,
                                          message.streamId},
                       transform, context);
  const uint32_t byte = message.data[0];
  {
    host::CriticalSectionLock state(stateLock_);
    if (skip_ >= 1) {
      skip_ -= messageDuration(message);
      return packetMs();
    }
    if (!isSpeech(byte) && buffered_ >= kMaxBufferedMs) {
      skip_ = kMaxBufferedMs - estimator_.estimate() - messageDuration(message);
      return packetMs();
    }
  }
  const int32_t dataLength = int32_t(length) - 1;
  bool muteNow = false;
  {
    host::CriticalSectionLock state(stateLock_);
    muteNow = !isSpeech(byte) && prebuffering_;
  }
  if (muteNow && !speaker_->isMuted()) speaker_->mute();
  if (byte == format_) {
    samplesPerPacket_ = samplesPerPacket(byte, dataLength);
  } else {
    if (dataLength == 4 && (byte == 0x0B || byte == 0x0F)) return packetMs();
    const uint32_t was = codeOf(format_), code = codeOf(byte);
    reset(true);
    if ((was == kCodecAlaw || was == kCodecMulaw) && code == kCodecSpeex) makeJitterBuffer(10);
    if (was == kCodecSpeex && (code == kCodecAlaw || code == kCodecMulaw)) makeJitterBuffer(20);
    format_ = byte;
    samplesPerPacket_ = samplesPerPacket(byte, dataLength);
    host::CriticalSectionLock state(stateLock_);
    estimator_.startSlot();
  }
  const int32_t rate = sampleRateHz(byte);
  {
    host::CriticalSectionLock state(stateLock_);
    estimator_.record(message.timestamp, int32_t(int64_t{samplesPerPacket_} * 1000 / rate), nowMs());
  }
  if (!speaker_->start()) {
    nativeVoice_ = false;
    host::CriticalSectionLock state(stateLock_);
    skip_ = 0;
    idle_ = true;
    estimator_.closeSlot();
    return packetMs();
  }
  {
    host::CriticalSectionLock jitter(jitterLock_);
    if (!decoder_) {
      decoder_ = decoderFactory_ ? decoderFactory_(byte & 0xF0) : createSoundDecompressor(byte & 0xF0);
      if (!decoder_) return packetMs();
      if (codeOf(byte) == kCodecAac && !aacConfig_.empty()) {
        // The stream's configuration record comes before its first raw frame.
        messageData_ = aacConfig_;
        descriptor_ = SoundDescriptor();
        descriptor_.format = byte;
        descriptor_.data = messageData_.data();
        descriptor_.dataLength = int32_t(messageData_.size());
        descriptor_.dataComplete = true;
        decoder_->setup(&descriptor_, true, 0);
      }
    }
  }
  if (isSpeech(byte)) {
    jitterPut(message);
    return packetMs();
  }
  messageData_.assign(message.data + 1, message.data + length);
  descriptor_ = SoundDescriptor();
  descriptor_.format = byte;
  descriptor_.data = messageData_.data();
  descriptor_.dataLength = dataLength;
  descriptor_.dataComplete = true;
  descriptor_.sampleCount = samplesPerPacket_;
  decoder_->setup(&descriptor_, codeOf(byte) != kCodecMp3, 0);
  int32_t decoded = decodePacket(message, transform);
  if (codeOf(byte) == kCodecMp3)
    for (int32_t more, rounds = 0; (more = decodePacket(message, transform)) > 0 && rounds < 64; ++rounds)
      decoded += more;
  return decoded > 0 ? decoded : packetMs();
}

void StreamAudioPlayer::jitterPut(const StreamAudioMessage& message) {
  {
    host::CriticalSectionLock jitter(jitterLock_);
    if (jitter_) {
      JitterBufferPacket packet{};
      packet.data = reinterpret_cast<char*>(const_cast<uint8_t*>(message.data + 1));
      packet.len = std::min<uint32_t>(message.length - 1, kJitterPacketBytes);
      packet.timestamp = message.timestamp;
      packet.span = uint32_t(span_);
      jitter_buffer_put(jitter_, &packet);
    }
  }
  if (speaker_->isMuted()) speaker_->unmute();
  host::CriticalSectionLock state(stateLock_);
  prebuffering_ = false;
}

void StreamAudioPlayer::applyTransform(StreamAudioPacket* packet, const SoundXform& transform) {
  // Packets hold 16-bit samples.
  if (transform.isIdentity()) return;
  const int32_t channels = speakerChannels();
  applySoundXform(reinterpret_cast<int16_t*>(packet->data.data()), packet->length / (2 * channels),
                  channels == 2 ? soundformat::kStereo | soundformat::kSixteenBit : soundformat::kSixteenBit,
                  transform);
}

int32_t StreamAudioPlayer::decodePacket(const StreamAudioMessage& message, const SoundXform& transform) {
  const int32_t channels = speakerChannels();
  const bool eightBit = !decodesSixteenBit(format_);
  const int32_t samples = samplesPerPacket_;
  // The queue plays 16-bit samples: room for them, 8-bit ones widened in place.
  StreamAudioPacket* packet = takePacket(samples * channels * 2 + kPacketSlack);
  if (!packet) return 0;
  int32_t frames = std::clamp(decoder_->decompress(packet->data.data(), samples, 0), 0, samples);
  if (eightBit) {
    auto* wide = reinterpret_cast<int16_t*>(packet->data.data());
    for (int32_t i = frames * channels - 1; i >= 0; --i)
      wide[i] = int16_t((int32_t(packet->data[size_t(i)]) - 128) << 8);
  }
  packet->length = frames * channels * 2;
  if (frames == 0) {
    markFree(packet);
    return 0;
  }
  applyTransform(packet, transform);
  const int32_t rate = sampleRateHz(format_);
  int32_t buffered, estimate;
  {
    host::CriticalSectionLock state(stateLock_);
    buffered = buffered_;
    estimate = estimator_.estimate();
  }
  const uint32_t playFormat =
      (format_ & 0xFC) | soundformat::kSixteenBit | (channels == 2 ? soundformat::kStereo : 0);
  auto* pcm = reinterpret_cast<int16_t*>(packet->data.data());
  if (buffered > estimate * 6 / 5) {
    const int32_t over = buffered - estimate;
    const int32_t period = over > 1200 ? 16 : over > 600 ? 32 : over > 300 ? 64 : 128;
    if (!catchUp_) {
      if (channels == 2)
        catchUp_ = std::make_unique<SampleDropConverter>();
      else
        catchUp_ = std::make_unique<TimeScaleConverter>();
    }
    frames = catchUp_->convert(pcm, frames, period, packet->capacity, playFormat);
  } else if (catchUp_) {
    frames = catchUp_->convert(pcm, frames, 0, packet->capacity, playFormat);
  }
  frames = std::clamp(frames, 0, packet->capacity / (2 * channels));
  packet->length = frames * channels * 2;
  const int32_t duration = int32_t(int64_t{frames} * 1000 / rate);
  packet->timestamp = int32_t(message.timestamp);
  packet->duration = duration;
  bool unmuteNow = false;
  {
    host::CriticalSectionLock state(stateLock_);
    buffered_ += duration;
    if (prebuffering_ && buffered_ >= estimator_.estimate()) {
      prebuffering_ = false;
      unmuteNow = true;
    }
  }
  if (duration > 0)
    speaker_->enqueuePacket(packet);
  else
    markFree(packet);
  if (unmuteNow) speaker_->unmute();
  return duration;
}

StreamAudioPacket* StreamAudioPlayer::takePacket(int32_t capacity) {
  if (capacity <= 0) return nullptr;
  host::CriticalSectionLock state(stateLock_);
  StreamAudioPacket** link = &packets_;
  while (*link && !(*link)->free) link = &(*link)->next;
  if (StreamAudioPacket* first = *link) {
    if (first->capacity == capacity) {
      first->free = false;
      first->length = first->timestamp = first->duration = 0;
      return first;
    }
    // A free packet of another size goes.
    *link = first->next;
    delete first;
  }
  auto* packet = new StreamAudioPacket;
  packet->owner = this;
  packet->capacity = capacity;
  packet->data.assign(size_t(capacity), 0);
  packet->next = packets_;
  packets_ = packet;
  return packet;
}

void StreamAudioPlayer::markFree(StreamAudioPacket* packet) {
  // A packet that never played: the position and what is buffered stay as they are.
  host::CriticalSectionLock state(stateLock_);
  packet->free = true;
}

void StreamAudioPlayer::releasePacket(StreamAudioPacket* packet) {
  if (!packet) return;
  host::CriticalSectionLock state(stateLock_);
  packet->queued = false;
  if (packet->free) return;
  packet->free = true;
  // A packet that held nothing to play (a pull that found nothing) leaves the position as it is.
  if (packet->duration == 0) return;
  buffered_ -= packet->duration;
  position_ = reportedPosition_ = packet->timestamp;
  positionClock_ = nowMs();
  positionKnown_ = true;
  if (buffered_ <= 0 && !isSpeech(format_)) {
    prebuffering_ = true;
    position_ = 0;
    positionKnown_ = false;
  }
}

int32_t StreamAudioPlayer::fillPacket(StreamAudioPacket* packet) {
  if (!packet) return -1;
  host::CriticalSectionLock jitter(jitterLock_);
  // Only the speech formats are pulled; the others are decoded as they come.
  if (!isSpeech(format_)) return 0;
  if (!decoder_) return -1;
  const uint32_t code = codeOf(format_);
  const int32_t rate = sampleRateHz(format_);
  int32_t stepMs = 0, stepSamples = 0;
  if (code == kCodecAlaw || code == kCodecMulaw) {
    stepMs = 10;
    stepSamples = 80;
  } else if (code == kCodecSpeex) {
    stepMs = 20;
    stepSamples = 320;
  } else if (isNellymoser(code)) {
    stepSamples = samplesPerPacket_;
    stepMs = int32_t(int64_t{stepSamples} * 1000 / rate);
  } else if (code == kCodecMp3 || code == kCodecAac) {
    stepMs = 20;
    stepSamples = rate / 50;
  }
  if (!jitter_ || stepSamples <= 0) return 0;
  const int32_t channels = speakerChannels();
  if (packet->capacity < stepSamples * channels * 2) return -1;
  jitterDescriptor_ = SoundDescriptor();
  jitterDescriptor_.format = format_;
  decoder_->setup(&jitterDescriptor_, false, 0);
  auto* out = packet->data.data();
  int32_t frames = std::clamp(decoder_->decompress(out, stepSamples, 0), 0, stepSamples);
  // A missing step is concealed while the losses are few; later ones give nothing, and the speaker plays
  // silence until data comes again.
  const auto conceal = [&] {
    if (losses_ < kConcealedLosses)
      frames = std::clamp(decoder_->concealLoss(out, stepSamples), 0, stepSamples);
    ++losses_;
  };
  if (frames == 0) {
    if (packetTime_ > 0) span_ = packetTime_;
    if (remaining_ <= 0) {
      jitterData_.resize(kJitterPacketBytes);
      JitterBufferPacket got{};
      got.data = reinterpret_cast<char*>(jitterData_.data());
      got.len = kJitterPacketBytes;
      spx_int32_t offset = 0;
      const int result = jitter_buffer_get(jitter_, &got, stepMs, &offset);
      if (result == JITTER_BUFFER_INSERTION) {
        conceal();
        remaining_ = int32_t(got.span) - stepMs;
      } else if (result == JITTER_BUFFER_MISSING) {
        conceal();
      } else if (result == JITTER_BUFFER_OK) {
        jitterDescriptor_.data = jitterData_.data();
        jitterDescriptor_.dataLength = int32_t(std::min<uint32_t>(got.len, kJitterPacketBytes));
        jitterDescriptor_.dataComplete = true;
        decoder_->setup(&jitterDescriptor_, false, 0);
        frames = std::clamp(decoder_->decompress(out, stepSamples, 0), 0, stepSamples);
        lastTimestamp_ = int32_t(got.timestamp);
        losses_ = 0;
        packetTime_ = stepMs;
      }
      if (decoder_->activityLevel() <= 29) jitter_buffer_update_delay(jitter_, &got, nullptr);
      jitter_buffer_tick(jitter_);
    } else {
      conceal();
      remaining_ -= stepMs;
    }
  } else {
    jitter_buffer_tick(jitter_);
    packetTime_ += int32_t(int64_t{frames} * 1000 / rate);
  }
  packet->length = frames * channels * 2;
  packet->timestamp = packetTime_ + lastTimestamp_;
  packet->duration = int32_t(int64_t{frames} * 1000 / rate);
  applyTransform(packet, pullTransform_);
  host::CriticalSectionLock state(stateLock_);
  buffered_ += packet->duration;
  return frames;
}

void StreamAudioPlayer::reset(bool freePackets) {
  if (speaker_) speaker_->reset();
  {
    host::CriticalSectionLock state(stateLock_);
    if (freePackets) {
      while (StreamAudioPacket* p = packets_) {
        packets_ = p->next;
        delete p;
      }
    }
  }
  if (speaker_) speaker_->shutdown();
  {
    host::CriticalSectionLock jitter(jitterLock_);
    decoder_.reset();
    if (jitter_) jitter_buffer_reset(jitter_);
    remaining_ = losses_ = 0;
  }
  catchUp_.reset();
  host::CriticalSectionLock state(stateLock_);
  buffered_ = 0;
  prebuffering_ = idle_ = true;
  position_ = 0;
  positionClock_ = 0;
  positionKnown_ = false;
}

int32_t StreamAudioPlayer::position() {
  int32_t heard;
  if (heardPosition(&heard)) return heard;
  host::CriticalSectionLock state(stateLock_);
  return reportedPosition_;
}

bool StreamAudioPlayer::heardPosition(int32_t* ms) {
  host::CriticalSectionLock feeding(feedLock_);
  const bool muted = speakerActive_ && speaker_ && speaker_->isMuted();
  host::CriticalSectionLock state(stateLock_);
  if (idle_ || buffered_ <= 0 || muted || positionClock_ == 0 || !positionKnown_) return false;
  *ms = reportedPosition_ = position_ + int32_t(nowMs() - positionClock_);
  return true;
}

bool StreamAudioPlayer::isPlaying() {
  host::CriticalSectionLock state(stateLock_);
  return !idle_ && buffered_ > 0;
}

bool StreamAudioPlayer::idle() {
  host::CriticalSectionLock state(stateLock_);
  return idle_;
}

int32_t StreamAudioPlayer::buffered() {
  host::CriticalSectionLock state(stateLock_);
  return buffered_;
}

bool StreamAudioPlayer::prebuffering() {
  host::CriticalSectionLock state(stateLock_);
  return prebuffering_;
}

int32_t StreamAudioPlayer::skipping() {
  host::CriticalSectionLock state(stateLock_);
  return skip_;
}

int32_t StreamAudioPlayer::estimate() {
  host::CriticalSectionLock state(stateLock_);
  return estimator_.estimate();
}

void StreamAudioPlayer::stopOutput() {
  {
    host::CriticalSectionLock feeding(feedLock_);
    speakerActive_ = false;
  }
  reset(true);
  host::CriticalSectionLock feeding(feedLock_);
  speaker_.reset();
}

void StreamAudioPlayer::restartOutput() {
  host::CriticalSectionLock feeding(feedLock_);
  if (!speaker_) speaker_ = std::make_unique<AudioQueueSpeaker>(this);
  speakerActive_ = true;
}

// --- SpeakerManager

void SpeakerManager::add(StreamAudioPlayer* player) {
  host::CriticalSectionLock guard(lock_);
  player->next_ = head_;
  head_ = player;
}

void SpeakerManager::remove(StreamAudioPlayer* player) {
  host::CriticalSectionLock guard(lock_);
  for (StreamAudioPlayer** link = &head_; *link; link = &(*link)->next_) {
    if (*link == player) {
      *link = player->next_;
      player->next_ = nullptr;
      return;
    }
  }
}

bool SpeakerManager::allIdle() {
  host::CriticalSectionLock guard(lock_);
  for (StreamAudioPlayer* p = head_; p; p = p->next_)
    if (!p->idle()) return false;
  return true;
}

void SpeakerManager::stopAllOutputs() {
  host::CriticalSectionLock guard(lock_);
  for (StreamAudioPlayer* p = head_; p; p = p->next_) p->stopOutput();
}

void SpeakerManager::restartAllOutputs() {
  host::CriticalSectionLock guard(lock_);
  for (StreamAudioPlayer* p = head_; p; p = p->next_) p->restartOutput();
}

SpeakerManager* getSpeakerManager(host::CTGlobals& globals) {
  std::shared_ptr<void> manager =
      globals.speakerManager([] { return std::shared_ptr<void>(std::make_shared<SpeakerManager>()); });
  return static_cast<SpeakerManager*>(manager.get());
}

}  // namespace coreplayer
