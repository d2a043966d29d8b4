// The operations of the script class VideoTexture (`TextureVideo3DObject`) that report what the texture
// shows: its render state, with the status and colour-space names the event carries, and "textureReady" once
// for each new frame of its video source; and its creation by a Stage3D context, which raises Error 3684
// when the context cannot make one. Free functions over the texture's `EventDispatcherObject`, so that the
// Stage3D natives call them whatever native type they give the texture and its context; the context and the
// video source are faces the Stage3D and video code implement.
#pragma once

#include <cstdint>

#include "natives/events/event_dispatcher_object.h"

namespace coreplayer {

// What a VideoTexture shows (a NetStream's or a camera's frames).
class VideoTextureSource {
 public:
  virtual ~VideoTextureSource() = default;
  // How many frames the source has made so far (0 before its first); a new value is a new frame.
  virtual uint64_t frameNumber() const = 0;
};

// The texture's video source and the frame it last reported ready.
class VideoTextureSourceStore {
 public:
  // `source` is borrowed: whoever attaches it detaches it (null) before it goes. None of a new source's
  // frames has been reported.
  void attach(VideoTextureSource* source) {
    source_ = source;
    lastFrame_ = 0;
  }
  VideoTextureSource* source() const { return source_; }
  // Whether the source has made a frame since the last one reported (nothing is taken).
  bool hasNewFrame() const { return source_ && source_->frameNumber() != lastFrame_; }
  // True, once per frame, when the source has made a frame since the last one reported.
  bool takeNewFrame();

 private:
  VideoTextureSource* source_ = nullptr;
  uint64_t lastFrame_ = 0;
};

// The Stage3D context as the texture's creation sees it.
class VideoTextureContext {
 public:
  virtual ~VideoTextureContext() = default;
  // The context's script object, in whose toplevel a failure is raised.
  virtual EventDispatcherObject* contextObject() const = 0;
  // A new video texture, or null when the context cannot make one.
  virtual EventDispatcherObject* makeVideoTexture() = 0;
};

// The render-state status of a kind: 2 "accelerated", 1 "software", any other "unavailable".
const char* videoTextureStatusName(int32_t statusKind);
// The colour-space name of an index: 0 "BT.601", 1 "BT.709", 2 "SMP240M", 3 "USFCC", 4 "Custom", 6 "RGB",
// 16 to 20 the same five names with " full range"; every other index "Unknown".
const char* videoColorSpaceName(int32_t colorSpaceIndex);

// A VideoTextureEvent "renderState" (not bubbling, not cancelable, no codec text) with the status and the
// colour-space name, built only when the texture has a listener.
void dispatchRenderState(int32_t statusKind, int32_t colorSpaceIndex, EventDispatcherObject* target);
// An Event "textureReady" when the store's source reports a frame not reported before; true when it had one.
bool dispatchTextureReadyIfNew(EventDispatcherObject* target, VideoTextureSourceStore& store);
// The context's new video texture; Error 3684 ("Texture creation failed. Internal error.") when it makes
// none.
EventDispatcherObject* createVideoTexture(VideoTextureContext& context);

}  // namespace coreplayer
