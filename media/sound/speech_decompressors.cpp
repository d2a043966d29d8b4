#include "media/sound/speech_decompressors.h"

#include <algorithm>
#include <cstring>

#include <speex/speex.h>

#include "player/movie/swf/sound_descriptor.h"

namespace coreplayer {

NellymoserDecompressor::NellymoserDecompressor() {
  nellymoser::createDecoder(&decoder_);
}

NellymoserDecompressor::~NellymoserDecompressor() {
  nellymoser::destroyDecoder(&decoder_);
}

void NellymoserDecompressor::configure(const SoundDescriptor*, bool) {
  blockOffset_ = 0;
}

int32_t NellymoserDecompressor::decompress(uint8_t* destination, int32_t frames, int32_t) {
  if (frames <= 0) return 0;
  auto* out = reinterpret_cast<int16_t*>(destination);
  int32_t remaining = frames;
  while (remaining > 0) {
    if (position_ < nellymoser::kBlockSamples) {
      const int32_t take = std::min(nellymoser::kBlockSamples - position_, remaining);
      if (out) {
        std::memcpy(out, buffer_ + position_, size_t(take) * sizeof(int16_t));
        out += take;
      }
      position_ += take;
      remaining -= take;
      continue;
    }
    const int32_t length = sound_ && data_ ? sound_->dataLength : 0;
    if (length - nellymoser::kBlockBytes < blockOffset_) return 0;
    if (out || remaining <= nellymoser::kBlockSamples) {
      std::memset(buffer_, 0, sizeof(buffer_));
      uint8_t block[nellymoser::kBlockBytes];
      std::memcpy(block, data_ + blockOffset_, sizeof(block));
      nellymoser::NellyBlockParams p;
      p.samples = buffer_;
      p.bits = block;
      p.size = nellymoser::kBlockBytes;
      nellymoser::nellyDecoderEntry(decoder_, &p);
    }
    blockOffset_ += nellymoser::kBlockBytes;
    position_ = 0;
  }
  return frames;
}

G711Decompressor::G711Decompressor(bool alaw)
    : alaw_(alaw), concealer_(std::make_unique<G711PacketLossConcealer>()) {
  std::memset(concealer_.get(), 0, sizeof(G711PacketLossConcealer));
}

void G711Decompressor::configure(const SoundDescriptor*, bool) {
  packetTaken_ = false;
}

// The current packet into the ring: at its start when empty (cut to the ring), else after the fill when it
// fits before the ring's end. The packet counts as taken either way.
bool G711Decompressor::takePacket() {
  if (packetTaken_) return false;
  packetTaken_ = true;
  const int32_t length = sound_ && data_ ? std::max(0, sound_->dataLength) : 0;
  if (length == 0) return false;
  if (ringEmpty()) {
    const int32_t n = std::min(length, kRingBytes);
    std::memcpy(ring_, data_, size_t(n));
    read_ = 0;
    fill_ = n;
    return true;
  }
  if (fill_ + length >= kRingBytes) return false;
  std::memcpy(ring_ + fill_, data_, size_t(length));
  fill_ += length;
  return true;
}

int32_t G711Decompressor::decompress(uint8_t* destination, int32_t frames, int32_t) {
  if (ringEmpty()) takePacket();
  if (frames <= 0) return 0;
  auto* out = reinterpret_cast<int16_t*>(destination);
  int32_t produced = 0;
  while (produced < frames) {
    // An empty ring takes the packet or stops; one that holds bytes appends it behind them.
    if (ringEmpty()) {
      if (!takePacket()) break;
      continue;
    }
    if (!packetTaken_) takePacket();
    // Bytes up to the fill, or to the ring's end when the fill lies behind the read position.
    const int32_t end = fill_ < read_ ? kRingBytes : fill_;
    const int32_t take = std::min(end - read_, frames - produced);
    for (int32_t i = 0; i < take; i++) {
      const uint8_t code = ring_[read_ + i];
      if (out) out[produced + i] = alaw_ ? alawToLinear(code) : mulawToLinear(code);
    }
    produced += take;
    read_ += take;
    if (read_ == fill_)
      read_ = fill_ = -1;
    else if (read_ == kRingBytes)
      read_ = 0;
  }
  if (produced == 0) return 0;
  if (produced > kMaxFrame) return 0;
  if (produced != frameLength(concealer_.get())) init(concealer_.get(), produced);
  if (out) addToHistory(concealer_.get(), out);
  return produced;
}

int32_t G711Decompressor::concealLoss(uint8_t* destination, int32_t frames) {
  if (int32_t n = decompress(destination, frames, 0)) return n;
  const int32_t length = frameLength(concealer_.get());
  // A frame the concealer cannot hold (or none yet) is not concealed.
  if (!destination || length < 1 || length > G711PacketLossConcealer::kMaxFrameLength || length > frames)
    return 0;
  concealFrame(concealer_.get(), reinterpret_cast<int16_t*>(destination));
  return length;
}

struct SpeexDecompressor::Library {
  void* decoder = nullptr;
  SpeexBits bits;
};

SpeexDecompressor::SpeexDecompressor() : library_(std::make_unique<Library>()) {
  speex_bits_init(&library_->bits);
  library_->decoder = speex_decoder_init(speex_lib_get_mode(SPEEX_MODEID_WB));
  int enhance = 1;
  if (library_->decoder) speex_decoder_ctl(library_->decoder, SPEEX_SET_ENH, &enhance);
}

SpeexDecompressor::~SpeexDecompressor() {
  speex_bits_destroy(&library_->bits);
  if (library_->decoder) speex_decoder_destroy(library_->decoder);
}

int32_t SpeexDecompressor::decompress(uint8_t* destination, int32_t frames, int32_t) {
  if (!library_->decoder) return 0;
  SpeexBits* bits = &library_->bits;
  if (sound_ && data_ && sound_->dataLength > 0)
    speex_bits_read_from(bits, reinterpret_cast<const char*>(data_), sound_->dataLength);
  auto* out = reinterpret_cast<int16_t*>(destination);
  int32_t delivered = 0;
  while (delivered < frames) {
    if (position_ < kFrameSamples) {
      const int32_t take = std::min(kFrameSamples - position_, frames - delivered);
      if (out) std::memcpy(out + delivered, buffer_ + position_, size_t(take) * sizeof(int16_t));
      position_ += take;
      delivered += take;
      continue;
    }
    if (speex_bits_remaining(bits) < 20) break;
    std::memset(buffer_, 0, sizeof(buffer_));
    if (speex_decode_int(library_->decoder, bits, buffer_) < 0) break;
    position_ = 0;
  }
  if (speex_bits_remaining(bits) > 10000) speex_bits_reset(bits);
  return delivered;
}

int32_t SpeexDecompressor::concealLoss(uint8_t* destination, int32_t frames) {
  if (!library_->decoder || frames <= 0) return 0;
  speex_decode_int(library_->decoder, nullptr, buffer_);
  const int32_t count = std::min(frames, kFrameSamples);
  if (destination) std::memcpy(destination, buffer_, size_t(count) * sizeof(int16_t));
  position_ = count;
  return count;
}

int SpeexDecompressor::activityLevel() const {
  int activity = 100;
  if (library_->decoder) speex_decoder_ctl(library_->decoder, SPEEX_GET_ACTIVITY, &activity);
  return activity;
}

}  // namespace coreplayer
