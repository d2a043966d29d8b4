// The socket object and its stream (socket_object.h): the connect steps, the access check and the
// administrator's allow-list, the platform connection's reports turned into events, and the detach that lets
// a connection go. A connection is let go often from inside its own poll (a "close" or "ioError" listener
// runs there), so the platform connection is retired to the network context and destroyed in the frame
// pass, and nothing of a stream is touched after it reported to its owner.
#include "natives/net/socket_object.h"

#include <strings.h>

#include <cstring>
#include <vector>

#include "natives/events/event_dispatch.h"
#include "natives/events/timer_object.h"
#include "natives/instance_glue.h"
#include "net/loader/net_context.h"
#include "net/security/security_check_request.h"
#include "net/security/security_context.h"
#include "net/security/security_context_table.h"
#include "net/security/security_host.h"
#include "net/security/security_services.h"
#include "platform/host/globals/admin_settings.h"
#include "platform/host/globals/ct_globals.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_globals.h"
#include "player/core/player/sampler_frame.h"
#include "player/movie/timeline/script_player.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "vm/core/toplevel.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

bool socketHostAllowed(CorePlayer* player, const std::string& host) {
  if (!player || !player->globals) return true;
  const host::AdminSettings& admin = player->globals->host().admin();
  if (!admin.disableSockets) return true;
  for (const std::string& entry : admin.enableSocketsTo)
    if (strcasecmp(entry.c_str(), host.c_str()) == 0) return true;
  return false;
}

// ---- the stream

SocketStream::SocketStream(SocketObject* owner, std::unique_ptr<SocketRequest> request,
                           korvex::StreamToplevel* streams, bool secure)
    : owner_(owner), request_(std::move(request)), streams_(streams), output_(this), secure_(secure) {
  if (request_) request_->setClient(this);
  if (owner) {
    setEndian(owner->endian);
    setObjectEncoding(owner->objectEncoding);
  }
}

SocketStream::~SocketStream() {
  *alive_ = nullptr;
  if (!request_) return;
  request_->setClient(nullptr);
  request_->closeSocket();
  NetContext* context = owner_ ? owner_->netContext() : nullptr;
  if (context)
    context->retireSocket(std::move(request_));
  else
    request_.reset();
}

uint32_t SocketStream::available() const {
  const int64_t n = receive_.available();
  return n > int64_t{UINT32_MAX} ? UINT32_MAX : static_cast<uint32_t>(n);
}

void SocketStream::read(void* buffer, uint32_t count) {
  if (count == 0) return;
  if (receive_.available() < count) throwEOFError();
  receive_.read(buffer, count, false);
}

void SocketStream::write(const void* buffer, uint32_t count) {
  if (!request_ || closeWasRequested_) return;
  if (!output_.write(buffer, count)) throwMemoryError();
}

uint32_t SocketStream::bytesPending() const {
  if (output_.mode() == BufferedSocketOutput::kClosed) return 0;
  const int64_t n = output_.queue().available();
  return n > int64_t{UINT32_MAX} ? UINT32_MAX : static_cast<uint32_t>(n);
}

void SocketStream::flushFromScript() {
  output_.fromPoll = false;
  output_.flush();
}

void SocketStream::flushPendingOutput() {
  output_.fromPoll = true;
  output_.flush();
  output_.fromPoll = false;
}

void SocketStream::Output::reportProgress(uint64_t queued, uint64_t total) {
  // Only the poll's flush reports; a flush the script called is quiet.
  if (fromPoll && stream_->owner_) stream_->owner_->onOutputProgress(queued, total);
}

int64_t SocketStream::Output::sendToSocket(const uint8_t* data, uint32_t n) {
  return stream_->request_ ? stream_->request_->sendBytes(data, n) : -1;
}

void SocketStream::closeRequested() {
  closeWasRequested_ = true;
  output_.setMode(BufferedSocketOutput::kOpening, 0);  // leaves the connected mode without a notice
  if (request_) {
    request_->setClient(nullptr);
    request_->closeSocket();
  }
}

void SocketStream::markConnected() {
  output_.setMode(BufferedSocketOutput::kConnected, 0);
}

void SocketStream::connect(const std::string& host, int32_t port, int32_t addressState) {
  SocketObject* owner = owner_;
  if (!owner || !request_) return;
  host_ = host;
  port_ = port;
  SecurityContext* context = owner->context();
  CorePlayer* player = owner->player();
  if (!socketHostAllowed(player, host)) {
    const std::string display = host + ":" + std::to_string(port);
    korvex::AvmCore* core = owner->core();
    failed = false;
    owner->dispatchSecurityErrorEvent(SocketObject::kCannotLoadData,
                                      core->newStringUTF8Cstr(context ? context->getRootUrlText() : ""),
                                      core->newStringUTF8Cstr(display.c_str()), nullptr);
    // The listener may have connected again: only this attempt is let go.
    if (owner->connection.get() == this) owner->detach();
    return;
  }
  if (!context || !context->table()) {
    failed = true;
    return;
  }
  std::weak_ptr<SocketStream*> alive = alive_;
  submitSocketCheck(context, host, port, addressState, secure_,
                    [alive](SecurityCheckRequest* request, bool allowed) {
                      if (std::shared_ptr<SocketStream*> stream = alive.lock())
                        if (*stream) (*stream)->onPolicyResult(request, allowed);
                    });
}

void SocketStream::onPolicyResult(SecurityCheckRequest* check, bool allowed) {
  if (!request_ || closeWasRequested_ || !owner_) return;
  if (!allowed) {
    // No event here: the script half's timer asks didFailureOccur at its deadline.
    failed = true;
    return;
  }
  if (!connectAllowed(*request_, check, host_, port_, &attemptKind, &lastAddress)) owner_->onError();
}

void submitSocketCheck(SecurityContext* context, const std::string& host, int32_t port, int32_t addressState,
                       bool tls, SecurityCheckRequest::Callback answer) {
  const std::string target = (tls ? "tlssocket://" : "xmlsocket://") + host + ":" + std::to_string(port);
  const std::string display = host + ":" + std::to_string(port);
  auto* check = new SecurityCheckRequest(context->table(), context, std::move(answer), context->getUrlText(),
                                         target.c_str(), context->getRootUrlText(), display.c_str(),
                                         SecurityCheckRequest::kSocket);
  check->addressState = addressState;
  check->tlsSocket = tls;
  context->table()->host().submitSecurityCheck(check);
}

bool connectAllowed(SocketRequest& request, const SecurityCheckRequest* check, const std::string& host,
                    int32_t port, int32_t* attemptKind, std::string* lastAddress) {
  if (!check || check->address.empty()) {
    *attemptKind = 3;
    return request.connectByName(host, port);
  }
  // The same address as the attempt that failed before.
  if (*lastAddress == check->address) return false;
  *attemptKind = check->addressState;
  *lastAddress = check->address;
  return request.connectToNumericAddress(*lastAddress, host, port);
}

void SocketStream::stateChanged(int32_t state, int32_t error) {
  SocketObject* owner = owner_;
  if (!owner) return;
  switch (state) {
    case SocketRequest::kConnectingByName:
    case SocketRequest::kConnectingToAddress:
      return;
    case SocketRequest::kConnected:
      output_.setMode(BufferedSocketOutput::kConnected, 0);
      owner->connectResultArrived(request_->connectionResult());
      if (failurePolled) {
        // The script's timer already reported this attempt as failed.
        failed = true;
        owner->detach();
        return;
      }
      owner->onConnect();
      return;
    default:
      break;
  }
  const bool wasConnected = output_.mode() == BufferedSocketOutput::kConnected;
  output_.setMode(BufferedSocketOutput::kOpening, 0);
  if (closeWasRequested_) return;
  if (wasConnected) {
    owner->onClose();
    return;
  }
  owner->connectResultArrived(request_ ? request_->connectionResult() : 2);
  if (attemptKind == 2) {
    // A remembered address failed: the access check looks the host up afresh.
    owner->connectTo(host_, port_, 1);
    return;
  }
  owner->onError();
}

void SocketStream::dataArrived(bool error, const uint8_t* bytes, size_t length) {
  SocketObject* owner = owner_;
  if (error) {
    if (owner) owner->onError();
    return;
  }
  // A read is at most 64 KiB; memory that runs out drops the read and reports nothing.
  if (length == 0 || length > UINT32_MAX || !receive_.write(bytes, static_cast<uint32_t>(length))) return;
  if (owner) owner->onData(static_cast<uint32_t>(length));
}

// ---- the object

korvex::ScriptObject* createSocketObjectInstance(korvex::ScriptObject* classObject) {
  return korvex::createInstanceOf<SocketObject>(classObject);
}

SocketObject::SocketObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate) {
  playerLink = static_cast<PlayerAvmCore*>(core())->livenessToken();
}

SocketObject::~SocketObject() {
  if (connection) connection->forgetOwner();
  // Outside any poll (the collector finalises between frames): the connection goes at once.
  connection.reset();
}

bool SocketObject::gcTrace(QZgc::GC* gc, size_t cursor) {
  EventDispatcherObject::gcTrace(gc, cursor);
  securityContext.trace(gc);
  playerLink.trace(gc);
  return false;
}

CorePlayer* SocketObject::player() const {
  return static_cast<PlayerAvmCore*>(core())->player();
}

SecurityContext* SocketObject::context() const {
  return dynamic_cast<SecurityContext*>(securityContext.get());
}

int32_t SocketObject::contentVersion() const {
  if (connectingMovie) return static_cast<int32_t>(connectingMovie->getSwfVersion());
  CorePlayer* p = player();
  return p ? p->contentVersion() : 0;
}

NetContext* SocketObject::netContext() const {
  CorePlayer* p = player();
  if (!p || p->isClosing()) return nullptr;
  auto* services = dynamic_cast<TableSecurityServices*>(p->securityServices());
  return services ? &services->netContext() : nullptr;
}

SocketStream* SocketObject::openConnection() {
  if (!connection) toplevel()->throwIOError(kInvalidSocket);
  return connection.get();
}

void SocketObject::detach() {
  if (!connection) return;
  std::unique_ptr<SocketStream> stream = std::move(connection);
  failedWhileDetached = stream->failed;
  // Destroyed here: its platform connection is retired, so a poll it is inside of stays valid.
  stream.reset();
}

void SocketObject::adoptConnection(std::unique_ptr<SocketRequest> request) {
  detach();
  failedWhileDetached = false;
  connection = std::make_unique<SocketStream>(this, std::move(request), toplevel()->streams());
  connection->markConnected();
}

void SocketObject::connectTo(const std::string& hostText, int32_t port, int32_t addressState) {
  startAttempt(hostText, port, addressState, false);
}

void SocketObject::startAttempt(const std::string& hostText, int32_t port, int32_t addressState,
                                bool secure) {
  detach();
  failedWhileDetached = false;
  CorePlayer* p = player();
  auto* services = p ? dynamic_cast<TableSecurityServices*>(p->securityServices()) : nullptr;
  std::unique_ptr<SocketRequest> request = services ? services->makeScriptSocket(secure) : nullptr;
  if (request && connectingMovie)
    request->contentVersion = static_cast<int32_t>(connectingMovie->getSwfVersion());
  connection = std::make_unique<SocketStream>(this, std::move(request), toplevel()->streams(), secure);
  if (!connection->request()) {
    // No platform sockets: the attempt fails as a connect does.
    connection->failed = true;
    return;
  }
  connection->connect(hostText, port, addressState);
}

void SocketObject::stopTimeoutTimer() {
  korvex::ScriptObject* timer = getSlotObject(scripts_platform_ids::kSlot_Socket_private__timeoutTimer);
  if (auto* t = dynamic_cast<TimerObject*>(timer)) t->stop();
}

void SocketObject::onConnect() {
  if (!playerAlive()) return;
  CorePlayer* p = player();
  SamplerFrameScope frame(p ? p->avmCore.get() : nullptr, "[connectEvent]");
  stopTimeoutTimer();
  dispatchSimpleEvent(this, core()->internStringLatin1("connect"), false, false);
}

void SocketObject::onData(uint32_t count) {
  if (!playerAlive()) return;
  CorePlayer* p = player();
  SamplerFrameScope frame(p ? p->avmCore.get() : nullptr, "[connectEvent]");
  dispatchProgressEvent(core()->internStringLatin1("socketData"), false, false, count, 0);
}

void SocketObject::onClose() {
  if (!playerAlive()) {
    detach();
    return;
  }
  CorePlayer* p = player();
  SamplerFrameScope frame(p ? p->avmCore.get() : nullptr, "[connectEvent]");
  dispatchSimpleEvent(this, core()->internStringLatin1("close"), false, false);
  detach();
}

void SocketObject::onOutputProgress(uint64_t pending, uint64_t total) {
  if (contentVersion() < 13 || !playerAlive()) return;
  CorePlayer* p = player();
  SamplerFrameScope frame(p ? p->avmCore.get() : nullptr, "[connectEvent]");
  dispatchProgressEvent(core()->internStringLatin1("outputProgress"), false, false, pending, total);
}

void SocketObject::onError() {
  if (!playerAlive()) {
    detach();
    return;
  }
  CorePlayer* p = player();
  SamplerFrameScope frame(p ? p->avmCore.get() : nullptr, "[connectEvent]");
  stopTimeoutTimer();
  dispatchIOErrorEvent(core()->internStringLatin1("ioError"), false, false, kSocketError,
                       core()->newStringUTF8Cstr(host.c_str()));
  detach();
}

}  // namespace coreplayer
