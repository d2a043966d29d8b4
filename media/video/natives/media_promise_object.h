// The native half of vexil.media::MediaPromise: a picked or captured medium as the system hands it over,
// either a location (a URI and a path relative to it) or the InputMediaStream holding its bytes, with its
// media type ("image" or "video"). Only the system makes one, through the media events of the event
// natives. Header only apart from the natives' library, so that the platform library's generated tables
// see the type.
#pragma once

#include "natives/events/event_dispatcher_object.h"
#include "vm/gc/gc_member.h"

namespace coreplayer {

class InputMediaStreamObject;

class MediaPromiseObject : public EventDispatcherObject {
 public:
  MediaPromiseObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : EventDispatcherObject(vtable, delegate) {}

  bool gcTrace(QZgc::GC* gc, size_t cursor) override {
    EventDispatcherObject::gcTrace(gc, cursor);
    relativePath.trace(gc);
    mediaType.trace(gc);
    uri.trace(gc);
    mediaStream.trace(gc);
    return false;
  }

  QZgc::RCMember<korvex::String> relativePath;
  QZgc::RCMember<korvex::String> mediaType;
  QZgc::RCMember<korvex::String> uri;
  QZgc::RCMember<korvex::ScriptObject> mediaStream;
};

}  // namespace coreplayer
