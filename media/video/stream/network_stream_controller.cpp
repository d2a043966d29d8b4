// The controller of a server connection's stream. A call it answers false still goes to the server as the
// script made it; what it sends itself (the smart pause, in-buffer seeks, the transmit switch, the close
// commands) goes out as the stream's own commands on its data flow.
#include "media/video/stream/network_stream_controller.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "media/video/stream/net_stream_core.h"
#include "net/rtmp/connection/net_connection.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/player/core_player.h"

namespace coreplayer {

namespace {

// The call's own values begin after the stream object, the name and the responder.
constexpr int32_t kOwnValues = 3;
// A raw pause turns into the real one once this much (or twice the buffer time) is buffered.
constexpr uint32_t kRealPauseBuffer = 60000;
// A smart pause of a stream with more than this (or twice the buffer time) buffered pauses the server at
// once and drops the data.
constexpr uint32_t kFlushingPauseBuffer = 600000;
// More than this (or three buffer times) buffered while playing stops the server's transmission.
constexpr uint32_t kTransmitLimit = 90000;

ScriptAtom valueAt(const NativeCallInfo& call, int32_t i) {
  return i < call.argc ? plainAtom(call.args[i]) : kUndefinedValue;
}

int32_t toMs(double value) {
  if (std::isnan(value)) return 0;
  return int32_t(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
}

}  // namespace

// ---- the pipeline as this controller sees it

bool NetworkStreamController::recorded() {
  host::CriticalSectionLock hold(stream_.playbackBuffer.lock);
  return stream_.playbackBuffer.recordedStream;
}

bool NetworkStreamController::zeroBufferMode() {
  host::CriticalSectionLock hold(stream_.directQueue.lock);
  return stream_.zeroBuffer;
}

uint32_t NetworkStreamController::bufferedLength() {
  return stream_.playbackBuffer.lockedBufferLength(true);
}

int32_t NetworkStreamController::resumePosition() {
  host::CriticalSectionLock hold(stream_.playbackBuffer.lock);
  return stream_.resumePosition;
}

void NetworkStreamController::setResumePosition(int32_t ms) {
  host::CriticalSectionLock hold(stream_.playbackBuffer.lock);
  stream_.resumePosition = ms;
}

void NetworkStreamController::flushBuffer(bool pauseRequest) {
  stream_.restartPlaybackBuffer(pauseRequest, false);
}

void NetworkStreamController::holdBuffer(bool pauseRequest) {
  stream_.restartPlaybackBuffer(pauseRequest, true);
  // A hold for a pause keeps the data for the resume (the stream begin that follows keeps it too).
  if (pauseRequest) {
    host::CriticalSectionLock hold(stream_.playbackBuffer.lock);
    stream_.playbackBuffer.serverPauseKeptData = true;
  }
}

void NetworkStreamController::resetSync() {
  stream_.timeResync = true;
  stream_.requestResync(-1);
}

// ---- commands of the controller's own

void NetworkStreamController::sendRealPause(bool force) {
  NetStreamCore& s = stream_;
  if (!force && !(s.playbackBuffer.bufferTime() != 0 && rawPausePending_ && recorded())) return;
  s.sendOwnCommand("pause", {boolAtom(true), numberAtom(player_->gc, resumePosition())});
  s.resumeRequested = true;
  s.pendingPauseCommands++;
  rawPausePending_ = false;
}

void NetworkStreamController::sendRawPause(bool pause) {
  const double whole = std::trunc(stream_.streamTime.load());
  stream_.sendOwnCommand("pauseRaw", {boolAtom(pause), numberAtom(player_->gc, whole * 1000)});
}

void NetworkStreamController::transmit(bool on) {
  NetStreamCore& s = stream_;
  if (s.peerToPeer() || notTransmitting_ == !on) return;
  int32_t position;
  {
    host::CriticalSectionLock hold(s.playbackBuffer.lock);
    notTransmitting_ = !on;
    s.resumeRequested = true;
    position = s.resumePosition;
  }
  const bool waiting = s.paused || s.playbackBuffer.buffering.load();
  s.sendOwnCommand(on ? "startTransmit" : "stopTransmit",
                   {boolAtom(waiting), numberAtom(player_->gc, position)});
}

void NetworkStreamController::tick() {
  NetStreamCore& s = stream_;
  const uint32_t b = s.playbackBuffer.bufferTime();
  if (b == 0 || !rawPausePending_) return;
  const uint32_t limit = std::min(std::max(2 * b, kRealPauseBuffer), s.maxPauseBufferTime);
  const bool waiting = s.paused || s.playbackBuffer.buffering.load();
  if (waiting && bufferedLength() >= limit) sendRealPause(false);
}

// ---- play

void NetworkStreamController::dispatchPlay(NativeCallInfo& call) {
  if (!play(call)) stream_.sendCommand(call);
}

bool NetworkStreamController::play(NativeCallInfo& call) {
  NetStreamCore& s = stream_;
  // A direct publisher only publishes.
  if (s.directPublisher) {
    s.raiseStatus("NetStream.Play.Failed", "error", {});
    return true;
  }
  s.playPending = true;
  if (s.state.load() == NetStreamCore::kPublishing) s.close(0);
  if (s.closePending) {
    s.closePending = false;
    s.close(0);
  }
  const ScriptAtom name = valueAt(call, kOwnValues);
  bool restart = false;
  const NetStreamCore::MainThreadScope mainThread(s);
  if (call.argc > kOwnValues && atomKind(name) == kKindBoolean) {
    if (!atomBool(name)) {
      s.currentTime = 0;
      s.streamTime = 0;
      s.playPending = false;
    }
    s.paused = false;
  }
  if (call.argc > 6 && atomKind(valueAt(call, 6)) == kKindBoolean && atomBool(valueAt(call, 6)))
    restart = true;
  const bool playing = s.state.load() == NetStreamCore::kPlaying;
  if (s.loader())
    restart = restart || !playing;
  else if (s.playbackBuffer.bufferTime() != 0 && recorded())
    restart = restart || !(playing && call.argc >= 7);
  else
    restart = restart || !playing;
  if (restart) {
    s.currentTime = 0;
    s.streamTime = 0;
    s.decoderChoiceOpen = false;
    s.waitingForFirstStart = true;
    s.resetPipeline(false, false);
    // The decoder opens once the new stream's data is ready for it.
    s.openPending = true;
    host::CriticalSectionLock hold(s.directQueue.lock);
    s.directQueue.clear();
  }
  if (!s.paused) s.state = NetStreamCore::kPlaying;
  s.applyBufferTime(s.bufferTime.load(), restart);
  // A group stream plays through the group layer, which this connection does not have: a name fails, and
  // a stop has nothing to stop.
  if (s.peer().isGroupTarget()) {
    if (call.argc > kOwnValues && atomString(name)) s.raiseStatus("NetStream.Play.Failed", "error", {});
    return true;
  }
  if (!restart) return false;
  if (!s.loader() && s.playbackBuffer.bufferTime() != 0 && s.paused && rawPausePending_) sendRealPause(false);
  decoderHeld_ = false;
  s.resumeSent = false;
  const ScriptAtom start = valueAt(call, kOwnValues + 1);
  setResumePosition(isNumberValue(start) ? toMs(call.player->legacyBridge()->toNumber(start, false)) : 0);
  const std::string text = textValue(*call.player->legacyBridge(), name);
  if (!text.empty()) {
    if (::Telemetry* telemetry = player_->telemetryObject(); telemetry && telemetry->active)
      telemetry->writeString(".network.rtmp.play", text.c_str());
    s.streamName = text;
  }
  {
    host::CriticalSectionLock hold(s.playbackBuffer.lock);
    s.pendingPosition = -1;
  }
  return false;
}

bool NetworkStreamController::play2(NativeCallInfo& call) {
  NetStreamCore& s = stream_;
  if (call.argc <= kOwnValues || !call.player || !call.player->legacyBridge()) return false;
  ScriptObject* options = atomObject(call.args[kOwnValues]);
  if (!options) return false;
  LegacyBridge& bridge = *call.player->legacyBridge();
  QZgc::GC* gc = call.player->collector();
  const ScriptAtom nameValue = propertyValue(bridge, options, "streamName");
  const ScriptAtom startValue = propertyValue(bridge, options, "start");
  const ScriptAtom lenValue = propertyValue(bridge, options, "len");
  std::string transition = textValue(bridge, propertyValue(bridge, options, "transition"));
  if (transition == "resume") {
    if (bufferedLength() == 0 && s.streamTime.load() == 0) {
      transition = "reset";
    } else {
      options->setSlot(bridge.cstringToNameAtom("offset", 10), numberAtom(gc, resumePosition() / 1000.0), 0);
      s.resumeRequested = true;
      s.playPending = true;
      return false;
    }
  }
  if (transition == "switch") {
    const ScriptAtom offsetValue = propertyValue(bridge, options, "offset");
    if (isNumberValue(offsetValue)) {
      double offset = bridge.toNumber(offsetValue, false);
      const double now = s.streamTime.load();
      if (offset < 0) {
        const double stamped = std::max(s.lastAudioTimeFed.load(), s.lastVideoTimeFed.load()) / 1000.0;
        offset = std::min(bufferedLength() / 1000.0, 3.0) + std::max(stamped, now);
        options->setSlot(bridge.cstringToNameAtom("offset", 10), numberAtom(gc, offset), 0);
        if (s.playbackBuffer.bufferTime() != 0 && s.connectionPermitsInBufferSeek)
          s.switchPoint = toMs(offset * 1000);
      } else if (offset <= now) {
        s.raiseStatus("NetStream.Play.Failed", "error", "Switch offset is earlier than current stream time");
        return true;
      }
    }
    s.switchPending = true;
    s.playPending = true;
    return false;
  }
  if (!transition.empty() && transition != "reset" && transition != "stop" && transition != "append") {
    s.playPending = true;
    return false;
  }
  // The rest becomes a play: the name, then as far as needed the start and length in ms and the reset.
  std::vector<ScriptAtom> args = {call.args[0], bridge.cstringToNameAtom("play", 10), kUndefinedValue};
  if (transition == "stop" || !atomString(nameValue)) {
    args.push_back(boolAtom(false));
  } else {
    const bool append = transition == "append";
    args.push_back(nameValue);
    const bool hasLen = isNumberValue(lenValue);
    if (isNumberValue(startValue) || hasLen || append)
      args.push_back(
          numberAtom(gc, isNumberValue(startValue) ? bridge.toNumber(startValue, false) * 1000 : -2));
    if (hasLen || append)
      args.push_back(numberAtom(gc, hasLen ? bridge.toNumber(lenValue, false) * 1000 : -1));
    if (append) args.push_back(boolAtom(false));
  }
  NativeCallInfo rewritten = call;
  rewritten.args = args.data();
  rewritten.argc = int32_t(args.size());
  dispatchPlay(rewritten);
  call.result = rewritten.result;
  return true;
}

// ---- seek

void NetworkStreamController::seekStartStatus(int32_t target) {
  if (stream_.contentVersion() >= 12)
    stream_.postStatus("NetStream.SeekStart.Notify", "Start Seeking " + std::to_string(target));
}

bool NetworkStreamController::seekInBuffer(const NativeCallInfo& call, int32_t target, bool forward) {
  NetStreamCore& s = stream_;
  if (s.loader() || !s.inBufferSeekActive() || target < 0) return false;
  {
    host::CriticalSectionLock hold(s.playbackBuffer.lock);
    if (!s.playbackBuffer.canSeekTo(uint32_t(target))) return false;
  }
  s.timeResync = true;
  holdBuffer(false);
  {
    host::CriticalSectionLock hold(s.playbackBuffer.lock);
    s.playbackBuffer.seekTo(uint32_t(target));
  }
  s.playbackBuffer.noteSeek(uint32_t(target));
  // The clock restarts at the target, so the buffered length below counts from there.
  s.requestResync(target);
  // The server only learns where the stream now plays, and sends what follows the buffered data.
  std::vector<ScriptAtom> args(call.args, call.args + call.argc);
  args[1] = call.player->legacyBridge()->cstringToNameAtom("seekRaw", 10);
  NativeCallInfo raw = call;
  raw.args = args.data();
  s.sendCommand(raw);
  const uint32_t b = s.playbackBuffer.bufferTime();
  const uint32_t limit = std::max(3 * b, kTransmitLimit);
  const uint32_t buffered = bufferedLength();
  if (forward && buffered < s.bufferTime.load() && recorded() && !s.switchPending)
    transmit(true);
  else if (buffered > limit && !s.paused)
    transmit(false);
  return true;
}

bool NetworkStreamController::seek(NativeCallInfo& call) {
  NetStreamCore& s = stream_;
  const int32_t state = s.state.load();
  if (state == NetStreamCore::kPublishing) return false;
  const ScriptAtom value = valueAt(call, kOwnValues);
  const bool numeric = isNumberValue(value);
  const int32_t target = numeric ? toMs(call.player->legacyBridge()->toNumber(value, false)) : 0;
  if (state == NetStreamCore::kPlaying && zeroBufferMode()) {
    if (!numeric) return false;
    seekStartStatus(target);
    const NetStreamCore::MainThreadScope mainThread(s);
    s.stopFeeder();
    s.restartForSeek(std::max(0, target));
    s.playStarted = false;
    s.resumeRequested = true;
    flushedOnPause_ = false;
    s.startFeeder();
    return false;
  }
  if (state == NetStreamCore::kPlaying && s.playbackBuffer.bufferTime() != 0) {
    if (!numeric) return false;
    seekStartStatus(target);
    const NetStreamCore::MainThreadScope mainThread(s);
    const int64_t h = int64_t(s.streamTime.load() * 1000);
    int64_t oldest = -1;
    uint32_t end = 0;
    {
      host::CriticalSectionLock hold(s.playbackBuffer.lock);
      for (int32_t kind = 0; kind < PlaybackBuffer::kKinds; kind++) {
        if (const RtmpMessage* head = s.playbackBuffer.head(kind))
          oldest = oldest < 0 ? head->timestamp() : std::min<int64_t>(oldest, head->timestamp());
      }
      end = s.playbackBuffer.newestTime();
    }
    const bool inRange = (target > h && target < int64_t(end)) || target == h ||
                         (target < h && oldest >= 0 && target >= oldest);
    if (inRange) {
      s.state = NetStreamCore::kPlaying;
      s.stopFeeder();
      s.seekTarget = target;
      if (seekInBuffer(call, target, target >= h)) {
        {
          host::CriticalSectionLock decoding(s.decoderLock);
          if (s.decoder) s.decoder->flushTo(std::max(0, target));
        }
        flushedOnPause_ = false;
        s.startFeeder();
        return true;
      }
    }
    s.stopFeeder();
    decoderHeld_ = false;
    if (!s.loader() && s.paused && rawPausePending_) sendRealPause(false);
    s.restartForSeek(std::max(0, target));
    s.resumeRequested = true;
    flushedOnPause_ = false;
    s.startFeeder();
    setResumePosition(target);
    s.state = NetStreamCore::kPlaying;
    return false;
  }
  if (state == NetStreamCore::kPlaying && s.decoder) return true;
  startIdle();
  return false;
}

void NetworkStreamController::startIdle() {
  NetStreamCore& s = stream_;
  decoderHeld_ = false;
  s.playStarted = true;
  s.waitingForFirstStart = true;
  s.state = NetStreamCore::kPlaying;
  s.decoderChoiceOpen = false;
  resetSync();
}

// ---- pause

bool NetworkStreamController::pause(NativeCallInfo& call) {
  NetStreamCore& s = stream_;
  const ScriptAtom value = valueAt(call, kOwnValues);
  const bool wasPaused = s.paused;
  const bool nowPaused = atomKind(value) == kKindBoolean ? atomBool(value) : !wasPaused;
  const int32_t state = s.state.load();
  if (state == NetStreamCore::kPublishing) {
    s.paused = nowPaused;
    return false;
  }
  if (state == NetStreamCore::kIdle) {
    s.paused = nowPaused;
    if (!nowPaused) startIdle();
    return false;
  }
  const NetStreamCore::MainThreadScope mainThread(s);
  s.stopFeeder();
  const bool changed = nowPaused != wasPaused;
  bool handled = false;
  const bool buffered = s.playbackBuffer.bufferTime() != 0;
  if (zeroBufferMode() || (buffered && !recorded())) {
    // The server pauses the stream; the pipeline only drops or keeps what it holds.
    if (changed && zeroBufferMode()) {
      // The decoder's pictures and the relay's sound are of the old position: a new decoder opens on what
      // the server sends next, and a new relay at its clock start.
      s.rebuildDecoder();
      s.stopDirectPath();
      flushedOnPause_ = true;
      host::CriticalSectionLock hold(s.directQueue.lock);
      s.directQueue.clear();
    } else if (changed && nowPaused) {
      flushedOnPause_ = true;
      flushBuffer(true);
    }
  } else {
    // The smart pause: a recorded stream keeps filling its buffer while the server is only told "pauseRaw".
    handled = true;
    bool heldNow = false;
    if (!changed && !nowPaused) {
      decoderHeld_ = true;
      heldNow = true;
      s.resumeRequested = true;
    } else if (changed && nowPaused) {
      holdBuffer(true);
    }
    if (nowPaused && (changed || heldNow) && !s.loader()) {
      const uint32_t limit = std::max(2 * s.playbackBuffer.bufferTime(), kFlushingPauseBuffer);
      if (bufferedLength() > limit) {
        flushedOnPause_ = true;
        flushBuffer(true);
        s.sendCommand(call);
        s.pendingPauseCommands++;
        rawPausePending_ = false;
      } else {
        sendRawPause(true);
        if (!wasPaused) rawPausePending_ = true;
      }
    } else if (!nowPaused || s.loader()) {
      // The server's Unpause.Notify answers the stream's own command and is not shown: the stream raises
      // its own.
      if (!nowPaused) s.playbackBuffer.noteUnpauseNotify();
      if (rawPausePending_ && recorded() && !s.loader()) {
        if (decoderHeld_) {
          holdBuffer(false);
          s.resumeRequested = false;
        } else {
          flushBuffer(false);
          flushedOnPause_ = true;
        }
        sendRawPause(false);
      } else {
        s.sendOwnCommand("pause", {boolAtom(false), numberAtom(player_->gc, resumePosition())});
        s.resumeRequested = true;
        s.resumeSent = true;
      }
      rawPausePending_ = false;
    }
  }
  if (changed) {
    if (!nowPaused && flushedOnPause_) resetSync();
    s.setPaused(nowPaused);
    decoderHeld_ = nowPaused;
    flushedOnPause_ = false;
  }
  s.startFeeder();
  return handled;
}

// ---- publish, close, reset

bool NetworkStreamController::publish(NativeCallInfo& call) {
  NetStreamCore& s = stream_;
  if (s.playsFromPeer()) {
    s.raiseStatus("NetStream.Publish.Failed", "error", {});
    return true;
  }
  if (s.state.load() == NetStreamCore::kPlaying) s.close(0);
  const ScriptAtom name = valueAt(call, kOwnValues);
  const bool unpublish = atomKind(name) == kKindBoolean && !atomBool(name);
  {
    const NetStreamCore::MainThreadScope mainThread(s);
    s.state = unpublish ? NetStreamCore::kIdle : NetStreamCore::kPublishing;
    if (!unpublish) s.startPublishTime();
    s.applyBufferTime(s.bufferTime.load(), true);
    s.timeOffset = s.clock.now(s.now()) / 1000.0;
    s.paused = false;
    s.currentTime = 0;
  }
  // A direct publisher serves its peers itself (so does a group's, through the group layer).
  if (s.directPublisher || s.peer().isGroupTarget()) return s.publishToPeers(&name, 1);
  // The server answers the script's "publish" with its statuses.
  return false;
}

void NetworkStreamController::close(int32_t mode) {
  NetStreamCore& s = stream_;
  NetConnection* nc = s.connection();
  if (!nc || nc->nullConnection) return;
  s.sendOwnCommand("closeStream", {});
  if (mode & 1) s.sendOwnCommand("deleteStream", {numberAtom(player_->gc, s.streamId())}, !s.peerToPeer());
}

void NetworkStreamController::reset(bool initialise, bool) {
  if (initialise) rawPausePending_ = false;
  flushedOnPause_ = false;
  decoderHeld_ = false;
  notTransmitting_ = false;
}

}  // namespace coreplayer
