// The events the View raises on the display list's stage and focus: the focus events of the list's focus
// changes, and for the platform (each inside the player's entry guard) the orientation change around a
// rotation (built only when the Stage listens for it) and the soft keyboard's activation and deactivation.
#include <cstring>

#include "natives/display/display_object.h"
#include "natives/events/event_dispatcher_object.h"
#include "natives/events/view/view.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/player/core_player.h"
#include "player/movie/node/sobject.h"
#include "vm/core/script_object.h"

namespace coreplayer {

namespace {

korvex::String* intern(EventDispatcherObject* object, const char* text) {
  return object->core()->internStringLatin1(text);
}

korvex::String* internUtf8(EventDispatcherObject* object, const std::string& text) {
  korvex::AvmCore* core = object->core();
  return core->internString(
      core->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size())));
}

// The object's needsSoftKeyboard flag (false for a dispatcher that is no display object).
bool asksForSoftKeyboard(EventDispatcherObject* object) {
  auto* displayObject = dynamic_cast<DisplayObject*>(object);
  return displayObject && displayObject->hasFlag(DisplayObject::kNeedsSoftKeyboard);
}

}  // namespace

EventDispatcherObject* dispatcherOfNode(SObject* node) {
  return node ? static_cast<EventDispatcherObject*>(
                    static_cast<korvex::ScriptObject*>(node->getScriptObject()))
              : nullptr;
}

bool View::needsSoftKeyboard(SObject* node) {
  return asksForSoftKeyboard(dispatcherOfNode(node));
}

void View::dispatchFocusEvent(SObject* target, const char* type, SObject* related) {
  EventDispatcherObject* object = dispatcherOfNode(target);
  if (!object) return;
  object->dispatchFocusChangeEvent(intern(object, type), true, false, dispatcherOfNode(related), 0, nullptr);
}

bool View::dispatchFocusChange(SObject* owner, const char* type, SObject* related, int32_t keyCode) {
  EventDispatcherObject* object = dispatcherOfNode(owner);
  // An object another dispatcher speaks for (no display object itself) reports the pointer's change as
  // that dispatcher's own focus event.
  if (auto* displayObject = dynamic_cast<DisplayObject*>(object);
      displayObject && std::strcmp(type, "mouseFocusChange") == 0) {
    EventDispatcherObject* reporter = displayObject->focusChangeReporter();
    if (reporter != object) return reporter->dispatchFocusEvent(intern(reporter, type), true, true, nullptr);
  }
  return object && object->dispatchFocusChangeEvent(intern(object, type), true, true,
                                                    dispatcherOfNode(related), uint32_t(keyCode), nullptr);
}

bool View::dispatchOrientationEvent(const char* type, bool cancelable, const std::string& before,
                                    const std::string& after) {
  bool prevented = false;
  player_->enter([&] {
    EventDispatcherObject* stage = dispatcherOfNode(displayList_->root);
    if (!stage) return;
    korvex::String* name = intern(stage, type);
    if (!stage->hasListenersFor(name, false)) return;
    prevented = stage->dispatchStageOrientationEvent(name, false, cancelable, internUtf8(stage, before),
                                                     internUtf8(stage, after));
  });
  return prevented;
}

bool View::dispatchOrientationChanging(const std::string& before, const std::string& after) {
  return dispatchOrientationEvent("orientationChanging", true, before, after);
}

bool View::dispatchOrientationChange(const std::string& before, const std::string& after) {
  return dispatchOrientationEvent("orientationChange", false, before, after);
}

bool View::dispatchSoftKeyboardEvent(int32_t kind, const SRECT& rect, bool triggeredByUser) {
  bool prevented = false;
  player_->enter([&] {
    const char* trigger = triggeredByUser ? "userTriggered" : "contentTriggered";
    EventDispatcherObject* focus = dispatcherOfNode(displayList_->focus);
    EventDispatcherObject* remembered = dispatcherOfNode(displayList_->softKeyboardFocus);
    if (kind == 0 && remembered && asksForSoftKeyboard(remembered)) {
      displayList_->softKeyboardRect = SRECT{};
      prevented = remembered->dispatchSoftKeyboardEvent(intern(remembered, "softKeyboardDeactivate"), true,
                                                        false, focus, intern(remembered, trigger));
      displayList_->softKeyboardFocus = nullptr;
      return;
    }
    if (!focus || (kind != 1 && kind != 2)) return;
    displayList_->softKeyboardRect = kind == 1 ? rect : SRECT{};
    const char* type = kind == 1 ? "softKeyboardActivate" : "softKeyboardActivating";
    prevented = focus->dispatchSoftKeyboardEvent(intern(focus, type), true, kind == 2, remembered,
                                                 intern(focus, trigger));
  });
  return prevented;
}

bool View::dispatchSoftKeyboardDeactivate() {
  bool prevented = false;
  player_->enter([&] {
    EventDispatcherObject* focus = dispatcherOfNode(displayList_->focus);
    if (!focus) return;
    displayList_->softKeyboardRect = SRECT{};
    prevented = focus->dispatchSoftKeyboardEvent(intern(focus, "softKeyboardDeactivate"), true, false, focus,
                                                 intern(focus, "userTriggered"));
  });
  return prevented;
}

}  // namespace coreplayer
