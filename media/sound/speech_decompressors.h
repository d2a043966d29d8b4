// The decompressors of the speech formats into 16-bit mono: Nellymoser (codes 4, 5 and 6) in 64-byte blocks
// of 256 samples, G.711 (7 A-law, 8 mu-law) one sample per byte through a ring of packet bytes with the
// packet-loss concealer behind it, and wideband Speex (11) in frames of 320 samples through libspeex. Stream
// and microphone users set each packet up in turn and ask `concealLoss` for one that did not arrive.
#pragma once

#include <memory>

#include "media/codecs/g711.h"
#include "media/codecs/nellymoser.h"
#include "player/movie/swf/sound_decompressor.h"

namespace coreplayer {

class NellymoserDecompressor final : public SoundDecompressor {
 public:
  NellymoserDecompressor();
  ~NellymoserDecompressor() override;
  int32_t decompress(uint8_t* destination, int32_t frames, int32_t flags) override;

 protected:
  void configure(const SoundDescriptor* sound, bool restart) override;

 private:
  nellymoser::NellyCodecHandle* decoder_ = nullptr;
  int16_t buffer_[nellymoser::kBlockSamples] = {};
  int32_t position_ = nellymoser::kBlockSamples;  // the buffer's next sample; 256 when empty
  int32_t blockOffset_ = 0;                       // of the next block in the data
};

class G711Decompressor final : public SoundDecompressor {
 public:
  static constexpr int32_t kRingBytes = 1280;
  // The longest call the concealer's history can stand behind.
  static constexpr int32_t kMaxFrame = G711PacketLossConcealer::kHistoryLength;

  explicit G711Decompressor(bool alaw);
  int32_t decompress(uint8_t* destination, int32_t frames, int32_t flags) override;
  int32_t concealLoss(uint8_t* destination, int32_t frames) override;

 protected:
  void configure(const SoundDescriptor* sound, bool restart) override;

 private:
  bool takePacket();
  bool ringEmpty() const { return fill_ < 0; }

  bool alaw_;
  uint8_t ring_[kRingBytes] = {};
  int32_t read_ = 0, fill_ = -1;  // both -1 when the ring is empty
  bool packetTaken_ = true;
  std::unique_ptr<G711PacketLossConcealer> concealer_;
};

// Each `decompress` call loads the descriptor's whole packet into the bit buffer again (when it has data),
// so users call it once per packet.
class SpeexDecompressor final : public SoundDecompressor {
 public:
  static constexpr int32_t kFrameSamples = 320;

  SpeexDecompressor();
  ~SpeexDecompressor() override;
  int32_t decompress(uint8_t* destination, int32_t frames, int32_t flags) override;
  int32_t concealLoss(uint8_t* destination, int32_t frames) override;
  int activityLevel() const override;

 protected:
  void configure(const SoundDescriptor*, bool) override {}

 private:
  struct Library;
  std::unique_ptr<Library> library_;
  int16_t buffer_[kFrameSamples] = {};
  int32_t position_ = kFrameSamples;  // 320 when empty
};

}  // namespace coreplayer
