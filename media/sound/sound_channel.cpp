// The sound system's half of a channel: preparing its decoder and play range, rendering one pass of the
// mixer (the event path with loops, the fed path of streams pulling blocks through the refill callback),
// the play position as buffers start playing, and the stream frame the timeline follows.
#include <algorithm>
#include <cstring>

#include "legacy/object/property_hooks.h"
#include "media/sound/sound_arithmetic.h"
#include "media/sound/sound_formats.h"
#include "media/sound/sound_mix.h"
#include "player/movie/node/sobject.h"
#include "player/movie/swf/swf_data_ref.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/movie_host.h"
#include "player/movie/timeline/script_player.h"
#include "player/movie/timeline/script_thread.h"

namespace coreplayer {

namespace {

constexpr int32_t kFadeFrames = 11025;
constexpr int32_t kEmptyRounds = 32;

int32_t toSigned(uint32_t v) {
  return static_cast<int32_t>(std::min<uint32_t>(v, 0x7FFFFFFF));
}

// Stream blocks reach the channel's descriptor here: each block is one segment of the stream, set up as a
// packet of its own. MP3 frames run on across blocks (the decoder keeps a frame's bytes and its bit
// reservoir), so an MP3 stream's decoder restarts only at its first block and after a jump; its seek
// samples are the timeline's to skip (skipSamples), once per jump.
class BlockFeed final : public SoundDecoder {
 public:
  explicit BlockFeed(CSoundChannel* channel) : channel_(channel) {}
  void takeBlock(const uint8_t* data, int32_t length, bool resync, bool) override {
    SoundDescriptor& d = channel_->descriptor;
    d.data = data;
    d.dataLength = std::max(length, 0);
    d.blockSamples = channel_->blockSamples;
    d.sampleCount = channel_->blockSamples;
    d.seekSamples = channel_->mp3Framed ? 0 : static_cast<uint32_t>(std::max(channel_->seekSamples, 0));
    channel_->segmentRemaining = 0;
    const bool restart = !channel_->mp3Framed || resync || !started_;
    started_ = true;
    if (channel_->decompressor) channel_->decompressor->setup(&d, restart, d.recountSamples ? 1 : 0);
  }
  void skipSamples(int32_t count) override {
    if (channel_->decompressor && count > 0) channel_->decompressor->decompress(nullptr, count, 0);
  }

 private:
  CSoundChannel* channel_;
  bool started_ = false;
};

// A movie's buffer moves as it grows while the movie loads (under the mixer's lock, which a pass holds):
// an event sound's descriptor follows its definition's bytes before each pass, and its decoder follows the
// descriptor on its next read.
void followDefinitionData(CSoundChannel& c) {
  const CharacterDef* definition = c.sound ? c.sound : c.librarySound;
  if (!definition || !c.descriptor.dataMayMove || !c.descriptor.data) return;
  const SwfDataRef* block = definition->dataBlock();
  if (block && block->data) c.descriptor.data = block->data + definition->filePosition;
}

void fillSilence(uint8_t* at, int32_t frames, uint32_t format) {
  if (at && frames > 0) {
    std::memset(at, soundformat::silenceByte(format),
                static_cast<size_t>(frames) * soundformat::bytesPerFrame(format));
  }
}

}  // namespace

bool CSoundChannel::prepare(SoundMix* mix) {
  const bool fed = isFed();
  if (!fed && sound) {
    // The definition's data as it lies in the movie now; the movie's data block outlives its channels
    // (they are stopped before it is freed), but may move while the movie loads.
    descriptor.format = sound->kindData.sound.format;
    descriptor.owner = sound->owner;
    descriptor.sampleCount = toSigned(sound->kindData.sound.sampleCount);
    descriptor.data = sound->dataPointer();
    descriptor.dataLength = descriptor.data ? std::max(sound->dataLength, 0) : 0;
    descriptor.seekSamples = sound->kindData.sound.mp3Seek;
    descriptor.dataComplete = true;
    descriptor.dataMayMove = true;
    computeSoundDuration(&descriptor);
    if (hasInfo) {
      inPoint = toSigned(info.inPoint);
      outPoint = toSigned(info.outPoint);
      loops = info.loopCount;
      envelope.count = info.envelopeCount;
      std::copy(info.envelope, info.envelope + SoundInfo::kMaxEnvelopePoints, envelope.points);
    } else {
      inPoint = static_cast<int32_t>(std::clamp<int64_t>(startOffset, 0, 0x7FFFFFFF));
    }
  } else if (fed && stream) {
    descriptor.format = stream->streamFormat;
    descriptor.owner = timeline ? timeline->rootMovie.get() : nullptr;
  }
  if (!decompressor) {
    const uint32_t code = descriptor.codec() << 4;
    decompressor = player ? player->createSoundDecompressor(code) : createSoundDecompressor(code);
    if (!decompressor) return false;
  }
  std::fill(std::begin(perBufferSamples), std::end(perBufferSamples), 0);
  lastBufferSamples = 0;

  if (fed) {
    lastPlayTime = startTime = SoundMix::nowMs();
    playPosition = static_cast<int32_t>(std::clamp<int64_t>(startOffset, 0, 0x7FFFFFFF));
    decompressor->setup(&descriptor, true, descriptor.recountSamples ? 1 : 0);
    if (!decoder) {
      ownDecoder_ = std::make_unique<BlockFeed>(this);
      decoder = ownDecoder_.get();
    }
    return true;
  }
  if (syncStop()) {
    mix->stopSound(sound);
    return false;
  }
  if (noMultiple() && mix->isSoundPlaying(sound)) return false;
  const int s = soundformat::rateShift(descriptor.format);
  decodePosition = inPoint >> s;
  endPosition = std::min(outPoint >> s, descriptor.sampleCount);
  if (decodePosition >= endPosition) return false;
  decompressor->setup(&descriptor, true, 0);
  decompressor->decompress(nullptr, static_cast<int32_t>(decodePosition), 0);
  return true;
}

void CSoundChannel::render(SoundMix* mix, int index, uint8_t* out) {
  const uint32_t S = descriptor.format;
  const int s = soundformat::rateShift(S);
  const int B = soundformat::bytesPerFrame(S);
  const int32_t C = mix->bufferFrames44() >> s;
  uint8_t* p = out;
  int32_t remaining = C;
  auto advance = [&](int32_t frames) {
    if (p) p += int64_t{frames} * B;
    remaining -= frames;
  };
  auto restart = [&] {
    decodePosition = inPoint >> s;
    decompressor->setup(&descriptor, true, 0);
    decompressor->decompress(nullptr, static_cast<int32_t>(decodePosition), 0);
  };

  if (stopped) {
    removed = true;
  } else if (!isFed() && scriptChannel) {
    renderScript(index, p, remaining);
    p = nullptr;
  } else if (!isFed()) {
    followDefinitionData(*this);
    while (remaining > 0) {
      const int64_t f = std::min<int64_t>(remaining, endPosition - decodePosition);
      if (f < 0) break;
      if (f == 0) {
        if (loops-- < 2) {
          // A legacy Sound object hears of the end.
          completed = scriptHandle != nullptr;
          removed = true;
          break;
        }
        restart();
        continue;
      }
      const int32_t frames = static_cast<int32_t>(f);
      if (decompressor->decompress(p, frames, 0) == 0 && descriptor.codec() == kCodecSampleData) {
        // The script stopped supplying data and the ring has played out.
        completed = scriptHandle != nullptr;
        removed = true;
        break;
      }
      decodePosition += frames;
      if (soundState)
        soundState->set(static_cast<int32_t>(std::min<int64_t>(decodePosition << s, INT32_MAX)));
      advance(frames);
    }
  } else {
    perBufferSamples[index] = 0;
    int32_t budget = descriptor.blockSamples != 0
                         ? toSigned(descriptor.seekSamples) / descriptor.blockSamples + 8
                         : toSigned(descriptor.seekSamples) + 1;
    budget = std::min(budget, kEmptyRounds);
    while (remaining > 0) {
      const int32_t h = std::min(remaining, segmentRemaining);
      if (h >= 1) {
        int32_t decoded;
        if (!gap && decompressor) {
          decoded = std::clamp(decompressor->decompress(p, h, 0), 0, h);
        } else {
          fillSilence(p, h, S);
          decoded = h;
        }
        if (decoded > 0) {
          if (decoded < h && descriptor.blockSamples == 0) decompressor->restartStream(&descriptor);
          perBufferSamples[index] += decoded << s;
          if (soundState) soundState->add(decoded << s);
          segmentRemaining -= decoded;
          advance(decoded);
          budget = kEmptyRounds;
          continue;
        }
      }
      // The segment is used up (or its data ran dry): the next block, within the budget of empty rounds.
      if (budget-- <= 0 || !refill) break;
      starved = refill(refillTimeline) == 0;
      if (starved) break;
      starvedPlayed = false;
      if (segmentRemaining <= 0) {
        if (segmentRestart) {
          segmentRestart = false;
          if (pendingSeek < 0) {
            segmentRemaining = -pendingSeek;
            pendingSeek = 0;
          }
          gap = true;
        } else {
          segmentRemaining = descriptor.sampleCount;
          gap = false;
        }
      }
    }
    // The stream's feeder has read its last block and the last samples have played out.
    if (starved && stream && stream->finished) {
      completed = true;
      removed = true;
    }
  }
  fillSilence(p, remaining, S);
  if (!out) return;

  const MovieHost* owner = player;
  if (owner && owner->soundMuted()) fillSilence(out, C, S);
  if (isFed() && fadeIn) {
    fadeIn = false;
    SoundEnvelope fade;
    fade.count = 2;
    fade.points[0] = {0, 0, 0};
    fade.points[1] = {static_cast<uint32_t>(std::min(mix->bufferFrames44(), kFadeFrames)), 32768, 32768};
    applyEnvelope(S, out, mix->bufferFrames44(), 0, fade);
  }
  LastFrame last;
  std::memcpy(last.bytes, lastFrame, sizeof lastFrame);
  last.valid = haveLastFrame;
  const uint32_t D = mix->formatFlags();
  convertSoundFrames(out, mix->bufferFrames44(), S, D, &last);
  std::memcpy(lastFrame, last.bytes, sizeof lastFrame);
  haveLastFrame = last.valid;
  if (envelope.count > 0) {
    applyEnvelope(D, out, mix->bufferFrames44(), envelopePosition, envelope);
    envelopePosition += mix->bufferFrames44();
  }

  // The channel's own transform, or its timeline's display chain's, after the player's global one.
  SoundXform transform = owner ? owner->soundTransform() : SoundXform{};
  if (ownXform) {
    combineSoundXform(&transform, transform, *ownXform);
  } else if (transformSource) {
    combineSoundXform(&transform, chainXform, transform);
  }
  const int32_t frames = mix->bufferFrames();
  applySoundXform(reinterpret_cast<int16_t*>(out), frames, D, transform);

  if (peakRequested && soundformat::sixteenBit(D)) {
    const auto* samples = reinterpret_cast<const int16_t*>(out);
    const int ch = soundformat::channels(D);
    int32_t low[2] = {32767, 32767};
    int32_t high[2] = {-32768, -32768};
    for (int32_t i = 0; i < frames * ch; ++i) {
      const int side = ch == 2 ? (i & 1) : 0;
      low[side] = std::min<int32_t>(low[side], samples[i]);
      high[side] = std::max<int32_t>(high[side], samples[i]);
    }
    leftPeakRange = high[0] - low[0];
    rightPeakRange = ch == 2 ? high[1] - low[1] : leftPeakRange;
  }
}

void CSoundChannel::renderScript(int index, uint8_t* p, int32_t& remaining) {
  const uint32_t S = descriptor.format;
  const int s = soundformat::rateShift(S);
  const int B = soundformat::bytesPerFrame(S);
  followDefinitionData(*this);
  if (SoundDescriptor* live = liveDescriptor) {
    // A loading sound's data moves and grows; its run-dry state is the sound's.
    descriptor.data = live->data;
    descriptor.dataLength = live->dataLength;
    descriptor.sampleCount = live->sampleCount;
    descriptor.dataComplete = live->dataComplete;
    descriptor.ranDry = live->ranDry;
    endPosition = std::min<int32_t>(outPoint >> s, descriptor.sampleCount);
    if (descriptor.dataComplete) liveDescriptor = nullptr;
  }
  perBufferSamples[index] = 0;
  while (remaining > 0) {
    const int64_t f = std::min<int64_t>(remaining, endPosition - decodePosition);
    if (f < 0) break;
    const auto frames = static_cast<int32_t>(f);
    int32_t got = 0;
    if (frames > 0 && (descriptor.dataComplete || !descriptor.ranDry)) {
      got = std::clamp(decompressor->decompress(p, frames, 0), 0, frames);
      const int st = decompressor->status();
      if (got == 0 && (st == 3 || st == 4)) break;
    }
    perBufferSamples[index] += got << s;
    if (frames > 0 && got >= frames) {
      decodePosition += frames;
      if (p) p += int64_t{frames} * B;
      remaining -= frames;
      continue;
    }
    if (!descriptor.dataComplete) {
      // A progressive load ran out of data: the missing frames are silence until more arrives.
      descriptor.ranDry = true;
      if (liveDescriptor) liveDescriptor->ranDry = true;
      decodePosition += got;
      if (p) p += int64_t{got} * B;
      remaining -= got;
      break;
    }
    // The end of the data (a script-fed sound's end is the decoder's, after its ring has played out).
    if (descriptor.codec() == kCodecSampleData && got == 0) {
      completed = true;
      removed = true;
      break;
    }
    if (got > 0) {
      decodePosition += got;
      if (p) p += int64_t{got} * B;
      remaining -= got;
      continue;
    }
    if (loops-- < 2) {
      completed = true;
      removed = true;
      break;
    }
    if (contentVersion >= 10) {
      // Each loop's position starts again from the in point.
      std::fill(std::begin(perBufferSamples), std::end(perBufferSamples), 0);
      playPosition = 0;
      lastBufferSamples = 0;
    }
    decodePosition = inPoint >> s;
    decompressor->setup(&descriptor, true, 0);
    decompressor->decompress(nullptr, static_cast<int32_t>(decodePosition), 0);
  }
  fillSilence(p, remaining, S);
  remaining = 0;
}

void CSoundChannel::bufferPlayed(int index, int32_t timeMs) {
  if (index < 0 || index >= kMixBuffers) return;
  const int32_t n = perBufferSamples[index];
  playPosition += n;
  lastBufferSamples = n;
  if (n != 0) {
    lastPlayTime = timeMs;
  } else if (starved) {
    starvedPlayed = true;
  }
  perBufferSamples[index] = 0;
}

int32_t CSoundChannel::currentFrame(int32_t nowMs) const {
  if (!mixer) return 0;
  const int32_t f = descriptor.blockSamples;
  if (f <= 0) return 0;
  const int s = soundformat::rateShift(descriptor.format);
  const int32_t since = std::clamp(nowMs - lastPlayTime, 0, 63);
  const int64_t p = (playPosition >> s) + (starved ? 0 : (since * 44) >> s) + f / 2;
  return static_cast<int32_t>(p / f);
}

namespace {

SoundXform streamXform(const ScriptThread* timeline) {
  const StreamSoundState* s = timeline ? timeline->streamSound : nullptr;
  if (!s) return {};
  return {s->volumes[0], s->volumes[1], s->volumes[2], s->volumes[3], s->volumes[4]};
}

}  // namespace

SoundXform displayChainSoundXform(const ScriptThread* source) {
  SoundXform chain;
  if (source && !source->displayNode) {
    chain = streamXform(source);
  } else if (source) {
    // From the source's node up to the node its movie is placed under (which does not contribute): each
    // sprite, loaded movie and root node adds its timeline's stream-sound transform.
    const ScriptPlayer* movie = source->rootMovie.get();
    const SObject* top = movie ? movie->loaderNode.get() : nullptr;
    for (const SObject* node = source->displayNode; node && node != top; node = node->parent()) {
      const int32_t kind = node->kind();
      if (kind == kSpriteChar || kind == kLoadedMovieChar || kind == kRootDisplayChar) {
        combineSoundXform(&chain, chain, streamXform(node->timeline()));
      }
    }
  }
  return chain;
}

void CSoundChannel::refreshChainXform() {
  chainXform = displayChainSoundXform(transformSource);
}

void CSoundChannel::setSoundXform(const SoundXform& transform) {
  if (!ownXform) ownXform = std::make_unique<SoundXform>();
  *ownXform = transform;
}

}  // namespace coreplayer
