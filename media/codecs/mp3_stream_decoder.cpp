// The stream decoder around libmad (its default fixed-point build, 28 fraction bits): the carry buffer,
// the status mapping and the conversion of synthesised samples to 16 bits.
#include "media/codecs/mp3_stream_decoder.h"

#include <mad.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace coreplayer {

struct Mp3StreamDecoder::Library {
  mad_stream stream;
  mad_frame frame;
  mad_synth synth;
};

namespace {

// Rounded and clipped in 64 bits: a damaged frame can synthesise samples near the type's limits.
int16_t toSample(mad_fixed_t s) {
  int64_t v = int64_t{s} + (int64_t{1} << (MAD_F_FRACBITS - 16));
  v = std::clamp<int64_t>(v, -int64_t{MAD_F_ONE}, int64_t{MAD_F_ONE} - 1);
  return static_cast<int16_t>(v >> (MAD_F_FRACBITS + 1 - 16));
}

}  // namespace

Mp3StreamDecoder::Mp3StreamDecoder() : mad_(std::make_unique<Library>()) {
  init();
}

Mp3StreamDecoder::~Mp3StreamDecoder() {
  finish();
}

void Mp3StreamDecoder::init() {
  initialised_ = false;
  reset();
}

void Mp3StreamDecoder::reset() {
  finish();
  mad_stream_init(&mad_->stream);
  mad_frame_init(&mad_->frame);
  mad_synth_init(&mad_->synth);
  state_ = 0;
  delivered_ = 0;
  frameLength_ = 0;
  carryCount_ = 0;
  carryBuffer_ = nullptr;
  carryCapacity_ = 0;
  carryLength_ = 0;
  initialised_ = true;
}

void Mp3StreamDecoder::finish() {
  if (!initialised_) return;
  mad_synth_finish(&mad_->synth);
  mad_frame_finish(&mad_->frame);
  mad_stream_finish(&mad_->stream);
  std::free(carryBuffer_);
  carryBuffer_ = nullptr;
  carryCapacity_ = 0;
  carryLength_ = 0;
  carryCount_ = 0;
  initialised_ = false;
}

// Grows the carry buffer to hold `bytes`, keeping its first carryCount_ bytes.
bool Mp3StreamDecoder::reserveCarry(int32_t bytes) {
  if (bytes <= carryCapacity_) return true;
  auto* grown = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bytes)));
  if (!grown) return false;
  if (carryCount_ > 0) std::memcpy(grown, carryBuffer_, static_cast<size_t>(carryCount_));
  std::free(carryBuffer_);
  carryBuffer_ = grown;
  carryCapacity_ = bytes;
  return true;
}

int32_t Mp3StreamDecoder::feed(int32_t count, const uint8_t* bytes) {
  if (count <= 0 || !initialised_) return 0;
  if (carryCount_ == 0) {
    mad_stream_buffer(&mad_->stream, bytes, static_cast<unsigned long>(count));
  } else {
    const int64_t total = int64_t{carryCount_} + count;
    if (total > INT32_MAX || !reserveCarry(static_cast<int32_t>(total))) return 0;
    std::memcpy(carryBuffer_ + carryCount_, bytes, static_cast<size_t>(count));
    carryLength_ = static_cast<int32_t>(total);
    mad_stream_buffer(&mad_->stream, carryBuffer_, static_cast<unsigned long>(carryLength_));
  }
  state_ = 1;
  carryCount_ = 0;
  return count;
}

void Mp3StreamDecoder::deliver(int16_t* destination, int32_t capacityBytes, int32_t* bytesWritten) {
  const int32_t channels = frameChannels_;
  const int32_t room = std::max(capacityBytes, 0) / (2 * channels);
  const int32_t frames = std::min(frameLength_ - delivered_, room);
  const mad_fixed_t* left = mad_->synth.pcm.samples[0] + delivered_;
  const mad_fixed_t* right = mad_->synth.pcm.samples[1] + delivered_;
  for (int32_t i = 0; i < frames; ++i) {
    *destination++ = toSample(left[i]);
    if (channels == 2) *destination++ = toSample(right[i]);
  }
  delivered_ += frames;
  *bytesWritten = frames * 2 * channels;
  if (delivered_ >= frameLength_) delivered_ = frameLength_ = 0;
}

int Mp3StreamDecoder::decodeFrame(int16_t* destination, int32_t capacityBytes, int32_t* bytesWritten,
                                  int32_t* sampleRate, int32_t* channels) {
  *bytesWritten = 0;
  if (state_ == 0) return kNeedsInput;
  if (state_ != 1 || !initialised_) return kDecodeError;
  if (delivered_ < frameLength_) {
    deliver(destination, capacityBytes, bytesWritten);
    return kDelivered;
  }

  mad_stream& stream = mad_->stream;
  if (mad_header_decode(&mad_->frame.header, &stream) != 0) {
    if (stream.error == MAD_ERROR_LOSTSYNC) return kLostSync;
    if (stream.error == MAD_ERROR_BUFPTR) return kNeedsInput;
    if (stream.error != MAD_ERROR_BUFLEN) return kDecodeError;
    // Keep the incomplete frame (from its start, or from where the sync search stopped) for the next feed.
    const uint8_t* from = stream.next_frame ? stream.next_frame : stream.buffer;
    const int32_t kept = from ? static_cast<int32_t>(stream.bufend - from) : 0;
    if (kept > 0) {
      if (from >= carryBuffer_ && from < carryBuffer_ + carryCapacity_) {
        std::memmove(carryBuffer_, from, static_cast<size_t>(kept));
      } else {
        carryCount_ = 0;
        if (!reserveCarry(kept)) return kNoSamples;
        std::memcpy(carryBuffer_, from, static_cast<size_t>(kept));
      }
    }
    carryCount_ = carryLength_ = std::max(kept, 0);
    mad_stream_buffer(&stream, nullptr, 0);
    state_ = 0;
    return kNeedsInput;
  }
  *sampleRate = static_cast<int32_t>(mad_->frame.header.samplerate);
  frameChannels_ = mad_->frame.header.mode == MAD_MODE_SINGLE_CHANNEL ? 1 : 2;
  *channels = frameChannels_;

  if (mad_frame_decode(&mad_->frame, &stream) != 0 && !MAD_RECOVERABLE(stream.error)) {
    // libmad leaves the stream at this frame; step past its first byte so that the next call moves on.
    stream.next_frame = stream.this_frame + 1;
    stream.sync = 0;
    if (destination && capacityBytes > 0) std::memset(destination, 0, static_cast<size_t>(capacityBytes));
    return kDelivered;
  }
  mad_synth_frame(&mad_->synth, &mad_->frame);
  frameLength_ = mad_->synth.pcm.length;
  delivered_ = 0;
  if (frameLength_ == 0) return kNoSamples;
  // The synthesised frame's own channel count decides the layout (it matches the header's).
  frameChannels_ = mad_->synth.pcm.channels == 1 ? 1 : 2;
  deliver(destination, capacityBytes, bytesWritten);
  return kDelivered;
}

void Mp3StreamDecoder::rebase(const uint8_t* oldStart, int32_t oldLength, const uint8_t* newStart) {
  mad_stream& s = mad_->stream;
  if (!s.buffer || s.buffer < oldStart || s.bufend > oldStart + oldLength) return;
  const ptrdiff_t by = newStart - oldStart;
  s.buffer += by;
  s.bufend += by;
  if (s.this_frame) s.this_frame += by;
  if (s.next_frame) s.next_frame += by;
  if (s.ptr.byte) s.ptr.byte += by;
  if (s.anc_ptr.byte) s.anc_ptr.byte += by;
}

bool Mp3StreamDecoder::readsFrom(const uint8_t* start, int32_t length) const {
  const mad_stream& s = mad_->stream;
  return s.buffer && s.buffer >= start && s.bufend <= start + length;
}

}  // namespace coreplayer
