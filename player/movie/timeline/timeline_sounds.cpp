// Sound channels, event sounds (StartSound by id or from a script's Sound object, StartSound2 by class
// name) and the stream feeder that the mixer calls to refill a timeline's stream: it reads ahead of the
// frame the timeline shows with its own copy of the timeline's parser, delivers SoundStreamBlocks to the
// channel, defines and starts the sounds it passes, counts frames, and waits for the buffer time's worth of
// data when the movie's bytes run out.
#include "player/movie/timeline/timeline_sounds.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "legacy/object/script_object.h"
#include "platform/host/threads/optional_lock.h"
#include "player/movie/timeline/script_player.h"
#include "vm/gc/gc.h"

namespace coreplayer {

namespace {

constexpr uint32_t kFormatMp3 = 2;
constexpr double kSampleRate = 44100;
constexpr int32_t kFramesWithoutInterval = 100;

bool isNellymoser(uint32_t format) {
  return format == 4 || format == 5 || format == 6;
}

}  // namespace

// ---- channels

CSoundChannel::CSoundChannel(QZgc::GC* gc, MovieHost* owner, QZgc::GCObject* context)
    : GCRoot(gc, true), player(owner), securityContext(context), spectrumContext(context) {}

CSoundChannel* CSoundChannel::create(QZgc::GC* gc, MovieHost* player, QZgc::GCObject* securityContext) {
  return new CSoundChannel(gc, player, securityContext);
}

bool CSoundChannel::gcTrace(QZgc::GC* gc, size_t) {
  gc->markItem(securityContext);
  gc->markItem(spectrumContext);
  gc->markItem(ownerMovie);
  gc->markItem(timeline);
  gc->markItem(refillTimeline);
  gc->markItem(transformSource);
  gc->markItem(scriptHandle);
  gc->markItem(soundState);
  return false;
}

void CSoundChannel::release() {
  if (refCount_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void MovieHost::queueCompletedChannel(CSoundChannel* channel) {
  channel->release();
}

void CSoundChannel::stop() {
  stopped = true;
  refill = nullptr;
  refillTimeline = nullptr;
}

// ---- event sounds

void ScriptThread::startEventSound(SwfBitParser& p, ScriptObject* soundObject, int32_t id, int32_t loops,
                                   double offsetSeconds) {
  const bool fromTag = id < 0;
  if (fromTag) id = p.readU16();
  ScriptPlayer* root = rootMovie;
  if (p.error || !root) return;
  CharacterDef* def = root->findCharacter(static_cast<uint16_t>(id));
  if (!def || def->kind != kSoundChar) return;
  startSound(def, soundObject, fromTag ? &p : nullptr, loops, offsetSeconds);
}

void ScriptThread::startSoundByClass(SwfBitParser& p) {
  ScriptPlayer* root = rootMovie;
  TagSink* sink = player ? player->tagSink() : nullptr;
  if (!root || !root->actionScript3 || !sink) return;
  const char* className = p.readString();
  if (!className || !player->ensureScriptVm()) return;
  CharacterDef* def = nullptr;
  // A class that does not resolve starts nothing, and the script error stays silent.
  if (!sink->resolveClassCharacter(this, className, &def) || !def || def->kind != kSoundChar) return;
  startSound(def, nullptr, &p, 0, 0);
}

void ScriptThread::startSound(CharacterDef* sound, ScriptObject* soundObject, SwfBitParser* info,
                              int32_t loops, double offsetSeconds) {
  ScriptPlayer* root = rootMovie;
  if (!sound || sound->kind != kSoundChar || !root || !player) return;
  CSoundChannel* channel =
      CSoundChannel::create(QZgc::gcOf(this), player, player->movieSecurityContext(root));
  if (soundObject) {
    channel->scriptHandle = soundObject->getHandle();
    channel->soundState = soundObject->getSoundState();
  }
  channel->sound = sound;
  channel->timeline = this;
  channel->transformSource = this;
  bool readable = true;
  if (info) {
    info->readSoundInfo(&channel->info);
    readable = !info->error;
    channel->hasInfo = readable;
  } else {
    if (offsetSeconds > 0) channel->startOffset = static_cast<int64_t>(offsetSeconds * kSampleRate);
    if (loops > 0) channel->loops = loops;
  }
  if (readable) player->addSoundChannel(channel, player->contentVersion());
  channel->release();
}

// ---- the stream feeder

void ScriptThread::syncStreamSound() {
  StreamSoundState* s = streamSound;
  CSoundChannel* c = s ? s->channel : nullptr;
  if (!c) return;
  if (flags & kResyncSound) {
    flags &= ~kResyncSound;
    if (c->blockSamples <= 0 && c->seekSamples >= 0) return;
    flags |= kSoundSeekPending;
  }
  if ((flags & kSoundSeekPending) && c->blockSamples > 0) {
    flags &= ~kSoundSeekPending;
    c->blockSamples -= c->seekSamples;
    if (c->decoder) c->decoder->skipSamples(c->seekSamples);
  }
  if (c->seekSamples < 0) flags |= kSoundSeekPending;
}

namespace {

// A SoundStreamBlock at the feeder's parser: the block goes to the channel and its decoder. False when the
// block is damaged.
bool deliverBlock(ScriptThread* t, StreamSoundState* s, SwfBitParser& p) {
  CSoundChannel* c = s->channel;
  const uint32_t format = s->streamFormat >> 4;
  c->mp3Framed = false;
  if (format == kFormatMp3) {
    c->blockSamples = p.readU16();
    c->seekSamples = p.readS16();
    c->mp3Framed = true;
  } else if (isNellymoser(format)) {
    c->blockSamples = (p.end - p.position) * 4;
  } else {
    c->blockSamples = static_cast<int32_t>(s->samplesPerBlock);
  }
  if (p.error || p.position > p.end) return false;
  s->blockPosition = p.position + t->dataOffset;
  s->blockLength = p.end - p.position;
  if (c->decoder) {
    c->decoder->takeBlock(p.dataRef()->data + p.position, s->blockLength,
                          (t->flags & ScriptThread::kResyncSound) != 0, s->streamingMovie);
  } else {
    c->decodePosition = 0;
  }
  if (format == kFormatMp3) t->syncStreamSound();
  return true;
}

}  // namespace

int32_t ScriptThread::feedStreamSound() {
  StreamSoundState* s = streamSound;
  if (!s || !s->channel || s->finished) return 0;
  ScriptPlayer* root = rootMovie;
  if (s->waiting) {
    const double bufferMs = player ? player->soundBufferSeconds() * 1000 : 5000;
    if (!s->streamingMovie) {
      int64_t frames = kFramesWithoutInterval;
      if (root && root->frameInterval > 0) {
        const double spanned = std::round(bufferMs / root->frameInterval);
        frames = spanned < 1e9 ? static_cast<int64_t>(spanned) : int64_t{1000000000};
      }
      if (!root || root->lastLoadedFrame < int64_t{s->framesFed} + frames) return 0;
    } else if (root && root->soundDataOutTime >= 0 && player &&
               player->currentTimeMillis() - root->soundDataOutTime < bufferMs) {
      return 0;
    }
    s->waiting = false;
  }

  // A parser of its own over the timeline's data, bounded by what is loaded: the main thread moves the
  // timeline's parser (its position, its tag's end, its error flag) while this runs on the device's thread,
  // and a copy of it could stop at the end of whatever tag the main thread was reading.
  SwfBitParser p;
  p.attachShared(parser.dataRef(), s->feederPosition, bytesLoaded);
  for (;;) {
    const int32_t tagStart = p.position;
    const int32_t code = p.readTagHeader(bytesLoaded, nullptr);
    if (code == -1) break;
    if (code == -2) {
      if (player) player->abortPlayer(1);
      return 0;
    }
    s->feederPosition = p.end;
    switch (code) {
      case 0:
        s->finished = true;
        return 1;
      case 1:
        s->framesFed++;
        return 1;
      case 14:
      case 1022:
      case 15:
      case 89:
        // Definitions and starts make channels and may run script lookups: the main thread does them.
        if (s->deferredCount == StreamSoundState::kDeferredTags) {
          s->feederPosition = tagStart;  // read again once the main thread has caught up
          return 0;
        }
        s->deferred[s->deferredCount++] = {code, p.position, p.end};
        break;
      case 19:
        if (!deliverBlock(this, s, p)) {
          if (player) player->abortPlayer(1);
          return 0;
        }
        break;
      default:
        break;
    }
    if (!s->channel || (player && player->isAborting())) return 0;
    p.position = p.end;
  }
  if (root) root->soundDataOutTime = player ? player->currentTimeMillis() : 0;
  s->waiting = true;
  if (!root || !root->loadedCompletely) return 0;
  // A streamed sound's movie has no End tag: the end of its data, once all of it came, ends the stream as
  // the End tag would, so that its channel plays out and goes and the frames it paced follow their clock.
  if (root->streamingSound) s->finished = true;
  return 1;
}

void ScriptThread::runDeferredSoundTags() {
  StreamSoundState* s = streamSound;
  if (!s) return;
  StreamSoundState::DeferredTag tags[StreamSoundState::kDeferredTags];
  int32_t n = 0;
  {
    host::OptionalCriticalSectionLock guard(player ? player->soundDataLock() : nullptr);
    n = s->deferredCount;
    std::copy(s->deferred, s->deferred + n, tags);
    s->deferredCount = 0;
  }
  for (int32_t i = 0; i < n; ++i) {
    SwfBitParser p = parser;
    p.position = tags[i].position;
    p.end = tags[i].end;
    switch (tags[i].code) {
      case 14:
      case 1022:
        defineSound(p, tags[i].code == 1022);
        break;
      case 15:
        startEventSound(p, nullptr, -1, 0, 0);
        break;
      default:
        startSoundByClass(p);
        break;
    }
    // A definition or start may have stopped the stream or aborted the player.
    if (streamSound != s || (player && player->isAborting())) return;
  }
}

}  // namespace coreplayer
