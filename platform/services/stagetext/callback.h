// What a platform text input reports to the script object that owns it. Every report that starts in a
// platform callback reaches these through the player's entry guard.
#pragma once

#include "player/core/player/key_codes.h"
#include "player/movie/geom/srect.h"

namespace stagetext {

class Callback {
 public:
  virtual ~Callback() = default;
  virtual void onFocusIn(bool gained) = 0;
  virtual void onChange() = 0;
  // True when a listener refused the keyboard.
  virtual bool onSoftKeyboardActivating() = 0;
  // The keyboard's frame in device pixels.
  virtual void onSoftKeyboardActivate(const coreplayer::SRECT& keyboard) = 0;
  // "userTriggered", "contentTriggered" or null.
  virtual void onSoftKeyboardDeactivate(const char* triggerType) = 0;
  // True when a listener prevented the key's default action.
  virtual bool onKeyEvent(const coreplayer::VexilKey& key, bool down) = 0;
  virtual void onComplete() = 0;
};

}  // namespace stagetext
