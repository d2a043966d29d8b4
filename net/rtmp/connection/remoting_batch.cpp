#include "net/rtmp/connection/remoting_batch.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "net/loader/url_stream_provider.h"
#include "net/platform/cocoa_url_stream_provider.h"
#include "net/rtmp/big_endian_stream.h"
#include "net/rtmp/connection/legacy_values.h"
#include "net/rtmp/connection/net_connection.h"
#include "net/rtmp/legacy_amf0_serializer.h"
#include "net/security/security_context.h"
#include "net/security/security_context_url_view.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/player/core_player.h"
#include "player/core/player/current_context_scope.h"
#include "player/core/player/load_movie.h"
#include "player/movie/timeline/script_player.h"

namespace coreplayer {

namespace {

constexpr size_t kMaxField = 0xFFFF;
// Replies of content from this version on wait as long as the connection's httpIdleTimeout says.
constexpr int32_t kIdleTimeoutVersion = 11;

void putU16(std::vector<uint8_t>& out, size_t v) {
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v));
}

void putU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

void putText(std::vector<uint8_t>& out, const std::string& text) {
  putU16(out, text.size());
  out.insert(out.end(), text.begin(), text.end());
}

// The security context of the connection's legacy object, else the player's.
QZgc::GCObject* contextOf(NetConnection& connection) {
  ScriptObject* legacy = connection.legacyObject();
  QZgc::GCObject* context = legacy ? legacy->securityContext() : nullptr;
  return context ? context : connection.player()->currentSecurityContext;
}

using legacy_values::property;
using legacy_values::textOf;

// The decimal number a text of digits only names; -1 for anything else (and for an empty text).
int32_t responderNumber(const std::string& digits) {
  if (digits.empty() || digits.size() > 9) return -1;
  int32_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

// The loader of one posted packet: the platform URL stream, its events handed to the receiver's batch. The
// load road sees it as a StreamLoader (`loader()`); it frees itself with its provider.
class RemotingLoad final : public URLStreamProvider::Callback {
 public:
  RemotingLoad(CorePlayer& player, std::shared_ptr<RemotingReceiver> receiver,
               const StreamLoadRequest& request)
      : receiver_(std::move(receiver)) {
    RemotingBatch* batch = receiver_->batch();
    provider_ = CocoaURLStreamProvider::create(&player, player.gc, this, 10);
    URLStreamProvider::Request r;
    r.url = request.url;
    r.data = request.postData.data();
    r.dataLength = uint32_t(request.postData.size());
    r.method = "POST";
    r.userAgent = request.userAgent.empty() ? nullptr : request.userAgent.c_str();
    // The load road passes getURL's own flags on: the request is a remoting POST whatever they say.
    r.loadKind = kRemotingRequestFlags;
    r.contentVersion = request.contentVersion;
    if (batch && request.contentVersion >= kIdleTimeoutVersion)
      r.idleTimeoutMs = batch->connection().idleTimeoutMs();
    const std::shared_ptr<UrlSecurityContext> view =
        batch ? urlContextOf(&player, contextOf(batch->connection())) : nullptr;
    if (SecurityContext* context = SecurityContextUrlView::contextOf(view.get()))
      r.security = std::make_unique<UrlStreamSecurity>(player.gc, context, 1);
    provider_->setRequest(std::move(r));
  }

  StreamLoader* loader() { return &loader_; }

  void destroy() override { delete this; }
  void dataReceived(const uint8_t* bytes, size_t length) override {
    if (RemotingBatch* b = live()) b->appendReply(bytes, length);
  }
  void completed() override {
    RemotingBatch* b = live();
    ended_ = true;
    receiver_->answered = true;
    if (b) b->replyComplete();
  }
  void failed() override {
    RemotingBatch* b = live();
    ended_ = true;
    receiver_->answered = true;
    if (b) b->replyFailed(int32_t(provider_->status));
  }

 private:
  class Loader final : public StreamLoader {
   public:
    explicit Loader(RemotingLoad* load) : load_(load) {}
    bool start() override { return load_->provider_->start(); }
    void cancel() override {
      load_->ended_ = true;
      load_->provider_->cancelAndRelease();
    }

   private:
    RemotingLoad* load_;
  };

  RemotingBatch* live() const { return ended_ ? nullptr : receiver_->batch(); }

  Loader loader_{this};

  std::shared_ptr<RemotingReceiver> receiver_;
  CocoaURLStreamProvider* provider_ = nullptr;
  bool ended_ = false;
};

}  // namespace

// ---- RemotingReceiver

RemotingReceiver::~RemotingReceiver() {
  if (RemotingBatch* b = batch_) {
    batch_ = nullptr;
    b->receiverReleased(this);
  }
}

StreamLoader* RemotingReceiver::createLoader(CorePlayer& player, const StreamLoadRequest& request) {
  if (!batch_) return nullptr;
  // The loader keeps the receiver (and so the batch's reply path) until the load ends.
  std::shared_ptr<RemotingReceiver> self = batch_->receiverHandle(this);
  if (!self) return nullptr;
  return (new RemotingLoad(player, std::move(self), request))->loader();
}

void RemotingReceiver::refused() {
  answered = true;
  if (batch_) batch_->requestRefused();
}

// ---- RemotingBatch

RemotingBatch::RemotingBatch(NetConnection& connection, std::string gatewayUrl)
    : player_(connection.player()),
      connection_(connection),
      gatewayUrl_(std::move(gatewayUrl)),
      version_(connection.maxResponseVersion()) {}

RemotingBatch::~RemotingBatch() {
  detachReceiver();
}

void RemotingBatch::detachReceiver() {
  for (const std::weak_ptr<RemotingReceiver>& weak : receivers_) {
    if (std::shared_ptr<RemotingReceiver> r = weak.lock()) r->forgetBatch();
  }
  receivers_.clear();
}

std::shared_ptr<RemotingReceiver> RemotingBatch::receiverHandle(const RemotingReceiver* receiver) {
  for (const std::weak_ptr<RemotingReceiver>& weak : receivers_) {
    std::shared_ptr<RemotingReceiver> r = weak.lock();
    if (r.get() == receiver) return r;
  }
  return nullptr;
}

void RemotingBatch::addMessage(const std::string& target, const std::string& response, const uint8_t* body,
                               uint32_t length) {
  if (target.empty() || closed_) return;
  if (target.size() > kMaxField || response.size() > kMaxField || messageCount_ == kMaxField) return;
  putText(messages_, target);
  putText(messages_, response);
  putU32(messages_, length);
  if (length) messages_.insert(messages_.end(), body, body + length);
  messageCount_++;
}

void RemotingBatch::setHeader(const std::string& name, bool mustUnderstand, const uint8_t* value,
                              uint32_t length) {
  if (name.empty() || name.size() > kMaxField || closed_) return;
  auto same = std::find_if(headers_.begin(), headers_.end(),
                           [&](const Header& h) { return strcasecmp(h.name.c_str(), name.c_str()) == 0; });
  if (!value || length == 0) {
    if (same != headers_.end()) headers_.erase(same);
    return;
  }
  Header h;
  h.name = name;
  h.rest.push_back(mustUnderstand ? 1 : 0);
  putU32(h.rest, length);
  h.rest.insert(h.rest.end(), value, value + length);
  if (same != headers_.end()) {
    *same = std::move(h);
  } else if (headers_.size() < kMaxField) {
    headers_.push_back(std::move(h));
  }
}

std::vector<uint8_t> RemotingBatch::packet() const {
  std::vector<uint8_t> out;
  putU16(out, version_);
  putU16(out, headers_.size());
  for (const Header& h : headers_) {
    putText(out, h.name);
    out.insert(out.end(), h.rest.begin(), h.rest.end());
  }
  putU16(out, messageCount_);
  out.insert(out.end(), messages_.begin(), messages_.end());
  return out;
}

bool RemotingBatch::flush() {
  if (messageCount_ == 0) return false;
  auto* request = new URLRequest();
  request->url = gatewayUrl_;
  request->postData = packet();
  request->requestFlags = kRemotingRequestFlags;
  auto receiver = std::make_shared<RemotingReceiver>(this);
  receivers_.push_back(receiver);
  request->targetObject = receiver;
  request->requestContext = urlContextOf(player_, contextOf(connection_));
  messages_.clear();
  messageCount_ = 0;
  pendingRequests_++;
  const bool queued = player_->network && player_->network->queueUrlRequest(request);
  if (!queued) {
    // The calls are lost: the script hears of it.
    receiver->forgetBatch();
    pendingRequests_--;
    postStatus("error", "NetConnection.Call.Failed", "", "");
    return false;
  }
  return true;
}

void RemotingBatch::close() {
  flush();
  postStatus("status", "", "", "");
  closed_ = true;
}

void RemotingBatch::appendReply(const uint8_t* bytes, size_t n) {
  if (replyTooLarge_ || n == 0) return;
  if (reply_.size() + n > kMaxReplyBytes) {
    replyTooLarge_ = true;
    reply_.clear();
    reply_.shrink_to_fit();
    return;
  }
  reply_.insert(reply_.end(), bytes, bytes + n);
}

bool RemotingBatch::replyComplete() {
  if (replyTooLarge_) {
    replyTooLarge_ = false;
    if (pendingRequests_ > 0) pendingRequests_--;
    postStatus("error", "NetConnection.Call.Failed", "", "");
    return false;
  }
  std::vector<uint8_t> reply = std::move(reply_);
  reply_.clear();
  return processReply(reply.data(), reply.size());
}

void RemotingBatch::replyFailed(int32_t httpStatus) {
  reply_.clear();
  replyTooLarge_ = false;
  if (pendingRequests_ > 0) pendingRequests_--;
  LegacyBridge* bridge = player_->legacyBridge();
  ScriptObject* legacy = connection_.legacyObject();
  const ScriptAtom uri = bridge && legacy ? property(*bridge, legacy, "uri") : kUndefinedValue;
  const std::string details = atomString(uri) ? textOf(*bridge, uri) : std::string();
  postStatus("error", "NetConnection.Call.Failed", remotingFailureDescription(httpStatus).c_str(),
             details.c_str());
}

void RemotingBatch::requestRefused() {
  if (pendingRequests_ > 0) pendingRequests_--;
  postStatus("error", "NetConnection.Call.Prohibited", "", "");
}

void RemotingBatch::receiverReleased(RemotingReceiver* receiver) {
  receivers_.erase(std::remove_if(receivers_.begin(), receivers_.end(),
                                  [&](const std::weak_ptr<RemotingReceiver>& w) {
                                    std::shared_ptr<RemotingReceiver> r = w.lock();
                                    return !r || r.get() == receiver;
                                  }),
                   receivers_.end());
  // A request that ended without a reply, a failure or a refusal (the player dropped it, or its load could
  // not start) lost its calls: the script hears of it.
  if (!receiver->answered && pendingRequests_ > 0 && player_ && !player_->shuttingDown) {
    pendingRequests_--;
    postStatus("error", "NetConnection.Call.Failed", "", "");
  }
  // The open batch stays: it takes the next calls.
  if (connection_.ownsBatch(this) && connection_.openBatch() != this) connection_.destroyBatch(this);
}

void RemotingBatch::postStatus(const char* level, const char* code, const char* description,
                               const char* details) {
  connection_.postStatus(code, level, description && *description ? description : nullptr, nullptr, false,
                         details && *details ? details : nullptr);
}

void RemotingBatch::noteHandled(int32_t number) {
  if (std::find(handledIds_.begin(), handledIds_.end(), number) == handledIds_.end())
    handledIds_.push_back(number);
}

bool RemotingBatch::processReply(const uint8_t* bytes, size_t n) {
  if (pendingRequests_ > 0) pendingRequests_--;
  if (n < 7 || !player_ || player_->shuttingDown || n > kMaxReplyBytes) return false;
  const uint16_t replyVersion = uint16_t(bytes[0] << 8 | bytes[1]);
  if (replyVersion > connection_.maxResponseVersion()) {
    postStatus("error", "NetConnection.Call.BadVersion", "", "");
    return false;
  }
  CurrentContextScope scope(player_, contextOf(connection_));
  const int32_t total = int32_t(n);
  int32_t at = 2;
  const uint16_t headerCount = uint16_t(bytes[at] << 8 | bytes[at + 1]);
  at += 2;
  for (uint16_t i = 0; i < headerCount; i++) {
    const int32_t used = readHeader(bytes + at, total - at);
    if (used < 0 || !connection_.ownsBatch(this)) return !connection_.ownsBatch(this);
    at += used;
  }
  if (total - at < 2) return false;
  const uint16_t messageCount = uint16_t(bytes[at] << 8 | bytes[at + 1]);
  at += 2;
  handledIds_.clear();
  for (uint16_t i = 0; i < messageCount && at < total; i++) {
    const int32_t used = readMessage(bytes + at, total - at);
    if (!connection_.ownsBatch(this)) return true;
    if (used < 0) break;
    at += used;
  }
  for (int32_t number : handledIds_) connection_.takeResponder(number);
  handledIds_.clear();
  if (closed_ && pendingRequests_ == 0) {
    connection_.destroyBatch(this);
    return true;
  }
  return false;
}

int32_t RemotingBatch::readHeader(const uint8_t* at, int32_t remaining) {
  std::unique_ptr<LegacyAmf0Serializer> reader = connection_.valueReader(at, remaining);
  BigEndianStream& s = reader->stream;
  const std::string name = s.readString(kStringShort);
  const bool mustUnderstand = s.readU8() != 0;
  s.readU32();
  if (s.overrun) return -1;
  ScriptAtom value = kUndefinedValue;
  ActionScriptStack& stack = player_->legacyBridge()->actionStack();
  const size_t depth = stack.depth();
  reader->readValue(&value, false);
  if (s.overrun) return -1;
  stack.push(value);  // reachable while it is delivered
  const int32_t used = s.position;
  const bool handled = deliverMessage(name, value, false, mustUnderstand);
  stack.truncate(depth);
  if (mustUnderstand && !handled) {
    if (connection_.ownsBatch(this)) postStatus("error", "Client.Header.MustUnderstand", name.c_str(), "");
    return -1;
  }
  return used;
}

int32_t RemotingBatch::readMessage(const uint8_t* at, int32_t remaining) {
  std::unique_ptr<LegacyAmf0Serializer> reader = connection_.valueReader(at, remaining);
  BigEndianStream& s = reader->stream;
  const std::string target = s.readString(kStringShort);
  s.readString(kStringShort);
  s.readU32();
  if (!s.overrun) {
    ScriptAtom value = kUndefinedValue;
    ActionScriptStack& stack = player_->legacyBridge()->actionStack();
    const size_t depth = stack.depth();
    reader->readValue(&value, false);
    if (!s.overrun) {
      stack.push(value);
      const int32_t used = s.position;
      deliverMessage(target, value, true, false);
      stack.truncate(depth);
      return used;
    }
  }
  postStatus("error", "Client.Data.UnderFlow", "", "");
  return -1;
}

bool RemotingBatch::deliverMessage(const std::string& name, ScriptAtom value, bool isBody, bool) {
  LegacyBridge& bridge = *player_->legacyBridge();
  ScriptObject* connectionObject = connection_.legacyObject();
  if (name.empty() || !connectionObject || connectionObject->isDestroyed()) return false;
  const size_t slash = name.rfind('/');
  std::string path, method = name;
  if (slash != std::string::npos) {
    path = slash == 0 ? "/" : name.substr(0, slash);
    method = name.substr(slash + 1);
  }
  enum Kind { kCall, kResult, kError, kStatus } kind = kCall;
  if (method == "onResult") {
    kind = kResult;
  } else if (method == "onStatus") {
    ScriptObject* info = atomObject(value);
    const ScriptAtom level = property(bridge, info, "level");
    kind = info && atomString(level) && textOf(bridge, level) == "error" ? kError : kStatus;
  } else if (method == "onError") {
    kind = kError;
  }
  ScriptObject* target = connectionObject;
  if (!path.empty()) {
    target = bridge.resolveTarget(connectionObject, path.c_str(), 0, contextOf(connection_));
    if (!target) {
      const size_t last = path.rfind('/');
      const int32_t number = responderNumber(last == std::string::npos ? path : path.substr(last + 1));
      if (number > 0) {
        noteHandled(number);
        target = connection_.findResponder(number);
      }
    }
  }
  ActionScriptStack& stack = bridge.actionStack();
  bool ran = false;
  if (target && !target->isDestroyed() && atomObject(property(bridge, target, method.c_str()))) {
    const size_t depth = stack.depth();
    int32_t argc = 0;
    if (kind != kCall || !isBody) {
      stack.push(value);
      argc = 1;
    } else if (ScriptObject* array = atomObject(value); array && array->kind == kObjectArray) {
      const int32_t length = std::clamp(bridge.arrayLength(array), 0, 64);
      for (int32_t i = length; i-- > 0;) {
        ScriptAtom element = kUndefinedValue;
        bridge.getPropertyByName(array, std::to_string(i).c_str(), &element, 0, nullptr);
        stack.push(element);
      }
      argc = length;
    }
    bridge.callMethodByName(target, method.c_str(), argc, kCallPlain);
    stack.truncate(depth);
    bridge.finishActionBatch();
    ran = true;
  }
  if (ran || kind != kError || !connection_.ownsBatch(this)) return ran;
  // An error no handler took: the connection's onStatus, then System's.
  connection_.postStatus(nullptr, nullptr, nullptr, atomObject(value), false);
  return true;
}

// ---- ScriptRemotingBatch

bool ScriptRemotingBatch::deliverMessage(const std::string& name, ScriptAtom value, bool,
                                         bool mustUnderstand) {
  NetConnectionScriptOwner* owner = connection().scriptOwner();
  if (!owner) return true;
  const size_t slash = name.rfind('/');
  if (slash != std::string::npos) {
    const std::string method = name.substr(slash + 1);
    const size_t previous = slash == 0 ? std::string::npos : name.rfind('/', slash - 1);
    const size_t from = previous == std::string::npos ? 0 : previous + 1;
    const int32_t number = responderNumber(name.substr(from, slash - from));
    if (number <= 0) return true;
    noteHandled(number);
    ScriptObject* responder = connection().findResponder(number);
    bool ran = false;
    if (responder && (method == "onResult" || method == "onStatus"))
      owner->deliverToResponder(responder, method == "onResult", value, &ran);
    return true;
  }
  if (!mustUnderstand && !owner->clientHas(name.c_str())) return true;
  owner->callClientMethod(name.c_str(), &value, 1, nullptr);
  return true;
}

std::unique_ptr<RemotingBatch> createRemotingBatch(NetConnection& connection, const std::string& gatewayUrl) {
  if (connection.scriptOwner()) return std::make_unique<ScriptRemotingBatch>(connection, gatewayUrl);
  return std::make_unique<RemotingBatch>(connection, gatewayUrl);
}

}  // namespace coreplayer
