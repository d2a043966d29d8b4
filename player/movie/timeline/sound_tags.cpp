// Timeline sounds: sound definitions, the stream head and the start of a timeline's stream at its first
// block. Formats the player cannot decode are refused where they are read: unsupported sound formats remove
// their definition, and only stream formats up to 6 are ever started as a stream.
#include "player/movie/timeline/script_player.h"

namespace coreplayer {

namespace {

constexpr uint32_t kFormatMp3 = 2;
constexpr uint32_t kLastStreamFormat = 6;

bool acceptedSoundFormat(uint32_t flags) {
  uint32_t format = flags >> 4;
  return format < 12 && format != 9 && format != 10;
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
  def->filePosition = p.position + dataOffset;
  def->dataLength = p.end - p.position;
  def->kindData.sound.internal = internal ? 1 : 0;
}

void ScriptThread::readSoundStreamHead() {
  StreamSoundState* s = getStreamSoundState();
  if (!s) return;
  s->state = parser.readByte();
  s->streamFormat = parser.readByte();
  uint32_t samples = parser.readU16();
  for (int32_t& c : s->counters) c = 0;
  ScriptPlayer* root = rootMovie;
  s->streamingMovie = root && root->streamingSound;
  s->samplesPerFrame = s->streamingMovie ? 0 : samples;
  s->latencySeek = (s->streamFormat >> 4) == kFormatMp3 ? parser.readS16() : 0;
}

void ScriptThread::startStreamSound() {
  StreamSoundState* s = getStreamSoundState();
  if (!s || s->channel || !player || seeking() || !playing()) return;
  if (!player->playerStarted() || (s->streamFormat >> 4) > kLastStreamFormat) return;
  void* channel =
      player->startStreamChannel(this, streamStartSample(currentFrame, s->samplesPerFrame, s->streamFormat));
  if (!channel) return;
  s->channel = channel;
  s->finished = false;
  s->waiting = false;
  s->framesFed = currentFrame;
  s->feederPosition = parser.position - 6;
}

void TagSink::defineSound(ScriptThread* t, int code) {
  t->defineSound(t->parser, code == 1022);
}
void TagSink::soundStreamHead(ScriptThread* t, int code) {
  t->readSoundStreamHead();
}
void TagSink::soundStreamBlock(ScriptThread* t) {
  t->startStreamSound();
}

}  // namespace coreplayer
