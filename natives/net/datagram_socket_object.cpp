// The datagram socket's implementation and its request (datagram_socket_object.h): the argument rules of
// bind, connect and send, the implicit binds, the receive thread and the delivery of what it posts.
#include "natives/net/datagram_socket_object.h"

#include <cstring>

#include "natives/events/event_dispatch.h"
#include "natives/instance_glue.h"
#include "net/security/security_context.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_parts.h"
#include "vm/core/toplevel.h"
#include "vm/lib/amf_value_kinds.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace {

constexpr int kDatagramThreadKind = 0;

class DatagramMessage final : public NetworkASyncMessageImpl {
 public:
  explicit DatagramMessage(Datagram datagram) : datagram_(std::move(datagram)) {}
  void handle(NetworkASync* request) override { static_cast<UdpSocketRequest*>(request)->deliver(datagram_); }

 private:
  Datagram datagram_;
};

class DatagramErrorMessage final : public NetworkASyncMessageImpl {
 public:
  explicit DatagramErrorMessage(int32_t id) : id_(id) {}
  void handle(NetworkASync* request) override { static_cast<UdpSocketRequest*>(request)->deliverError(id_); }

 private:
  int32_t id_;
};

// "0.0.0.0", "::", "" and the like name no peer: some character other than '.', '0' and ':' is needed.
bool datagramNamesAPeer(const std::string& address) {
  return address.find_first_not_of(".0:") != std::string::npos;
}

}  // namespace

// ---- the request

UdpSocketRequest::UdpSocketRequest(CorePlayer* player, DatagramSocketImpl* owner,
                                   std::unique_ptr<DatagramTransport> transport)
    : NetworkASync(player), owner_(owner), transport_(std::move(transport)), thread_(kDatagramThreadKind) {}

UdpSocketRequest::~UdpSocketRequest() {
  stop();
}

bool UdpSocketRequest::startReceiving() {
  if (thread_.isRunning()) return true;
  threadDone.store(false);
  if (thread_.start(&threadEntry, this, 0, "datagram receive")) return true;
  threadDone.store(true);
  return false;
}

void UdpSocketRequest::threadEntry(void* self) {
  static_cast<UdpSocketRequest*>(self)->receiveLoop();
}

void UdpSocketRequest::receiveLoop() {
  // One buffer as large as the largest datagram, for the thread's life.
  std::vector<uint8_t> buffer(kReceiveBufferBytes);
  while (!thread_.isStopRequested()) {
    Datagram datagram;
    const int n = transport_->receive(buffer.data(), buffer.size(), kReceiveWaitMs, &datagram.srcAddress,
                                      &datagram.srcPort);
    // Empty datagrams and failures are dropped.
    if (n <= 0) continue;
    int port = 0;
    transport_->endpoint(false, &datagram.dstAddress, &port);
    datagram.dstPort = port;
    datagram.bytes.assign(buffer.begin(), buffer.begin() + n);
    postMessage(new DatagramMessage(std::move(datagram)));
  }
  // Last: from here on the registry may delete the request.
  threadDone.store(true);
}

void UdpSocketRequest::stop() {
  owner_ = nullptr;
  if (thread_.isRunning()) {
    transport_->wake();
    thread_.stop(kStopWaitMs);
  }
  if (transport_ && !thread_.isRunning()) transport_->close();
}

void UdpSocketRequest::onCancel() {
  if (DatagramSocketImpl* owner = owner_) {
    owner_ = nullptr;
    owner->requestEnded();
  }
}

void UdpSocketRequest::deliver(Datagram& datagram) {
  if (owner_ && owner_->owner()) owner_->owner()->dispatchData(datagram);
}

void UdpSocketRequest::deliverError(int32_t errorId) {
  if (owner_ && owner_->owner()) owner_->owner()->dispatchError(errorId);
}

void UdpSocketRequest::postError(int32_t errorId) {
  postMessage(new DatagramErrorMessage(errorId));
}

// ---- the implementation

DatagramSocketImpl::~DatagramSocketImpl() {
  // The object is going: no event.
  closeEventArmed_ = false;
  owner_ = nullptr;
  release();
}

void DatagramSocketImpl::throwError(int32_t kind, int32_t id) const {
  korvex::Toplevel* top = owner_->toplevel();
  switch (kind) {
    case korvex::kRangeErrorClass:
      top->throwRangeError(id);
    case korvex::kArgumentErrorClass:
      top->throwArgumentError(id);
    default:
      top->throwIOError(id);
  }
}

void DatagramSocketImpl::bind(int32_t localPort, const std::string& localAddress) {
  if (bound_ || closed_ || request_) throwError(-1, DatagramSocketObject::kInvalidSocket);
  if (static_cast<uint32_t>(localPort) > 65535)
    throwError(korvex::kRangeErrorClass, DatagramSocketObject::kInvalidPort);
  const std::string host = localAddress.empty() ? "0.0.0.0" : localAddress;
  std::unique_ptr<DatagramTransport> transport = makeTransport();
  if (!transport) throwError(-1, DatagramSocketObject::kInvalidSocket);
  if (transport->resolve(host, localPort) == DatagramTransport::kNone)
    throwError(korvex::kArgumentErrorClass, DatagramSocketObject::kInvalidParameter);
  DatagramTransport* platform = transport.get();
  request_ =
      new UdpSocketRequest(static_cast<PlayerAvmCore*>(owner_->core())->player(), this, std::move(transport));
  closeEventArmed_ = true;
  if (platform->bind(host, localPort) != DatagramTransport::kOk)
    throwError(-1, DatagramSocketObject::kInvalidSocket);
  bound_ = true;
}

std::unique_ptr<DatagramTransport> DatagramSocketImpl::makeTransport() const {
  CorePlayer* player = static_cast<PlayerAvmCore*>(owner_->core())->player();
  ComponentFactory* factory = static_cast<PlayerToplevel*>(owner_->toplevel())->componentFactory();
  return factory && player ? factory->makeDatagramSocketPeer(player) : nullptr;
}

DatagramTransport::Family DatagramSocketImpl::familyOf(const std::string& address, int32_t port) const {
  if (request_) return request_->transport()->resolve(address, port);
  // Before the first bind the socket has no transport yet: a transport of its own resolves.
  std::unique_ptr<DatagramTransport> resolver = makeTransport();
  return resolver ? resolver->resolve(address, port) : DatagramTransport::kNone;
}

void DatagramSocketImpl::bindWildcard(DatagramTransport::Family family) {
  bind(0, family == DatagramTransport::kInet6 ? "::" : "0.0.0.0");
}

void DatagramSocketImpl::connect(const std::string& remoteAddress, int32_t remotePort) {
  connected_ = false;
  if (remotePort < 1 || remotePort > 65535)
    throwError(korvex::kRangeErrorClass, DatagramSocketObject::kInvalidPort);
  if (!datagramNamesAPeer(remoteAddress))
    throwError(korvex::kArgumentErrorClass, DatagramSocketObject::kInvalidParameter);
  const DatagramTransport::Family family = familyOf(remoteAddress, remotePort);
  if (family == DatagramTransport::kNone)
    throwError(korvex::kArgumentErrorClass, DatagramSocketObject::kInvalidParameter);
  if (!bound_) bindWildcard(family);
  if (!request_ || request_->transport()->connect(remoteAddress, remotePort) != DatagramTransport::kOk)
    throwError(-1, DatagramSocketObject::kInvalidSocket);
  connected_ = true;
}

void DatagramSocketImpl::receive() {
  if (!bound_) bindWildcard(DatagramTransport::kInet);
  if (!request_ || !bound_) throwError(-1, DatagramSocketObject::kInvalidSocket);
  request_->startReceiving();
}

void DatagramSocketImpl::close() {
  if (!request_) throwError(-1, DatagramSocketObject::kInvalidSocket);
  closeEventArmed_ = false;
  release();
}

void DatagramSocketImpl::send(korvex::ByteArrayObject* bytes, uint32_t offset, uint32_t length,
                              const std::string* address, int32_t port) {
  korvex::Toplevel* top = owner_->toplevel();
  if (!bytes) top->throwNullArgumentError("bytes");
  const uint32_t size = bytes->array().length();
  if (offset > size) offset = size;
  if (length == 0) length = size - offset;
  if (length > size - offset) top->throwRangeError(DatagramSocketObject::kOutOfBounds);
  if (length == 0) return;
  // The bytes, copied: a send may run script nowhere, but the array's storage may move with a later write.
  std::vector<uint8_t> data(bytes->array().bytes() + offset, bytes->array().bytes() + offset + length);
  const bool hasAddress = address && !address->empty();
  DatagramTransport::Result result;
  if (connected_) {
    if (hasAddress || port != 0) top->throwIllegalOperationError(DatagramSocketObject::kConnectedDestination);
    result = request_->transport()->send(data.data(), data.size(), std::string(), 0);
  } else {
    if (!hasAddress) throwError(korvex::kArgumentErrorClass, DatagramSocketObject::kInvalidParameter);
    if (port < 1 || port > 65535) throwError(korvex::kRangeErrorClass, DatagramSocketObject::kInvalidPort);
    const DatagramTransport::Family family = familyOf(*address, port);
    if (family == DatagramTransport::kNone)
      throwError(korvex::kArgumentErrorClass, DatagramSocketObject::kInvalidParameter);
    if (!bound_) bindWildcard(family);
    result = request_->transport()->send(data.data(), data.size(), *address, port);
  }
  if (result == DatagramTransport::kOk) return;
  if (result == DatagramTransport::kTooLong) {
    // No exception: the ioError comes later, from the player's message queue.
    request_->postError(DatagramSocketObject::kMessageTooLong);
    return;
  }
  top->throwIOError(connected_ ? DatagramSocketObject::kSocketError : DatagramSocketObject::kInvalidSocket);
}

korvex::String* DatagramSocketImpl::address(bool peer) const {
  if (!request_) return nullptr;
  std::string text;
  int port = 0;
  if (!request_->transport()->endpoint(peer, &text, &port)) text.clear();
  return owner_->core()->newStringUTF8Cstr(text.c_str());
}

int32_t DatagramSocketImpl::port(bool peer) const {
  if (!request_) return 0;
  std::string text;
  int port = 0;
  return request_->transport()->endpoint(peer, &text, &port) ? port : 0;
}

void DatagramSocketImpl::release() {
  if (UdpSocketRequest* request = request_) {
    request_ = nullptr;
    request->stop();
    // The registry deletes it once its thread ended.
    request->cancelAndRelease();
  }
  const bool announce = closeEventArmed_ && owner_;
  closeEventArmed_ = false;
  connected_ = bound_ = false;
  closed_ = true;
  if (announce) owner_->dispatchClose();
}

void DatagramSocketImpl::requestEnded() {
  release();
}

// ---- the object

DatagramSocketObject::~DatagramSocketObject() {
  impl.reset();
}

void DatagramSocketObject::dispatchData(Datagram& datagram) {
  korvex::AvmCore* c = core();
  korvex::ClassClosure* cls = toplevel()->builtinClass(korvex::kAmfByteArrayClassIndex);
  korvex::Atom argv[1] = {cls->toAtom()};
  auto* bytes = reinterpret_cast<korvex::ByteArrayObject*>(korvex::atomPointer(cls->construct(0, argv)));
  bytes->array().write(datagram.bytes.data(), uint32_t(datagram.bytes.size()));
  bytes->array().setPosition(0);
  dispatchDatagramSocketDataEvent(c->internStringLatin1("data"), false, false,
                                  c->newStringUTF8Cstr(datagram.srcAddress.c_str()), datagram.srcPort,
                                  c->newStringUTF8Cstr(datagram.dstAddress.c_str()), datagram.dstPort, bytes);
}

void DatagramSocketObject::dispatchError(int32_t errorId) {
  dispatchIOErrorEvent(core()->internStringLatin1("ioError"), false, false, errorId, nullptr);
}

void DatagramSocketObject::dispatchClose() {
  // No event while the core shuts down.
  if (!isPlayerLive(static_cast<PlayerAvmCore*>(core()))) return;
  dispatchSimpleEvent(this, core()->internStringLatin1("close"), false, false);
}

korvex::ScriptObject* createDatagramSocketObjectInstance(korvex::ScriptObject* classObject) {
  auto* socket =
      static_cast<DatagramSocketObject*>(korvex::createInstanceOf<DatagramSocketObject>(classObject));
  auto* top = static_cast<PlayerToplevel*>(classObject->toplevel());
  auto* context = dynamic_cast<SecurityContext*>(top->currentSecurityContextOrThrow());
  const int32_t sandbox = context ? context->getSandboxType() : 0;
  if (sandbox != 4 && sandbox != 5)
    top->throwError(korvex::kSecurityErrorClass, DatagramSocketObject::kApplicationOnly);
  return socket;
}

}  // namespace coreplayer
