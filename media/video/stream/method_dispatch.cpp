// The legacy NetStream class's native: finds the stream's core, gives it the controller its connection's
// mode asks for, and performs the method.
#include "media/video/stream/method_dispatch.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "media/video/file/progressive_media_reader.h"
#include "media/video/stream/net_stream_core.h"
#include "media/video/stream/network_stream_controller.h"
#include "media/video/stream/stream_controller.h"
#include "net/rtmp/connection/net_connection.h"
#include "net/rtmp/rtmp_protocol.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/legacy/native_classes.h"
#include "player/core/player/core_player.h"
#include "player/core/player/microphone_instances.h"
#include "vm/core/number_conversion.h"

namespace coreplayer {

namespace {

NetStreamCoreMaker scriptCoreMaker = nullptr;

NetStreamCore* makePlainCore(CorePlayer* player, NetConnection* connection, void* securityContext) {
  return new NetStreamCore(player, connection, securityContext);
}

// Seconds as whole milliseconds of at least 0 (NaN and negative values give 0), at most 2^32 - 1.
uint32_t secondsToMs(double seconds) {
  const double ms = seconds * 1000;
  if (!(ms > 0)) return 0;
  return ms >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(ms);
}

ScriptAtom seconds(CorePlayer* p, double ms) {
  return numberAtom(p->collector(), ms / 1000);
}

ScriptAtom count(CorePlayer* p, double n) {
  return numberAtom(p->collector(), n);
}

// The stream's controller, made or replaced to fit the connection's mode.
StreamController* fitController(NetStreamCore& core) {
  NetConnection* nc = core.connection();
  if (!nc) return nullptr;
  const bool local = nc->nullConnection;
  if (core.controller &&
      ((local && core.controller->networkController()) || (!local && core.controller->localController())))
    core.controller.reset();
  if (!core.controller && local)
    core.controller = std::make_unique<LocalStreamController>(core, core.player());
  else if (!core.controller)
    core.controller = std::make_unique<NetworkStreamController>(core, core.player());
  return core.controller.get();
}

// The setter index of the read-only native properties: an id the dispatcher does nothing for.
constexpr uint64_t kReadOnlySetter = 1000;

// The legacy object's read-only native properties, whose getters are the dispatcher's: on its prototype,
// once per prototype.
void addNativeProperties(CorePlayer* p, ScriptObject* stream) {
  ScriptObject* prototype = stream->prototype();
  if (!prototype || prototype->nativePropertiesAdded) return;
  prototype->nativePropertiesAdded = true;
  static constexpr struct {
    const char* name;
    NetStreamMethod getter;
  } kProperties[] = {{"time", kStreamGetTime},
                     {"currentFps", kStreamGetCurrentFps},
                     {"bufferTime", kStreamGetBufferTime},
                     {"bufferLength", kStreamGetBufferLength},
                     {"liveDelay", kStreamGetLiveDelay},
                     {"bytesLoaded", kStreamGetBytesLoaded},
                     {"bytesTotal", kStreamGetBytesTotal},
                     {"decodedFrames", kStreamGetTotalFrames},
                     {"videocodec", kStreamGetVideoCodecId},
                     {"audiocodec", kStreamGetAudioCodecId}};
  for (const auto& property : kProperties)
    prototype->addNativeProperty(p->internName(property.name), &NetStreamMethodDispatch,
                                 uint64_t(property.getter), kReadOnlySetter, 0);
}

void construct(NativeCallInfo& call, ScriptObject* stream, bool script) {
  CorePlayer* p = call.player;
  ScriptObject* connectionObject = call.argc > 1 ? atomObject(call.args[1]) : nullptr;
  NetConnection* nc = connectionObject ? NetConnection::of(connectionObject) : nullptr;
  if (!nc || NetStreamCore::of(stream)) return;
  void* security = script ? stream->getSecurityContext() : p->currentSecurityContext;
  NetStreamCoreMaker maker = script && scriptCoreMaker ? scriptCoreMaker : &makePlainCore;
  NetStreamCore* core = maker(p, nc, security);
  core->scriptClassStream = script;
  core->bindScriptObject(stream);
  // The peer id: a direct publisher, or a stream addressed to a peer or a group.
  if (call.argc > 2 && atomString(call.args[2])) {
    char* text = p->legacyBridge()->atomToCString(call.args[2]);
    core->setPeerIdentity(text ? text : "");
    if (text) QZgc::systemFree(text);
  }
  addNativeProperties(p, stream);
}

// The named calls: the controller takes play, play2 (and "loadMetadata"), seek, pause and publish.
void namedCall(NativeCallInfo& call, NetStreamCore& core, StreamController* controller) {
  if (call.argc < 2 || !atomString(call.args[1])) return;
  LegacyBridge& bridge = *call.player->legacyBridge();
  char* text = bridge.atomToCString(call.args[1]);
  const std::string name = text ? text : "";
  if (text) QZgc::systemFree(text);
  if ((name == "play" || name == "publish") && controller) {
    if (core.busy) return;
    if (core.closePending) {
      core.closePending = false;
      core.close(0);
    }
  }
  bool handled = false;
  if (!controller)
    handled = false;
  else if (name == "play2" || name == "loadMetadata")
    handled = controller->play2(call);
  else if (name == "play")
    handled = controller->play(call);
  else if (name == "seek")
    handled = controller->seek(call);
  else if (name == "pause")
    handled = controller->pause(call);
  else if (name == "publish")
    handled = controller->publish(call);
  // A call the controller leaves goes to the server (nothing on a null connection).
  if (!handled) core.sendCommand(call);
}

}  // namespace

void setScriptStreamCoreMaker(NetStreamCoreMaker maker) {
  scriptCoreMaker = maker;
}

void NetStreamMethodDispatch(NativeCallInfo& call) {
  CorePlayer* p = call.player;
  if (!p || !p->legacyBridge()) return;
  const int32_t id = int32_t(call.index);
  const bool streamFirst = id == kStreamConstructLegacy || id == kStreamSetStreamId || id == kStreamCall ||
                           id == kStreamConstruct || id == 345;
  ScriptObject* stream =
      streamFirst ? (call.argc > 0 ? atomObject(call.args[0]) : nullptr) : atomObject(call.thisValue);
  if (!stream) return;
  const ScriptAtom* args = streamFirst ? call.args + 1 : call.args;
  const int32_t argc = streamFirst ? call.argc - 1 : call.argc;
  if (id == kStreamConstructLegacy || id == kStreamConstruct) {
    construct(call, stream, id == kStreamConstruct);
    return;
  }
  NetStreamCore* core = NetStreamCore::of(stream);
  if (!core || !core->connection()) {
    // Without a stream the getters answer 0 (false for the Booleans); the rest does nothing.
    switch (id) {
      case kStreamCheckPolicyFileGet:
      case kStreamGetInBufferSeek:
        call.result = boolAtom(false);
        return;
      case kStreamGetTime:
      case kStreamGetCurrentFps:
      case kStreamGetBufferTime:
      case kStreamGetBufferLength:
      case kStreamGetLiveDelay:
      case kStreamGetBytesLoaded:
      case kStreamGetBytesTotal:
      case kStreamGetTotalFrames:
      case kStreamGetVideoCodecId:
      case kStreamGetAudioCodecId:
      case kStreamGetMaxPauseBufferTime:
      case kStreamGetBufferTimeMax:
      case kStreamGetBackBufferTime:
      case kStreamGetBackBufferLength:
        call.result = count(p, 0);
        return;
      default:
        return;
    }
  }
  StreamController* controller = fitController(*core);
  const auto number = [&](int32_t i) {
    return i < argc ? p->legacyBridge()->toNumber(args[i], false) : std::nan("");
  };
  // What changes the stream runs as the main thread's work on it: after its threads are done with what
  // they were given, and with the feeder held off until it ends (a frame script's call, outside the
  // service pass, then gives a run on the virtual clock the same work at the same point). No status is
  // raised inside (a handler could free the stream).
  // A direct publisher's close unpublishes its name first, and a stream playing from a peer stops; the
  // statuses' handlers may let the stream go.
  if (id == kStreamClose && (core->directPublisher || core->playsFromPeer())) {
    if (core->directPublisher) core->closeDirectPublisher();
    if (NetStreamCore::of(stream) == core && core->playsFromPeer())
      core->raiseStatus("NetStream.Play.Stop", "status", {});
    if (NetStreamCore::of(stream) != core || !core->connection()) return;
  }
  std::optional<NetStreamCore::MainThreadScope> mainThread;
  if (id == kStreamClose || id == kStreamSetBufferTime) mainThread.emplace(*core);
  switch (id) {
    case kStreamClose:
      if (core->busy)
        core->closePending = true;
      else
        core->close(0);
      return;
    case kStreamSetBufferTime: {
      if (argc < 1) return;
      uint32_t ms = secondsToMs(number(0));
      if (core->connection()->nullConnection) ms = std::max(ms, core->localMinBufferTime);
      core->setBufferTime(int32_t(std::min<uint32_t>(ms, 0x7FFFFFFFu)));
      return;
    }
    case kStreamCheckPolicyFileGet:
      call.result = boolAtom(core->checkPolicyFile);
      return;
    case kStreamCheckPolicyFileSet:
      if (argc > 0) core->checkPolicyFile = atomBool(plainAtom(args[0]));
      return;
    case kStreamCall:
      namedCall(call, *core, controller);
      return;
    case kStreamAttachAudio:
      core->attachMicrophone(argc > 0 ? args[0] : kUndefinedValue);
      return;
    case kStreamAttachVideo:
      core->attachCamera(argc > 0 ? args[0] : kUndefinedValue,
                         argc > 1 ? std::optional<int32_t>(korvex::doubleToInt32(number(1))) : std::nullopt);
      return;
    case kStreamSend:
      // Data goes out from a publisher, or back from a stream that plays from a peer.
      if (core->state.load() == NetStreamCore::kPublishing || core->playsFromPeer()) {
        core->sendData(args, argc);
        core->updateTime(false);
      }
      return;
    case kStreamSetStreamId:
      // The id the server's createStream answered: the stream's messages carry it from now on.
      if (argc > 0 && number(0) >= 1 && number(0) <= 4294967295.0) core->setStreamId(uint32_t(number(0)));
      return;
    case kStreamGetTime:
      // A playing stream's time is its play position; a publishing one's its own clock.
      call.result =
          numberAtom(p->collector(), core->state.load() == NetStreamCore::kPlaying ? core->streamTime.load()
                                                                                   : core->currentTime);
      return;
    case kStreamGetCurrentFps:
      call.result = count(p, core->currentFps);
      return;
    case kStreamGetBufferTime:
      call.result = seconds(p, core->bufferTime.load());
      return;
    case kStreamGetBufferLength:
      call.result = seconds(p, core->playbackBuffer.lockedBufferLength(true));
      return;
    case kStreamGetLiveDelay:
      call.result = seconds(p, core->directQueue.bufferLength());
      return;
    case kStreamGetBytesLoaded:
      call.result = count(p, core->loader() ? double(core->loader()->availableLength()) : 0);
      return;
    case kStreamGetBytesTotal:
      call.result = count(p, core->loader() ? double(core->loader()->expectedLength()) : 0);
      return;
    case kStreamGetTotalFrames:
      call.result = count(p, core->decodedFrames);
      return;
    case kStreamGetVideoCodecId:
      call.result = count(p, core->playedVideoCodec());
      return;
    case kStreamGetAudioCodecId:
      call.result = count(p, int32_t(core->playedAudioFormat()) >> 4);
      return;
    case kStreamGetMaxPauseBufferTime:
      call.result = seconds(p, core->maxPauseBufferTime);
      return;
    case kStreamSetMaxPauseBufferTime:
      if (argc > 0) core->maxPauseBufferTime = secondsToMs(number(0));
      return;
    case kStreamGetBufferTimeMax:
      call.result = seconds(p, core->bufferTimeMax);
      return;
    case kStreamSetBufferTimeMax:
      // Only a stream that is not fed by a file's reader catches up.
      if (argc > 0 && (core->dataGeneration() || !core->loader()))
        core->bufferTimeMax = secondsToMs(number(0));
      return;
    case kStreamGetBackBufferLength: {
      uint32_t ms = 0;
      if (core->inBufferSeekActive()) {
        host::CriticalSectionLock hold(core->playbackBuffer.lock);
        ms = core->playbackBuffer.backBufferLength();
      }
      call.result = seconds(p, ms);
      return;
    }
    case kStreamGetBackBufferTime:
      call.result = seconds(p, core->backBufferTime);
      return;
    case kStreamSetBackBufferTime:
      if (argc > 0) core->backBufferTime = secondsToMs(number(0));
      return;
    case kStreamStep:
      if (argc >= 4) {
        const NetStreamCore::MainThreadScope stepping(*core);
        core->step(korvex::doubleToInt32(number(3)));
      }
      return;
    case kStreamGetInBufferSeek:
      call.result = boolAtom(core->inBufferSeekActive());
      return;
    case kStreamSetInBufferSeek:
      if (argc > 0) core->inBufferSeek = atomBool(plainAtom(args[0]));
      return;
    default:
      return;
  }
}

namespace {
ClipAudioSource* streamAudioSource(ScriptObject* stream) {
  return NetStreamCore::of(stream);
}
const bool kNetStreamLinked = (CorePlayer::setStreamAudioSourceFinder(&streamAudioSource),
                               registerLegacyNativeClass(kLegacyNetStreamClass, &NetStreamMethodDispatch));
}  // namespace

// ---- the microphone

MicrophoneInstance* NetStreamCore::attachedMicrophone() {
  if (!microphoneSource || !player_ || !player_->microphones) return nullptr;
  for (PlayerMicrophone* m : player_->microphones->instances())
    if (m == microphoneSource) return m;
  microphoneSource = nullptr;
  return nullptr;
}

void NetStreamCore::attachMicrophone(ScriptAtom value) {
  MicrophoneInstance* current = attachedMicrophone();
  MicrophoneInstance* wanted =
      player_ && player_->microphones ? player_->microphones->findInstance(value) : nullptr;
  if (wanted == current) {
    clock.setBase(-1, now());
    return;
  }
  if (current) current->detachStream(this);
  microphoneSource = wanted;
  if (wanted) wanted->attachStream(this);
  if (connection_ && !connection_->nullConnection) {
    // An empty audio message marks where the sound changes.
    sendMediaMessage(kAudio, rtmp::kAudio, nullptr, 0, publishTime(now()), true);
    updateTime(false);
  }
  clock.setBase(-1, now());
}

void NetStreamCore::sendAudio(std::unique_ptr<RtmpMessage> message) {
  if (!message) return;
  message->setTimestamp(publishTime(message->timestamp()));
  sendMediaMessage(kAudio, message->type(), message->payload(), message->length(), message->timestamp(),
                   true);
}

}  // namespace coreplayer
