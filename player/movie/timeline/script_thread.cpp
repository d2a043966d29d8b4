// Construction, reset and teardown of timelines, their stream-sound record and their links to the movie,
// the window and the legacy clip object.
#include "player/movie/timeline/script_thread.h"

#include <new>
#include <utility>

#include "player/movie/node/sobject.h"
#include "player/movie/timeline/action_list.h"
#include "player/movie/timeline/script_player.h"
#include "player/movie/timeline/timeline_sounds.h"
#include "vm/gc/fixed_malloc.h"
#include "vm/gc/gc.h"

namespace coreplayer {

namespace {
constexpr uint32_t kTimelineAllocFlags =
    QZgc::kZero | QZgc::kContainsPointers | QZgc::kFinalize | QZgc::kExactlyTraced;

// The node after `n` in a depth-first walk of `top` and the tree below it, or null at the end.
SObject* nextBelow(const SObject* top, SObject* n) {
  if (SObject* c = n->firstChild()) return c;
  for (; n && n != top; n = n->parent()) {
    if (SObject* s = n->nextSibling()) return s;
  }
  return nullptr;
}

// A timeline deleted outside the sweep can still be pointed at by the node it is bound to and, for a movie,
// by the nodes and clip timelines of the tree it built, all of which may live on (the tree stays on the
// stage). They let go of it here, so that no collection traces a pointer to the deleted timeline. (The sweep
// deletes a timeline only when nothing live points at it.)
void unbindDeletedTimeline(ScriptThread* dead) {
  SObject* top = dead->displayNode;
  if (!top) return;
  for (SObject* n = top; n; n = nextBelow(top, n)) {
    ScriptThread* t = n->timeline();
    if (!t) continue;
    if (t == dead) {
      n->setTimeline(nullptr, false);
      continue;
    }
    if (t->rootMovie.get() == dead) t->rootMovie = nullptr;
    if (t->parentMovie.get() == dead) t->parentMovie = nullptr;
  }
}
}  // namespace

ScriptThread* ScriptThread::create(QZgc::GC* gc, MovieHost* player) {
  return new (gc->alloc(sizeof(ScriptThread), kTimelineAllocFlags)) ScriptThread(player);
}

ClipActionThread::~ClipActionThread() noexcept(false) {
  QZgc::systemFree(clipActionList);
  clipActionList = nullptr;
}

ClipActionThread* ClipActionThread::create(QZgc::GC* gc, MovieHost* player) {
  return new (gc->alloc(sizeof(ClipActionThread), kTimelineAllocFlags)) ClipActionThread(player);
}

ScriptPlayer* ScriptPlayer::create(QZgc::GC* gc, MovieHost* player) {
  return new (gc->alloc(sizeof(ScriptPlayer), kTimelineAllocFlags)) ScriptPlayer(player);
}

ScriptThread::ScriptThread(MovieHost* host) : player(host) {
  flags = static_cast<uint16_t>((flags & 0xF47F) | 0x80);
  reset();
  flags &= static_cast<uint16_t>(~kNoLoadEvent);
  if (player) player->registerTimeline(this);
}

ScriptThread::~ScriptThread() noexcept(false) {
  QZgc::GC* gc = QZgc::gcOf(this);
  if (!gc->isSweeping() && !gc->isDestroying()) unbindDeletedTimeline(this);
  destroy();
  if (legacyObject && player) player->releaseLegacyObject(legacyObject);
  legacyObject = nullptr;
  rootMovie = nullptr;
  parentMovie = nullptr;
  displayNode = nullptr;
  window = nullptr;
}

bool ScriptThread::gcTrace(QZgc::GC* gc, size_t cursor) {
  rootMovie.trace(gc);
  parentMovie.trace(gc);
  for (auto& list : heldActions) list.trace(gc);
  if (legacyObject && player) player->traceLegacyObject(gc, legacyObject);
  return false;
}

void ScriptThread::reset() {
  currentFrame = -1;
  currentLabelPosition = 0;
  flags &= static_cast<uint16_t>(~0x0070);
  bytesLoaded = 0;
  parser.position = 0;
  parser.attachShared(nullptr, 0, 0);
  if (streamSound) {
    stopStreamSound();
    streamSound->state = 11;
  }
  frameCount = 0;
  streamState = kStreamHealthy;
  flags |= 0x0007;
}

void ScriptThread::destroy() {
  if (destroyed) return;
  destroyed = true;
  bytesLoaded = 0;
  stopStreamSound();
  // The source lets the clip go before its stream audio player goes, so that no delivery of another
  // thread makes a new one for the dead timeline.
  releaseAudioSource();
  stopStreamAudio();
  if (streamSound) {
    streamSound->~StreamSoundState();
    QZgc::systemFree(streamSound);
    streamSound = nullptr;
  }
  if (player) player->unregisterTimeline(this);
}

void ScriptThread::releaseAudioSource() {
  if (ClipAudioSource* source = std::exchange(audioSource, nullptr)) source->detachClip(this);
  audioStream.reset();
}

int32_t ScriptThread::playStreamAudio(const uint8_t* data, uint32_t length, uint32_t timestamp,
                                      uint32_t streamId, const void* stream,
                                      const StreamAudioContext& context) {
  if (streamAudio && streamAudioStream != stream) stopStreamAudio();
  if (!streamAudio && player) {
    streamAudio = player->createStreamAudio(this).release();
    streamAudioStream = stream;
  }
  return streamAudio ? streamAudio->feed(data, length, timestamp, streamId, context) : 0;
}

void ScriptThread::stopStreamAudio() {
  delete streamAudio;
  streamAudio = nullptr;
  streamAudioStream = nullptr;
}

StreamSoundState* ScriptThread::getStreamSoundState() {
  if (!streamSound) streamSound = new (QZgc::systemAlloc(sizeof(StreamSoundState), 1)) StreamSoundState;
  return streamSound;
}

void ScriptThread::stopStreamSound() {
  if (!streamSound) return;
  if (CSoundChannel* channel = streamSound->channel) {
    if (player) player->stopStreamSound(this);
    streamSound->channel = nullptr;
    channel->stop();
    channel->release();
  }
  streamSound->isRoot = static_cast<ScriptThread*>(rootMovie) == this;
}

void ScriptThread::setRootMovie(ScriptPlayer* movie, bool createLegacyObject) {
  rootMovie = movie;
  if (createLegacyObject && !legacyObject && player) legacyObject = player->createLegacyObject(this);
}

void ScriptThread::setWindow(Window* w, bool createLegacyObject) {
  if (w != window) window = w;
  if (createLegacyObject && !legacyObject && player) legacyObject = player->createLegacyObject(this);
}

const char* ScriptThread::currentLabel() const {
  if (!currentLabelPosition || !rootMovie) return nullptr;
  const uint8_t* data = rootMovie->bufferData();
  return data ? reinterpret_cast<const char*>(data + currentLabelPosition) : nullptr;
}

}  // namespace coreplayer
