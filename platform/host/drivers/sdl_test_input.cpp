// The pushed events carry the mouse's own device id (not the touch id), as a real mouse's do.
#include "platform/host/drivers/sdl_test_input.h"

#include <SDL.h>

#include <cmath>

namespace host::drivers {

void SdlTestInput::frameShown(uint64_t index) {
  const auto& events = script_.events();
  for (; next_ < events.size() && events[next_].frame <= index; ++next_) {
    const ScriptEvent& e = events[next_];
    SDL_Event event{};
    if (e.kind == ScriptEvent::Kind::kTerminate) {
      event.type = SDL_QUIT;
    } else if (e.kind == ScriptEvent::Kind::kPointer && e.finger == 1) {
      const int x = static_cast<int>(std::lround(e.x * scale_));
      const int y = static_cast<int>(std::lround(e.y * scale_));
      if (e.phase == PointerPhase::kMoved) {
        event.type = SDL_MOUSEMOTION;
        event.motion.which = 0;
        event.motion.state = SDL_BUTTON_LMASK;
        event.motion.x = x;
        event.motion.y = y;
      } else {
        event.type = e.phase == PointerPhase::kBegan ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.which = 0;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = e.phase == PointerPhase::kBegan ? SDL_PRESSED : SDL_RELEASED;
        event.button.clicks = 1;
        event.button.x = x;
        event.button.y = y;
      }
    } else if (e.kind == ScriptEvent::Kind::kKey) {
      // The script's key codes are the keyboard's usage codes, which SDL's scancodes are.
      event.type = e.keyDown ? SDL_KEYDOWN : SDL_KEYUP;
      event.key.state = e.keyDown ? SDL_PRESSED : SDL_RELEASED;
      event.key.keysym.scancode = static_cast<SDL_Scancode>(e.keyCode);
    } else {
      continue;
    }
    SDL_PushEvent(&event);
  }
}

}  // namespace host::drivers
