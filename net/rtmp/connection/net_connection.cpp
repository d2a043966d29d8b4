#include "net/rtmp/connection/net_connection.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "net/rtmp/connection/connect_url.h"
#include "net/rtmp/connection/legacy_values.h"
#include "net/rtmp/connection/remoting_batch.h"
#include "net/rtmp/legacy_amf0_serializer.h"
#include "net/rtmp/rtmp_protocol.h"
#include "net/url/url_resolution.h"
#include "platform/host/clock.h"
#include "platform/host/globals/admin_settings.h"
#include "platform/host/globals/ct_globals.h"
#include "platform/host/thread_util.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/legacy/native_classes.h"
#include "player/core/player/core_player.h"
#include "player/core/player/current_context_scope.h"
#include "player/core/player/player_globals.h"
#include "player/core/player/url_access.h"
#include "player/movie/timeline/script_player.h"
#include "vm/core/number_conversion.h"
#include "vm/core/script_object.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

namespace {

enum Method : uint64_t {
  kConnect = 0,
  kClose = 1,
  kCall = 2,
  kAddHeader = 3,
  kProxyType = 4,
  kUsingTls = 5,
  kProtocol = 6,
  kNearId = 7,
  kFarId = 8,
  kNearNonce = 9,
  kFarNonce = 10,
  kConstruct = 200,
  kScriptConnect = 300,
};

// Capability bit 5 of the server's connect result: the connection stays while its streams do.
constexpr int32_t kStreamsOutliveConnection = 1 << 5;
// The command queue's chunk stream as the sender weighs it.
constexpr int32_t kCommandWeight = 10;
constexpr int32_t kCommandClass = 2;

ScriptObject* thisObject(const NativeCallInfo& call) {
  return atomObject(call.thisValue);
}

int32_t versionOf(CorePlayer* p) {
  return p->contentVersion();
}

ScriptAtom text(LegacyBridge& bridge, const char* t, int32_t version) {
  return stringAtom(VexilString16::fromUtf8(bridge.host().strings(), t, version).rep());
}

void put(LegacyBridge& bridge, ScriptObject* o, const char* name, ScriptAtom value, int32_t version) {
  o->setSlot(bridge.cstringToNameAtom(name, version), value, 0);
}

using legacy_values::property;
using legacy_values::textOf;

bool startsWithNoCase(const std::string& s, const char* prefix) {
  const size_t n = std::strlen(prefix);
  return s.size() >= n && strncasecmp(s.c_str(), prefix, n) == 0;
}

// Kind 15, or a plain object whose first prototype that is not plain has kind 15.
bool isNetConnectionObject(LegacyBridge& bridge, ScriptObject* o) {
  for (int32_t depth = 0; o && depth < 256; depth++) {
    if (o->kind == kObjectNetConnection) return true;
    if (o->kind != kObjectPlain) return false;
    o = atomObject(property(bridge, o, "__proto__"));
  }
  return false;
}

// The legacy "System" object when it is an object, else the global object.
ScriptObject* legacySystemObject(LegacyBridge& bridge) {
  ScriptObject* global = bridge.host().globalObject();
  ScriptObject* system = atomObject(property(bridge, global, "System"));
  return system ? system : global;
}

// Calls the object's method of that name with one argument; whether there was a function to call, and its
// result in *result.
bool callWithOne(LegacyBridge& bridge, ScriptObject* target, const char* name, ScriptAtom arg,
                 ScriptAtom* result) {
  if (!target || target->isDestroyed() || !atomObject(property(bridge, target, name))) return false;
  ActionScriptStack& stack = bridge.actionStack();
  const size_t depth = stack.depth();
  stack.push(arg);
  bridge.callMethodByName(target, name, 1, kCallPlain);
  if (result) *result = stack.depth() > depth ? stack.peek(0) : kUndefinedValue;
  stack.truncate(depth);
  bridge.finishActionBatch();
  return true;
}

// A status for a script object that has no connection (a connect that failed before one was made).
void postDetachedStatus(CorePlayer* p, ScriptObject* self, const char* code) {
  LegacyBridge& bridge = *p->legacyBridge();
  const int32_t version = versionOf(p);
  ScriptObject* info = bridge.createScriptObject();
  bridge.attachClassByName(info, "Object", false);
  put(bridge, info, "code", text(bridge, code, version), version);
  put(bridge, info, "level", text(bridge, "error", version), version);
  if (!callWithOne(bridge, self, "onStatus", objectAtom(info), nullptr))
    callWithOne(bridge, legacySystemObject(bridge), "onStatus", objectAtom(info), nullptr);
}

// The host, the port (-1 when the URL names none) and the application path (without its leading "/") of a
// normalised connect URL; a text without "//" is its own host.
struct ConnectTarget {
  std::string host;
  int32_t port = -1;
  std::string app;
};

ConnectTarget targetOf(const char* url) {
  ConnectTarget t;
  const char* authority = std::strstr(url, "//");
  if (!authority) {
    t.host = url;
    return t;
  }
  VexilString host;
  const char* rest = UrlResolution::splitHostPort(authority + 2, &host, &t.port);
  t.host = host.c_str();
  if (rest) t.app = *rest == '/' ? rest + 1 : rest;
  return t;
}

// A number option: its value when it is a number, else the default.
double numberOption(ScriptAtom value, double fallback) {
  const uint32_t kind = atomKind(value);
  return kind == kKindInteger || kind == kKindNumber ? atomDouble(value) : fallback;
}

// A flag option: a boolean true or a number other than 0.
bool flagOption(ScriptAtom value) {
  const uint32_t kind = atomKind(value);
  if (kind == kKindBoolean) return atomBool(value);
  return (kind == kKindInteger || kind == kKindNumber) && atomDouble(value) != 0;
}

// The connect options, each read only when it has the right kind.
ConnectOptions connectOptionsOf(CorePlayer* p, ScriptObject* self) {
  LegacyBridge& bridge = *p->legacyBridge();
  ConnectOptions o;
  auto isText = [](ScriptAtom v) { return atomString(v) != nullptr; };
  if (const ScriptAtom v = property(bridge, self, "contentType"); isText(v))
    o.contentType = textOf(bridge, v);
  if (const ScriptAtom v = property(bridge, self, "proxyType"); isText(v))
    o.proxyType = proxyTypeCode(textOf(bridge, v).c_str());
  o.combinePackets = flagOption(property(bridge, self, "combinePackets"));
  o.vpadPort = korvex::doubleToInt32(numberOption(property(bridge, self, "vpadPort"), 67));
  if (const ScriptAtom v = property(bridge, self, "uri"); isText(v)) o.vpadUri = textOf(bridge, v);
  o.vpadZone = korvex::doubleToInt32(numberOption(property(bridge, self, "vpadZone"), -1));
  o.vpadOnly = flagOption(property(bridge, self, "vpadOnly"));
  o.vpadWait =
      korvex::doubleToInt32(numberOption(property(bridge, self, "vpadWait"), o.vpadOnly ? 250 : 100));
  o.contentVersion = versionOf(p);
  return o;
}

ScriptAtom connectNative(CorePlayer* p, ScriptObject* self, const NativeCallInfo& call,
                         NetConnectionScriptOwner* owner) {
  LegacyBridge& bridge = *p->legacyBridge();
  if (call.argc < 1) return kUndefinedValue;
  NetConnectionList* list = NetConnectionList::of(p);
  if (NetConnection* old = NetConnection::of(self)) {
    if (old->inStatusDispatch) return kUndefinedValue;
    // Closed and let go; the service destroys it (this may run inside one of its own callbacks).
    old->reportClosed();
    old->unbind();
    if (old->io()) old->io()->shutdown(true);
  }
  const int32_t version = versionOf(p);
  const ScriptAtom urlValue = call.args[0];
  const std::string url = textOf(bridge, urlValue);
  self->removeOwn(bridge.cstringToNameAtom("vpadInfo", version), version >= 7);
  put(bridge, self, "uri", text(bridge, url.c_str(), version), version);
  if (url.empty() || !isNetConnectionObject(bridge, self)) return kFalseValue;
  if (version >= 8 && (startsWithNoCase(url, "rtmpe:") || startsWithNoCase(url, "rtmpte:"))) {
    postDetachedStatus(p, self, "NetConnection.Connect.Failed");
    return kFalseValue;
  }
  const int32_t protocol = connectProtocolIndex(url.c_str());
  const bool isNull = plainAtom(urlValue) == kNullValue || plainAtom(urlValue) == kUndefinedValue;
  VexilString normalized;
  UrlResolution movieUrl;
  if (ScriptPlayer* root = p->rootMovie()) movieUrl = UrlResolution(root->url.c_str(), nullptr, false);
  if (!isNull && !normalizeConnectUrl(url.c_str(), movieUrl, &normalized) &&
      strcasecmp(url.c_str(), "rtmfp:")) {
    postDetachedStatus(p, self, "NetConnection.Connect.Failed");
    return kFalseValue;
  }
  NetConnection* nc = list->add(std::make_unique<NetConnection>(*list, self));
  if (owner) nc->bindScriptOwner(owner);
  nc->protocolIndex = protocol;
  nc->nullConnection = isNull;
  nc->remoting = !isNull && protocol == kProtocolRemoting;
  // Exactly "rtmfp:" names no server: the serverless connection reaches no URL, so there is none to check.
  const bool serverless = strcasecmp(url.c_str(), "rtmfp:") == 0;
  if (!isNull && !serverless) {
    if (startsWithNoCase(url, "asfunction:") ||
        p->checkNavigateUrlScheme(p->rootMovie(), normalized.c_str(), kDataRequest) != kUrlAllowed) {
      nc->postStatus("NetConnection.Connect.Failed", "error", nullptr, nullptr, false);
      list->destroy(nc);
      return kFalseValue;
    }
  }
  nc->connectUri = url;
  if (nc->remoting) nc->gatewayUrl = normalized.c_str();
  if (isNull) {
    nc->reportConnected(true);
    return kTrueValue;
  }
  if (nc->remoting) return kTrueValue;  // the calls go into remoting batches
  const ConnectTarget target = targetOf(normalized.c_str());
  if (!serverless) {
    nc->setUrgentMessage(nc->buildConnectCommand(url, target.app, call.args + 1, call.argc - 1, false));
    nc->nextTransactionId = 2;
  }
  if (protocol == kProtocolRtmfp) nc->ensurePeerConnection();
  if (!nc->io()->startConnect(target.host.c_str(), target.port, protocol, connectOptionsOf(p, self))) {
    nc->postStatus("NetConnection.Connect.Failed", "error", nullptr, nullptr, false);
    list->destroy(nc);
    return kFalseValue;
  }
  return kTrueValue;
}

ScriptAtom queryNative(CorePlayer* p, ScriptObject* self, uint64_t method) {
  NetConnection* nc = NetConnection::of(self);
  if (!nc || !nc->connected()) return kUndefinedValue;
  LegacyBridge& bridge = *p->legacyBridge();
  const int32_t version = versionOf(p);
  switch (method) {
    case kProxyType:
      return text(bridge, nc->io()->proxyTypeName(), version);
    case kUsingTls:
      return boolAtom(nc->io()->usingTls());
    case kProtocol:
      return text(bridge, nc->protocolIndex == kProtocolRtmfp ? "rtmfp" : nc->io()->protocolName(), version);
    case kNearId:
    case kFarId: {
      RtmfpConnection* peer = nc->ensurePeerConnection();
      return text(bridge, (method == kNearId ? peer->nearId() : peer->farId()).c_str(), version);
    }
    case kNearNonce:
    case kFarNonce: {
      RtmfpConnection* peer = nc->io()->peerSession();
      const bool running = peer && peer->state() == RtmfpConnection::kRunning;
      const std::string nonce = !running ? "" : method == kNearNonce ? peer->nearNonce() : peer->farNonce();
      return text(bridge, nonce.c_str(), version);
    }
    default:
      return kUndefinedValue;
  }
}

}  // namespace

// ---- NetConnection

NetConnection::NetConnection(NetConnectionList& list, ScriptObject* legacyObject)
    : QZgc::GCRoot(list.player()->gc, true),
      list_(list),
      player_(list.player()),
      legacyObject_(legacyObject),
      io_(std::make_unique<NetConnectionIO>(&list, &list.player()->threads)),
      commandQueue_(std::make_unique<RtmpMessageQueue>(this)) {
  commandQueue_->registerWith(io_->sender(), kCommandWeight, kCommandClass);
  io_->attach(commandQueue_.get(), &streams_);
  io_->setStatusSink([this](const char* code) { postPendingStatus(code); });
  legacyObject_->setNativeData(reinterpret_cast<uintptr_t>(this));
  legacyObject_->setReleaseHook(&NetConnection::released);
}

NetConnection::~NetConnection() {
  batches_.clear();
  // Streams still linked let go of the connection (and of their flows on its sender) first.
  for (NetStreamChannel* stream : streams_.snapshot()) stream->dropConnectionStreams();
  detachSharedObjects();
  unbind();
  // Unbound first: a group that goes with the connection announces nothing.
  destroyGroups();
  statusFifo_.clear();
  pendingCalls_.clear();
  if (io_) {
    io_->shutdown(true);
    io_->detach();
    commandQueue_.reset();
    list_.retire(std::move(io_));
  }
}

bool NetConnection::gcTrace(QZgc::GC* gc, size_t) {
  for (const PendingCall& c : pendingCalls_) gc->markItem(c.responder);
  ownerObject_.trace(gc);
  if (list_.servicing() && legacyObject_) gc->markItem(legacyObject_);
  return false;
}

NetConnection* NetConnection::of(ScriptObject* object) {
  if (!object) return nullptr;
  ObjectAuxiliary* aux = object->auxiliaryRecord(false);
  if (!aux || aux->releaseHook != &NetConnection::released) return nullptr;
  return reinterpret_cast<NetConnection*>(aux->nativeData());
}

void NetConnection::released(ScriptObject* object, uintptr_t nativeData) {
  auto* nc = reinterpret_cast<NetConnection*>(nativeData);
  if (!nc || nc->legacyObject_ != object) return;
  nc->legacyObject_ = nullptr;
  if (nc->io_) nc->io_->shutdown(true);
}

void NetConnection::unbind() {
  releaseScriptOwner();
  if (!legacyObject_) return;
  if (of(legacyObject_) == this) {
    legacyObject_->setReleaseHook(nullptr);
    legacyObject_->setNativeData(0);
  }
  legacyObject_ = nullptr;
}

RtmpQueueOwner::Urgent NetConnection::takeUrgent(std::unique_ptr<RtmpMessage>* message) {
  host::CriticalSectionLock hold(urgentLock_);
  if (urgent_) {
    *message = std::move(urgent_);
    urgentHeld_ = true;
    return Urgent::kMessage;
  }
  return urgentHeld_ ? Urgent::kHeld : Urgent::kNone;
}

void NetConnection::clearUrgent() {
  {
    host::CriticalSectionLock hold(urgentLock_);
    urgent_.reset();
    urgentHeld_ = false;
  }
  wakeSender();
}

void NetConnection::setUrgentMessage(std::unique_ptr<RtmpMessage> message) {
  {
    host::CriticalSectionLock hold(urgentLock_);
    urgent_ = std::move(message);
    urgentHeld_ = false;
  }
  wakeSender();
}

bool NetConnection::connected() {
  if (!legacyObject_) return false;
  return plainAtom(property(*player_->legacyBridge(), legacyObject_, "isConnected")) == kTrueValue;
}

bool NetConnection::postStatus(const char* code, const char* level, const char* description,
                               ScriptObject* info, bool wantReturn, const char* details) {
  ScriptObject* self = legacyObject_;
  if (!self || self->isDestroyed()) return false;
  if (scriptOwner_) {
    const ScriptAtom infoAtom = objectAtom(info);
    const bool prevented =
        scriptOwner_->postStatus(code, level, description, details, info ? &infoAtom : nullptr);
    return wantReturn && prevented;
  }
  return postLegacyStatus(player_, self, code, level, description, info, wantReturn, details);
}

bool postLegacyStatus(CorePlayer* player, ScriptObject* self, const char* code, const char* level,
                      const char* description, ScriptObject* info, bool wantReturn, const char* details,
                      NetConnection* errorsTo) {
  if (!player || !self || self->isDestroyed()) return false;
  LegacyBridge& bridge = *player->legacyBridge();
  const int32_t version = versionOf(player);
  bool error = false;
  if (info) {
    error = strcasecmp(textOf(bridge, property(bridge, info, "level")).c_str(), "error") == 0;
  } else {
    info = bridge.createScriptObject();
    bridge.attachClassByName(info, "Object", false);
    put(bridge, info, "code", text(bridge, code, version), version);
    put(bridge, info, "level", text(bridge, level, version), version);
    if (description) put(bridge, info, "description", text(bridge, description, version), version);
    if (details) put(bridge, info, "details", text(bridge, details, version), version);
    error = strcasecmp(level, "error") == 0;
  }
  ScriptAtom answer = kUndefinedValue;
  const bool ran = callWithOne(bridge, self, "onStatus", objectAtom(info), &answer);
  const bool took = ran && plainAtom(answer) == kTrueValue;
  // An error the handler did not take (by answering true) goes on to the connection when one is named.
  if (error && errorsTo && !took)
    return errorsTo->postStatus(code, level, description, info, wantReturn, details);
  if (!ran && error) callWithOne(bridge, legacySystemObject(bridge), "onStatus", objectAtom(info), nullptr);
  return wantReturn && took;
}

void NetConnection::reportConnected(bool ok) {
  if (!legacyObject_) return;
  LegacyBridge& bridge = *player_->legacyBridge();
  legacyObject_->setSlot(bridge.cstringToNameAtom("isConnected", versionOf(player_)), boolAtom(ok),
                         7 | kStoreOverride);
  if (inStatusDispatch) return;
  inStatusDispatch = true;
  if (ok)
    postStatus("NetConnection.Connect.Success", "status", nullptr, nullptr, false);
  else
    postStatus("NetConnection.Connect.Failed", "error", nullptr, nullptr, false);
  inStatusDispatch = false;
}

void NetConnection::reportClosed() {
  if (!legacyObject_) return;
  LegacyBridge& bridge = *player_->legacyBridge();
  legacyObject_->setSlot(bridge.cstringToNameAtom("isConnected", versionOf(player_)), kFalseValue,
                         7 | kStoreOverride);
  if (!inStatusDispatch) {
    inStatusDispatch = true;
    postStatus("NetConnection.Connect.Closed", "status", nullptr, nullptr, false);
    inStatusDispatch = false;
  }
  if (nullConnection || !(capabilities & kStreamsOutliveConnection)) unbind();
}

void NetConnection::close() {
  if (inStatusDispatch) return;
  // Every batch posts what it holds and reports its end; posted ones wait for their replies.
  for (RemotingBatch* batch : batchSnapshot()) {
    if (ownsBatch(batch)) batch->close();
  }
  ScriptObject* self = legacyObject_;
  if (self && !self->isDestroyed()) {
    LegacyBridge& bridge = *player_->legacyBridge();
    put(bridge, self, "uri", kUndefinedValue, versionOf(player_));
  }
  reportClosed();
  destroyGroups();
  statusFifo_.clear();
  detachSharedObjects();
  if (io_) io_->shutdown(true);
}

std::unique_ptr<RtmpMessage> NetConnection::buildConnectCommand(const std::string& url,
                                                                const std::string& app,
                                                                const ScriptAtom* args, int32_t argc,
                                                                bool vpad) {
  LegacyBridge& bridge = *player_->legacyBridge();
  const int32_t version = versionOf(player_);
  QZgc::GC* gc = player_->gc;
  // The arguments go out in AMF0 whatever the owner's encoding.
  std::unique_ptr<LegacyAmf0Serializer> owned = valueWriter(false, true);
  LegacyAmf0Serializer& writer = *owned;
  writer.writeValue(text(bridge, "connect", version), false);
  writer.writeValue(numberAtom(gc, nextTransactionId), false);
  ScriptObject* command = bridge.createScriptObject();
  bridge.attachClassByName(command, "Object", false);
  put(bridge, command, "app", text(bridge, app.c_str(), version), version);
  // The root's "$version" variable holds the same text.
  put(bridge, command, "vexilVer", text(bridge, CorePlayer::platformVersionText().c_str(), version), version);
  ScriptPlayer* root = player_->rootMovie();
  const std::string movieUrl = root ? root->url : std::string();
  put(bridge, command, "swfUrl",
      startsWithNoCase(movieUrl, "file:") ? kUndefinedValue : text(bridge, movieUrl.c_str(), version),
      version);
  put(bridge, command, "tcUrl", text(bridge, url.c_str(), version), version);
  put(bridge, command, "vpad", boolAtom(vpad), version);
  put(bridge, command, "capabilities", numberAtom(gc, 232), version);
  put(bridge, command, "audioCodecs", numberAtom(gc, 2551), version);
  put(bridge, command, "videoCodecs", numberAtom(gc, 124), version);
  put(bridge, command, "videoFunction", numberAtom(gc, 1), version);
  // The player knows no hosting page.
  put(bridge, command, "pageUrl", kUndefinedValue, version);
  if (hasScriptOwner_) put(bridge, command, "objectEncoding", numberAtom(gc, ownerEncoding_), version);
  writer.writeValue(objectAtom(command), false);
  for (int32_t i = 0; i < argc; i++) writer.writeValue(args[i], false);
  std::unique_ptr<RtmpMessage> message = RtmpMessage::create(uint32_t(writer.stream.position));
  if (!message || !message->append(writer.stream.data, uint32_t(writer.stream.position))) return nullptr;
  message->setType(rtmp::kCommandAmf0);
  message->setLengthField(message->length());
  message->setTimestamp(list_.currentTimeMs());
  return message;
}

void NetConnection::call(const NativeCallInfo& info) {
  if (nullConnection || info.argc < 1) return;
  LegacyBridge& bridge = *player_->legacyBridge();
  const std::string method = textOf(bridge, info.args[0]);
  ScriptObject* responder = info.argc > 1 ? atomObject(info.args[1]) : nullptr;
  if (remoting) {
    RemotingBatch* batch = openBatch();
    if (!batch || method.empty()) return;
    std::string response = "/";
    if (responder) response += std::to_string(registerCall(responder));
    // The arguments as one array, reachable on the action stack while it is written.
    ScriptObject* arguments = bridge.newArray(0);
    ActionScriptStack& stack = bridge.actionStack();
    const size_t depth = stack.depth();
    stack.push(objectAtom(arguments));
    for (int32_t i = 2; i < info.argc; i++) bridge.setElement(arguments, i - 2, info.args[i]);
    std::unique_ptr<LegacyAmf0Serializer> writer = valueWriter(true);
    writer->writeValue(objectAtom(arguments), false);
    stack.truncate(depth);
    batch->addMessage(method, response, writer->stream.data, uint32_t(writer->stream.position));
    return;
  }
  std::unique_ptr<LegacyAmf0Serializer> writer = valueWriter();
  writer->writeValue(text(bridge, method.c_str(), versionOf(player_)), false);
  const int32_t id = responder ? registerCall(responder) : 0;
  writer->writeValue(numberAtom(player_->gc, id), false);
  writer->writeValue(kNullValue, false);
  for (int32_t i = 2; i < info.argc; i++) writer->writeValue(info.args[i], false);
  sendCommand(writer->stream);
}

int32_t NetConnection::registerCall(ScriptObject* responder) {
  const int32_t id = nextTransactionId++;
  pendingCalls_.push_back({responder, id});
  return id;
}

void NetConnection::addHeader(const NativeCallInfo& info) {
  if (!remoting || info.argc < 1) return;
  RemotingBatch* batch = openBatch();
  if (!batch) return;
  LegacyBridge& bridge = *player_->legacyBridge();
  const std::string name = textOf(bridge, info.args[0]);
  const bool mustUnderstand = info.argc > 1 && plainAtom(info.args[1]) == kTrueValue;
  // An empty value (none, undefined or null: the script class's default) removes the header.
  if (info.argc < 3 || plainAtom(info.args[2]) == kUndefinedValue || plainAtom(info.args[2]) == kNullValue) {
    batch->setHeader(name, mustUnderstand, nullptr, 0);
    return;
  }
  std::unique_ptr<LegacyAmf0Serializer> writer = valueWriter();
  writer->writeValue(info.args[2], false);
  batch->setHeader(name, mustUnderstand, writer->stream.data, uint32_t(writer->stream.position));
}

RemotingBatch* NetConnection::openBatch() {
  if (!remoting) return nullptr;
  if (batches_.empty()) batches_.push_back(createRemotingBatch(*this, gatewayUrl));
  return batches_.front().get();
}

std::vector<RemotingBatch*> NetConnection::batchSnapshot() const {
  std::vector<RemotingBatch*> out;
  for (const auto& b : batches_) out.push_back(b.get());
  return out;
}

void NetConnection::flushRemoting() {
  if (!remoting || batches_.empty()) return;
  RemotingBatch* head = batches_.front().get();
  if (head->closed() || !head->flush() || !ownsBatch(head)) return;
  // The posted batch waits for its reply; a new one takes the next calls, with the same headers.
  std::unique_ptr<RemotingBatch> fresh = createRemotingBatch(*this, gatewayUrl);
  fresh->copyHeadersFrom(*head);
  batches_.insert(batches_.begin(), std::move(fresh));
}

bool NetConnection::ownsBatch(const RemotingBatch* batch) const {
  return std::any_of(batches_.begin(), batches_.end(),
                     [&](const std::unique_ptr<RemotingBatch>& b) { return b.get() == batch; });
}

void NetConnection::destroyBatch(RemotingBatch* batch) {
  auto it = std::find_if(batches_.begin(), batches_.end(),
                         [&](const std::unique_ptr<RemotingBatch>& b) { return b.get() == batch; });
  if (it == batches_.end()) return;
  std::unique_ptr<RemotingBatch> gone = std::move(*it);
  batches_.erase(it);
}

ScriptObject* NetConnection::findResponder(int32_t number) const {
  for (const PendingCall& c : pendingCalls_) {
    if (c.transactionId == number) return c.responder;
  }
  return nullptr;
}

ScriptObject* NetConnection::takeResponder(int32_t number) {
  auto it = std::find_if(pendingCalls_.begin(), pendingCalls_.end(),
                         [&](const PendingCall& c) { return c.transactionId == number; });
  if (it == pendingCalls_.end()) return nullptr;
  ScriptObject* responder = it->responder;
  pendingCalls_.erase(it);
  return responder;
}

std::unique_ptr<LegacyAmf0Serializer> NetConnection::valueWriter(bool strictArrays, bool amf0Only) {
  if (scriptOwner_) return scriptOwner_->valueWriter(strictArrays, amf0Only);
  return std::make_unique<LegacyAmf0Serializer>(*player_->legacyBridge(), strictArrays);
}

std::unique_ptr<LegacyAmf0Serializer> NetConnection::valueReader(const uint8_t* bytes, int32_t length) {
  if (scriptOwner_) return scriptOwner_->valueReader(bytes, length);
  return std::make_unique<LegacyAmf0Serializer>(*player_->legacyBridge(), bytes, length, false);
}

uint16_t NetConnection::maxResponseVersion() const {
  return ownerEncoding() >= 3 ? 3 : 0;
}

uint32_t NetConnection::ownerEncoding() const {
  if (scriptOwner_) return scriptOwner_->objectEncoding();
  return hasScriptOwner_ ? ownerEncoding_ : 0;
}

void NetConnection::bindScriptOwner(NetConnectionScriptOwner* owner) {
  scriptOwner_ = owner;
  ownerObject_ = owner ? owner->ownerObject() : nullptr;
  hasScriptOwner_ = owner != nullptr;
  ownerEncoding_ = owner ? owner->objectEncoding() : 0;
}

void NetConnection::forgetScriptOwner() {
  if (!scriptOwner_) return;
  ownerEncoding_ = scriptOwner_->objectEncoding();
  scriptOwner_ = nullptr;
  ownerObject_ = nullptr;
}

void NetConnection::releaseScriptOwner() {
  NetConnectionScriptOwner* owner = scriptOwner_;
  if (!owner) return;
  forgetScriptOwner();
  owner->connectionDetached(this);
}

bool NetConnection::deliverToResponder(ScriptObject* responder, bool isResult, ScriptAtom value) {
  bool ran = false;
  if (scriptOwner_ && scriptOwner_->deliverToResponder(responder, isResult, value, &ran)) return ran;
  return callWithOne(*player_->legacyBridge(), responder, isResult ? "onResult" : "onStatus", value, nullptr);
}

void NetConnection::sendCommand(const BigEndianStream& written, RtmpMessageQueue* queue) {
  RtmpMessageQueue& to = queue ? *queue : *commandQueue_;
  const uint32_t n = uint32_t(written.position);
  if (ownerEncoding() < 3) {
    to.send(rtmp::kCommandAmf0, written.data, n, list_.currentTimeMs());
    return;
  }
  std::vector<uint8_t> bytes(n + 1, 0);
  if (n) std::memcpy(bytes.data() + 1, written.data, n);
  to.send(rtmp::kCommandAmf3, bytes.data(), n + 1, list_.currentTimeMs());
}

void NetConnection::reportEnd() {
  if (!legacyObject_ || legacyObject_->isDestroyed()) return;
  if (connected())
    reportClosed();
  else
    reportConnected(false);
}

void NetConnection::serviceStreamCommands(int32_t limit) {
  if (!legacyObject_ || legacyObject_->isDestroyed()) return;
  for (NetStreamChannel* stream : streams_.snapshot()) {
    if (!streams_.contains(stream)) continue;
    if (stream->detachmentPending()) stream->removeDetachment();
    for (int32_t i = 0; i < limit && streams_.contains(stream); i++) {
      std::unique_ptr<RtmpMessage> m =
          stream->queue(NetStreamChannel::kData).takeIncoming(rtmp::kCommandAmf0);
      if (!m) break;
      stream->runQueuedCommand(std::move(m));
    }
  }
}

void NetConnection::serviceStreamData(int32_t limit) {
  for (NetStreamChannel* stream : streams_.snapshot()) {
    for (int32_t i = 0; i < limit && streams_.contains(stream); i++) {
      std::unique_ptr<RtmpMessage> m = stream->queue(NetStreamChannel::kData).takeIncoming(rtmp::kDataAmf0);
      if (!m) break;
      stream->processDataMessage(std::move(m));
    }
  }
}

void NetConnection::serviceStreamFrames() {
  for (NetStreamChannel* stream : streams_.snapshot()) {
    if (streams_.contains(stream) && stream->closingMarked()) stream->closeStream(false);
  }
  for (NetStreamChannel* stream : streams_.snapshot()) {
    if (streams_.contains(stream)) stream->updateFrame();
  }
}

void NetConnection::serviceLocalStreams() {
  for (NetStreamChannel* stream : streams_.snapshot()) {
    if (streams_.contains(stream)) stream->localLoadingWork();
  }
}

bool NetConnection::sendMessage(uint8_t type, const uint8_t* body, int32_t length, uint32_t time) {
  if (nullConnection || remoting || !io_ || !io_->isOpen() || length < 0) return false;
  commandQueue_->send(type, body, uint32_t(length), time);
  return true;
}

void NetConnection::serviceSharedObjects(int32_t limit) {
  const SharedObjectMessageHandlers& handlers = sharedObjectMessageHandlers();
  for (int32_t i = 0; i < limit; i++) {
    std::unique_ptr<RtmpMessage> m = commandQueue_->takeIncoming(kSharedObjectMessageAmf0);
    if (!m) return;
    if (m->length() > 0 && handlers.read)
      handlers.read(player_, this, m->type(), m->payload(), int32_t(m->length()));
  }
}

void NetConnection::detachSharedObjects() {
  if (sharedObjectMessageHandlers().disconnect) sharedObjectMessageHandlers().disconnect(player_, this);
}

RtmfpConnection* NetConnection::ensurePeerConnection() {
  RtmfpConnection::Settings settings;
  if (player_ && player_->globals) settings.turnProxy = player_->globals->host().admin().rtmfpTurnProxy;
  settings.versionText = CorePlayer::platformVersionText();
  return io_->ensurePeerSession(&peerClient_, std::move(settings));
}

void NetConnection::servePeerFlags() {
  if (serverFlowLost_.exchange(false)) {
    if (legacyObject_ && !legacyObject_->isDestroyed()) {
      if (!connected()) {
        postStatus("NetConnection.Connect.Failed", "error", nullptr, nullptr, false);
      } else if (io_->peerSession() && io_->peerSession()->state() == RtmfpConnection::kRunning) {
        // The end is reported once the transport has gone.
        io_->shutdown(true);
      } else {
        reportConnected(false);
      }
    }
    for (NetStreamChannel* stream : streams_.snapshot()) stream->closeStream(true);
  }
  if (setPeerInfoPending_.exchange(false) && io_->peerSession()) io_->peerSession()->sendSetPeerInfo();
  if (peerSubscribersPending_.exchange(false)) servePeerSubscribers();
}

void NetConnection::servePeerSubscribers() {
  RtmfpConnection* peer = io_->peerSession();
  if (!peer) return;
  RtmfpConnection::PendingSubscriber subscriber;
  while (peer->takePendingSubscriber(&subscriber)) {
    const bool alive = legacyObject_ && !legacyObject_->isDestroyed();
    const uint32_t limit = alive && scriptOwner_ ? scriptOwner_->maxPeerConnections() : 8;
    if (!alive || !scriptOwner_ || uint32_t(std::max(0, peer->acceptedPeerStreams())) >= limit) {
      peer->acceptPeerSubscriber(nullptr, subscriber);
      if (alive && scriptOwner_) return;
      continue;
    }
    ScriptObject* made = scriptOwner_->constructSubscriberStream();
    NetStreamChannel* stream = nullptr;
    for (NetStreamChannel* s : streams_.snapshot())
      if (made && s->scriptObject() == made) stream = s;
    if (!stream) {
      peer->acceptPeerSubscriber(nullptr, subscriber);
      return;
    }
    if (!peer->acceptPeerSubscriber(stream, subscriber)) continue;
    scriptOwner_->peerStreamAccepted(made);
    // The connection's status names the new stream.
    LegacyBridge& bridge = *player_->legacyBridge();
    const int32_t version = versionOf(player_);
    ScriptObject* info = bridge.createScriptObject();
    bridge.attachClassByName(info, "Object", false);
    put(bridge, info, "code", text(bridge, "NetStream.Connect.Success", version), version);
    put(bridge, info, "level", text(bridge, "status", version), version);
    put(bridge, info, "stream", objectAtom(made), version);
    postStatus("NetStream.Connect.Success", "status", nullptr, info, false);
  }
}

bool NetConnection::flowHolds(RtmpMessageQueue& queue, bool outgoingWaiting) {
  RtmfpConnection* peer = io_ ? io_->peerSession() : nullptr;
  if (!peer || peer->state() != RtmfpConnection::kRunning) return false;
  NetStreamChannel* stream = queue.stream();
  int32_t messageClass = NetStreamChannel::kData;
  for (int32_t c = 0; stream && c < NetStreamChannel::kChannelClasses; c++)
    if (&stream->queue(c) == &queue) messageClass = c;
  return peer->flowHolds(stream, messageClass, outgoingWaiting);
}

void NetConnection::closePeerStreamFlows(NetStreamChannel* stream) {
  RtmfpConnection* peer = io_ ? io_->peerSession() : nullptr;
  if (!peer) return;
  if (peer->state() == RtmfpConnection::kRunning) peer->closeStreamFlows(stream);
  peer->forgetStream(stream);
}

void NetConnection::PeerClient::postStatus(const char* code, const char* level) {
  postConnectionStatus(owner_, code, level);
}

bool NetConnection::PeerClient::sendStep() {
  return owner_->io_->peerSendStep();
}

void NetConnection::PeerClient::deliver(std::unique_ptr<RtmpMessage> message, void* flowContext) {
  owner_->io_->dispatchInjected(std::move(message), RtmfpConnection::streamOf(flowContext));
}

void NetConnection::PeerClient::multicastReset(NetStreamChannel* stream) {
  auto r = std::make_unique<StatusRecord>();
  r->kind = StatusRecord::kMulticastReset;
  r->stream = stream;
  owner_->statusFifo_.push(std::move(r));
}

void NetConnection::PeerClient::groupStatus(GroupStatus s) {
  auto r = std::make_unique<StatusRecord>();
  r->kind = s.kind;
  // The context a group joins with is the group itself; the drain dispatches only to a listed one.
  r->group = static_cast<NetConnectionGroup*>(s.group);
  r->code = VexilString(s.code.c_str());
  r->level = VexilString(s.level.c_str());
  r->name = VexilString(s.name.c_str());
  r->from = VexilString(s.from.c_str());
  r->neighbor = VexilString(s.neighbor.c_str());
  r->fromLocal = s.fromLocal;
  r->requestId = uint32_t(s.requestId);
  r->index = s.index;
  r->data = std::move(s.data);
  owner_->statusFifo_.push(std::move(r));
}

void NetConnection::PeerClient::queueCommand(std::vector<uint8_t> values) {
  BigEndianStream written;
  written.initWriter();
  written.writeBytes(values.data(), values.size());
  owner_->sendCommand(written);
}

void NetConnection::postPendingStatus(const char* code) {
  host::CriticalSectionLock hold(pendingLock_);
  pendingStatusCodes_.emplace_back(code);
}

void NetConnection::servePendingStatus() {
  std::vector<std::string> codes;
  {
    host::CriticalSectionLock hold(pendingLock_);
    codes.swap(pendingStatusCodes_);
  }
  for (const std::string& code : codes) {
    if (inStatusDispatch) continue;
    inStatusDispatch = true;
    postStatus(code.c_str(), "status", nullptr, nullptr, false);
    inStatusDispatch = false;
  }
}

bool NetConnection::namedValueExists(const StatusRecord& r) {
  if (r.valueName == StatusRecord::kGroupValue) return findGroup(r.valueId) != nullptr;
  if (r.valueName != StatusRecord::kStreamValue) return true;
  host::CriticalSectionLock hold(streams_.lock);
  return streams_.findById(uint32_t(r.valueId), true) != nullptr;
}

void NetConnection::drainStatusFifo() {
  while (std::unique_ptr<StatusRecord> r = statusFifo_.pop()) {
    switch (r->kind) {
      case StatusRecord::kConnectionStatus:
        break;
      case StatusRecord::kMulticastReset:
      case StatusRecord::kStreamError:
      case StatusRecord::kStreamStatus: {
        // Only a stream of this connection whose script object lives.
        NetStreamChannel* stream = r->stream;
        if (!stream || !streams_.contains(stream) || !stream->scriptObjectAlive()) continue;
        if (r->kind == StatusRecord::kMulticastReset) {
          stream->postStreamStatus("NetStream.MulticastStream.Reset", "status");
          if (streams_.contains(stream)) stream->resetPlaybackBuffer();
        } else if (r->kind == StatusRecord::kStreamError) {
          stream->postStreamStatus(r->code.c_str(), "error");
        } else if (namedValueExists(*r)) {
          stream->postStreamStatus(r->code.c_str(), r->level.c_str());
        }
        continue;
      }
      case StatusRecord::kSendPeerInfo:
        // The peer information needs the peer-to-peer glue's own service.
        continue;
      default:
        // Only a group this connection still lists.
        if (r->group && hasGroup(r->group)) r->group->dispatchGroupStatus(*r);
        continue;
    }
    if (r->connection != this || !legacyObject_ || legacyObject_->isDestroyed()) continue;
    if (!namedValueExists(*r)) continue;
    if (strcasecmp(r->code.c_str(), "NetConnection.Connect.Success") == 0) {
      legacyObject_->setSlot(player_->legacyBridge()->cstringToNameAtom("isConnected", versionOf(player_)),
                             kTrueValue, 7 | kStoreOverride);
    }
    if (r->valueName == StatusRecord::kGroupValue) {
      postGroupValueStatus(*r);
      continue;
    }
    postStatus(r->code.c_str(), r->level.c_str(), nullptr, nullptr, false);
  }
}

void NetConnection::postGroupValueStatus(const StatusRecord& r) {
  if (NetConnectionGroup* group = findGroup(r.valueId))
    postGroupStatus(r.code.c_str(), r.level.c_str(), group);
}

void NetConnection::postGroupStatus(const char* code, const char* level, NetConnectionGroup* group) {
  if (!legacyObject_ || legacyObject_->isDestroyed()) return;
  LegacyBridge& bridge = *player_->legacyBridge();
  const int32_t version = versionOf(player_);
  ActionScriptStack& stack = bridge.actionStack();
  const size_t depth = stack.depth();
  ScriptObject* info = bridge.createScriptObject();
  stack.push(objectAtom(info));  // reachable while the status is posted
  bridge.attachClassByName(info, "Object", false);
  put(bridge, info, "code", text(bridge, code, version), version);
  put(bridge, info, "level", text(bridge, level, version), version);
  put(bridge, info, "group", group->groupValue(), version);
  postStatus(code, level, nullptr, info, false);
  stack.truncate(depth);
}

void NetConnection::addGroup(NetConnectionGroup* group) {
  host::CriticalSectionLock hold(groupsLock_);
  group->groupId = nextGroupId_++;
  groups_.insert(groups_.begin(), group);
}

void NetConnection::removeGroup(NetConnectionGroup* group) {
  {
    host::CriticalSectionLock hold(groupsLock_);
    auto it = std::find(groups_.begin(), groups_.end(), group);
    if (it != groups_.end()) groups_.erase(it);
  }
  statusFifo_.forgetGroup(group);
}

bool NetConnection::hasGroup(const NetConnectionGroup* group) {
  host::CriticalSectionLock hold(groupsLock_);
  return std::find(groups_.begin(), groups_.end(), group) != groups_.end();
}

NetConnectionGroup* NetConnection::findGroup(int32_t id) {
  host::CriticalSectionLock hold(groupsLock_);
  for (NetConnectionGroup* g : groups_)
    if (g->groupId == id) return g;
  return nullptr;
}

void NetConnection::destroyGroups() {
  for (;;) {
    NetConnectionGroup* first = nullptr;
    {
      host::CriticalSectionLock hold(groupsLock_);
      if (groups_.empty()) return;
      first = groups_.front();
      groups_.erase(groups_.begin());
    }
    first->destroyForConnection();
  }
}

void postConnectionStatus(NetConnection* connection, const char* code, const char* level,
                          const NetConnectionGroup* group) {
  auto r = std::make_unique<StatusRecord>();
  r->kind = StatusRecord::kConnectionStatus;
  r->connection = connection;
  r->code = VexilString(code);
  r->level = VexilString(level);
  if (group) {
    r->valueName = StatusRecord::kGroupValue;
    r->valueId = group->groupId;
  }
  connection->statusFifo().push(std::move(r));
}

void NetConnection::executeCommands(int32_t limit) {
  for (int32_t i = 0; i < limit; i++) {
    std::unique_ptr<RtmpMessage> m = commandQueue_->takeIncoming(rtmp::kCommandAmf0);
    if (!m) return;
    if (!executeCommand(*m)) return;
  }
}

NetConnection::CommandValues::CommandValues(ActionScriptStack& s) : stack(s), depth(s.depth()) {}

NetConnection::CommandValues::~CommandValues() {
  stack.truncate(depth);
}

void NetConnection::readCommand(const RtmpMessage& message, CommandValues* out) {
  const uint8_t* bytes = message.payload();
  int32_t n = int32_t(message.length());
  if (message.type() == rtmp::kCommandAmf3) {
    if (n < 1 || bytes[0] != 0) return;
    bytes++;
    n--;
  } else if (message.type() != rtmp::kCommandAmf0) {
    return;
  }
  constexpr int32_t kMaxValues = 64;
  std::unique_ptr<LegacyAmf0Serializer> reader = valueReader(bytes, n);
  while (int32_t(out->values.size()) < kMaxValues && reader->stream.position < reader->stream.size) {
    ScriptAtom v = kUndefinedValue;
    reader->readValue(&v, false);
    if (reader->stream.overrun) break;
    out->values.push_back(v);
    out->stack.push(v);
  }
}

bool NetConnection::executeCommand(const RtmpMessage& message) {
  LegacyBridge& bridge = *player_->legacyBridge();
  CommandValues command(bridge.actionStack());
  readCommand(message, &command);
  const std::vector<ScriptAtom>& values = command.values;
  if (values.size() < 3 || !atomString(values[0]) ||
      (atomTag(plainAtom(values[1])) != kKindInteger && atomTag(plainAtom(values[1])) != kKindNumber))
    return false;
  const std::string name = textOf(bridge, values[0]);
  const int32_t id = korvex::doubleToInt32(atomDouble(values[1]));
  const ScriptAtom infoValue = values.size() > 3 ? values[3] : kUndefinedValue;
  ScriptObject* info = atomObject(infoValue);
  if (id == 1) {
    const bool ok = name != "_error";
    if (legacyObject_)
      legacyObject_->setSlot(bridge.cstringToNameAtom("isConnected", versionOf(player_)), boolAtom(ok),
                             7 | kStoreOverride);
    if (ok) clearUrgent();
    // A server reached through a discovered edge: the edge's address and what else it told, for scripts.
    if (ok && legacyObject_ && io_) {
      if (std::unique_ptr<ProxyInfo> edge = io_->discoveredEdge()) {
        const int32_t version = versionOf(player_);
        ScriptObject* description = bridge.createScriptObject();
        description->setSlot(bridge.cstringToNameAtom("ip", version),
                             bridge.cstringToNameAtom(edge->proxy.c_str(), version), 0);
        description->setSlot(bridge.cstringToNameAtom("port", version), intAtom(int32_t(edge->port)), 0);
        for (const ProxyAttribute* a = edge->attributes; a; a = a->next)
          description->setSlot(bridge.cstringToNameAtom(a->name.c_str(), version),
                               bridge.cstringToNameAtom(a->value.c_str(), version), 0);
        legacyObject_->setSlot(bridge.cstringToNameAtom("vpadInfo", version), objectAtom(description), 68);
      }
    }
    if (inStatusDispatch) return true;
    if (!info) return false;
    if (ScriptObject* command = atomObject(values[2])) {
      const ScriptAtom caps = property(bridge, command, "capabilities");
      if (atomTag(plainAtom(caps)) == kKindInteger || atomTag(plainAtom(caps)) == kKindNumber)
        capabilities = korvex::doubleToInt32(atomDouble(caps));
    }
    io_->allowAppendEndTruncation((capabilities & kStreamsOutliveConnection) && !nullConnection);
    const ScriptAtom encoding = property(bridge, info, "objectEncoding");
    const double serverEncoding = plainAtom(encoding) == kUndefinedValue ? 0 : atomDouble(encoding);
    // A plain legacy connection speaks encoding 0, a script owner's its own.
    if (ok && serverEncoding != double(ownerEncoding())) {
      inStatusDispatch = true;
      postStatus("NetConnection.Connect.Failed", "error", "objectEncoding error", nullptr, false);
      inStatusDispatch = false;
      reportClosed();
      io_->shutdown(true);
      return true;
    }
    inStatusDispatch = true;
    postStatus(nullptr, nullptr, nullptr, info, false);
    inStatusDispatch = false;
    return true;
  }
  if (name == "_result" || name == "_error") {
    auto it = std::find_if(pendingCalls_.begin(), pendingCalls_.end(),
                           [&](const PendingCall& c) { return c.transactionId == id; });
    bool ran = false;
    if (it != pendingCalls_.end()) {
      ScriptObject* responder = it->responder;
      pendingCalls_.erase(it);
      ran = deliverToResponder(responder, name == "_result", infoValue);
    }
    if (!ran && name == "_error" && info) postStatus(nullptr, nullptr, nullptr, info, false);
    return true;
  }
  if (name == "onStatus") {
    if (info) postStatus(nullptr, nullptr, nullptr, info, false);
    return true;
  }
  ScriptAtom result = kUndefinedValue;
  const bool ran = callClientMethod(name, values.data() + 3, int32_t(values.size()) - 3, &result);
  if (id != 0) answerCall(id, ran, result);
  return true;
}

bool NetConnection::callClientMethod(const std::string& name, const ScriptAtom* args, int32_t argc,
                                     ScriptAtom* result) {
  ScriptObject* self = legacyObject_;
  LegacyBridge& bridge = *player_->legacyBridge();
  // A server-chosen path would reach objects outside the connection: only the object's own methods.
  if (!self || self->isDestroyed() || name.find('/') != std::string::npos) return false;
  if (scriptOwner_) return scriptOwner_->callClientMethod(name.c_str(), args, argc, result);
  return callLegacyMethod(bridge, self, name, args, argc, result);
}

bool callLegacyMethod(LegacyBridge& bridge, ScriptObject* self, const std::string& name,
                      const ScriptAtom* args, int32_t argc, ScriptAtom* result) {
  if (!self || self->isDestroyed() || !atomObject(property(bridge, self, name.c_str()))) return false;
  ActionScriptStack& stack = bridge.actionStack();
  const size_t depth = stack.depth();
  for (int32_t i = argc; i-- > 0;) stack.push(args[i]);
  bridge.callMethodByName(self, name.c_str(), argc, kCallPlain);
  *result = stack.depth() > depth ? stack.peek(0) : kUndefinedValue;
  stack.truncate(depth);
  bridge.finishActionBatch();
  return true;
}

void NetConnection::answerCall(int32_t transactionId, bool ran, ScriptAtom value, RtmpMessageQueue* queue) {
  LegacyBridge& bridge = *player_->legacyBridge();
  const int32_t version = versionOf(player_);
  std::unique_ptr<LegacyAmf0Serializer> owned = valueWriter();
  LegacyAmf0Serializer& writer = *owned;
  writer.writeValue(text(bridge, ran ? "_result" : "_error", version), false);
  writer.writeValue(numberAtom(player_->gc, transactionId), false);
  writer.writeValue(kNullValue, false);
  if (ran) {
    writer.writeValue(value, false);
  } else {
    ScriptObject* error = bridge.createScriptObject();
    bridge.attachClassByName(error, "Object", false);
    put(bridge, error, "code", text(bridge, "NetConnection.Call.Failed", version), version);
    put(bridge, error, "level", text(bridge, "error", version), version);
    writer.writeValue(objectAtom(error), false);
  }
  sendCommand(writer.stream, queue);
}

// ---- NetConnectionList

NetConnectionList::~NetConnectionList() {
  closeAll();
}

NetConnectionList* NetConnectionList::of(CorePlayer* player) {
  if (!player) return nullptr;
  if (!player->netConnections) player->netConnections = std::make_unique<NetConnectionList>(player);
  return static_cast<NetConnectionList*>(player->netConnections.get());
}

RtmpChunkStream* NetConnection::registerFlow(RtmpMessageQueue* queue, RtmpMessageSource* source,
                                             int32_t priority, int32_t index) {
  // A null connection's sender never runs: flows registered there would never be freed.
  if (!io_ || nullConnection) return nullptr;
  if (queue) return queue->registerWith(io_->sender(), priority, index);
  auto stream = std::make_unique<RtmpChunkStream>();
  stream->setSource(source);
  return io_->sender().addChunkStream(std::move(stream), priority, index);
}

void NetConnection::unregisterFlow(RtmpChunkStream* flow) {
  if (io_ && flow) io_->sender().markClosing(flow);
}

void NetConnection::sendUserControl(const uint8_t* bytes, uint32_t n) {
  if (!io_) return;
  io_->sender().queueUserControl(bytes, n);
  wakeSender();
}

uint32_t NetConnectionList::currentTimeMs() {
  return uint32_t(player_->tickTime);
}

NetConnection* NetConnectionList::add(std::unique_ptr<NetConnection> connection) {
  connections_.insert(connections_.begin(), std::move(connection));
  return connections_.front().get();
}

bool NetConnectionList::contains(const NetConnection* connection) const {
  return std::any_of(connections_.begin(), connections_.end(),
                     [&](const std::unique_ptr<NetConnection>& c) { return c.get() == connection; });
}

void NetConnectionList::destroy(NetConnection* connection) {
  auto it = std::find_if(connections_.begin(), connections_.end(),
                         [&](const std::unique_ptr<NetConnection>& c) { return c.get() == connection; });
  if (it == connections_.end()) return;
  std::unique_ptr<NetConnection> gone = std::move(*it);
  connections_.erase(it);
  gone.reset();
}

void NetConnectionList::service() {
  servicing_ = true;
  std::vector<NetConnection*> walk;
  for (const auto& c : connections_) walk.push_back(c.get());
  auto alive = [&](NetConnection* c) { return contains(c); };
  for (NetConnection* c : walk) {
    if (!alive(c) || c->remoting) continue;
    c->drainStatusFifo();
    if (alive(c)) c->servePeerFlags();
    if (alive(c)) c->serviceStreamCommands(kServicePerPass);
    if (alive(c)) c->executeCommands(kServicePerPass);
    if (alive(c)) c->serviceStreamData(kServicePerPass);
    if (alive(c)) c->serviceSharedObjects(kServicePerPass);
    if (alive(c)) c->servePendingStatus();
  }
  for (NetConnection* c : walk) {
    if (!alive(c)) continue;
    if (c->remoting) {
      // A closed gateway connection stays while a posted batch waits for its reply.
      if (!c->legacyObject() && c->batches().size() <= 1) destroy(c);
      continue;
    }
    if (c->nullConnection) {
      if (!c->streams().empty())
        c->serviceLocalStreams();
      else if (!c->legacyObject())
        destroy(c);
      continue;
    }
    if (c->io()->isOpen()) continue;
    if (c->capabilities & (1 << 5)) {
      if (!c->ioDropped) {
        c->ioDropped = true;
        c->reportEnd();
        c->io()->sender().clearQueues();
      }
      if (c->streams().empty() || !c->legacyObject()) destroy(c);
      continue;
    }
    // A status the connect thread left after this pass served them comes before the end.
    c->servePendingStatus();
    if (!alive(c)) continue;
    c->reportEnd();
    destroy(c);
  }
  for (NetConnection* c : walk) {
    if (alive(c) && !c->remoting) c->serviceStreamFrames();
  }
  servicing_ = false;
}

void NetConnectionList::flushRemoting() {
  std::vector<NetConnection*> walk;
  for (const auto& c : connections_) {
    if (c->remoting) walk.push_back(c.get());
  }
  for (NetConnection* c : walk) {
    if (contains(c)) c->flushRemoting();
  }
}

void NetConnectionList::networkChanged() {
  std::vector<NetConnection*> walk;
  for (const auto& c : connections_) walk.push_back(c.get());
  for (NetConnection* c : walk) {
    if (!contains(c) || c->nullConnection || c->remoting || !c->io()->isOpen()) continue;
    if (!c->inStatusDispatch) {
      c->inStatusDispatch = true;
      c->postStatus("NetConnection.Connect.NetworkChange", "status", nullptr, nullptr, false);
      c->inStatusDispatch = false;
    }
    c->io()->shutdown(true);
  }
}

void NetConnectionList::suspendStreams() {
  for (const auto& c : connections_)
    for (NetStreamChannel* stream : c->streams().snapshot()) stream->suspend();
}

void NetConnectionList::unsuspendStreams() {
  for (const auto& c : connections_)
    for (NetStreamChannel* stream : c->streams().snapshot()) stream->resume();
}

void NetConnectionList::closeAll() {
  for (const auto& c : connections_) {
    for (NetStreamChannel* stream : c->streams().streams()) stream->closeStream(false);
    if (c->io()) c->io()->shutdown(true);
  }
  // Each connection whose threads ended goes; the others are waited for, 3 000 ms per connection at most.
  const int64_t deadline =
      host::realMonotonicNanos() + int64_t(kCloseAllWaitMs * connections_.size()) * 1000000;
  for (;;) {
    std::vector<NetConnection*> ended;
    for (const auto& c : connections_) {
      if (!c->io() || c->io()->threadsFinished()) ended.push_back(c.get());
    }
    for (NetConnection* c : ended) destroy(c);
    if (connections_.empty() || host::realMonotonicNanos() >= deadline) break;
    host::sleepMilliseconds(kCloseAllPollMs);
  }
  while (!connections_.empty()) destroy(connections_.front().get());
  NetConnectionIO::reapRetired(retired_, true);
}

// ---- the dispatcher

void legacyNetConnectionNative(NativeCallInfo& call) {
  CorePlayer* p = call.player;
  ScriptObject* self = thisObject(call);
  if (!p || !self || !p->legacyBridge()) return;
  LegacyBridge& bridge = *p->legacyBridge();
  switch (call.index) {
    case kConstruct:
      self->kind = kObjectNetConnection;
      put(bridge, self, "contentType", text(bridge, "application/x-vcs", versionOf(p)), versionOf(p));
      return;
    case kConnect:
      call.result = connectNative(p, self, call, nullptr);
      return;
    case kClose:
      if (NetConnection* nc = NetConnection::of(self)) nc->close();
      return;
    case kCall:
      if (NetConnection* nc = NetConnection::of(self)) nc->call(call);
      return;
    case kAddHeader:
      if (NetConnection* nc = NetConnection::of(self)) nc->addHeader(call);
      return;
    case kProxyType:
    case kUsingTls:
    case kProtocol:
    case kNearId:
    case kFarId:
    case kNearNonce:
    case kFarNonce:
      call.result = queryNative(p, self, call.index);
      return;
    default:
      return;
  }
}

ScriptAtom connectScriptOwned(CorePlayer* player, QZgc::GCObject* securityContext, ScriptObject* twin,
                              NetConnectionScriptOwner* owner, const ScriptAtom* args, int32_t argc) {
  if (!player || !twin || !player->legacyBridge()) return kFalseValue;
  CurrentContextScope scope(player, securityContext);
  NativeCallInfo call;
  call.player = player;
  call.thisValue = objectAtom(twin);
  call.index = kScriptConnect;
  call.args = args;
  call.argc = argc;
  return connectNative(player, twin, call, owner);
}

namespace {
// A shared object attaches to an RTMP connection (not a null or remoting one).
SharedObjectConnection* netConnectionForSharedObjects(ScriptObject* object) {
  NetConnection* nc = NetConnection::of(object);
  return nc && !nc->nullConnection && !nc->remoting ? nc : nullptr;
}
const bool kNetConnectionLinked =
    (registerLegacyNativeClass(kLegacyNetConnectionClass, &legacyNetConnectionNative),
     setSharedObjectConnectionLookup(&netConnectionForSharedObjects), true);
}  // namespace

}  // namespace coreplayer
