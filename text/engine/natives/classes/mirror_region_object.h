// The native half of TextLineMirrorRegion: the part of a text line that a run of adjacent atoms of an element
// with an event mirror covers (or of a mirrored group's children). Made only by the line's fill
// (mirror_regions.cpp); the regions of one element are linked in text order across lines.
// Header-only: the platform library's tables size it in every executable.
#pragma once

#include "natives/events/event_dispatcher_object.h"
#include "text/engine/natives/classes/content_objects.h"
#include "text/engine/natives/classes/text_line_object.h"
#include "vm/core/script_object.h"
#include "vm/gc/gc_member.h"

namespace coreplayer {

class TextLineMirrorRegionObject : public korvex::ScriptObject {
 public:
  TextLineMirrorRegionObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : korvex::ScriptObject(vtable, delegate) {}
  ~TextLineMirrorRegionObject() override {
    textLine = nullptr;
    nextRegion = nullptr;
    previousRegion = nullptr;
    mirror = nullptr;
    element = nullptr;
    bounds = nullptr;
  }

  bool gcTrace(QZgc::GC* gc, size_t cursor) override {
    korvex::ScriptObject::gcTrace(gc, cursor);
    textLine.trace(gc);
    nextRegion.trace(gc);
    previousRegion.trace(gc);
    mirror.trace(gc);
    element.trace(gc);
    bounds.trace(gc);
    return false;
  }

  QZgc::RCMember<TextLineObject> textLine;
  QZgc::RCMember<TextLineMirrorRegionObject> nextRegion;
  QZgc::RCMember<TextLineMirrorRegionObject> previousRegion;
  QZgc::RCMember<EventDispatcherObject> mirror;
  QZgc::RCMember<ContentElementObject> element;  // a group for regions made on behalf of a mirrored group
  QZgc::RCMember<korvex::ScriptObject> bounds;   // a Rectangle in the line's coordinates (pixels)
  // The region's rectangle, kept for hit tests (pixels).
  double x = 0, y = 0, width = 0, height = 0;
  bool pointerOver = false;  // the pointer was inside at the last "mouseMove"
};

}  // namespace coreplayer
