// Timeline sounds: sound definitions, the stream head and the start of a timeline's stream at its first
// block. Formats the player cannot decode are refused where they are read: unsupported sound formats remove
// their definition, and only stream formats up to 6 are ever started as a stream.
#include "legacy/object/script_object.h"
#include "platform/host/threads/optional_lock.h"
#include "player/movie/timeline/script_player.h"
#include "player/movie/timeline/timeline_sounds.h"
#include "vm/gc/gc.h"
#include "vm/gc/weak_ref.h"

namespace coreplayer {

namespace {

constexpr uint32_t kFormatMp3 = 2;
constexpr uint32_t kLastStreamFormat = 6;

bool acceptedSoundFormat(uint32_t flags) {
  uint32_t format = flags >> 4;
  return format < 12 && format != 9 && format != 10;
}

// The samples that the data of an uncompressed sound (formats 0 and 3) can hold; other formats keep their
// declared count, which their decoders bound themselves.
uint32_t samplesTheDataHolds(uint32_t flags, uint32_t declared, int32_t length) {
  const uint32_t format = flags >> 4;
  if (format != 0 && format != 3) return declared;
  const uint32_t frameBytes = ((flags & 2) ? 2u : 1u) * ((flags & 1) ? 2u : 1u);
  const uint32_t held = static_cast<uint32_t>(length) / frameBytes;
  return declared < held ? declared : held;
}

int32_t feedStream(ScriptThread* timeline) {
  return timeline->feedStreamSound();
}

}  // namespace

int64_t streamStartSample(int32_t frame, uint32_t samplesPerFrame, uint8_t streamFormat) {
  if (frame < 1) return 0;
  int shift = 3 - ((streamFormat >> 2) & 3);
  return (int64_t{frame} * samplesPerFrame) << shift;
}

void ScriptThread::defineSound(SwfBitParser& p, bool internal) {
  ScriptPlayer* root = rootMovie;
  uint16_t id = p.readU16();
  if (p.error || !root) return;
  CharacterDef* def = root->createCharacter(id);
  if (!def) return;
  def->kind = kSoundChar;
  def->tagCode = internal ? 1022 : 14;
  uint32_t flags = p.readByte();
  def->kindData.sound.format = flags;
  def->kindData.sound.sampleCount = p.readU32();
  if (p.error || !acceptedSoundFormat(flags)) {
    root->retireCharacter(id, true);
    return;
  }
  if ((flags >> 4) == kFormatMp3) def->kindData.sound.mp3Seek = p.readU16();
  if (p.error || p.end < p.position) {
    root->retireCharacter(id, true);
    if (player) player->abortPlayer(1);
    return;
  }
  def->kindData.sound.data = {p.position + dataOffset, p.end - p.position};
  def->kindData.sound.sampleCount =
      samplesTheDataHolds(flags, def->kindData.sound.sampleCount, p.end - p.position);
  def->filePosition = p.position + dataOffset;
  def->dataLength = p.end - p.position;
  def->kindData.sound.internal = internal ? 1 : 0;
}

void ScriptThread::readSoundStreamHead() {
  StreamSoundState* s = getStreamSoundState();
  if (!s) return;
  // A later head may arrive while the stream's feeder runs.
  host::OptionalCriticalSectionLock guard(soundReaders());
  s->state = parser.readByte();
  s->streamFormat = parser.readByte();
  uint32_t samples = parser.readU16();
  for (int32_t& c : s->counters) c = 0;
  ScriptPlayer* root = rootMovie;
  s->streamingMovie = root && root->streamingSound;
  s->samplesPerFrame = s->streamingMovie ? 0 : samples;
  s->samplesPerBlock = samples;
  s->blockPosition = 0;
  s->blockLength = 0;
  s->latencySeek = (s->streamFormat >> 4) == kFormatMp3 ? parser.readS16() : 0;
}

void ScriptThread::startStreamSound() {
  StreamSoundState* s = getStreamSoundState();
  if (!s || s->channel || !player || seeking() || !playing()) return;
  if (!player->playerStarted() || (s->streamFormat >> 4) > kLastStreamFormat) return;
  ScriptPlayer* root = rootMovie;
  CSoundChannel* channel =
      CSoundChannel::create(QZgc::gcOf(this), player, root ? player->movieSecurityContext(root) : nullptr);
  player->registerStreamTimeline(this);
  channel->timeline = this;
  channel->transformSource = this;
  channel->stream = s;
  // The stream of a Sound's own sound movie counts what it plays into the Sound's position record.
  if (root && static_cast<ScriptThread*>(root) == this && root->soundObject)
    if (auto* sound = static_cast<ScriptObject*>(root->soundObject->get()))
      channel->soundState = sound->getSoundState();
  channel->startOffset = streamStartSample(currentFrame, s->samplesPerFrame, s->streamFormat);
  channel->refill = feedStream;
  channel->refillTimeline = this;
  s->channel = channel;
  s->finished = false;
  s->waiting = false;
  s->framesFed = currentFrame;
  // The feeder starts again at this block's tag, whichever header form the tag has.
  s->feederPosition = parser.tagStart;
  if (!player->addSoundChannel(channel, root ? static_cast<int32_t>(root->getSwfVersion()) : 0)) {
    s->channel = nullptr;
    player->stopStreamSound(this);
    channel->release();
  }
}

void TagSink::defineSound(ScriptThread* t, int code) {
  t->defineSound(t->parser, code == 1022);
}
void TagSink::soundStreamHead(ScriptThread* t, int code) {
  t->readSoundStreamHead();
}
void TagSink::startSound(ScriptThread* t, int code) {
  if (code == 89) {
    t->startSoundByClass(t->parser);
  } else {
    t->startEventSound(t->parser, nullptr, -1, 0, 0);
  }
}
void TagSink::soundStreamBlock(ScriptThread* t) {
  t->startStreamSound();
}

}  // namespace coreplayer
