// The natives of vexil.net::NetConnection and the script owner behind a connection the script class makes.
#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "natives/events/event_dispatch.h"
#include "natives/instance_glue.h"
#include "natives/net/responder_object.h"
#include "net/rtmp/bridge/avm1_bridge.h"
#include "net/rtmp/bridge/script_owner_amf0.h"
#include "net/rtmp/connection/connect_url.h"
#include "net/rtmp/connection/net_connection.h"
#include "net/rtmp/natives/net_connection_object.h"
#include "net/url/url_resolution.h"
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
#include "vm/core/error_messages.h"
#include "vm/core/exceptions.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace {

enum LegacyMethod : int32_t {
  kConnectedProxyType = 4,
  kUsingTls = 5,
  kProtocol = 6,
  kNearId = 7,
  kFarId = 8,
  kNearNonce = 9,
  kFarNonce = 10,
};

constexpr int32_t kInvalidParameter = 2004;
constexpr int32_t kReadOnlyProperty = 1074;
constexpr int32_t kNotConnected = 2126;
constexpr int32_t kConnectFailed = 2129;
constexpr int32_t kConnectInStatusHandler = 2132;
constexpr int32_t kAsfunctionRefused = 2157;
constexpr int32_t kInvalidConnection = 2158;
constexpr uint32_t kDefaultMaxPeerConnections = 8;

}  // namespace

NetConnectionObject::NetConnectionObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
    : AVM1BridgeObject(vtable, delegate) {
  auto* toplevel = static_cast<PlayerToplevel*>(vtable->toplevel());
  if (auto* cls = dynamic_cast<NetConnectionClass*>(
          toplevel->platformClass(scripts_platform_ids::kClass_NetConnection)))
    // The class setter stores any value; only 0 and 3 name an encoding, anything else gives the default 3.
    encoding = cls->defaultObjectEncoding == 0 ? 0 : 3;
  constructLegacyObject("NetConnection", kLegacyNetConnectionClass, nullptr, 0, nullptr);
  peerStreams = korvex::ArrayClass::of(toplevel)->newArray();
  codeContext = currentCodeContext(core());
}

NetConnectionObject::~NetConnectionObject() {
  if (NetConnection* c = nativeConnection) {
    nativeConnection = nullptr;
    c->forgetScriptOwner();
  }
}

bool NetConnectionObject::gcTrace(QZgc::GC* gc, size_t cursor) {
  AVM1BridgeObject::gcTrace(gc, cursor);
  peerStreams.trace(gc);
  client.trace(gc);
  codeContext.trace(gc);
  return false;
}

bool NetConnectionObject::invokeScriptCallback(const char* name, const ScriptAtom* args, int32_t argc,
                                               korvex::ScriptObject* target, ScriptAtom* result) {
  korvex::ScriptObject* effective = !target || target == this ? clientOrSelf() : target;
  if (AVM1BridgeObject::invokeScriptCallback(name, args, argc, effective, result)) return true;
  if (effective == this || strcasecmp(name, "close") != 0) return false;
  return AVM1BridgeObject::invokeScriptCallback(name, args, argc, this, result);
}

bool NetConnectionObject::postStatus(const char* code, const char* level, const char* description,
                                     const char* details, const ScriptAtom* info) {
  return dispatchNetStatus(code, level, description, details, info, nullptr, nullptr, false);
}

bool NetConnectionObject::callClientMethod(const char* name, const ScriptAtom* args, int32_t argc,
                                           ScriptAtom* result) {
  return invokeScriptCallback(name, args, argc, nullptr, result);
}

bool NetConnectionObject::clientHas(const char* name) {
  PlayerAvmCore* avm = playerCoreOf(this);
  if (!avm) return false;
  korvex::String* text =
      avm->internStringUTF8(reinterpret_cast<const uint8_t*>(name), int32_t(std::strlen(name)));
  korvex::ExceptionFrame frame(avm, korvex::ExceptionFrame::kHandle);
  try {
    const bool has = toplevel()->getPublicProperty(clientOrSelf(), text) != korvex::kUndefinedAtom;
    frame.endTry();
    return has;
  } catch (const korvex::ScriptThrow& thrown) {
    frame.beginCatch();
    if (!thrown.exception->isCatchableByScript()) throw;
    return false;
  }
}

bool NetConnectionObject::deliverToResponder(coreplayer::ScriptObject* responder, bool isResult,
                                             ScriptAtom value, bool* ran) {
  ScriptObjectWrapper* wrapper = ScriptObjectWrapper::of(responder);
  auto* target = wrapper ? dynamic_cast<ResponderObject*>(wrapper->wrapped()) : nullptr;
  if (!target) return false;
  *ran = invokeResponder(target, isResult ? ResponderFunction::kResult : ResponderFunction::kStatus,
                         fromScriptAtom(value));
  return true;
}

std::unique_ptr<LegacyAmf0Serializer> NetConnectionObject::valueWriter(bool strictArrays, bool amf0Only) {
  CorePlayer* p = player();
  return std::make_unique<ScriptOwnerAmf0Serializer>(*p->legacyBridge(), playerCoreOf(this),
                                                     amf0Only ? 0 : encoding, strictArrays);
}

std::unique_ptr<LegacyAmf0Serializer> NetConnectionObject::valueReader(const uint8_t* bytes, int32_t length) {
  CorePlayer* p = player();
  return std::make_unique<ScriptOwnerAmf0Serializer>(*p->legacyBridge(), playerCoreOf(this), encoding, bytes,
                                                     length, false);
}

void NetConnectionObject::connectionDetached(NetConnection* connection) {
  if (nativeConnection == connection) nativeConnection = nullptr;
}

coreplayer::ScriptObject* NetConnectionObject::constructSubscriberStream() {
  PlayerAvmCore* avm = playerCoreOf(this);
  if (!avm) return nullptr;
  korvex::ClassClosure* streamClass =
      static_cast<PlayerToplevel*>(toplevel())->platformClass(scripts_platform_ids::kClass_NetStream);
  if (!streamClass) return nullptr;
  korvex::Atom argv[3] = {streamClass->toAtom(), toAtom(),
                          avm->internStringLatin1("LocalPublisher")->toAtom()};
  korvex::ExceptionFrame frame(avm, korvex::ExceptionFrame::kHandle);
  try {
    const korvex::Atom made = streamClass->construct(2, argv);
    frame.endTry();
    auto* stream = korvex::isObject(made)
                       ? dynamic_cast<AVM1BridgeObject*>(
                             reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(made)))
                       : nullptr;
    if (!stream) return nullptr;
    pendingPeerStream = stream;
    return stream->legacyObject();
  } catch (const korvex::ScriptThrow& thrown) {
    frame.beginCatch();
    if (!thrown.exception->isCatchableByScript()) throw;
    avm->reportUncaughtExceptionFrom(thrown.exception, this);
    return nullptr;
  }
}

void NetConnectionObject::peerStreamAccepted(coreplayer::ScriptObject* stream) {
  AVM1BridgeObject* made = pendingPeerStream;
  pendingPeerStream = nullptr;
  if (made && made->legacyObject() == stream && peerStreams) peerStreams->push(made->toAtom());
}

uint32_t NetConnectionObject::maxPeerConnections() {
  ScriptAtom v = coreplayer::kUndefinedValue;
  if (legacyObject())
    player()->legacyBridge()->getPropertyByName(legacyObject(), "maxPeerConnections", &v, 0, nullptr);
  v = coreplayer::plainAtom(v);
  return coreplayer::atomKind(v) == coreplayer::kKindInteger ? uint32_t(coreplayer::atomInt(v))
                                                             : kDefaultMaxPeerConnections;
}

korvex::ScriptObject* createNetConnectionInstance(korvex::ScriptObject* classObject) {
  return korvex::createInstanceOf<NetConnectionObject>(classObject);
}

}  // namespace coreplayer

// ---- the natives of vexil.net::NetConnection

namespace scripts_platform::natives {

using coreplayer::CorePlayer;
using coreplayer::NetConnectionClass;
using coreplayer::NetConnectionObject;
using coreplayer::ScriptAtom;
using korvex::Atom;

namespace {

korvex::String* latin1(korvex::ScriptObject* self, const char* text) {
  return self->core()->internStringLatin1(text);
}

korvex::String* utf8(korvex::ScriptObject* self, const std::string& text) {
  return self->core()->newStringUTF8Cstr(text.c_str());
}

std::string textOf(korvex::String* s) {
  korvex::StringUtf8Buffer b(s);
  return std::string(b.c_str(), size_t(b.length()));
}

CorePlayer* playerOf(NetConnectionObject* self) {
  CorePlayer* p = self->player();
  if (!p || !p->legacyBridge()) self->toplevel()->throwError(coreplayer::kInvalidConnection);
  return p;
}

// The twin, or Error 2158.
coreplayer::ScriptObject* twinOf(NetConnectionObject* self) {
  coreplayer::ScriptObject* twin = self->legacyObject();
  if (!twin) self->toplevel()->throwError(coreplayer::kInvalidConnection);
  playerOf(self);
  return twin;
}

ScriptAtom twinProperty(NetConnectionObject* self, const char* name) {
  coreplayer::ScriptObject* twin = twinOf(self);
  ScriptAtom v = coreplayer::kUndefinedValue;
  self->player()->legacyBridge()->getPropertyByName(twin, name, &v, 0, nullptr);
  return v;
}

bool connected(NetConnectionObject* self) {
  return coreplayer::plainAtom(twinProperty(self, "isConnected")) == coreplayer::kTrueValue;
}

// Legacy method `method` of the twin (the informational getters), ArgumentError 2126 when not connected.
ScriptAtom connectedQuery(NetConnectionObject* self, int32_t method) {
  if (!connected(self)) self->toplevel()->throwArgumentError(coreplayer::kNotConnected);
  CorePlayer* p = self->player();
  coreplayer::ScriptObject* twin = self->legacyObject();
  return coreplayer::AVM1Bridge::callLegacyNative(
      p, twin->getSecurityContext(), &coreplayer::legacyNetConnectionNative, twin, self, method, nullptr, 0);
}

korvex::String* queryText(NetConnectionObject* self, int32_t method) {
  const ScriptAtom answer = connectedQuery(self, method);
  char* text = self->player()->legacyBridge()->atomToCString(answer);
  korvex::String* out = utf8(self, text ? text : "");
  if (text) QZgc::systemFree(text);
  return out;
}

}  // namespace

uint32_t NetConnection_static_get_defaultObjectEncoding(NetConnectionClass* self) {
  return self->defaultObjectEncoding;
}

void NetConnection_static_set_defaultObjectEncoding(NetConnectionClass* self, uint32_t version) {
  self->defaultObjectEncoding = version;
}

void NetConnection_connect(NetConnectionObject* self, korvex::String* command, Atom* arguments,
                           uint32_t argumentsCount) {
  CorePlayer* p = playerOf(self);
  auto* toplevel = static_cast<coreplayer::PlayerToplevel*>(self->toplevel());
  QZgc::GCObject* security = p->currentSecurityContext;
  if (command) {
    security = toplevel->currentSecurityContextOrThrow();
    const std::string text = textOf(command);
    coreplayer::ScriptPlayer* movie = toplevel->currentScriptPlayerOrThrow();
    const std::string contextUrl = movie ? movie->url : std::string();
    if (coreplayer::matchPrefixNoCaseSkipSpace(text.c_str(), "asfunction:"))
      toplevel->throwError(korvex::kSecurityErrorClass, coreplayer::kAsfunctionRefused, command);
    coreplayer::UrlResolution movieUrl(contextUrl.c_str(), nullptr, false);
    coreplayer::VexilString normalized;
    const bool valid = coreplayer::normalizeConnectUrl(text.c_str(), movieUrl, &normalized);
    if (!valid && strcasecmp(text.c_str(), "rtmfp:") != 0)
      toplevel->throwArgumentError(coreplayer::kInvalidParameter);
    const int32_t access =
        valid ? p->checkNavigateUrlScheme(movie, normalized.c_str(), coreplayer::kDataRequest)
              : coreplayer::kUrlAllowed;
    if (access != coreplayer::kUrlAllowed)
      toplevel->throwSecurityViolation(access, "NetConnection.connect", contextUrl.c_str(), text.c_str());
  }
  coreplayer::ScriptObject* twin = twinOf(self);
  std::vector<ScriptAtom> args;
  args.reserve(argumentsCount + 1);
  coreplayer::LegacyBridge& bridge = *p->legacyBridge();
  coreplayer::ActionScriptStack& stack = bridge.actionStack();
  const size_t depth = stack.depth();
  // The converted values stay reachable on the action stack while the connect runs.
  args.push_back(command ? self->toScriptAtom(command->toAtom()) : coreplayer::kNullValue);
  stack.push(args.back());
  for (uint32_t i = 0; i < argumentsCount; i++) {
    args.push_back(self->toScriptAtom(arguments[i]));
    stack.push(args.back());
  }
  const ScriptAtom answer =
      coreplayer::connectScriptOwned(p, security, twin, self, args.data(), int32_t(args.size()));
  stack.truncate(depth);
  if (coreplayer::plainAtom(answer) == coreplayer::kUndefinedValue)
    toplevel->throwIOError(coreplayer::kConnectInStatusHandler);
  if (coreplayer::plainAtom(answer) == coreplayer::kTrueValue) {
    self->nativeConnection = coreplayer::NetConnection::of(twin);
    return;
  }
  toplevel->throwErrorOfClass(korvex::kIOErrorClassIndex, korvex::kErrorClass, coreplayer::kConnectFailed,
                              command ? command : latin1(self, "null"));
}

bool NetConnection_get_connected(NetConnectionObject* self) {
  return connected(self);
}

korvex::String* NetConnection_get_uri(NetConnectionObject* self) {
  const ScriptAtom uri = twinProperty(self, "uri");
  if (!coreplayer::atomString(uri)) return nullptr;
  return self->core()->atomToString(self->fromScriptAtom(uri));
}

Atom NetConnection_get_client(NetConnectionObject* self) {
  return self->clientOrSelf()->toAtom();
}

void NetConnection_set_client(NetConnectionObject* self, Atom object) {
  coreplayer::AVM1BridgeObject::storeClient(self, self->client, object);
}

uint32_t NetConnection_get_objectEncoding(NetConnectionObject* self) {
  return self->encoding;
}

void NetConnection_set_objectEncoding(NetConnectionObject* self, uint32_t version) {
  if (version != 0 && version != 3)
    self->toplevel()->throwArgumentErrorName(korvex::kInvalidEnumError, "objectEncoding");
  if (connected(self))
    self->toplevel()->throwError(korvex::kReferenceErrorClass, coreplayer::kReadOnlyProperty,
                                 latin1(self, "objectEncoding"), latin1(self, "vexil.net::NetConnection"));
  self->encoding = version;
}

korvex::String* NetConnection_get_proxyType(NetConnectionObject* self) {
  const ScriptAtom type = twinProperty(self, "proxyType");
  if (!coreplayer::atomString(type)) return latin1(self, "none");
  return self->core()->atomToString(self->fromScriptAtom(type));
}

void NetConnection_set_proxyType(NetConnectionObject* self, korvex::String* ptype) {
  if (!ptype) self->toplevel()->throwNullArgumentError("proxyType");
  self->setLegacyProperty("proxyType", ptype->toAtom());
}

korvex::String* NetConnection_get_connectedProxyType(NetConnectionObject* self) {
  return queryText(self, coreplayer::kConnectedProxyType);
}

bool NetConnection_get_usingTLS(NetConnectionObject* self) {
  return coreplayer::plainAtom(connectedQuery(self, coreplayer::kUsingTls)) == coreplayer::kTrueValue;
}

korvex::String* NetConnection_get_protocol(NetConnectionObject* self) {
  return queryText(self, coreplayer::kProtocol);
}

uint32_t NetConnection_get_maxPeerConnections(NetConnectionObject* self) {
  twinOf(self);
  return self->maxPeerConnections();
}

void NetConnection_set_maxPeerConnections(NetConnectionObject* self, uint32_t maxPeers) {
  twinOf(self);
  self->setLegacyProperty("maxPeerConnections", korvex::uintToAtom(maxPeers));
}

korvex::String* NetConnection_get_nearID(NetConnectionObject* self) {
  return queryText(self, coreplayer::kNearId);
}

korvex::String* NetConnection_get_farID(NetConnectionObject* self) {
  return queryText(self, coreplayer::kFarId);
}

korvex::String* NetConnection_get_nearNonce(NetConnectionObject* self) {
  return queryText(self, coreplayer::kNearNonce);
}

korvex::String* NetConnection_get_farNonce(NetConnectionObject* self) {
  return queryText(self, coreplayer::kFarNonce);
}

korvex::ArrayObject* NetConnection_get_unconnectedPeerStreams(NetConnectionObject* self) {
  if (!connected(self)) self->toplevel()->throwArgumentError(coreplayer::kNotConnected);
  korvex::ArrayObject* out = korvex::ArrayClass::of(self->toplevel())->newArray();
  korvex::ArrayObject* streams = self->peerStreams;
  coreplayer::NetConnection* nc = self->nativeConnection;
  const uint32_t length = streams && nc ? streams->getLength() : 0;
  // The subscriber streams that serve no publisher now.
  const std::vector<coreplayer::NetStreamChannel*> channels =
      nc ? nc->streams().snapshot() : std::vector<coreplayer::NetStreamChannel*>();
  for (uint32_t i = 0; i < length; i++) {
    const Atom stream = streams->getUintProperty(i);
    auto* bridged = korvex::isObject(stream)
                        ? dynamic_cast<coreplayer::AVM1BridgeObject*>(
                              reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(stream)))
                        : nullptr;
    if (!bridged || !bridged->legacyObject()) continue;
    for (coreplayer::NetStreamChannel* c : channels)
      if (c->scriptObject() == bridged->legacyObject() && c->unconnectedPeerStream()) out->push(stream);
  }
  return out;
}

Atom NetConnection_private_invoke(NetConnectionObject* self, uint32_t index, Atom* args, uint32_t argsCount) {
  return self->invoke(index, args, argsCount);
}

Atom NetConnection_private_invokeWithArgsArray(NetConnectionObject* self, uint32_t index,
                                               korvex::ArrayObject* args) {
  return self->invokeWithArgsArray(index, args);
}

void NetConnection_private__SetHTTPIdleTimeout(NetConnectionObject* self, double timeout) {
  self->httpIdleTimeout = timeout;
}

double NetConnection_get_httpIdleTimeout(NetConnectionObject* self) {
  return self->httpIdleTimeout;
}

}  // namespace scripts_platform::natives
