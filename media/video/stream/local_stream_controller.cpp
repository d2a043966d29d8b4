// The controller of a stream of a null connection: play resolves the name against the movie's URL and
// plays a local file through the progressive reader; no command ever goes to a server.
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "media/video/stream/net_stream_core.h"
#include "media/video/stream/platform_video_output.h"
#include "media/video/stream/stream_controller.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/player/core_player.h"
#include "player/core/player/url_access.h"
#include "player/core/util/c_string.h"

namespace coreplayer {

namespace {

// The call's own values begin after the stream object, the name and the responder.
constexpr int32_t kFirstValue = 3;
constexpr uint8_t kAudioTagType = 8;
// Seeks of a file stream between two service passes; the next one fails.
constexpr int32_t kSeeksPerTick = 10;

bool isNumber(ScriptAtom a) {
  const uint32_t kind = atomKind(a);
  return kind == kKindInteger || kind == kKindNumber;
}

// The property's plain value, undefined when the object has none.
ScriptAtom propertyOf(LegacyBridge& bridge, ScriptObject* object, const char* name) {
  ScriptAtom value = kUndefinedValue;
  if (!bridge.getPropertyByName(object, name, &value, 0, nullptr)) return kUndefinedValue;
  return plainAtom(value);
}

}  // namespace

bool LocalStreamController::play(NativeCallInfo& call) {
  if (call.argc <= kFirstValue) return false;
  const ScriptAtom value = plainAtom(call.args[kFirstValue]);
  // A null name (content of version 10 and later) starts data generation: the script appends the bytes.
  const bool generated = atomKind(value) == kKindNull && stream_.contentVersion() >= 10;
  if (!atomString(value) && !generated) return false;
  // The main thread's work on the stream (no status is raised in it).
  const NetStreamCore::MainThreadScope mainThread(stream_);
  if (generated) {
    startDataGeneration();
    return true;
  }
  LegacyBridge& bridge = *call.player->legacyBridge();
  char* text = bridge.atomToCString(value);
  const std::string name = text ? text : "";
  if (text) QZgc::systemFree(text);
  call.result = boolAtom(startPlay(name));
  return true;
}

void LocalStreamController::restartPipeline() {
  NetStreamCore& s = stream_;
  s.stopLoader();
  stopPlatformPlayback();
  s.decoderChoiceOpen = false;
  s.dataGenerationMode = false;
  s.resetPipeline(false, false);
  s.setBufferTime(int32_t(std::max(s.bufferTime.load(), s.localMinBufferTime)));
  s.state = NetStreamCore::kPlaying;
  s.onStreamBegin(true);
  {
    host::CriticalSectionLock hold(s.playbackBuffer.lock);
    s.playbackBuffer.recordedStream = true;
  }
  s.timeResync = true;
}

void LocalStreamController::startDataGeneration() {
  NetStreamCore& s = stream_;
  restartPipeline();
  // Only a script stream is given bytes; a legacy one just stops what it played.
  if (!s.scriptClassStream) return;
  s.dataGenerationMode = true;
  s.appendParser.clearState(true);
  s.openPending = true;
  s.paused = false;
  s.streamName.clear();
  // The input starts with an empty audio tag, the buffer's mark of where the data begins.
  if (std::unique_ptr<RtmpMessage> start = RtmpMessage::create(0)) {
    start->setType(kAudioTagType);
    s.playbackBuffer.appendTag(std::move(start), true);
  }
  s.signalFeeder();
}

bool LocalStreamController::startPlay(const std::string& name) {
  NetStreamCore& s = stream_;
  restartPipeline();
  // With a platform output attached, a file of the platform's kinds plays through its player.
  const std::shared_ptr<PlatformVideoOutput> output = platformOutput();
  if (output) platformPlayback_ = isPlatformMediaUrl(name);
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
  s.paused = false;
  if (output && platformPlayback_) {
    startPlatformPlayback(*output, resolved);
    return true;
  }
  s.openPending = true;
  s.startLoader(resolved);
  return true;
}

bool LocalStreamController::play2(NativeCallInfo& call) {
  // The options object's name and start become a play of the name.
  if (call.argc <= kFirstValue || !call.player || !call.player->legacyBridge()) return false;
  LegacyBridge& bridge = *call.player->legacyBridge();
  ScriptObject* options = atomObject(call.args[kFirstValue]);
  if (!options) return false;
  const ScriptAtom name = propertyOf(bridge, options, "streamName");
  if (!atomString(name)) return false;
  const ScriptAtom start = propertyOf(bridge, options, "start");
  std::vector<ScriptAtom> args = {call.args[0], call.args[1], kUndefinedValue, name};
  if (isNumber(start))
    args.push_back(numberAtom(call.player->collector(), bridge.toNumber(start, false) * 1000));
  NativeCallInfo play = call;
  play.args = args.data();
  play.argc = int32_t(args.size());
  this->play(play);
  call.result = play.result;
  return true;
}

bool LocalStreamController::seek(NativeCallInfo& call) {
  NetStreamCore& s = stream_;
  if (call.argc <= kFirstValue || !isNumber(plainAtom(call.args[kFirstValue])) ||
      s.state.load() != NetStreamCore::kPlaying)
    return false;
  const double requested = call.player->legacyBridge()->toNumber(call.args[kFirstValue], false);
  const int32_t target = int32_t(std::clamp(std::round(requested), -2147483648.0, 2147483647.0));
  if (s.dataGeneration()) {
    const NetStreamCore::MainThreadScope mainThread(s);
    if (target >= 0) {
      s.stopFeeder();
      s.restartForSeek(target);
      s.appendParser.clearState(false);
      s.startFeeder();
    }
    // The script appends the bytes of the new position from the notification on.
    s.appendParser.expectNewData();
    s.queueSeekNotify(requested / 1000);
  } else if (ProgressiveMediaReader* loader = s.loader()) {
    if (target < 0 || seeksThisTick_ >= kSeeksPerTick) {
      s.postStatus("NetStream.Seek.Failed");
      return false;
    }
    seeksThisTick_++;
    const NetStreamCore::MainThreadScope mainThread(s);
    s.stopFeeder();
    s.restartForSeek(target);
    loader->seek(target);
    s.startFeeder();
  } else if (platformPlayback_ && target >= 0) {
    if (const std::shared_ptr<PlatformVideoOutput> output = platformOutput()) output->seekPlayback(target);
  }
  if (target >= 0 && s.contentVersion() >= 12)
    s.postStatus("NetStream.SeekStart.Notify", "Start Seeking " + std::to_string(target));
  return false;
}

bool LocalStreamController::pause(NativeCallInfo& call) {
  NetStreamCore& s = stream_;
  if (s.state.load() != NetStreamCore::kPlaying) return false;
  const ScriptAtom value = call.argc > kFirstValue ? plainAtom(call.args[kFirstValue]) : kUndefinedValue;
  const bool toggle = atomKind(value) != kKindBoolean;
  {
    const NetStreamCore::MainThreadScope mainThread(s);
    s.setPaused(toggle ? !s.paused : atomBool(value));
  }
  if (s.contentVersion() >= 12 || s.dataGeneration() || platformPlayback_) {
    if (s.paused)
      s.postStatus("NetStream.Pause.Notify", "Pausing");
    else
      s.postStatus("NetStream.Unpause.Notify", "Unpausing");
  }
  if (platformPlayback_)
    if (const std::shared_ptr<PlatformVideoOutput> output = platformOutput()) output->pausePlayback(s.paused);
  return false;
}

void LocalStreamController::tick() {
  seeksThisTick_ = 0;
  if (std::exchange(metaDataPending_, false)) deliverPlatformMetaData();
}

void LocalStreamController::close(int32_t) {
  metaDataPending_ = false;
  eachPlatformOutput([](PlatformVideoOutput& output) { output.releasePlayback(); });
}

void LocalStreamController::reset(bool, bool) {}

}  // namespace coreplayer
