// The platform's mouse emulation from touches: while the player maps touches to the mouse, a finger that
// lands is a forced move to its point followed by a press, a finger that moves is a move and a finger that
// lifts (or is cancelled) is a release, each with click count 1 at the touch's whole-pixel point. The shell
// calls it for each touch record before (and whatever) the touch itself is dispatched.
#pragma once

#include "player/core/player/mouse_dispatch.h"

namespace coreplayer {

class View;

// True when a mouse handler took the emulated event; false at once while touches are not mapped.
bool mapTouchToMouse(View& view, const TouchEventData& touch);

}  // namespace coreplayer
