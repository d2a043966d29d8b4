// Fakes of the natives that the containers' and leaves' script members call (the real ones are not written
// yet): Sprite's constructChildren, the four state setters and getters of SimpleButton with _updateButton,
// Bitmap's and FrameLabel's ctor (with FrameLabel's getters), and MovieClip's currentScene. Each call is
// logged, so a test reads what a constructor called and in which order.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "vm/core/atom.h"

namespace korvex {
class ScriptObject;
}  // namespace korvex

namespace scripts_platform::fakes {

// The native calls since the last clear, in order: "constructChildren", "upState" (and "overState",
// "downState", "hitTestState": a state stored), "_updateButton", "Bitmap.ctor", "FrameLabel.ctor".
const std::vector<std::string>& containerCalls();
void clearContainerCalls();

// The arguments of the last Bitmap ctor: the bitmap data (null for none), the snapping mode (none for a
// null string) and the smoothing flag.
struct BitmapCtor {
  korvex::ScriptObject* bitmapData = nullptr;
  std::optional<std::string> snapping;
  bool smoothing = false;
};
const BitmapCtor& lastBitmapCtor();

// What the currentScene getter of the clip answers from now on (null until set).
void setCurrentScene(korvex::ScriptObject* clip, korvex::Atom scene);

// Forgets every object seen; call inside the player's entry.
void resetContainerFakes();

}  // namespace scripts_platform::fakes
