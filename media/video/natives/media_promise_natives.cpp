// The natives of vexil.media::MediaPromise, and the setters through which the event natives fill the
// promise of a media event.
#include "media/video/natives/input_media_stream_object.h"
#include "media/video/natives/media_promise_object.h"
#include "natives/events/event_hooks.h"
#include "natives/instance_glue.h"
#include "scripts_platform/scripts_platform_natives.h"

namespace coreplayer {

namespace {

MediaPromiseObject* asPromise(korvex::ScriptObject* promise) {
  return dynamic_cast<MediaPromiseObject*>(promise);
}

class PromiseSetters final : public MediaPromiseSetters {
 public:
  korvex::ScriptObject* newPromise(korvex::ClassClosure* promiseClass) override {
    return korvex::createInstanceOf<MediaPromiseObject>(promiseClass);
  }
  void setUri(korvex::ScriptObject* promise, korvex::String* uri) override {
    if (MediaPromiseObject* p = asPromise(promise)) p->uri = uri;
  }
  void setMediaType(korvex::ScriptObject* promise, korvex::String* mediaType) override {
    if (MediaPromiseObject* p = asPromise(promise)) p->mediaType = mediaType;
  }
  void setRelativePath(korvex::ScriptObject* promise, korvex::String* relativePath) override {
    if (MediaPromiseObject* p = asPromise(promise)) p->relativePath = relativePath;
  }
  void setMediaStream(korvex::ScriptObject* promise, korvex::ScriptObject* mediaStream) override {
    if (MediaPromiseObject* p = asPromise(promise)) p->mediaStream = mediaStream;
  }
};

}  // namespace

MediaPromiseSetters* mediaPromiseSetters() {
  static PromiseSetters setters;
  return &setters;
}

}  // namespace coreplayer

namespace scripts_platform::natives {

using coreplayer::MediaPromiseObject;

korvex::String* MediaPromise_private_getURI(MediaPromiseObject* self) {
  return self->uri;
}

korvex::String* MediaPromise_get_mediaType(MediaPromiseObject* self) {
  return self->mediaType;
}

korvex::String* MediaPromise_get_relativePath(MediaPromiseObject* self) {
  return self->relativePath;
}

coreplayer::InputMediaStreamObject* MediaPromise_private_getMediaStreamObject(MediaPromiseObject* self) {
  return dynamic_cast<coreplayer::InputMediaStreamObject*>(self->mediaStream.get());
}

}  // namespace scripts_platform::natives
