// The first script engine's XML socket (legacy_xml_socket.h): class 400's methods, the policy-gated connect,
// the connection's reports turned into handler calls, and the player's list of connects that wait for their
// deadlines. Everything runs on the player thread: the natives inside script, the sweep in the network idle
// work, the reports in the network tick's poll. A socket is often let go from inside its own report (a
// handler closes or reconnects), so nothing of it is touched after a handler call unless it is still alive,
// and its platform connection is retired to the network context rather than destroyed there.
#include "natives/net/legacy_xml_socket.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "natives/net/socket_object.h"
#include "net/loader/net_context.h"
#include "net/security/security_check_request.h"
#include "net/security/security_context.h"
#include "net/security/security_context_scope.h"
#include "net/security/security_context_table.h"
#include "net/security/security_context_url_view.h"
#include "net/security/security_host.h"
#include "net/security/security_services.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/legacy/native_classes.h"
#include "player/core/player/core_player.h"
#include "player/core/player/url_access.h"
#include "player/core/util/code_page.h"
#include "player/core/util/utf16.h"
#include "player/core/util/vexil_string16.h"
#include "vm/gc/fixed_malloc.h"
#include "vm/gc/gc.h"

namespace coreplayer {

namespace {

enum Method : int32_t { kConnect = 0, kSend = 1, kClose = 2 };
enum ObjectKind : uint8_t { kNothingAttached = 0, kSocketAttached = 1, kWaitingForPolicy = 40 };
constexpr int32_t kDefaultTimeoutMs = 20000;

// The sockets alive now, with their owners: a release hook finds its socket here (a socket whose player
// went is still here, without its connection).
std::unordered_set<LegacyXmlSocket*>& liveSockets() {
  static std::unordered_set<LegacyXmlSocket*> sockets;
  return sockets;
}

TableSecurityServices* servicesOf(CorePlayer* player) {
  return player ? dynamic_cast<TableSecurityServices*>(player->securityServices()) : nullptr;
}

SecurityContext* contextOf(ScriptObject* object) {
  return object ? SecurityContext::from(object->getSecurityContext()) : nullptr;
}

int32_t contentVersionOf(CorePlayer* player, ScriptObject* object) {
  SecurityContext* context = contextOf(object);
  return context ? context->version() : player->contentVersion();
}

std::string textOf(LegacyBridge& bridge, ScriptAtom value) {
  char* text = bridge.atomToCString(value);
  std::string out = text ? text : "";
  if (text) QZgc::systemFree(text);
  return out;
}

// Calls the object's handler of that name with the arguments (the first on top of the stack).
void callHandler(CorePlayer* player, ScriptObject* object, const char* name, const ScriptAtom* args,
                 int32_t argc) {
  LegacyBridge* bridge = player->legacyBridge();
  if (!bridge || player->clearing || !object || object->isDestroyed()) return;
  ActionScriptStack& stack = bridge->actionStack();
  const size_t depth = stack.depth();
  for (int32_t i = argc; i-- > 0;) stack.push(args[i]);
  bridge->callMethodByName(object, name, argc, kCallPlain);
  stack.truncate(depth);
}

// The policy-gated connect of host:port for object (kind 0 on entry): a failure that happens before the
// check was even asked for waits for the deadline like any other. `previousAddress` is the address an
// earlier attempt of the same connect used.
void startConnect(CorePlayer* player, ScriptObject* object, const std::string& host, int32_t port,
                  int32_t addressState, const std::string& previousAddress) {
  XmlSocketConnectList* list = XmlSocketConnectList::of(player);
  TableSecurityServices* services = servicesOf(player);
  SecurityContext* context = contextOf(object);
  std::unique_ptr<SocketRequest> request =
      services && context && context->table() && socketHostAllowed(player, host)
          ? services->makeScriptSocket(false)
          : nullptr;
  if (!request) {
    list->report(object, false);
    return;
  }
  auto* socket = new LegacyXmlSocket(player, object, std::move(request));
  socket->connect(host, port, addressState, previousAddress);
}

// 0: connect (host, port). True when the connect was started.
ScriptAtom connectNative(CorePlayer* player, LegacyBridge& bridge, ScriptObject* self,
                         const NativeCallInfo& call) {
  if (call.argc != 2) return kFalseValue;
  const ScriptAtom hostArg = call.args[0];
  const uint32_t hostKind = atomKind(hostArg);
  std::string host =
      hostKind == kKindNull || hostKind == kKindUndefined ? std::string() : textOf(bridge, hostArg);
  const double portNumber = bridge.toNumber(call.args[1], false);
  int32_t port = 0;  // NaN
  if (std::fabs(portNumber) < 2147483648.0)
    port = static_cast<int32_t>(portNumber);
  else if (portNumber > 0)
    port = INT32_MAX;
  else if (portNumber < 0)
    port = INT32_MIN;
  if (self->kind == kSocketAttached) LegacyXmlSocket::detach(self);
  if (port >= 65536) return kFalseValue;
  // A connect whose policy check still runs answers false and changes nothing; so does one on an object
  // with native parts of its own (a native function's handler and index, another class's state).
  if (self->kind != kNothingAttached) return kFalseValue;
  if (const ObjectAuxiliary* aux = self->auxiliaryRecord(false))
    if (aux->nativeHandler || aux->nativeData() || aux->releaseHook) return kFalseValue;
  SecurityContext* context = contextOf(self);
  if (!context) return kFalseValue;
  if (host.empty()) host = context->url().getHost().c_str();
  UrlAccessHost access;
  access.networkingMode = player->allowNetworkingMode();
  access.securityViolation = [player](const std::string& rootUrl, const std::string& url) {
    player->reportSecurityError(rootUrl, url);
  };
  const std::shared_ptr<UrlSecurityContext> view = SecurityContextUrlView::create(player->gc, context);
  const std::string url = "http://" + host;
  if (checkNavigateUrlScheme(access, url.c_str(), view.get(), kDataRequest, false) != kUrlAllowed)
    return kFalseValue;
  ScriptAtom timeout = kUndefinedValue;
  const int32_t timeoutMs = bridge.getPropertyByName(self, "timeout", &timeout, 0, nullptr)
                                ? clampXmlSocketTimeout(bridge.atomToInt(timeout))
                                : kDefaultTimeoutMs;
  XmlSocketConnectList::of(player)->add(self, timeoutMs);
  startConnect(player, self, host, port, 0, std::string());
  return kTrueValue;
}

// 1: send (values...), on a socket that connects to an address or is connected.
void sendNative(LegacyBridge& bridge, ScriptObject* self, const NativeCallInfo& call) {
  LegacyXmlSocket* socket = self->kind == kSocketAttached ? LegacyXmlSocket::of(self) : nullptr;
  if (!socket) return;
  const int32_t state = socket->platformState();
  if (state != SocketRequest::kConnectingToAddress && state != SocketRequest::kConnected) return;
  std::vector<std::string> texts;
  texts.reserve(size_t(std::max(call.argc, 0)));
  for (int32_t i = 0; i < call.argc; i++) texts.push_back(textOf(bridge, call.args[i]));
  socket->send(texts);
}

}  // namespace

int32_t clampXmlSocketTimeout(int32_t value) {
  const uint32_t ms = static_cast<uint32_t>(value);
  return ms < 250 ? 250 : ms > 600000 ? 600000 : static_cast<int32_t>(ms);
}

std::string decodeXmlSocketMessage(const std::string& message, int32_t contentVersion, bool useCodePage) {
  if (contentVersion <= 5) return message;
  const auto* bytes = reinterpret_cast<const uint8_t*>(message.data());
  const int encoding = detectEncoding(bytes, message.size());
  char* converted = nullptr;
  if (message.size() >= 2 && (encoding == kTextUtf16Swapped || encoding == kTextUtf16Host)) {
    // The units after the mark, in the host's order as they lie; the mark says whether they are swapped.
    // No unit is 0: a zero byte would have ended the message.
    const size_t count = (message.size() - 2) / 2;
    std::vector<char16_t> units(count + 1, 0);
    std::memcpy(units.data(), bytes + 2, count * 2);
    converted = convertTextToUtf8(units.data(), encoding, 0);
  } else if (useCodePage) {
    converted = convertTextToUtf8(message.c_str(), kTextSystemCodePage, 0);
  } else {
    return message;
  }
  std::string out = converted;
  qzFree(converted);
  return out;
}

// ---- the socket

LegacyXmlSocket::LegacyXmlSocket(CorePlayer* player, ScriptObject* owner,
                                 std::unique_ptr<SocketRequest> request)
    : player_(player), owner_(owner), request_(std::move(request)), output_(this) {
  liveSockets().insert(this);
  XmlSocketConnectList::of(player)->sockets_.insert(this);
  if (request_) request_->setClient(this);
  owner->kind = kWaitingForPolicy;
  owner->setNativeData(reinterpret_cast<uintptr_t>(this));
  owner->setReleaseHook(&LegacyXmlSocket::released);
}

LegacyXmlSocket::~LegacyXmlSocket() {
  *alive_ = nullptr;
  liveSockets().erase(this);
  if (player_)
    if (auto* list = dynamic_cast<XmlSocketConnectList*>(player_->xmlSocketConnects.get()))
      list->sockets_.erase(this);
  stopConnection();
}

void LegacyXmlSocket::stopConnection() {
  if (!request_) return;
  request_->setClient(nullptr);
  request_->closeSocket();
  TableSecurityServices* services = player_ && !player_->isClosing() ? servicesOf(player_) : nullptr;
  if (services)
    services->netContext().retireSocket(std::move(request_));
  else
    request_.reset();
}

void LegacyXmlSocket::playerGone() {
  stopConnection();
  player_ = nullptr;
}

LegacyXmlSocket* LegacyXmlSocket::of(ScriptObject* object) {
  if (!object || (object->kind != kSocketAttached && object->kind != kWaitingForPolicy)) return nullptr;
  ObjectAuxiliary* aux = object->auxiliaryRecord(false);
  if (!aux || aux->releaseHook != &LegacyXmlSocket::released) return nullptr;
  auto* socket = reinterpret_cast<LegacyXmlSocket*>(aux->nativeData());
  return liveSockets().count(socket) && socket->owner_ == object ? socket : nullptr;
}

void LegacyXmlSocket::detach(ScriptObject* object) {
  LegacyXmlSocket* socket = of(object);
  if (!socket) return;
  object->kind = kNothingAttached;
  object->setReleaseHook(nullptr);
  object->setNativeData(0);
  socket->owner_ = nullptr;
  delete socket;
}

void LegacyXmlSocket::released(ScriptObject* object, uintptr_t nativeData) {
  // The object is being destroyed (its collected parts may be gone): only the socket is let go.
  auto* socket = reinterpret_cast<LegacyXmlSocket*>(nativeData);
  if (!liveSockets().count(socket) || socket->owner_ != object) return;
  socket->owner_ = nullptr;
  delete socket;
}

void LegacyXmlSocket::connect(const std::string& host, int32_t port, int32_t addressState,
                              const std::string& previousAddress) {
  host_ = host;
  port_ = port;
  address_ = previousAddress;
  std::weak_ptr<LegacyXmlSocket*> alive = alive_;
  // The answer may come at once, and a refusal lets this socket go.
  submitSocketCheck(contextOf(owner_), host, port, addressState, false,
                    [alive](SecurityCheckRequest* request, bool allowed) {
                      if (std::shared_ptr<LegacyXmlSocket*> socket = alive.lock())
                        if (*socket) (*socket)->onPolicyResult(request, allowed);
                    });
}

void LegacyXmlSocket::onPolicyResult(SecurityCheckRequest* check, bool allowed) {
  ScriptObject* owner = owner_;
  CorePlayer* player = player_;
  TableSecurityServices* services = servicesOf(player);
  if (!owner || !services) return;
  SecurityContextScope scope(services->table(), owner);
  if (!allowed) {
    detach(owner);
    XmlSocketConnectList::of(player)->report(owner, false);
    return;
  }
  if (check && !check->address.empty() && check->address == address_) {
    // The address that failed before.
    detach(owner);
    XmlSocketConnectList::of(player)->report(owner, false);
    return;
  }
  const bool started = connectAllowed(*request_, check, host_, port_, &attemptKind_, &address_);
  owner->kind = kSocketAttached;
  if (!started) detach(owner);
}

void LegacyXmlSocket::send(const std::vector<std::string>& texts) {
  const bool codePage = contentVersionOf(player_, owner_) >= 6 && player_->useCodePage;
  for (const std::string& text : texts) {
    if (codePage) {
      char* converted = utf8ToSystemCodePage(text.c_str());
      if (!converted) break;
      output_.writeString(converted);
      QZgc::systemFree(converted);
    } else {
      output_.write(text.data(), uint32_t(text.size()));
    }
  }
  output_.writeByte(0);
  scriptCalls_++;
  output_.flush();
  scriptCalls_--;
}

int64_t LegacyXmlSocket::Output::sendToSocket(const uint8_t* data, uint32_t n) {
  return socket_->request_ ? socket_->request_->sendBytes(data, n) : -1;
}

void LegacyXmlSocket::flushPendingOutput() {
  output_.flush();
}

void LegacyXmlSocket::stateChanged(int32_t state, int32_t) {
  ScriptObject* owner = owner_;
  // Reports caused by the script's own call are dropped.
  if (!owner || scriptCalls_ > 0) return;
  CorePlayer* player = player_;
  switch (state) {
    case SocketRequest::kConnectingByName:
    case SocketRequest::kConnectingToAddress:
      return;
    case SocketRequest::kConnected:
      output_.setMode(BufferedSocketOutput::kConnected, 0);
      XmlSocketConnectList::of(player)->report(owner, true);
      return;
    default:
      break;
  }
  const bool wasConnected = output_.mode() == BufferedSocketOutput::kConnected;
  output_.setMode(BufferedSocketOutput::kOpening, 0);
  if (wasConnected) {
    closedByPeer();
    return;
  }
  if (attemptKind_ == 2) {
    // A remembered address failed: the access check looks the host up afresh.
    const std::string host = host_, address = address_;
    const int32_t port = port_;
    detach(owner);
    startConnect(player, owner, host, port, 1, address);
    return;
  }
  detach(owner);
  XmlSocketConnectList::of(player)->report(owner, false);
}

void LegacyXmlSocket::dataArrived(bool error, const uint8_t* bytes, size_t length) {
  if (!owner_ || error || scriptCalls_ > 0 || !player_ || player_->clearing) return;
  std::weak_ptr<LegacyXmlSocket*> alive = alive_;
  const bool whole =
      framer_.feed(bytes, length, [this](const std::string& message) { return deliver(message); });
  std::shared_ptr<LegacyXmlSocket*> still = alive.lock();
  if (whole || !still || !*still || !owner_) return;
  // A message beyond the limit: the connection is closed as if the peer had broken it.
  output_.setMode(BufferedSocketOutput::kOpening, 0);
  stopConnection();
  closedByPeer();
}

bool LegacyXmlSocket::deliver(const std::string& message) {
  ScriptObject* owner = owner_;
  CorePlayer* player = player_;
  LegacyBridge* bridge = player->legacyBridge();
  if (!bridge) return false;
  const int32_t version = contentVersionOf(player, owner);
  const std::string text = decodeXmlSocketMessage(message, version, player->useCodePage);
  const VexilString16 value = VexilString16::fromUtf8(bridge->host().strings(), text.c_str(), version);
  const ScriptAtom argument = stringAtom(value.rep());
  std::weak_ptr<LegacyXmlSocket*> alive = alive_;
  callHandler(player, owner, "onData", &argument, 1);
  std::shared_ptr<LegacyXmlSocket*> still = alive.lock();
  return still && *still && owner_ == owner;
}

void LegacyXmlSocket::closedByPeer() {
  callHandler(player_, owner_, "onClose", nullptr, 0);
}

// ---- the player's connect list

XmlSocketConnectList::XmlSocketConnectList(CorePlayer* player)
    : QZgc::GCRoot(player->gc, true), player_(player) {}

XmlSocketConnectList::~XmlSocketConnectList() {
  // The player goes: no socket reaches it afterwards; their objects still own them.
  std::unordered_set<LegacyXmlSocket*> sockets;
  sockets.swap(sockets_);
  for (LegacyXmlSocket* socket : sockets) socket->playerGone();
}

bool XmlSocketConnectList::gcTrace(QZgc::GC* gc, size_t) {
  for (const Record& r : records_) gc->markItem(r.object);
  return false;
}

XmlSocketConnectList* XmlSocketConnectList::of(CorePlayer* player) {
  if (!player) return nullptr;
  if (!player->xmlSocketConnects) player->xmlSocketConnects = std::make_unique<XmlSocketConnectList>(player);
  return static_cast<XmlSocketConnectList*>(player->xmlSocketConnects.get());
}

void XmlSocketConnectList::prune() {
  records_.erase(std::remove_if(records_.begin(), records_.end(),
                                [](const Record& r) {
                                  ScriptObject* o = r.object->object();
                                  return !o || o->isDestroyed();
                                }),
                 records_.end());
}

void XmlSocketConnectList::add(ScriptObject* object, int32_t timeoutMs) {
  prune();
  for (const Record& r : records_)
    if (r.object->object() == object) return;
  Record record;
  record.deadline =
      static_cast<int32_t>(static_cast<uint32_t>(player_->currentTimeMs()) + uint32_t(timeoutMs));
  record.object = object->getWeakHandle();
  records_.push_back(record);
}

void XmlSocketConnectList::report(ScriptObject* object, bool success) {
  if (player_->clearing) return;
  prune();
  auto at = std::find_if(records_.begin(), records_.end(),
                         [object](const Record& r) { return r.object->object() == object; });
  if (at == records_.end()) return;
  if (!success && !at->failureSeen) {
    at->failureSeen = true;
    return;
  }
  // The record goes before the handler runs (it may connect again); the object stays alive on the stack.
  records_.erase(at);
  const ScriptAtom argument = boolAtom(success);
  callHandler(player_, object, "onConnect", &argument, 1);
}

void XmlSocketConnectList::sweep() {
  prune();
  const int32_t now = player_->currentTimeMs();
  for (;;) {
    auto due = std::find_if(records_.begin(), records_.end(), [now](const Record& r) {
      return !r.expired &&
             static_cast<int32_t>(static_cast<uint32_t>(r.deadline) - static_cast<uint32_t>(now)) < 0;
    });
    if (due == records_.end()) return;
    due->failureSeen = true;
    due->expired = true;
    ScriptObject* object = due->object->object();
    // A connect that waits for its policy answer or its connection is cut loose.
    LegacyXmlSocket::detach(object);
    report(object, false);
    prune();
  }
}

// ---- class 400

void legacyXmlSocketNative(NativeCallInfo& call) {
  CorePlayer* player = call.player;
  LegacyBridge* bridge = player ? player->legacyBridge() : nullptr;
  ScriptObject* self = atomObject(call.thisValue);
  if (!bridge || !self) return;
  switch (int32_t(int64_t(call.index))) {
    case kConnect:
      call.result = connectNative(player, *bridge, self, call);
      return;
    case kSend:
      sendNative(*bridge, self, call);
      return;
    case kClose:
      if (self->kind == kSocketAttached) LegacyXmlSocket::detach(self);
      return;
    default:
      return;
  }
}

namespace {
const bool registered = (registerLegacyNativeClass(kLegacyXmlSocketClass, &legacyXmlSocketNative), true);
}  // namespace

}  // namespace coreplayer
