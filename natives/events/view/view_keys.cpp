// The View's key handlers: a key-down and a key-up go to the script focus object (the stage when nothing has
// focus) as a KeyboardEvent, then to the legacy clip events and the legacy "Key" listeners; a key press runs
// the full-screen exit, the clipboard events of newer content, the tab keys and, for the script focus object,
// the text input of the key's character. Each runs inside the player's entry guard.
#include <algorithm>
#include <iterator>
#include <string_view>

#include "diag/telemetry.h"
#include "natives/events/event_dispatch.h"
#include "natives/events/event_dispatcher_object.h"
#include "natives/events/view/view.h"
#include "natives/events/view/view_scopes.h"
#include "player/core/player/core_player.h"
#include "player/movie/node/button_states.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/script_player.h"
#include "vm/core/script_object.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace {

// Legacy clip-event flags of the two key events.
constexpr uint32_t kClipKeyDown = 0x40, kClipKeyUp = 0x80;
// Special keys that never move focus nor count as handled text keys.
constexpr int32_t kInertKeyA = 77, kInertKeyB = 81;

// The KeyboardEvent's character code of a key: Delete 127, Backspace, Enter and Space themselves, Tab 9,
// Escape 27, any other special key 0; an ordinary key its character.
uint32_t charCodeOf(const VexilKey& key) {
  if (!key.special) return uint32_t(key.key);
  switch (key.key) {
    case kKeyDelete:
      return 127;
    case kKeyBackspace:
    case kKeyEnter:
    case kKeySpace:
      return uint32_t(key.key);
    case kKeyTab:
      return 9;
    case kKeyEscape:
      return 27;
    default:
      return 0;
  }
}

}  // namespace

EventDispatcherObject* View::keyTarget() const {
  if (EventDispatcherObject* focus = dispatcherOfNode(displayList_->focus)) return focus;
  return dispatcherOfNode(displayList_->root);
}

bool View::dispatchKey(const char* type, bool cancelable, const VexilKey& key, bool* prevented) {
  EventDispatcherObject* target = keyTarget();
  if (!target) return false;
  bool dispatched = false;
  const bool wasPrevented = target->dispatchKeyboardEvent(
      target->core()->internStringLatin1(type), true, cancelable, charCodeOf(key),
      uint32_t(player_->lastKey.keyCode()), uint32_t(player_->lastKey.extra2), &dispatched);
  if (prevented) *prevented = wasPrevented;
  return dispatched;
}

bool View::handleKeyDown(const VexilKey& key, bool* prevented) {
  if (prevented) *prevented = true;
  keyDownPrevented_ = false;
  keysDown_++;
  bool handled = false;
  player_->enter([&] {
    // A key-down is a user gesture only for Enter.
    FlagScope gesture(player_->userGesture, key.key == kKeyEnter);
    if (!commonGate()) return;
    TelemetrySpanScope span(".player.key.down", telemetry(), true);
    player_->lastKey = key;
    player_->lastKey.extra1 = 1;
    lastKeyLocation_ = key.extra2;
    handled = dispatchKey("keyDown", true, key, &keyDownPrevented_);
    handled |= player_->broadcastClipEvent(kClipKeyDown, 0);
    player_->broadcastLegacyEvent("Key", "onKeyDown", 0, nullptr, nullptr);
  });
  if (prevented) *prevented = keyDownPrevented_;
  return handled;
}

bool View::handleKeyUp(const VexilKey& key) {
  bool handled = false;
  player_->enter([&] {
    // Content from version 8 on hears only the release of a key it heard go down.
    if (rootVersion(player_) >= 8 && keysDown_ <= 0) return;
    TelemetrySpanScope span(".player.key.up", telemetry(), true);
    FlagScope gesture(player_->userGesture, true);
    keysDown_--;
    if (!commonGate()) return;
    player_->lastKey = key;
    player_->lastKey.extra1 = 0;
    player_->lastKey.extra2 = lastKeyLocation_;
    handled = dispatchKey("keyUp", false, key, nullptr);
    handled |= player_->broadcastClipEvent(kClipKeyUp, 0);
    player_->broadcastLegacyEvent("Key", "onKeyUp", 0, nullptr, nullptr);
  });
  return handled;
}

bool View::handleKeyPress(const VexilKey& key, bool allowAfterPrevented, bool* handledOut) {
  if (handledOut) *handledOut = false;
  if (keyDownPrevented_) {
    keyDownPrevented_ = false;
    if (!allowAfterPrevented) return false;
  }
  // Escape leaves full screen, and does nothing else.
  if (key.key == kKeyEscape && client_->isFullScreen()) {
    setFullScreen(false, false);
    return true;
  }
  bool handled = false;
  player_->enter([&] {
    if (!commonGate()) return;
    TelemetrySpanScope span(".player.key.press", telemetry());
    const int32_t version = rootVersion(player_);
    // Buttons of legacy content with a condition record for the key run its actions.
    if (ButtonHost* buttons = player_->buttonHost();
        buttons && queueButtonKeyActions(buttons, displayList_->root, key.key)) {
      player_->processActions();
      handled = true;
      return;
    }
    EventDispatcherObject* focus = dispatcherOfNode(displayList_->focus);
    // The clipboard keys of newer content become their events on the focus object (a classic text field
    // runs them as its own commands).
    bool clipboardUnhandled = false;
    static constexpr const char* kClipboardEvents[] = {"clear", nullptr, "cut", "copy", "paste", "selectAll"};
    const bool focusIsText = displayList_->focus && displayList_->focus->editText();
    if (focus && !focusIsText && version >= 10 && key.special && key.key >= kKeyClear &&
        key.key <= kKeySelectAll && kClipboardEvents[key.key - kKeyClear]) {
      // A paste may read the clipboard while it is dispatched.
      const bool paste = key.key == kKeyPaste;
      if (paste)
        player_->clipboardAccessUntil = int64_t(player_->currentTimeMs()) + CorePlayer::kClipboardWindowMs;
      const bool heard = dispatchEditCommand(displayList_, kClipboardEvents[key.key - kKeyClear]);
      if (paste) player_->clipboardAccessUntil = -1;
      if (heard) {
        handled = true;
        return;
      }
      clipboardUnhandled = true;
    }
    if (handleFocusKey(key)) {
      handled = true;
      return;
    }
    if (client_->consumesKeyPress()) {
      handled = true;
      return;
    }
    if (focusIsText) {
      handled = typeIntoField(displayList_->focus, key, version);
      return;
    }
    if (!focus || version < 10 || clipboardUnhandled) return;
    // Special keys and keys held with control type nothing, but Enter and Space.
    if (key.special || key.modifier3) {
      if (key.key != kKeyEnter && key.key != kKeySpace) {
        handled = key.special && key.key != kInertKeyA && key.key != kInertKeyB && !key.modifier3;
        return;
      }
    } else if (key.key == 0) {
      return;
    }
    const char16_t character = key.key == kKeyTab ? u'\t' : char16_t(key.key);
    korvex::String* text = focus->core()->newStringUTF16(&character, 1);
    handled = focus->dispatchTextEvent(focus->core()->internStringLatin1("textInput"), true, true, text);
  });
  return handled;
}

bool View::typeIntoField(SObject* node, const VexilKey& key, int32_t version) {
  // The key record's modifiers: modifier1 option, modifier2 command, modifier3 control.
  const uint32_t modifiers = (key.modifier3 ? 1u : 0u) | (key.modifier1 ? 2u : 0u) | (key.shift ? 4u : 0u) |
                             (key.modifier2 ? 8u : 0u);
  bool changed = false;
  const bool took = node->editText()->pressKey(key.key, key.special != 0, modifiers, &changed);
  // From version 9, Enter on an unchanged field counts as a change for the event.
  if (changed || (version >= 9 && key.special && key.key == kKeyEnter)) {
    if (auto* field = dynamic_cast<EventDispatcherObject*>(node->getScriptObject()))
      dispatchTextFieldEvent(field, "change");
  }
  node->setDirty(SObject::kChanged);
  return took;
}

bool dispatchEditCommand(PlayerDisplayList* displayList, const char* command) {
  EventDispatcherObject* focus = displayList ? dispatcherOfNode(displayList->focus) : nullptr;
  if (!focus) return false;
  korvex::String* type = focus->core()->internStringLatin1(command);
  if (!willTriggerFor(focus, type, false)) return false;
  dispatchSimpleEvent(focus, type, true, true);
  return true;
}

bool sendApplicationEditCommand(CorePlayer* player, const char* command) {
  static constexpr std::string_view kCommands[] = {"clear", "cut", "copy", "paste", "selectAll"};
  if (!player || !player->isRootPlayer() || !command) return false;
  if (std::find(std::begin(kCommands), std::end(kCommands), command) == std::end(kCommands)) return false;
  return dispatchEditCommand(dynamic_cast<PlayerDisplayList*>(player->mainDisplayList.get()), command);
}

bool View::handleFocusKey(const VexilKey& key) {
  if (!key.special || key.key != kKeyTab) return false;
  displayList_->tabNavigate(key.shift != 0, nullptr);
  return displayList_->focusRectNode != nullptr;
}

}  // namespace coreplayer
