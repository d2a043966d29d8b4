// A null connection's stream played through the platform's media player: while a video texture that plays
// through the platform is attached, play hands an MP4-family file or an HTTP live stream to it in place of
// the reader; pause, seek and close reach its player, and the media the player reports comes to the client
// as onMetaData at the stream's next tick.
#include <strings.h>

#include <cstring>

#include "media/video/stream/net_stream_core.h"
#include "media/video/stream/platform_video_output.h"
#include "media/video/stream/stream_controller.h"
#include "net/rtmp/connection/net_connection.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/player/core_player.h"

namespace coreplayer {

bool isPlatformMediaUrl(const std::string& url) {
  const std::string path = url.substr(0, url.find('?'));
  const size_t n = path.size();
  if (n > 5 && strcasecmp(path.c_str() + n - 5, ".m3u8") == 0) return true;
  if (n < 5) return false;
  static constexpr char kKinds[] = ".mov.m4v.mp4.f4v.3gp.3g2.m4a";
  for (size_t at = 0; at + 4 <= std::strlen(kKinds); at += 4)
    if (strncasecmp(path.c_str() + n - 4, kKinds + at, 4) == 0) return true;
  return false;
}

std::shared_ptr<PlatformVideoOutput> LocalStreamController::platformOutput() const {
  // A video texture first, else the StageVideo that shows the stream.
  for (const std::weak_ptr<PlatformVideoOutput>* kind : {&stream_.videoTexture, &stream_.stageVideo}) {
    std::shared_ptr<PlatformVideoOutput> output = kind->lock();
    if (output && output->available()) return output;
  }
  return nullptr;
}

void LocalStreamController::startPlatformPlayback(PlatformVideoOutput& output, const std::string& url) {
  platformPlayback_ = true;
  stream_.stopLoader();
  output.playUrl(url);
}

void LocalStreamController::eachPlatformOutput(const std::function<void(PlatformVideoOutput&)>& work) const {
  for (const std::weak_ptr<PlatformVideoOutput>* kind : {&stream_.videoTexture, &stream_.stageVideo}) {
    const std::shared_ptr<PlatformVideoOutput> output = kind->lock();
    if (output && output->available()) work(*output);
  }
}

void LocalStreamController::stopPlatformPlayback() {
  metaDataPending_ = false;
  // Both outputs: the one that played before may not be the one that plays next.
  eachPlatformOutput([](PlatformVideoOutput& output) { output.stopPlayback(); });
}

void LocalStreamController::suspendPlatformPlayback(bool suspended) {
  if (!platformPlayback_) return;
  if (const std::shared_ptr<PlatformVideoOutput> output = platformOutput()) output->pausePlayback(suspended);
}

void LocalStreamController::deliverPlatformMetaData() {
  const std::shared_ptr<PlatformVideoOutput> output = platformOutput();
  if (!output) return;
  stream_.deliverPlatformMetaData(output->playbackDuration(), output->playbackWidth(),
                                  output->playbackHeight());
}

void NetStreamCore::platformVideoSize(int32_t width, int32_t height) {
  videoWidth = uint32_t(std::max(width, 0));
  videoHeight = uint32_t(std::max(height, 0));
  if (StreamController* local = controller ? controller->localController() : nullptr)
    static_cast<LocalStreamController*>(local)->notePlatformMetaData();
}

void NetStreamCore::deliverPlatformMetaData(double duration, int32_t width, int32_t height) {
  if (!scriptHandle || !player_ || !player_->legacyBridge()) return;
  LegacyBridge& bridge = *player_->legacyBridge();
  const int32_t version = contentVersion();
  ScriptObject* info = bridge.createScriptObject();
  bridge.attachClassByName(info, "Object", false);
  const auto put = [&](const char* name, double value) {
    info->setSlot(bridge.cstringToNameAtom(name, version), bridge.numberToAtom(value), 0);
  };
  put("duration", duration);
  put("width", width);
  put("height", height);
  const ScriptAtom argument = objectAtom(info);
  callLegacyMethod(bridge, scriptHandle, "onMetaData", &argument, 1, nullptr);
}

}  // namespace coreplayer
