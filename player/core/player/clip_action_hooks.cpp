// The player's side of onClipEvent actions: a placed clip's timeline gets its clip-action record from the
// PlaceObject tag (or a copy of the source's when the clip is duplicated), each dispatched event queues the
// matching records' action bytes on the player's action lists, and the input layer's mouse and key events
// reach every timeline through the broadcast, which plays a tick at once when some clip answered.
#include <algorithm>
#include <new>

#include "player/core/legacy/clip_actions.h"
#include "player/core/player/core_player.h"
#include "player/movie/timeline/action_list.h"
#include "player/movie/timeline/script_player.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

namespace {

// Queues the action bytes of matched records on the caller's list, or on the player's list for the event.
class ActionListSink : public ClipActionSink {
 public:
  ActionListSink(CorePlayer* player, ScriptThread* timeline, ScriptPlayer* movie, QZgc::GCObject* context,
                 ActionList* target)
      : player_(player), timeline_(timeline), movie_(movie), context_(context), target_(target) {}

  bool queueClipActions(int32_t list, const uint8_t*, int32_t offset, int32_t length) override {
    ActionList* destination = target_ ? target_ : player_->playerActionList(list);
    if (!destination) return false;
    destination->queue(player_, movie_->buffer(), offset, timeline_, -1, context_, nullptr, length, nullptr);
    return true;
  }
  void requestQuit() override { player_->requestQuit(true); }

 private:
  CorePlayer* player_;
  ScriptThread* timeline_;
  ScriptPlayer* movie_;
  QZgc::GCObject* context_;
  ActionList* target_;
};

ClipActions** recordSlot(ScriptThread* t) {
  return static_cast<ClipActions**>(t ? t->clipActions() : nullptr);
}

}  // namespace

void CorePlayer::loadClipActions(ScriptThread* t, const PlaceInfo& info) {
  ClipActions** slot = recordSlot(t);
  ScriptPlayer* movie = t ? static_cast<ScriptPlayer*>(t->rootMovie) : nullptr;
  if (!slot || !movie) return;
  if (!*slot) *slot = new (QZgc::systemAlloc(sizeof(ClipActions), 1)) ClipActions();
  ClipActions* record = *slot;
  if (info.clipActionList) {
    // A duplicated clip: the source's record, in a block of the new timeline's own.
    if (info.clipActionList != record)
      record->copyFrom(*static_cast<const ClipActions*>(info.clipActionList));
    return;
  }
  const uint8_t* data = movie->bufferData();
  const SwfDataRef* buffer = movie->buffer();
  const int64_t end = int64_t{info.clipActionsPosition} + info.clipActionsLength;
  if (!data || !buffer || info.clipActionsPosition < 0 || info.clipActionsLength <= 0 || end > buffer->length)
    return;
  record->setMovie(movie);
  QZgc::GCObject* context = legacySecurityContext(t);
  record->addFromTag(data + info.clipActionsPosition, info.clipActionsLength, info.clipActionsPosition,
                     static_cast<int32_t>(movie->getSwfVersion()), context);
}

bool CorePlayer::runClipActions(ScriptThread* t, uint32_t event, uint8_t key, bool useFourthList,
                                ActionList* list) {
  ClipActions** slot = recordSlot(t);
  ClipActions* record = slot ? *slot : nullptr;
  ScriptPlayer* movie = t ? static_cast<ScriptPlayer*>(t->rootMovie) : nullptr;
  if (!record || !movie || record->movie() != movie || !movie->buffer()) return false;
  record->rebase(movie->bufferData(), movie->buffer()->length);
  auto* context = static_cast<QZgc::GCObject*>(record->securityContext());
  ActionListSink sink(this, t, movie, context ? context : legacySecurityContext(t), list);
  return record->dispatch(event, key, useFourthList, sink);
}

bool CorePlayer::broadcastClipEvent(uint32_t event, uint32_t update) {
  bool queued = false;
  // A handler may place or remove clips: the walk runs over the timelines as they were.
  const std::vector<ScriptThread*> timelines = timelines_;
  {
    TimelineWalk walk(this);
    for (size_t slot = 0; slot < timelines.size(); slot++) {
      ScriptThread* t = timelines[slot];
      if (!t || !timelineStillAt(slot, t)) continue;
      queued |= t->dispatchClipEvent(event, 0, false, false, nullptr);
    }
  }
  if ((update & 1) && queued) {
    processActions();
    doPlayTick(true);
    updateAfterEventRequested = false;
  }
  return queued;
}

}  // namespace coreplayer
