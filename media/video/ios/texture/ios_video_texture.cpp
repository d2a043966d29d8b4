#include "media/video/ios/texture/ios_video_texture.h"

#include <cstring>
#include <optional>

#include "media/video/ios/platform_url.h"
#include "platform/host/gfx/gl_api.h"
#include "platform/host/log.h"
#include "platform/host/runloop/run_loop.h"
#include "platform/host/threads/critical_section.h"
#include "render/stage3d/gl/gl_device3d.h"

namespace VexilVideo {

using namespace host::gfx;

IosGlVideoTexture3D::~IosGlVideoTexture3D() {
  stopPlayback();
  releaseTextureCharge();
  format = 0;
}

void IosGlVideoTexture3D::detach() {
  stopPlayback();
  releaseTextureCharge();
  format = 0;
  GlVideoTexture3D::detach();
}

bool IosGlVideoTexture3D::isValid() const {
  return platformPlaying_ || GlVideoTexture3D::isValid();
}

bool IosGlVideoTexture3D::hasFrame() const {
  return platformPlaying_ || GlVideoTexture3D::hasFrame();
}

int32_t IosGlVideoTexture3D::playUrl(const std::string& url, korvex::ScriptObject* textureObject) {
  std::optional<std::string> target;
  {
    host::CriticalSectionLock hold(*lock);
    platformPlaying_ = true;
    controller_.reset();
    host_ = videoTextureHostFor ? videoTextureHostFor(textureObject) : nullptr;
    if (!host_) return 0;
    controller_ = std::make_unique<CTVideoTextureController>(host_->files(), host_->deferBufferFull());
    controller_->setVideoTexture(host_.get());
    target = platformMediaUrl(url, host_->files(),
                              [this](const std::string& u) { return host_->applicationPath(u); });
  }
  // Outside the lock: the failure's report runs the stream's status handlers.
  if (!target) {
    controller_->urlError();
    return 0;
  }
  controller_->initAndPlayMovie(*target);
  movieStarted_ = true;
  return 0;
}

void IosGlVideoTexture3D::stopPlayback() {
  if (!platformPlaying_) return;
  if (movieStarted_ && controller_) {
    movieStarted_ = false;
    controller_->setStartInitialization(false);
    controller_->stop();
    controller_->playComplete();
  }
  deleteTextureName(false);
  // A status handler may stop the playback from inside one of the controller's own calls: the controller,
  // stopped and cut off from its reports, goes on a later turn of the run loop, never under its own feet.
  if (controller_) {
    controller_->setVideoTexture(nullptr);
    std::shared_ptr<CTVideoTextureController> retired(controller_.release());
    std::shared_ptr<VideoTextureHost> host(host_.release());
    host::RunLoop::current().post([retired, host]() mutable {
      retired.reset();
      host.reset();
    });
  }
  host_.reset();
  movieStarted_ = false;
  platformPlaying_ = false;
}

void IosGlVideoTexture3D::deleteTextureName(bool contextCurrent) {
  if (textureName_ == 0) return;
  coreplayer::GlDevice3D* device = glDevice();
  if (contextCurrent) {
    gl().glDeleteTextures(1, &textureName_);
  } else if (device && device->platformContext()) {
    coreplayer::GlContextScope scope(device->platformContext(), coreplayer::kScopeResource, device,
                                     coreplayer::kScopeExecute, device);
    if (!scope.failed()) gl().glDeleteTextures(1, &textureName_);
  }
  textureName_ = 0;
}

bool IosGlVideoTexture3D::upload(const host::av::PixelBuffer& picture) {
  const int32_t w = picture.width, h = picture.height;
  const int64_t rowBytes = int64_t(w) * 4;
  // A picture whose rows do not fit its bytes is not uploaded.
  if (w <= 0 || h <= 0 || picture.bytesPerRow < rowBytes ||
      int64_t(picture.bgra.size()) < int64_t(picture.bytesPerRow) * (h - 1) + rowBytes)
    return false;
  rgba_.resize(size_t(rowBytes) * size_t(h));
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* from = picture.bgra.data() + size_t(picture.bytesPerRow) * size_t(y);
    uint8_t* to = rgba_.data() + size_t(rowBytes) * size_t(y);
    for (int32_t x = 0; x < w; ++x, from += 4, to += 4) {
      to[0] = from[2];
      to[1] = from[1];
      to[2] = from[0];
      to[3] = from[3];
    }
  }
  const GLFunctions& g = gl();
  if (w != bufferWidth_ || h != bufferHeight_) {
    deleteTextureName(true);
    bufferWidth_ = w;
    bufferHeight_ = h;
  }
  const bool fresh = textureName_ == 0;
  if (fresh) g.glGenTextures(1, &textureName_);
  g.glBindTexture(GL_TEXTURE_2D, textureName_);
  g.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  if (fresh) g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  g.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba_.data());
  g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  if (g.glGetError() != GL_NO_ERROR) host::logf(1, "Error uploading texture\n");
  g.glBindTexture(GL_TEXTURE_2D, 0);
  return true;
}

bool IosGlVideoTexture3D::latchFrame(bool* stateChanged) {
  if (!platformPlaying_) return GlVideoTexture3D::latchFrame(stateChanged);
  host::CriticalSectionLock hold(*lock);
  frameTaken_ = false;
  if (!controller_) return false;
  controller_->resumeDisplayLink();
  const host::av::PixelBuffer* picture = controller_->getPixelBufferRef();
  if (!picture || !upload(*picture)) return false;
  if (stateChanged) *stateChanged = true;
  frameTaken_ = true;
  return true;
}

void IosGlVideoTexture3D::refreshForSampler(int32_t sampler) {
  if (!platformPlaying_) {
    GlVideoTexture3D::refreshForSampler(sampler);
    return;
  }
  host::CriticalSectionLock hold(*lock);
  binding.target = GL_TEXTURE_2D;
  binding.currentName = textureName_;
}

float IosGlVideoTexture3D::playbackDuration() const {
  return controller_ ? controller_->getVideoDuration() : 0.0f;
}

int32_t IosGlVideoTexture3D::playbackWidth() const {
  return controller_ ? int32_t(controller_->getWidth()) : 0;
}

int32_t IosGlVideoTexture3D::playbackHeight() const {
  return controller_ ? int32_t(controller_->getHeight()) : 0;
}

void IosGlVideoTexture3D::pausePlayback(bool paused) {
  if (controller_) controller_->pause(paused);
}

bool IosGlVideoTexture3D::seekPlayback(int64_t milliseconds) {
  return controller_ && controller_->seek(double(milliseconds) / 1000.0);
}

float IosGlVideoTexture3D::playbackTime() const {
  return controller_ ? controller_->getTime() : 0.0f;
}

int64_t IosGlVideoTexture3D::playbackBytesTotal() const {
  return controller_ ? controller_->getBytesTotal() : 0;
}

}  // namespace VexilVideo
