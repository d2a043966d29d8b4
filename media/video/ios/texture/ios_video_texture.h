// `IosGlVideoTexture3D`: the video texture of the platform's GL 3D device. Beyond what `GlVideoTexture3D`
// does with the frames of the player's own decoders, it plays a URL through the host media player (a
// `CTVideoTextureController`) and samples the controller's newest BGRA picture: each latch uploads it into
// one GL texture the texture owns (made at the picture's size, filled with glTexSubImage2D; a new size makes
// it anew). While such a playback runs the frame source of the base is not used. There is no texture cache
// of the platform's here, so nothing samples a name whose texture object was already given back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/video/ios/video_texture_controller.h"
#include "render/stage3d/gl/gl_video_texture3d.h"

namespace host {
class CTFileManager;
}
namespace korvex {
class ScriptObject;
}

namespace VexilVideo {

// What a platform playback into a texture reaches of the player, through the texture's script object: the
// reports to its feeding stream, the File class's path of an application URL, the player's files and the
// root content's switch that defers "NetStream.Buffer.Full".
class VideoTextureHost : public VideoTextureReports {
 public:
  virtual std::string applicationPath(const std::string& url) = 0;
  virtual host::CTFileManager& files() = 0;
  virtual bool deferBufferFull() const = 0;
};

// The host of a script VideoTexture; null for an object that serves no player. Weak: a program without the
// 3D natives still links, and its textures play nothing.
[[gnu::weak]] std::unique_ptr<VideoTextureHost> videoTextureHostFor(korvex::ScriptObject* textureObject);

class IosGlVideoTexture3D final : public coreplayer::GlVideoTexture3D {
 public:
  explicit IosGlVideoTexture3D(coreplayer::GlDevice3D* device) : GlVideoTexture3D(device) {}
  ~IosGlVideoTexture3D() override;

  void detach() override;
  // While a platform playback runs: true (before its first picture, too).
  bool isValid() const override;
  bool hasFrame() const override;
  // While a platform playback runs: the controller's newest picture uploaded (false without one); the
  // controller's display link may then take the next.
  bool latchFrame(bool* stateChanged) override;
  void refreshForSampler(int32_t sampler) override;

  int32_t playUrl(const std::string& url, korvex::ScriptObject* textureObject) override;
  void stopPlayback() override;
  float playbackDuration() const override;
  int32_t playbackWidth() const override;
  int32_t playbackHeight() const override;
  void pausePlayback(bool paused) override;
  bool seekPlayback(int64_t milliseconds) override;
  float playbackTime() const override;
  int64_t playbackBytesTotal() const override;

  bool platformPlaying() const { return platformPlaying_; }
  bool movieStarted() const { return movieStarted_; }
  bool frameTaken() const { return frameTaken_; }
  uint32_t textureName() const { return textureName_; }
  CTVideoTextureController* controller() const { return controller_.get(); }

 private:
  // The texture's own GL texture goes (the device's context made current for it when needed).
  void deleteTextureName(bool contextCurrent);
  bool upload(const host::av::PixelBuffer& picture);

  bool platformPlaying_ = false;
  // The host before the controller that reports to it, so that the controller goes first.
  std::unique_ptr<VideoTextureHost> host_;
  std::unique_ptr<CTVideoTextureController> controller_;
  int32_t bufferWidth_ = 0;
  int32_t bufferHeight_ = 0;
  uint32_t textureName_ = 0;
  bool frameTaken_ = false;
  bool movieStarted_ = false;
  // The picture's rows in RGBA, tightly packed, for the upload.
  std::vector<uint8_t> rgba_;
};

}  // namespace VexilVideo
