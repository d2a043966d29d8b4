// The stream audio converter: a message set up as a sound of its own, decoded once (MP3 until its frames
// are used up) and widened to 16 bits, or transcoded when it is speech; then cut into chunks.
#include "media/sound/stream_audio_converter.h"

#include <algorithm>

#include "media/sound/sound_formats.h"

namespace coreplayer {

bool StreamAudioConverter::configure(uint32_t formatByte) {
  formatByte &= 0xFF;
  if (decoder_ && formatByte == format_) return true;
  decoder_.reset();
  chunks_.clear();
  format_ = formatByte;
  if (((formatByte >> 4) & 0x0F) == kCodecAac || !factory_) return false;
  decoder_ = factory_(formatByte & 0xF0);
  return decoder_ != nullptr;
}

int32_t StreamAudioConverter::sampleRate() const {
  const uint32_t voice = VoiceTranscoder::transcodedFormat(format_);
  return voice ? soundformat::sampleRate(voice) : StreamAudioPlayer::sampleRateHz(format_);
}

int32_t StreamAudioConverter::channels() const {
  return VoiceTranscoder::transcodedFormat(format_) ? 1 : StreamAudioPlayer::decodedChannels(format_);
}

bool StreamAudioConverter::push(const uint8_t* payload, uint32_t length, int64_t time) {
  if (!decoder_ || !payload || length < 2 || payload[0] != format_) return false;
  std::vector<uint8_t> pcm;
  if (VoiceTranscoder::transcodedFormat(format_)) {
    if (!transcoder_.transcode(StreamAudioMessage{payload, length, uint32_t(time), 0}, &pcm)) return false;
    pcm.erase(pcm.begin());
    cut(pcm, time);
    return true;
  }
  const int32_t dataLength = int32_t(std::min<uint32_t>(length - 1, 0x7FFFFFFF));
  data_.assign(payload + 1, payload + length);
  descriptor_ = SoundDescriptor();
  descriptor_.format = format_;
  descriptor_.data = data_.data();
  descriptor_.dataLength = dataLength;
  descriptor_.dataComplete = true;
  const int32_t frames = StreamAudioPlayer::samplesPerPacket(format_, dataLength);
  descriptor_.sampleCount = frames;
  const bool mp3 = descriptor_.codec() == kCodecMp3;
  decoder_->setup(&descriptor_, !mp3, 0);
  const int32_t ch = channels();
  const bool eightBit = !StreamAudioPlayer::decodesSixteenBit(format_);
  const size_t frameBytes = size_t(ch) * 2;
  decoded_.resize(size_t(frames) * frameBytes + StreamAudioPlayer::kPacketSlack);
  for (int32_t round = 0; round < kMaxDecodeRounds; ++round) {
    const int32_t got = std::clamp(decoder_->decompress(decoded_.data(), frames, 0), 0, frames);
    if (got == 0) break;
    const size_t samples = size_t(got) * size_t(ch);
    if (eightBit) {
      for (size_t i = 0; i < samples; ++i) {
        const int16_t wide = int16_t((int32_t(decoded_[i]) - 128) * 256);
        pcm.push_back(uint8_t(wide & 0xFF));
        pcm.push_back(uint8_t((wide >> 8) & 0xFF));
      }
    } else {
      pcm.insert(pcm.end(), decoded_.begin(), decoded_.begin() + long(samples * 2));
    }
    if (!mp3) break;
  }
  if (pcm.empty()) return false;
  cut(pcm, time);
  return true;
}

void StreamAudioConverter::cut(const std::vector<uint8_t>& pcm, int64_t time) {
  // Whole frames to a chunk, each stamped with the time of its first frame.
  const size_t frameBytes = size_t(channels()) * 2;
  const size_t chunkBytes = size_t(kMaxChunkBytes) / frameBytes * frameBytes;
  const int32_t rate = std::max(sampleRate(), 1);
  for (size_t at = 0; at < pcm.size(); at += chunkBytes) {
    Chunk chunk;
    chunk.time = time + int64_t(at / frameBytes) * 1000 / rate;
    chunk.pcm.assign(pcm.begin() + long(at), pcm.begin() + long(std::min(pcm.size(), at + chunkBytes)));
    chunks_.push_back(std::move(chunk));
  }
}

bool StreamAudioConverter::take(Chunk* out) {
  if (chunks_.empty()) return false;
  *out = std::move(chunks_.front());
  chunks_.pop_front();
  return true;
}

}  // namespace coreplayer
