// ScreenObject: the native half of Screen, one display device as a query saw it: its bounds, its visible
// bounds (both Rectangles, pixels) and its colour depth. Only native code makes one (screen_natives.cpp).
// ScreenModeObject: the native half of ScreenMode, one mode of a display device; only native code makes one
// (a screen of this platform has no modes).
// Header-only: the platform library's tables size it in every executable.
#pragma once

#include <cstdint>

#include "natives/events/event_dispatcher_object.h"
#include "vm/gc/gc_member.h"

namespace ios {
struct ScreenDescription;
}

namespace coreplayer {

class PlayerToplevel;

class ScreenObject : public EventDispatcherObject {
 public:
  ScreenObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : EventDispatcherObject(vtable, delegate) {}
  ~ScreenObject() override {
    bounds = nullptr;
    visibleBounds = nullptr;
  }

  bool gcTrace(QZgc::GC* gc, size_t cursor) override {
    EventDispatcherObject::gcTrace(gc, cursor);
    bounds.trace(gc);
    visibleBounds.trace(gc);
    return false;
  }

  QZgc::RCMember<korvex::ScriptObject> bounds;
  QZgc::RCMember<korvex::ScriptObject> visibleBounds;
  int32_t colorDepth = 0;
};

// A new Screen of the description: x = left, y = top, width = right - left, height = bottom - top for each
// of its two rectangles (screen_natives.cpp).
ScreenObject* newScreenObject(PlayerToplevel* toplevel, const ios::ScreenDescription& description);

class ScreenModeObject : public korvex::ScriptObject {
 public:
  ScreenModeObject(korvex::VTable* vtable, korvex::ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

  int32_t width = 0;
  int32_t height = 0;
  int32_t refreshRate = 0;
  int32_t colorDepth = 0;
};

}  // namespace coreplayer
