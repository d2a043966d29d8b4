// The natives of vexil.media::MediaPromise, the setters through which the event natives fill the promise of
// a media event, and the natives of vexil.desktop::FilePromiseWrapper, which have nothing to do here.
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

// The file-promise wrapper's data-source callbacks: no data source reports to one on this platform.
void FilePromiseWrapper_private_nativeInitMethodClosures(coreplayer::FilePromiseWrapperObject*,
                                                         korvex::FunctionObject*, korvex::FunctionObject*,
                                                         korvex::FunctionObject*, korvex::FunctionObject*,
                                                         korvex::FunctionObject*) {}
void FilePromiseWrapper_private_nativeOnDataSourceEvent(coreplayer::FilePromiseWrapperObject*,
                                                        korvex::String*) {}
void FilePromiseWrapper_private_nativeOnDataSourceProgress(coreplayer::FilePromiseWrapperObject*, int32_t,
                                                           int32_t) {}
void FilePromiseWrapper_private_nativeOnDataSourceIOError(coreplayer::FilePromiseWrapperObject*,
                                                          korvex::String*, int32_t,
                                                          coreplayer::TextEventObject*) {}
void FilePromiseWrapper_private_nativeOnDataSourceSecurityError(coreplayer::FilePromiseWrapperObject*,
                                                                korvex::String*, int32_t,
                                                                coreplayer::TextEventObject*) {}
void FilePromiseWrapper_private_nativeOnHTTPStatus(coreplayer::FilePromiseWrapperObject*, int32_t,
                                                   coreplayer::EventObject*) {}

}  // namespace scripts_platform::natives
