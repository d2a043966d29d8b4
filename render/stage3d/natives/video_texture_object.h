// VideoTexture as scripts see it: a device texture whose pictures come from a NetStream or a camera. It keeps
// the source last attached; a null source stops sampling. Attaching a camera needs the platform's camera
// permission. Either source feeds it as it feeds a Video: through a hidden video node of the texture's own,
// whose pictures the texture hands to its device texture once a tick (and then "textureReady"). The node has
// one source at a time, so a camera replaces a stream and a stream a camera.
#pragma once

#include <cstdint>
#include <memory>

#include "natives/events/video_texture_events.h"
#include "render/stage3d/natives/texture_objects.h"

namespace coreplayer {

class BitmapBits;
class CameraInstance;
class NetStreamCore;
class PlatformVideoOutput;
class VideoTexture3DResource;
class SObject;

class TextureVideo3DObject final : public DeviceTexture3DObject {
 public:
  using DeviceTexture3DObject::DeviceTexture3DObject;
  ~TextureVideo3DObject() override;
  // The feeding stream lets the texture go first.
  void dispose() override;

  // Error 3694 once the texture or its context was disposed, before anything changes.
  void attachNetStream(korvex::ScriptObject* netStream);
  // Also PermissionError 3800 naming "Camera" for a camera the platform has not allowed; nothing is
  // attached then.
  void attachCamera(korvex::ScriptObject* camera);
  // The feeding stream's video size, else the size of the frames last handed to the texture; 0 without a
  // device texture.
  int32_t videoWidth() const;
  int32_t videoHeight() const;
  korvex::ScriptObject* attachedSource() const { return attachedSource_.get(); }
  // The stream core that feeds the texture's node, or null.
  NetStreamCore* feedingStream() const;
  // The player's camera that feeds the texture's node, or null.
  CameraInstance* feedingCamera() const;

  // The context's step once a tick: a picture of the feeding stream or camera not handed over yet goes into
  // the device texture, which samples it from then on. The first one after an attach brings "renderState"
  // (software, RGB: the stream's pixels come converted); every one brings "textureReady".
  void serviceFrame();

  // ---- a platform playback into the device texture (the host media player decodes the stream): its
  // controller's notices, turned into "renderState" ("accelerated", RGB) and "textureReady" at the next step.
  void notePlatformRenderState() { platformRenderStatePending_ = true; }
  void notePlatformFrame() { ++platformFrameNumber_; }
  // The device's video texture, null once disposed.
  VideoTexture3DResource* videoResource() const;
  // What the feeding stream's local controller plays through: the device texture's platform playback.
  std::shared_ptr<PlatformVideoOutput> platformOutput();

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 private:
  // The stream's decoded frames, counted.
  class StreamFrames final : public VideoTextureSource {
   public:
    explicit StreamFrames(const TextureVideo3DObject& texture) : texture_(texture) {}
    uint64_t frameNumber() const override;

   private:
    const TextureVideo3DObject& texture_;
  };

  // The camera's delivered pictures, counted by their delivery times.
  class CameraFrames final : public VideoTextureSource {
   public:
    explicit CameraFrames(const TextureVideo3DObject& texture) : texture_(texture) {}
    uint64_t frameNumber() const override;

   private:
    const TextureVideo3DObject& texture_;
  };

  // The platform playback's pictures, counted.
  class PlatformFrames final : public VideoTextureSource {
   public:
    explicit PlatformFrames(const TextureVideo3DObject& texture) : texture_(texture) {}
    uint64_t frameNumber() const override { return texture_.platformFrameNumber_; }

   private:
    const TextureVideo3DObject& texture_;
  };

  void checkAttachable();
  // A null source: the texture keeps its resource and stops sampling until frames come again.
  void stopSampling();
  // The feeding stream lets the node go.
  void detachStream();
  // The feeding camera lets the node go.
  void detachCamera();
  SObject* videoNode();
  // The first picture after an attach brings "renderState" (software, RGB: the pixels come converted).
  void handedOff();
  bool handOff(const void* pixels, int32_t width, int32_t height, size_t rowBytes);

  QZgc::RCMember<korvex::ScriptObject> attachedSource_;
  // The hidden node a stream's pictures reach the texture through (made at the first attach).
  QZgc::GCMember<SObject> videoNode_;
  bool fedByStream_ = false;
  bool renderStatePending_ = false;
  StreamFrames frames_{*this};
  VideoTextureSourceStore reported_;
  CameraFrames cameraFrames_{*this};
  VideoTextureSourceStore cameraReported_;
  bool platformRenderStatePending_ = false;
  uint64_t platformFrameNumber_ = 0;
  PlatformFrames platformFrames_{*this};
  VideoTextureSourceStore platformReported_;
  // Registered on the feeding stream while one is attached; it forgets this object when it goes.
  std::shared_ptr<PlatformVideoOutput> platformOutput_;
};

}  // namespace coreplayer
