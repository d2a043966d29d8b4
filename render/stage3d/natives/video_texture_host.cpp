// What a platform playback into a video texture reaches of the player: the script VideoTexture it plays for,
// held weakly, its feeding stream's statuses raised inside
// the player's entry guard, the stream core's platform video size, and the texture's own notices of the
// render state and of new pictures.
#include <algorithm>

#include "media/video/ios/texture/ios_video_texture.h"
#include "media/video/stream/net_stream_core.h"
#include "media/video/stream/platform_video_output.h"
#include "natives/events/application_file_path.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "render/stage3d/natives/video_texture_object.h"
#include "render/stage3d/texture3d.h"
#include "vm/gc/rooted_weak.h"

namespace coreplayer {

namespace {

class ScriptTextureHost final : public VexilVideo::VideoTextureHost {
 public:
  ScriptTextureHost(TextureVideo3DObject* texture, CorePlayer* player) : player_(player), texture_(texture) {}

  // Nothing of this object is touched after a status was raised: a status handler may stop the playback,
  // which destroys this host.
  void sendNetStreamStatus(const char* code, const char* level) override {
    NetStreamCore* stream = feedingStream();
    if (!stream) return;
    player_->enter([stream, code, level] { stream->raiseStatus(code, level, {}); });
  }
  void platformVideoSize(int32_t width, int32_t height) override {
    if (NetStreamCore* stream = feedingStream()) stream->platformVideoSize(width, height);
  }
  void renderStateNotice() override {
    if (TextureVideo3DObject* texture = fedTexture()) texture->notePlatformRenderState();
  }
  void textureReadyNotice() override {
    if (TextureVideo3DObject* texture = fedTexture()) texture->notePlatformFrame();
  }
  std::string applicationPath(const std::string& url) override {
    TextureVideo3DObject* texture = texture_.get();
    return texture ? applicationFilePath(static_cast<PlayerToplevel*>(texture->toplevel()), url)
                   : std::string();
  }
  host::CTFileManager& files() override { return *player_->fileManager(); }
  // No content of this system turns the switch on.
  bool deferBufferFull() const override { return false; }

 private:
  TextureVideo3DObject* fedTexture() const {
    TextureVideo3DObject* texture = texture_.get();
    return texture && texture->feedingStream() ? texture : nullptr;
  }
  NetStreamCore* feedingStream() const {
    TextureVideo3DObject* texture = texture_.get();
    return texture ? texture->feedingStream() : nullptr;
  }

  CorePlayer* player_;
  QZgc::RootedWeak<TextureVideo3DObject> texture_;
};

// The device texture's platform playback, as the feeding stream's local controller drives it.
class TexturePlatformOutput final : public PlatformVideoOutput {
 public:
  explicit TexturePlatformOutput(TextureVideo3DObject* texture) : texture_(texture) {}
  void ownerGone() override { texture_ = nullptr; }

  bool available() const override { return resource() != nullptr; }
  void playUrl(const std::string& url) override {
    if (VideoTexture3DResource* t = resource()) t->playUrl(url, texture_);
  }
  void stopPlayback() override {
    if (VideoTexture3DResource* t = resource()) t->stopPlayback();
  }
  void pausePlayback(bool paused) override {
    if (VideoTexture3DResource* t = resource()) t->pausePlayback(paused);
  }
  void seekPlayback(int64_t milliseconds) override {
    if (VideoTexture3DResource* t = resource()) t->seekPlayback(milliseconds);
  }
  double playbackDuration() const override {
    const VideoTexture3DResource* t = resource();
    return t ? t->playbackDuration() : 0;
  }
  int32_t playbackWidth() const override {
    const VideoTexture3DResource* t = resource();
    return t ? t->playbackWidth() : 0;
  }
  int32_t playbackHeight() const override {
    const VideoTexture3DResource* t = resource();
    return t ? t->playbackHeight() : 0;
  }

 private:
  // The device texture while the script texture and its device live.
  VideoTexture3DResource* resource() const {
    VideoTexture3DResource* t = texture_ ? texture_->videoResource() : nullptr;
    return t && t->device() ? t : nullptr;
  }

  TextureVideo3DObject* texture_;
};

}  // namespace

std::shared_ptr<PlatformVideoOutput> TextureVideo3DObject::platformOutput() {
  if (!platformOutput_) platformOutput_ = std::make_shared<TexturePlatformOutput>(this);
  return platformOutput_;
}

}  // namespace coreplayer

namespace VexilVideo {

std::unique_ptr<VideoTextureHost> videoTextureHostFor(korvex::ScriptObject* textureObject) {
  auto* texture = dynamic_cast<coreplayer::TextureVideo3DObject*>(textureObject);
  if (!texture) return nullptr;
  coreplayer::CorePlayer* player = static_cast<coreplayer::PlayerAvmCore*>(texture->core())->player();
  if (!player || !player->fileManager()) return nullptr;
  return std::make_unique<coreplayer::ScriptTextureHost>(texture, player);
}

}  // namespace VexilVideo
