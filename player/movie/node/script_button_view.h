// ScriptButtonView: how the button logic has a script VM button show one of its state objects. The display
// natives' bridge implements it; without them a script button shows nothing new.
#pragma once

#include <cstdint>

namespace QZgc {
class RCObject;
}

namespace coreplayer {

class ScriptButtonView {
 public:
  virtual ~ScriptButtonView() = default;
  // The button's script object shows the object of `state` (1 up, 2 over, 3 down, 4 over as well).
  virtual void showButtonState(QZgc::RCObject* button, int32_t state) = 0;
};

}  // namespace coreplayer
