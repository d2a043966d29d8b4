// The controller of a stream of a null connection: play resolves the name against the movie's URL and
// plays a local file through the progressive reader; no command ever goes to a server.
#include <strings.h>

#include <algorithm>
#include <string>

#include "media/video/stream/net_stream_core.h"
#include "media/video/stream/stream_controller.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/player/core_player.h"
#include "player/core/player/url_access.h"
#include "player/core/util/c_string.h"

namespace coreplayer {

namespace {

// The call's own values begin after the stream object, the name and the responder.
constexpr int32_t kFirstValue = 3;

}  // namespace

bool LocalStreamController::play(NativeCallInfo& call) {
  if (call.argc <= kFirstValue || !atomString(call.args[kFirstValue])) return false;
  LegacyBridge& bridge = *call.player->legacyBridge();
  char* text = bridge.atomToCString(call.args[kFirstValue]);
  const std::string name = text ? text : "";
  if (text) QZgc::systemFree(text);
  call.result = boolAtom(startPlay(name));
  return true;
}

bool LocalStreamController::startPlay(const std::string& name) {
  NetStreamCore& s = stream_;
  s.stopLoader();
  s.decoderChoiceOpen = false;
  s.resetPipeline(false, false);
  s.setBufferTime(int32_t(std::max(s.bufferTime.load(), s.localMinBufferTime)));
  s.state = NetStreamCore::kPlaying;
  s.onStreamBegin(true);
  {
    host::CriticalSectionLock hold(s.playbackBuffer.lock);
    s.playbackBuffer.recordedStream = true;
  }
  s.timeResync = true;
  if (matchPrefixNoCaseSkipSpace(name.c_str(), "asfunction:")) return false;
  const UrlResolution url = resolveRequestUrl(name, s.contextUrl);
  const std::string resolved = url.url.c_str();
  // The check runs for the root movie's context (the script class's play checked the calling movie's).
  if (player_->checkNavigateUrlScheme(player_->findLayer(0), resolved, kDataRequest) != kUrlAllowed) {
    s.playPending = true;
    return false;
  }
  resolvedUrl_ = resolved;
  s.streamName = resolved;
  s.openPending = true;
  s.paused = false;
  s.startLoader(resolved);
  return true;
}

bool LocalStreamController::play2(NativeCallInfo&) {
  return false;
}

bool LocalStreamController::seek(NativeCallInfo&) {
  return false;
}

bool LocalStreamController::pause(NativeCallInfo&) {
  return false;
}

void LocalStreamController::close(int32_t) {}

void LocalStreamController::reset(bool, bool) {}

}  // namespace coreplayer
