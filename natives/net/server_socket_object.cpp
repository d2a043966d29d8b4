// The server socket and its listener (server_socket_object.h): the bind and listen rules, the accept thread
// (which backs off when the process runs out of descriptors and never runs twice), the accepted connection
// turned into a connected Socket, and the end of the listener.
#include "natives/net/server_socket_object.h"

#include <chrono>
#include <thread>

#include "natives/events/event_dispatch.h"
#include "natives/instance_glue.h"
#include "natives/net/socket_object.h"
#include "net/security/security_context.h"
#include "platform/host/net/socket_calls.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_parts.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"

namespace coreplayer {

namespace {

constexpr int kAcceptThreadKind = 0;

// One accepted descriptor on its way to the player thread; closed when nobody takes it.
class AcceptedMessage final : public NetworkASyncMessageImpl {
 public:
  explicit AcceptedMessage(int fd) : fd_(fd) {}
  void handle(NetworkASync* request) override {
    const int fd = fd_;
    fd_ = -1;
    static_cast<ServerSocketListener*>(request)->accepted(fd);
  }
  void release() override {
    if (fd_ >= 0) host::net::socketCalls()->close(fd_);
    delete this;
  }

 private:
  int fd_;
};

}  // namespace

// ---- the listener

ServerSocketListener::ServerSocketListener(CorePlayer* player, ServerSocketObject* owner,
                                           std::unique_ptr<ListeningTransport> transport)
    : NetworkASync(player), owner_(owner), transport_(std::move(transport)), thread_(kAcceptThreadKind) {}

ServerSocketListener::~ServerSocketListener() {
  stop();
}

bool ServerSocketListener::startListening(int32_t backlog) {
  // A second listen changes nothing: the running accept thread keeps its backlog.
  if (thread_.isRunning()) return true;
  backlog_.store(backlog);
  threadDone.store(false);
  if (thread_.start(&threadEntry, this, 0, "server socket accept")) return true;
  threadDone.store(true);
  return false;
}

void ServerSocketListener::threadEntry(void* self) {
  static_cast<ServerSocketListener*>(self)->acceptLoop();
}

void ServerSocketListener::acceptLoop() {
  if (transport_->listen(backlog_.load())) {
    while (!stopping_.load() && !thread_.isStopRequested()) {
      bool exhausted = false;
      const int fd = transport_->accept(&exhausted);
      if (fd >= 0) {
        postMessage(new AcceptedMessage(fd));
        continue;
      }
      // Out of descriptors: retrying at once would only spin until some are closed.
      if (exhausted)
        for (int waited = 0; waited < kExhaustedBackOffMs && !stopping_.load(); waited += 10)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // Last: from here on the registry may delete the request.
  threadDone.store(true);
}

void ServerSocketListener::stop() {
  owner_ = nullptr;
  // The flag first: the accept the close wakes sees it and the thread ends.
  stopping_.store(true);
  if (transport_) transport_->close();
  if (thread_.isRunning()) thread_.stop(kStopWaitMs);
}

void ServerSocketListener::onCancel() {
  if (ServerSocketObject* owner = owner_) {
    owner_ = nullptr;
    if (owner->listener == this) owner->stopListening();
  }
}

void ServerSocketListener::accepted(int fd) {
  CorePlayer* p = player.load();
  if (!owner_ || !p) {
    host::net::socketCalls()->close(fd);
    return;
  }
  owner_->accepted(transport_->adopt(p, fd));
}

// ---- the object

ServerSocketObject::ServerSocketObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate) {
  codeContext = currentCodeContext(core());
}

ServerSocketObject::~ServerSocketObject() {
  closeEventArmed = false;
  if (ServerSocketListener* l = listener) {
    listener = nullptr;
    l->stop();
    l->cancelAndRelease();
  }
}

bool ServerSocketObject::gcTrace(QZgc::GC* gc, size_t cursor) {
  EventDispatcherObject::gcTrace(gc, cursor);
  codeContext.trace(gc);
  return false;
}

void ServerSocketObject::bind(int32_t localPort, const std::string& localAddress) {
  korvex::Toplevel* top = toplevel();
  if (bound || closed || listener) top->throwIOError(kInvalidSocket);
  if (static_cast<uint32_t>(localPort) > 65535) top->throwRangeError(kInvalidPort);
  const std::string host = localAddress.empty() ? "0.0.0.0" : localAddress;
  CorePlayer* p = static_cast<PlayerAvmCore*>(core())->player();
  ComponentFactory* factory = static_cast<PlayerToplevel*>(top)->componentFactory();
  std::unique_ptr<ListeningTransport> transport = factory && p ? factory->makeListeningTransport(p) : nullptr;
  if (!transport) top->throwIOError(kInvalidSocket);
  ListeningTransport* platform = transport.get();
  listener = new ServerSocketListener(p, this, std::move(transport));
  closeEventArmed = true;
  const ListeningTransport::Result result = platform->bind(host, localPort);
  if (result != ListeningTransport::kOk) {
    // Nothing is kept: the object may bind again.
    ServerSocketListener* failed = listener;
    listener = nullptr;
    failed->stop();
    failed->cancelAndRelease();
    if (result == ListeningTransport::kNoAddress) top->throwArgumentError(kInvalidParameter);
    top->throwIOError(kInvalidSocket);
  }
  bound = true;
}

void ServerSocketObject::listen(int32_t backlog) {
  korvex::Toplevel* top = toplevel();
  if (!bound || !listener) top->throwIOError(kInvalidSocket);
  if (backlog < 0) top->throwRangeError(kOutOfBounds);
  listener->startListening(backlog);
  listening = true;
}

void ServerSocketObject::close() {
  if (!listener) toplevel()->throwIOError(kInvalidSocket);
  closeEventArmed = false;
  stopListening();
}

korvex::String* ServerSocketObject::localAddress() const {
  if (!listener) return nullptr;
  std::string text;
  int port = 0;
  if (!listener->transport()->endpoint(&text, &port)) text.clear();
  return core()->newStringUTF8Cstr(text.c_str());
}

int32_t ServerSocketObject::localPort() const {
  if (!listener) return 0;
  std::string text;
  int port = 0;
  return listener->transport()->endpoint(&text, &port) ? port : 0;
}

void ServerSocketObject::stopListening() {
  if (ServerSocketListener* l = listener) {
    listener = nullptr;
    l->stop();
    l->cancelAndRelease();
  }
  const bool announce = closeEventArmed;
  closeEventArmed = false;
  listening = bound = false;
  closed = true;
  if (announce && isPlayerLive(static_cast<PlayerAvmCore*>(core())))
    dispatchSimpleEvent(this, core()->internStringLatin1("close"), false, false);
}

void ServerSocketObject::accepted(std::unique_ptr<SocketRequest> connection) {
  auto* c = static_cast<PlayerAvmCore*>(core());
  auto* top = static_cast<PlayerToplevel*>(toplevel());
  korvex::String* type = c->internStringLatin1("connect");
  // The new Socket is made as the constructing code's (its security context, its movie).
  auto* code = static_cast<korvex::CodeContext*>(codeContext.get());
  if (!code) return;
  korvex::MethodFrame frame(c, code);
  SocketObject* socket = nullptr;
  runReportingErrors(this, [&](korvex::Toplevel*) {
    socket = static_cast<SocketObject*>(
        createSocketObjectInstance(top->platformClass(scripts_platform_ids::kClass_Socket)));
    socket->adoptConnection(std::move(connection));
  });
  if (socket) dispatchServerSocketConnectEvent(type, false, false, socket);
}

korvex::ScriptObject* createServerSocketObjectInstance(korvex::ScriptObject* classObject) {
  auto* socket = static_cast<ServerSocketObject*>(korvex::createInstanceOf<ServerSocketObject>(classObject));
  auto* top = static_cast<PlayerToplevel*>(classObject->toplevel());
  auto* context = dynamic_cast<SecurityContext*>(top->currentSecurityContextOrThrow());
  const int32_t sandbox = context ? context->getSandboxType() : 0;
  if (sandbox != 4 && sandbox != 5)
    top->throwError(korvex::kSecurityErrorClass, ServerSocketObject::kApplicationOnly);
  return socket;
}

}  // namespace coreplayer
