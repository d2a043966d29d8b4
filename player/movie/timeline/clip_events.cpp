// Clip events of legacy movie clips: the once-per-frame and repeatable events, the clip's onClipEvent
// actions, the "_up"/"_over"/"_down" frames of a clip used as a button, and the queued call of the event's
// handler method on the clip's legacy object.
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/action_list.h"
#include "player/movie/timeline/script_player.h"

namespace coreplayer {

namespace {

constexpr uint32_t kLoad = 0x1;
constexpr uint32_t kEnterFrame = 0x2;
constexpr uint32_t kKeyDown = 0x40;
constexpr uint32_t kKeyUp = 0x80;
constexpr uint32_t kData = 0x100;
constexpr uint32_t kInitialize = 0x200;
constexpr uint32_t kOncePerFrame = 0x40307;
constexpr uint32_t kRepeatable = 0x3BFCF8;
constexpr int32_t kNoCodePosition = 0x7FFFFFFF;

int eventIndex(uint32_t event) {
  return __builtin_ctz(event);
}

// The frame label a clip used as a button moves to for an event, null for other events.
const char* buttonStateLabel(uint32_t event, bool stateFlag) {
  switch (eventIndex(event)) {
    case 10:  // press
    case 15:  // dragOver
      return "_down";
    case 11:  // release
    case 13:  // rollOver
      return "_over";
    case 12:  // releaseOutside
    case 14:  // rollOut
      return "_up";
    case 16:  // dragOut
      return stateFlag ? "_up" : "_over";
    default:
      return nullptr;
  }
}

}  // namespace

uint32_t ScriptThread::eventMaskOf() {
  return player ? player->legacyHandlerMask(this) : 0;
}

bool ScriptThread::dispatchClipEvent(uint32_t event, uint8_t key, bool stateFlag, bool actionFlag,
                                     ActionList* list) {
  // Exactly one event bit.
  if (!event || (event & (event - 1))) return false;
  ScriptPlayer* root = rootMovie;
  if (root && root->actionScript3 && event != kLoad && event != kData) return false;
  if (event == kEnterFrame) dispatchedEvents = 0;
  bool oncePerFrame = event & kOncePerFrame;
  if (oncePerFrame && (dispatchedEvents & event)) return false;
  if (!oncePerFrame && !(event & kRepeatable)) return false;
  dispatchedEvents |= event;

  bool answer = false;
  if (clipActions() && player) answer = player->runClipActions(this, event, key, actionFlag, list);
  uint32_t version = root ? root->getSwfVersion() : 0;
  if (version < 6) return answer;

  if (const char* label = buttonStateLabel(event, stateFlag)) {
    int32_t frame = findFrameLabel(label, 0, false);
    if (frame >= 0) gotoFrameAndStop(frame);
  }
  bool handled = (eventMaskOf() & event) || event == kLoad;
  if (handled && (event == kKeyDown || event == kKeyUp) && player && window)
    handled = displayNode && player->keyFocusNode(window) == displayNode;
  if (!handled) return answer;
  queueEventHandler(event, list);
  return true;
}

void ScriptThread::queueEventHandler(uint32_t event, ActionList* list) {
  if (!event) return;
  ActionList* target = list;
  if (!target && player) target = player->playerActionList(event == kInitialize ? 0 : 2);
  if (target)
    target->queue(player, nullptr, kNoCodePosition, this, eventIndex(event), nullptr, nullptr, 0, nullptr);
}

}  // namespace coreplayer
