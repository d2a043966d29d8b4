// The natives of vexil.net::NetStream and the script core behind a stream the script class makes.
#include <strings.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "media/sound/natives/microphone_object.h"
#include "media/sound/natives/sound_objects.h"
#include "media/video/natives/camera_object.h"
#include "media/video/natives/net_monitor_object.h"
#include "media/video/natives/net_stream_object.h"
#include "media/video/natives/video_object.h"
#include "media/video/stream/data_dispatch.h"
#include "media/video/stream/method_dispatch.h"
#include "natives/events/event_dispatch.h"
#include "natives/instance_glue.h"
#include "net/rtmp/connection/net_connection.h"
#include "net/rtmp/natives/net_connection_object.h"
#include "net/rtmp/rtmp_protocol.h"
#include "net/rtmp/script_value_codec.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/legacy/native_classes.h"
#include "player/core/player/core_player.h"
#include "player/core/player/url_access.h"
#include "player/core/util/c_string.h"
#include "player/movie/timeline/script_player.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/exceptions.h"
#include "vm/core/toplevel.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace {

constexpr int32_t kTooFewArguments = 2001;
constexpr int32_t kInvalidArgument = 2004;
constexpr int32_t kIncorrectSequence = 2037;
constexpr int32_t kNotConnected = 2126;
constexpr int32_t kConnectFailed = 2129;
constexpr int32_t kInvalidStream = 2154;
constexpr int32_t kAsfunctionRefused = 2157;
// Data messages read at most this many values.
constexpr int32_t kMaxDataValues = 64;

std::string textOf(korvex::String* s) {
  korvex::StringUtf8Buffer b(s);
  return std::string(b.c_str(), size_t(b.length()));
}

NetStreamCore* makeScriptCore(CorePlayer* player, NetConnection* connection, void* securityContext) {
  return new ScriptNetStreamCore(player, connection, securityContext);
}

const bool kScriptCoreInstalled = (setScriptStreamCoreMaker(&makeScriptCore), true);

}  // namespace

// ---- the script core

bool ScriptNetStreamCore::raiseStatus(const char* code, const char* level, const std::string& description) {
  NetStreamCore::raiseStatus(code, level, description);
  if (!owner) return false;
  busy = true;
  const bool prevented =
      owner->dispatchNetStatus(code, level, description.empty() ? nullptr : description.c_str(), nullptr,
                               nullptr, nullptr, nullptr, false);
  busy = false;
  return prevented;
}

bool ScriptNetStreamCore::raiseStatusWithNumber(const char* code, const char* name, double value) {
  if (!owner) return NetStreamCore::raiseStatusWithNumber(code, name, value);
  busy = true;
  const char* const names[] = {name, nullptr};
  const korvex::Atom values[] = {owner->core()->doubleToAtom(value)};
  const bool prevented =
      owner->dispatchNetStatus(code, "status", nullptr, nullptr, nullptr, names, values, false);
  busy = false;
  return prevented;
}

bool ScriptNetStreamCore::raiseStatusInfo(ScriptObject* info) {
  if (!owner) return NetStreamCore::raiseStatusInfo(info);
  busy = true;
  const ScriptAtom infoAtom = objectAtom(info);
  const bool prevented =
      owner->dispatchNetStatus(nullptr, nullptr, nullptr, nullptr, &infoAtom, nullptr, nullptr, false);
  busy = false;
  return prevented;
}

bool ScriptNetStreamCore::callClientHandler(const std::string& name, const ScriptAtom* args, int32_t argc,
                                            ScriptAtom* result) {
  if (!owner) return false;
  return owner->invokeScriptCallback(name.c_str(), args, argc, nullptr, result);
}

bool ScriptNetStreamCore::updateFrame() {
  const bool changed = NetStreamCore::updateFrame();
  // Each new picture is a "render" event of the script stream, from version 10 content on.
  if (std::exchange(frameChanged, false) && owner && fileVersion > 9)
    dispatchSimpleEvent(owner, owner->core()->internStringLatin1("render"), false, false);
  deliverDueData();
  return changed;
}

void ScriptNetStreamCore::postRenderState(SObject* node, bool accelerated) {
  NetStreamCore::postRenderState(node, accelerated);
  // A script Video hears it as a VideoEvent.
  auto* video = dynamic_cast<VideoObject*>(node->getScriptObject());
  if (!video || !owner) return;
  korvex::AvmCore* core = owner->core();
  const std::optional<std::string> codec = codecDescription();
  video->dispatchVideoEvent(core->internStringLatin1("renderState"), false, false,
                            core->internStringLatin1(accelerated ? "accelerated" : "software"),
                            codec ? codec->c_str() : nullptr);
}

void ScriptNetStreamCore::dropConnectionStreams() {
  NetStreamCore::dropConnectionStreams();
  if (owner) owner->bindCore(nullptr);
  owner = nullptr;
  delete this;
}

bool ScriptNetStreamCore::preloadNext() {
  std::unique_ptr<RtmpMessage> next;
  {
    host::CriticalSectionLock hold(playbackBuffer.lock);
    if (!playbackBuffer.head(PlaybackBuffer::kData)) return false;
    next = playbackBuffer.pop(PlaybackBuffer::kData);
  }
  if (!next || !owner) return false;
  // The empty data message that stands for the first media after the data ends the preload.
  if (next->type() == rtmp::kDataAmf0 && next->length() == 0) {
    // The file has given what it embeds: it is read no further.
    preloadMode = false;
    stopLoader();
    ScriptAtom arg = owner->toScriptAtom(playCompleteObject()->toAtom());
    ActionScriptStack& stack = player()->legacyBridge()->actionStack();
    const size_t depth = stack.depth();
    stack.push(arg);
    owner->invokeScriptCallback("onPlayStatus", &arg, 1, nullptr, nullptr);
    stack.truncate(depth);
    return true;
  }
  deliverData(*next);
  return true;
}

void ScriptNetStreamCore::deliverDueData() {
  // A stream that only preloads hands on its data messages as they come, up to the end marker.
  if (preloadMode) {
    for (int32_t n = 0; n < kPreloadMessagesPerFrame && preloadMode && preloadNext(); n++) {
    }
    return;
  }
  // A stream that has not started its clock delivers what stands at its start; one that played to its end
  // (or carries data alone) delivers what is left.
  const uint32_t position = uint32_t(std::max(0, streamTimeMs()));
  const bool dataOnly = !hasAudioFormat() && !hasVideoCodec();
  const bool playedOut =
      events.drained.load() && streamTimeMs() >= std::max(lastVideoTimeFed.load(), lastAudioTimeFed.load());
  const bool ended = stopped || (sourceEnded() && (dataOnly || playedOut));
  // Without a buffer a data message is due as it comes; beside sound, at its time, unless the sound has
  // made no progress for more than kDirectDataWaitMs (it must not hold the data back for ever).
  const bool soundStands = int64_t(now()) - int64_t(lastPullAt.load()) > kDirectDataWaitMs;
  for (;;) {
    std::unique_ptr<RtmpMessage> due;
    if (directQueue.directMode.load()) {
      host::CriticalSectionLock hold(directQueue.lock);
      const RtmpMessage* head = directQueue.head(PlaybackBuffer::kData);
      if (!head || (hasAudioFormat() && head->timestamp() > position && !ended && !soundStands)) break;
      due = directQueue.pop(PlaybackBuffer::kData);
    } else {
      host::CriticalSectionLock hold(playbackBuffer.lock);
      const RtmpMessage* head = playbackBuffer.head(PlaybackBuffer::kData);
      if (!head || (head->timestamp() > position && !ended)) break;
      due = playbackBuffer.pop(PlaybackBuffer::kData);
    }
    if (!due || !owner) return;
    currentTime = std::max(currentTime, due->timestamp() / 1000.0);
    // The play-complete message waits for the end (a later one replaces it).
    if (!ended && isPlayCompleteMessage(*due)) {
      heldComplete_ = std::move(due);
      heldPlayComplete = true;
      continue;
    }
    deliverData(*due);
  }
  if (heldComplete_ && ended && owner) {
    const std::unique_ptr<RtmpMessage> complete = std::move(heldComplete_);
    heldPlayComplete = false;
    deliverData(*complete);
  }
}

void ScriptNetStreamCore::readValues(const uint8_t* bytes, int32_t length, int32_t limit,
                                     const std::function<void(korvex::Atom)>& each) {
  ScriptValueReader reader(owner->toplevel(), bytes, length, 0);
  reader.contentVersion = fileVersion;
  ScriptValueDecoder decoder(reader, 0);
  korvex::ExceptionFrame frame(owner->core(), korvex::ExceptionFrame::kHandle);
  try {
    for (int32_t n = 0; n < limit && reader.stream.position < reader.stream.size; n++) {
      const korvex::Atom v = decoder.readValue();
      if (reader.stream.overrun) break;
      each(v);
    }
    frame.endTry();
  } catch (const korvex::ScriptThrow& thrown) {
    frame.beginCatch();
    if (!thrown.exception->isCatchableByScript()) throw;
    // A malformed value ends the message where it stands.
  }
}

korvex::Atom ScriptNetStreamCore::storedValue(const std::vector<uint8_t>& copy, const char* name) {
  if (!owner || copy.empty()) return korvex::kNullObjectAtom;
  korvex::Atom values[3] = {};
  int32_t count = 0;
  readValues(copy.data(), int32_t(copy.size()), 3, [&](korvex::Atom v) { values[count++] = v; });
  if (count != 2 || !korvex::isString(values[0]) || textOf(owner->core()->atomToString(values[0])) != name)
    return korvex::kNullObjectAtom;
  return values[1];
}

void ScriptNetStreamCore::deliverData(const RtmpMessage& message) {
  CorePlayer* p = player();
  if (!p || !p->legacyBridge()) return;
  const uint8_t* bytes = message.payload();
  int32_t length = int32_t(message.length());
  // Type 15 carries a leading zero byte before its values.
  if (message.type() == rtmp::kDataAmf3) {
    if (length < 1 || bytes[0] != 0) return;
    bytes++;
    length--;
  }
  if (length <= 0) return;
  // The values are read as script values; each crosses to the callback as its wrapper, which converts back
  // to the same object, and stays reachable on the action stack while the handler runs.
  ActionScriptStack& stack = p->legacyBridge()->actionStack();
  const size_t depth = stack.depth();
  std::vector<korvex::Atom> raw;
  std::vector<ScriptAtom> values;
  readValues(bytes, length, kMaxDataValues, [&](korvex::Atom v) {
    raw.push_back(v);
    values.push_back(owner->toScriptAtom(v));
    stack.push(values.back());
  });
  if (raw.empty() || !korvex::isString(raw[0])) {
    stack.truncate(depth);
    return;
  }
  const std::string name = textOf(owner->core()->atomToString(raw[0]));
  korvex::Toplevel* toplevel = owner->toplevel();
  if (name == "onMetaData" || name == "onXMPData") {
    (name == "onMetaData" ? storedMetaData : storedXmpData).assign(bytes, bytes + length);
    if (name == "onMetaData" && raw.size() > 1 && korvex::isObject(raw[1]) && !korvex::isNull(raw[1])) {
      const auto field = [&](const char* key) {
        return korvex::AvmCore::toNumber(
            toplevel->getPublicProperty(reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(raw[1])),
                                        owner->core()->internStringLatin1(key)));
      };
      double rate = field("framerate");
      if (std::isnan(rate)) rate = field("videoframerate");
      applyMetaData(*this, field("width"), field("height"), rate);
    }
  }
  if (name == "|RtmpSampleAccess") {
    audioSampleAccess = raw.size() > 1 && raw[1] == korvex::kTrueAtom;
    videoSampleAccess = raw.size() > 2 && raw[2] == korvex::kTrueAtom;
  } else if (!name.empty() && !isReservedHandlerName(name)) {
    owner->invokeScriptCallback(name.c_str(), values.data() + 1, int32_t(values.size()) - 1, nullptr,
                                nullptr);
    // Newer content also hears of it as a NetDataEvent.
    if (owner && fileVersion >= 12) {
      korvex::AvmCore* core = owner->core();
      korvex::ScriptObject* info =
          korvex::ScriptObject::create(toplevel->objectVTable(), toplevel->objectClass()->prototypePtr());
      korvex::ArrayObject* args = korvex::ArrayClass::of(toplevel)->newArray();
      for (size_t i = 1; i < raw.size(); i++) args->push(raw[i]);
      toplevel->setPublicProperty(
          info, core->internStringLatin1("handler"),
          core->internStringUTF8(reinterpret_cast<const uint8_t*>(name.data()), int32_t(name.size()))
              ->toAtom());
      toplevel->setPublicProperty(info, core->internStringLatin1("args"), args->toAtom());
      owner->dispatchNetDataEvent(core->internStringLatin1("mediaTypeData"), false, false, info,
                                  message.timestamp() / 1000.0);
    }
  }
  stack.truncate(depth);
}

// ---- the script object

NetStreamObject::NetStreamObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
    : AVM1BridgeObject(vtable, delegate) {}

NetStreamObject::~NetStreamObject() {
  // The twin is this object's alone (nothing destroys legacy objects explicitly, so its release hook would
  // never run): the stream goes with its script object. The sweep may have freed the twin already, so it is
  // not touched.
  if (ScriptNetStreamCore* c = core_) {
    core_ = nullptr;
    c->owner = nullptr;
    c->scriptHandle = nullptr;
    delete c;
  }
}

bool NetStreamObject::gcTrace(QZgc::GC* gc, size_t cursor) {
  AVM1BridgeObject::gcTrace(gc, cursor);
  client.trace(gc);
  return false;
}

ScriptNetStreamCore* NetStreamObject::streamCore() const {
  return core_;
}

bool NetStreamObject::invokeScriptCallback(const char* name, const ScriptAtom* args, int32_t argc,
                                           korvex::ScriptObject* target, ScriptAtom* result) {
  korvex::ScriptObject* effective = !target || target == this ? clientOrSelf() : target;
  return AVM1BridgeObject::invokeScriptCallback(name, args, argc, effective, result);
}

korvex::ScriptObject* createNetStreamInstance(korvex::ScriptObject* classObject) {
  return korvex::createInstanceOf<NetStreamObject>(classObject);
}

}  // namespace coreplayer

// ---- the natives of vexil.net::NetStream

namespace scripts_platform::natives {

using coreplayer::CorePlayer;
using coreplayer::NetStreamObject;
using coreplayer::ScriptAtom;
using coreplayer::textOf;
using korvex::Atom;

namespace {

// The legacy stream check: the twin bound to its core, or Error 2154.
coreplayer::ScriptNetStreamCore* checkedCore(NetStreamObject* self) {
  coreplayer::ScriptObject* twin = self->legacyObject();
  coreplayer::ScriptNetStreamCore* core = self->streamCore();
  if (!twin || twin->kind != coreplayer::kObjectNetStream || !core || !self->player())
    self->toplevel()->throwError(coreplayer::kInvalidStream);
  return core;
}

// ArgumentError 2001: no argument where one is needed.
[[noreturn]] void throwTooFewArguments(NetStreamObject* self) {
  korvex::AvmCore* core = self->core();
  self->toplevel()->throwArgumentError(coreplayer::kTooFewArguments, core->internStringLatin1("0"),
                                       core->internStringLatin1("1"));
}

// The player's navigation check of a name to play, for the calling movie: a refusal throws the security
// violation of "NetStream.play".
void checkPlayNavigation(NetStreamObject* self, const std::string& name) {
  auto* playerToplevel = static_cast<coreplayer::PlayerToplevel*>(self->toplevel());
  coreplayer::ScriptPlayer* movie = playerToplevel->currentScriptPlayerOrThrow();
  const std::string contextUrl = movie ? movie->url : std::string();
  const coreplayer::UrlResolution url = coreplayer::resolveRequestUrl(name, contextUrl);
  const int32_t access =
      self->player()->checkNavigateUrlScheme(movie, url.url.c_str(), coreplayer::kDataRequest);
  if (access != coreplayer::kUrlAllowed)
    playerToplevel->throwSecurityViolation(access, "NetStream.play", contextUrl.c_str(), name.c_str());
}

}  // namespace

void NetStream_private_ctor(NetStreamObject* self, coreplayer::NetConnectionObject* connection,
                            korvex::String* peerID) {
  korvex::Toplevel* toplevel = self->toplevel();
  if (!connection) toplevel->throwNullArgumentError("connection");
  coreplayer::NetConnection* nc = connection->nativeConnection;
  if (!nc || !connection->legacyObject()) toplevel->throwArgumentError(coreplayer::kNotConnected);
  if (nc->peerToPeer()) {
    // Over the peer-to-peer transport every stream names its peer, group or role.
    if (!peerID)
      toplevel->throwErrorOfClass(korvex::kArgumentErrorClassIndex, korvex::kErrorClass,
                                  coreplayer::kConnectFailed, self->core()->internStringLatin1("null"));
  } else if (peerID && textOf(peerID) != "connectToQMS") {
    // Without a peer-to-peer link only the client-server specifiers stand.
    toplevel->throwErrorOfClass(korvex::kArgumentErrorClassIndex, korvex::kErrorClass,
                                coreplayer::kConnectFailed, peerID);
  }
  CorePlayer* p = self->player();
  coreplayer::LegacyBridge* bridge = p ? p->legacyBridge() : nullptr;
  if (!bridge) toplevel->throwError(coreplayer::kInvalidStream);
  auto* playerToplevel = static_cast<coreplayer::PlayerToplevel*>(toplevel);
  QZgc::GCObject* security = playerToplevel->currentSecurityContextOrThrow();
  coreplayer::ScriptPlayer* movie = playerToplevel->currentScriptPlayerOrThrow();
  coreplayer::ScriptObject* twin = bridge->createScriptObject();
  twin->setSecurityContext(security, nullptr);
  self->legacyClassId = coreplayer::kLegacyNetStreamClass;
  self->setLegacyObject(twin);
  self->encoding = connection->encoding;
  const Atom args[3] = {self->toAtom(), connection->toAtom(),
                        peerID ? peerID->toAtom() : korvex::kNullObjectAtom};
  self->invoke(coreplayer::kStreamConstruct, args, 3);
  if (auto* core = dynamic_cast<coreplayer::ScriptNetStreamCore*>(coreplayer::NetStreamCore::of(twin))) {
    self->bindCore(core);
    core->owner = self;
    core->contextUrl = movie ? movie->url : std::string();
  }
  coreplayer::announceToMonitors(self);
}

// The legacy object a script Microphone or Camera in the first argument is bound to, as a legacy value;
// undefined for anything else.
template <typename Source>
coreplayer::ScriptAtom boundLegacy(Atom* args, uint32_t argsCount) {
  auto* source =
      argsCount > 0 && korvex::isObject(args[0])
          ? dynamic_cast<Source*>(reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(args[0])))
          : nullptr;
  coreplayer::ScriptObject* legacy = source ? source->legacy.get() : nullptr;
  return legacy ? coreplayer::objectAtom(legacy) : coreplayer::kUndefinedValue;
}

Atom NetStream_private_invoke(NetStreamObject* self, uint32_t index, Atom* args, uint32_t argsCount) {
  coreplayer::ScriptNetStreamCore* stream = checkedCore(self);
  // The script Microphone and Camera stand for the legacy ones they are bound to; anything else lets go.
  if (index == coreplayer::kStreamAttachAudio) {
    stream->attachMicrophone(boundLegacy<coreplayer::MicrophoneObject>(args, argsCount));
    return korvex::kUndefinedAtom;
  }
  if (index == coreplayer::kStreamAttachVideo) {
    const int32_t snapshot = argsCount > 1 ? korvex::AvmCore::toInt32(args[1]) : -1;
    stream->attachCamera(boundLegacy<coreplayer::CameraObject>(args, argsCount), snapshot);
    return korvex::kUndefinedAtom;
  }
  return self->invoke(index, args, argsCount);
}

Atom NetStream_private_invokeWithArgsArray(NetStreamObject* self, uint32_t index, korvex::ArrayObject* args) {
  checkedCore(self);
  return self->invokeWithArgsArray(index, args);
}

void NetStream_play(NetStreamObject* self, Atom* arguments, uint32_t argumentsCount) {
  korvex::Toplevel* toplevel = self->toplevel();
  korvex::AvmCore* core = self->core();
  if (argumentsCount == 0) throwTooFewArguments(self);
  auto* playerToplevel = static_cast<coreplayer::PlayerToplevel*>(toplevel);
  coreplayer::ScriptNetStreamCore* stream = checkedCore(self);
  coreplayer::NetConnection* nc = stream->connection();
  if (!nc) return;
  coreplayer::ScriptPlayer* movie = playerToplevel->currentScriptPlayerOrThrow();
  const bool isText = korvex::isString(arguments[0]);
  const int32_t version = movie ? int32_t(movie->swfVersion) : 0;
  if (nc->nullConnection && (version < 10 || isText)) {
    korvex::String* nameText = core->atomToString(arguments[0]);
    const std::string name = textOf(nameText);
    if (coreplayer::matchPrefixNoCaseSkipSpace(name.c_str(), "asfunction:"))
      toplevel->throwError(korvex::kSecurityErrorClass, coreplayer::kAsfunctionRefused, nameText);
    checkPlayNavigation(self, name);
  }
  // "play", no responder, the name, start and length in milliseconds, the reset flag.
  std::vector<Atom> args = {self->toAtom(), core->internStringLatin1("play")->toAtom(),
                            korvex::kNullObjectAtom, arguments[0]};
  for (uint32_t i = 1; i < argumentsCount && i < 4; i++)
    args.push_back(i < 3 ? core->doubleToAtom(korvex::AvmCore::toNumber(arguments[i]) * 1000) : arguments[i]);
  self->invoke(coreplayer::kStreamCall, args.data(), uint32_t(args.size()));
}

namespace {

// The options' stream name (and whether it is a stop transition), or false when the options name no
// stream to play.
bool playOptionsName(NetStreamObject* self, korvex::ScriptObject* options, Atom* name, bool* stop) {
  korvex::Toplevel* toplevel = self->toplevel();
  korvex::AvmCore* core = self->core();
  const Atom transition = toplevel->getPublicProperty(options, core->internStringLatin1("transition"));
  *stop =
      korvex::isString(transition) && strcasecmp(textOf(core->atomToString(transition)).c_str(), "stop") == 0;
  *name = toplevel->getPublicProperty(options, core->internStringLatin1("streamName"));
  return *stop || (korvex::isString(*name) && !korvex::isNull(*name));
}

// Forwards the named command with the options as its one argument, converted deeply to a legacy object of
// their fields (the declared fields are no dynamic properties, which are all a conversion copies).
void forwardWithOptions(NetStreamObject* self, const char* command, korvex::ScriptObject* options) {
  korvex::Toplevel* toplevel = self->toplevel();
  korvex::AvmCore* core = self->core();
  CorePlayer* p = self->player();
  coreplayer::ScriptObject* twin = self->legacyObject();
  const coreplayer::NativeHandler dispatcher = coreplayer::legacyNativeClass(self->legacyClassId);
  if (!p || !p->legacyBridge() || !twin || !dispatcher) return;
  korvex::ScriptObject* plain =
      korvex::ScriptObject::create(toplevel->objectVTable(), toplevel->objectClass()->prototypePtr());
  for (const char* field : {"streamName", "oldStreamName", "start", "len", "offset", "transition"}) {
    korvex::String* name = core->internStringLatin1(field);
    toplevel->setPublicProperty(plain, name, toplevel->getPublicProperty(options, name));
  }
  // The values stay reachable on the action stack while the dispatcher runs.
  coreplayer::ActionScriptStack& stack = p->legacyBridge()->actionStack();
  const size_t depth = stack.depth();
  coreplayer::PointerHashtable map(16);
  ScriptAtom args[4] = {};
  args[0] = self->toScriptAtom(self->toAtom());
  stack.push(args[0]);
  args[1] = self->toScriptAtom(core->internStringLatin1(command)->toAtom());
  stack.push(args[1]);
  args[2] = coreplayer::kNullValue;
  args[3] = coreplayer::AVM1Bridge::toScriptAtom(static_cast<coreplayer::PlayerAvmCore*>(core),
                                                 plain->toAtom(), &map);
  stack.push(args[3]);
  coreplayer::AVM1Bridge::callLegacyNative(p, twin->getSecurityContext(), dispatcher, twin, self,
                                           coreplayer::kStreamCall, args, 4);
  stack.truncate(depth);
}

}  // namespace

void NetStream_play2(NetStreamObject* self, coreplayer::NetStreamPlayOptionsObject* options) {
  if (!options) throwTooFewArguments(self);
  Atom name = korvex::kUndefinedAtom;
  bool stop = false;
  if (!playOptionsName(self, options, &name, &stop)) return;
  coreplayer::ScriptNetStreamCore* stream = checkedCore(self);
  coreplayer::NetConnection* nc = stream->connection();
  if (!nc) return;
  if (nc->nullConnection && !stop) checkPlayNavigation(self, textOf(self->core()->atomToString(name)));
  forwardWithOptions(self, "play2", options);
}

void NetStream_preloadEmbeddedData(NetStreamObject* self, coreplayer::NetStreamPlayOptionsObject* options) {
  if (!options) throwTooFewArguments(self);
  coreplayer::ScriptNetStreamCore* stream = checkedCore(self);
  coreplayer::NetConnection* nc = stream->connection();
  if (!nc) return;
  if (!nc->nullConnection) self->toplevel()->throwError(coreplayer::kIncorrectSequence);
  // The file is read as for play, but only its data messages reach the stream, up to the end marker.
  stream->preloadMode = true;
  forwardWithOptions(self, "loadMetadata", options);
}

void NetStream_private_onResult(NetStreamObject* self, int32_t streamId) {
  if (!self->legacyObject()) self->toplevel()->throwError(coreplayer::kInvalidStream);
  const Atom args[2] = {self->toAtom(), korvex::intToAtom(streamId)};
  self->invoke(coreplayer::kStreamSetStreamId, args, 2);
}

void NetStream_dispose(NetStreamObject* self) {
  checkedCore(self)->dispose();
}

coreplayer::SoundTransformObject* NetStream_get_soundTransform(NetStreamObject* self) {
  coreplayer::SoundTransformObject* transform = coreplayer::newSoundTransform(self);
  coreplayer::ScriptNetStreamCore* stream = checkedCore(self);
  coreplayer::fromSoundXform(stream->soundTransform(), transform);
  return transform;
}

void NetStream_set_soundTransform(NetStreamObject* self, coreplayer::SoundTransformObject* transform) {
  if (!transform) return;
  checkedCore(self)->setSoundTransform(coreplayer::toSoundXform(*transform));
}

bool NetStream_get_useHardwareDecoder(NetStreamObject* self) {
  return checkedCore(self)->useHardwareDecoder;
}

void NetStream_set_useHardwareDecoder(NetStreamObject* self, bool value) {
  coreplayer::ScriptNetStreamCore* stream = checkedCore(self);
  // Only until playback chose its decoder.
  if (!stream->decoderChoiceOpen) self->toplevel()->throwError(coreplayer::kIncorrectSequence);
  stream->useHardwareDecoder = value;
}

bool NetStream_get_useJitterBuffer(NetStreamObject* self) {
  coreplayer::ScriptNetStreamCore* stream = checkedCore(self);
  // The speech codecs (G.711 A-law and mu-law, Speex) always have one.
  const uint32_t codec = uint32_t(stream->playedAudioFormat()) >> 4;
  return stream->jitterBuffer || codec == 7 || codec == 8 || codec == 11;
}

void NetStream_set_useJitterBuffer(NetStreamObject* self, bool value) {
  checkedCore(self)->jitterBuffer = value;
}

korvex::ScriptObject* NetStream_get_videoStreamSettings(NetStreamObject*) {
  return nullptr;
}

void NetStream_set_videoStreamSettings(NetStreamObject*, korvex::ScriptObject*) {}

korvex::ArrayObject* NetStream_get_peerStreams(NetStreamObject* self) {
  // The streams serving the peers that subscribe to a direct publisher.
  korvex::ArrayObject* out = korvex::ArrayClass::of(self->toplevel())->newArray();
  coreplayer::ScriptNetStreamCore* core = self->streamCore();
  if (!core) return out;
  for (coreplayer::NetStreamCore* s : core->subscriberList()) {
    auto* subscriber = dynamic_cast<coreplayer::ScriptNetStreamCore*>(s);
    if (subscriber && subscriber->owner) out->push(subscriber->owner->toAtom());
  }
  return out;
}

korvex::ScriptObject* NetStream_get_multicastInfo(NetStreamObject* self) {
  checkedCore(self);
  return nullptr;
}

namespace {

// The check of the peer-to-peer settings: a stream (else Error 2154) whose connection has a connected
// script object (else ArgumentError 2126). A connection here never has a peer-to-peer link, so the settings
// read 0 and take nothing.
coreplayer::ScriptNetStreamCore* checkedPeerSettings(NetStreamObject* self) {
  coreplayer::ScriptNetStreamCore* stream = checkedCore(self);
  coreplayer::NetConnection* nc = stream->connection();
  if (!nc || !nc->legacyObject() || !nc->connected())
    self->toplevel()->throwArgumentError(coreplayer::kNotConnected);
  return stream;
}

// The sample access settings need a publishing stream over a peer-to-peer link in direct-connection mode:
// here always ArgumentError 2154.
[[noreturn]] void refuseSampleAccess(NetStreamObject* self) {
  checkedPeerSettings(self);
  self->toplevel()->throwArgumentError(coreplayer::kInvalidStream);
}

// farID, nearNonce and farNonce: the dispatcher's answer as a string, null without one.
korvex::String* peerText(NetStreamObject* self, uint32_t method) {
  coreplayer::ScriptNetStreamCore* stream = checkedCore(self);
  coreplayer::NetConnection* nc = stream->connection();
  if (!nc || !nc->legacyObject() || !nc->connected())
    self->toplevel()->throwArgumentError(coreplayer::kNotConnected);
  const Atom answer = self->invoke(method, nullptr, 0);
  return korvex::isString(answer) ? self->core()->atomToString(answer) : nullptr;
}

}  // namespace

double NetStream_get_multicastPushNeighborLimit(NetStreamObject* self) {
  checkedPeerSettings(self);
  return 0;
}
void NetStream_set_multicastPushNeighborLimit(NetStreamObject* self, double) {
  checkedPeerSettings(self);
}
double NetStream_get_multicastWindowDuration(NetStreamObject* self) {
  checkedPeerSettings(self);
  return 0;
}
void NetStream_set_multicastWindowDuration(NetStreamObject* self, double) {
  checkedPeerSettings(self);
}
double NetStream_get_multicastRelayMarginDuration(NetStreamObject* self) {
  checkedPeerSettings(self);
  return 0;
}
void NetStream_set_multicastRelayMarginDuration(NetStreamObject* self, double) {
  checkedPeerSettings(self);
}
double NetStream_get_multicastAvailabilityUpdatePeriod(NetStreamObject* self) {
  checkedPeerSettings(self);
  return 0;
}
void NetStream_set_multicastAvailabilityUpdatePeriod(NetStreamObject* self, double) {
  checkedPeerSettings(self);
}
double NetStream_get_multicastFetchPeriod(NetStreamObject* self) {
  checkedPeerSettings(self);
  return 0;
}
void NetStream_set_multicastFetchPeriod(NetStreamObject* self, double) {
  checkedPeerSettings(self);
}
bool NetStream_get_multicastAvailabilitySendToAll(NetStreamObject* self) {
  checkedPeerSettings(self);
  return false;
}
void NetStream_set_multicastAvailabilitySendToAll(NetStreamObject* self, bool) {
  checkedPeerSettings(self);
}

bool NetStream_get_audioSampleAccess(NetStreamObject* self) {
  refuseSampleAccess(self);
}
void NetStream_set_audioSampleAccess(NetStreamObject* self, bool) {
  refuseSampleAccess(self);
}
bool NetStream_get_videoSampleAccess(NetStreamObject* self) {
  refuseSampleAccess(self);
}
void NetStream_set_videoSampleAccess(NetStreamObject* self, bool) {
  refuseSampleAccess(self);
}

korvex::String* NetStream_get_farID(NetStreamObject* self) {
  return peerText(self, coreplayer::kStreamGetFarId);
}
korvex::String* NetStream_get_nearNonce(NetStreamObject* self) {
  return peerText(self, coreplayer::kStreamGetNearNonce);
}
korvex::String* NetStream_get_farNonce(NetStreamObject* self) {
  return peerText(self, coreplayer::kStreamGetFarNonce);
}

bool NetStream_get_audioReliable(NetStreamObject* self) {
  return checkedCore(self)->audioReliable != 0;
}
void NetStream_set_audioReliable(NetStreamObject* self, bool reliable) {
  coreplayer::ScriptNetStreamCore* stream = checkedCore(self);
  stream->audioReliable = reliable;
  stream->reliableSetByScript |= 1;
}
bool NetStream_get_videoReliable(NetStreamObject* self) {
  return checkedCore(self)->videoReliable != 0;
}
void NetStream_set_videoReliable(NetStreamObject* self, bool reliable) {
  coreplayer::ScriptNetStreamCore* stream = checkedCore(self);
  stream->videoReliable = reliable;
  stream->reliableSetByScript |= 2;
}
bool NetStream_get_dataReliable(NetStreamObject* self) {
  return checkedCore(self)->dataReliable != 0;
}
void NetStream_set_dataReliable(NetStreamObject* self, bool reliable) {
  coreplayer::ScriptNetStreamCore* stream = checkedCore(self);
  stream->dataReliable = reliable;
  stream->reliableSetByScript |= 4;
}

void NetStream_appendBytes(NetStreamObject* self, korvex::ByteArrayObject* bytes) {
  coreplayer::ScriptNetStreamCore* stream = checkedCore(self);
  if (!stream->dataGeneration() || !bytes) self->toplevel()->throwTypeError(coreplayer::kInvalidArgument);
  const uint32_t length = bytes->array().length();
  if (length == 0) return;
  // The parse reads a copy: a handler it calls may change the array.
  const std::vector<uint8_t> copy(bytes->array().bytes(), bytes->array().bytes() + length);
  std::vector<coreplayer::AppendSeekPoint> seekPoints;
  {
    const coreplayer::NetStreamCore::MainThreadScope mainThread(*stream);
    stream->appendParser.appendBytes(copy.data(), copy.size());
    seekPoints = stream->appendParser.takeSeekPoints();
  }
  // The client hears of the seek points once the parse is over (the handler may even close the stream).
  korvex::AvmCore* core = self->core();
  coreplayer::ActionScriptStack& stack = self->player()->legacyBridge()->actionStack();
  for (const coreplayer::AppendSeekPoint& point : seekPoints) {
    // The values stay reachable on the action stack while the handler runs.
    const size_t depth = stack.depth();
    ScriptAtom args[2] = {self->toScriptAtom(core->doubleToAtom(point.time / 1000.0)),
                          self->toScriptAtom(core->doubleToAtom(double(point.position)))};
    stack.push(args[0]);
    stack.push(args[1]);
    self->invokeScriptCallback("onSeekPoint", args, 2, nullptr, nullptr);
    stack.truncate(depth);
  }
}

void NetStream_appendBytesAction(NetStreamObject* self, korvex::String* action) {
  coreplayer::ScriptNetStreamCore* stream = checkedCore(self);
  const std::string text = action ? textOf(action) : std::string();
  const bool begin = text == "resetBegin";
  const bool seek = text == "resetSeek";
  const bool end = text == "endSequence";
  if (!stream->dataGeneration() || !action || !(begin || seek || end))
    self->toplevel()->throwTypeError(coreplayer::kInvalidArgument);
  const coreplayer::NetStreamCore::MainThreadScope mainThread(*stream);
  if (end)
    stream->appendParser.endSequence();
  else
    stream->appendParser.reset(begin);
}

korvex::ScriptObject* NetStream_get_info(NetStreamObject* self) {
  coreplayer::ScriptNetStreamCore* stream = checkedCore(self);
  korvex::AvmCore* core = self->core();
  korvex::ClassClosure* cls = static_cast<coreplayer::PlayerToplevel*>(self->toplevel())
                                  ->platformClass(scripts_platform_ids::kClass_NetStreamInfo);
  const std::array<double, 20> numbers = stream->infoValues();
  const auto text = [&](const std::string& t) {
    return t.empty()
               ? korvex::kNullObjectAtom
               : core->newStringUTF8(reinterpret_cast<const uint8_t*>(t.data()), int32_t(t.size()))->toAtom();
  };
  Atom argv[26];
  argv[0] = cls->toAtom();
  for (size_t i = 0; i < numbers.size(); i++) argv[1 + i] = core->doubleToAtom(numbers[i]);
  argv[21] = stream->storedValue(stream->storedMetaData, "onMetaData");
  argv[22] = stream->storedValue(stream->storedXmpData, "onXMPData");
  argv[23] = text(stream->connectionUri);
  argv[24] = text(stream->streamName);
  bool recorded;
  {
    host::CriticalSectionLock hold(stream->playbackBuffer.lock);
    recorded = stream->playbackBuffer.recordedStream;
  }
  argv[25] = korvex::booleanAtom(!recorded);
  return reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(cls->construct(25, argv)));
}

Atom NetStream_get_client(NetStreamObject* self) {
  return self->clientOrSelf()->toAtom();
}

void NetStream_set_client(NetStreamObject* self, Atom object) {
  coreplayer::AVM1BridgeObject::storeClient(self, self->client, object);
}

uint32_t NetStream_get_objectEncoding(NetStreamObject* self) {
  return self->encoding;
}

bool NetStream_get_checkPolicyFile(NetStreamObject* self) {
  return self->invoke(coreplayer::kStreamCheckPolicyFileGet, nullptr, 0) == korvex::kTrueAtom;
}

void NetStream_set_checkPolicyFile(NetStreamObject* self, bool state) {
  const Atom value = state ? korvex::kTrueAtom : korvex::kFalseAtom;
  self->invoke(coreplayer::kStreamCheckPolicyFileSet, &value, 1);
}

}  // namespace scripts_platform::natives
