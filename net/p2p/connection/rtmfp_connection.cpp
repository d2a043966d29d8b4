#include "net/p2p/connection/rtmfp_connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "net/p2p/rtmfp/byte_buffer.h"
#include "net/p2p/rtmfp/endpoint_discriminator.h"
#include "net/p2p/rtmfp/flow_sync_tracker.h"
#include "net/p2p/rtmfp/group.h"
#include "net/p2p/rtmfp/group_handle.h"
#include "net/p2p/rtmfp/group_manager.h"
#include "net/p2p/rtmfp/mesh_manager.h"
#include "net/p2p/rtmfp/receive_flow.h"
#include "net/p2p/rtmfp/session.h"
#include "net/p2p/rtmfp/socket_address.h"
#include "net/rtmp/big_endian_stream.h"
#include "net/rtmp/net_stream_channel.h"
#include "platform/host/net/interface_address.h"
#include "platform/host/net/socket_calls.h"
#include "platform/host/thread_util.h"
#include "platform/host/time_base.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

namespace {

constexpr uint8_t kUserControl = 4;
constexpr uint16_t kEventSync = 0x0022;
constexpr uint16_t kEventKeepalive = 0x0029;
constexpr uint32_t kMinKeepaliveMs = 5000;
constexpr uint32_t kMaxKeepaliveMs = 300000;
constexpr uint32_t kReannounceMs = 5000;

std::string hexOf(const uint8_t* bytes, uint32_t n) {
  rtmfp::ByteBuffer text(nullptr, 0, rtmfp::ByteBuffer::kGrowable);
  text.appendHexOf(bytes, n);
  return std::string(reinterpret_cast<const char*>(text.data()), text.length());
}

bool toLibraryAddress(const host::net::SocketAddress& from, rtmfp::SocketAddress* to) {
  return from.isValid() && to->assignSockaddr(from.sockaddrPointer());
}

host::net::SocketAddress toPlatformAddress(const rtmfp::SocketAddress& from) {
  host::net::SocketAddress to;
  sockaddr_storage storage{};
  size_t length = sizeof storage;
  if (from.copySockaddr(reinterpret_cast<sockaddr*>(&storage), &length)) to.setFromSockaddr(&storage, length);
  return to;
}

// Loopback and link-local addresses are never announced.
bool announceable(const host::net::SocketAddress& address) {
  const sockaddr_storage& s = address.storage();
  if (s.ss_family == AF_INET) {
    const uint32_t a = ntohl(reinterpret_cast<const sockaddr_in*>(&s)->sin_addr.s_addr);
    return (a >> 24) != 127 && (a >> 16) != 0xA9FE;
  }
  if (s.ss_family == AF_INET6) {
    const in6_addr& a = reinterpret_cast<const sockaddr_in6*>(&s)->sin6_addr;
    const bool linkLocal = a.s6_addr[0] == 0xFE && (a.s6_addr[1] & 0xC0) == 0x80;
    return !IN6_IS_ADDR_LOOPBACK(&a) && !linkLocal;
  }
  return false;
}

std::string addressText(const rtmfp::SocketAddress& address) {
  char text[rtmfp::SocketAddress::kTextSize];
  const size_t n = address.toText(text, false);
  return std::string(text, n);
}

void writeAmf0String(BigEndianStream& out, const std::string& text) {
  out.writeU8(0x02);
  out.writeU16(static_cast<uint16_t>(std::min<size_t>(text.size(), 0xFFFF)));
  out.writeBytes(text.data(), std::min<size_t>(text.size(), 0xFFFF));
}

}  // namespace

// The relay's owner: the resolved server addresses, the current one and the socket of its family.
class RtmfpConnection::TurnRelayHost : public rtmfp::TurnClientDelegate {
 public:
  explicit TurnRelayHost(RtmfpConnection* owner) : owner_(owner) {}
  ~TurnRelayHost() override { host::net::freeAddressList(list_); }

  bool resolve(const std::string& host, uint16_t port) {
    return host::net::resolveHost(host.c_str(), port, 0, &list_, false) == 0 && list_ &&
           (current_ = list_) != nullptr;
  }
  // The relay socket in the current entry's family, bound to the wildcard address.
  bool openSocket() {
    socket.close();
    if (!current_) return false;
    const int family = host::net::playerFamily(current_->ai_family);
    host::net::SocketAddress any;
    any.setAny(family);
    if (!socket.open(family) || !socket.bind(any)) {
      socket.close();
      return false;
    }
    return true;
  }
  bool currentServer(rtmfp::SocketAddress* out) const {
    return current_ && out->assignSockaddr(current_->ai_addr);
  }
  void next() {
    if (current_) current_ = current_->ai_next ? current_->ai_next : list_;
  }

  void allocated(rtmfp::TurnClient*, void*) override {
    owner_->turnAllocated_ = true;
    owner_->scheduleReannounce();
  }
  void allocationFailed(rtmfp::TurnClient* client, void*) override {
    if (owner_->groupsReady_ && !owner_->turnAllocated_) return;
    owner_->turnAllocated_ = false;
    next();
    rtmfp::SocketAddress server;
    if (openSocket() && currentServer(&server)) client->start(&server, server.family());
    owner_->turnNode_.set(socket.isOpen() ? &socket : nullptr);
  }
  void received(rtmfp::TurnClient*, void*, const uint8_t* data, uint32_t length,
                const rtmfp::SocketAddress* source) override {
    if (owner_->instance_ && owner_->turnInterfaceId_ > 0)
      owner_->instance_->receivePacket(data, length, source, owner_->turnInterfaceId_);
  }
  void sendToServer(rtmfp::TurnClient*, void*, const uint8_t* data, uint32_t length,
                    const rtmfp::SocketAddress* server) override {
    if (socket.isOpen()) socket.sendTo(data, length, toPlatformAddress(*server));
  }

  host::net::PlatformUDPSocket socket;

 private:
  RtmfpConnection* owner_;
  addrinfo* list_ = nullptr;
  addrinfo* current_ = nullptr;
};

class RtmfpConnection::GroupStatusSink : public NetGroupEvents::Sink {
 public:
  explicit GroupStatusSink(RtmfpConnection* owner) : owner_(owner) {}
  void pushGroupStatus(GroupStatus status) override {
    if (status.kind == GroupStatus::kName && !owner_->readyForGroups()) return;
    owner_->client_->groupStatus(std::move(status));
  }

 private:
  RtmfpConnection* owner_;
};

RtmfpConnection::RtmfpConnection(RtmfpConnectionClient* client, Settings settings)
    : client_(client),
      settings_(std::move(settings)),
      crypto_(false, nullptr, nullptr),
      codec_(false),
      groupStatusSink_(std::make_unique<GroupStatusSink>(this)),
      netGroupEvents_(std::make_unique<NetGroupEvents>(groupStatusSink_.get())) {
  if (const char* id = crypto_.peerIdText()) nearPeerId_ = id;
}

RtmfpConnection::~RtmfpConnection() {
  finish();
}

// The group layer's IP multicast sockets are the connection's.
class RtmfpConnection::GroupSockets : public rtmfp::GroupSocketProvider {
 public:
  explicit GroupSockets(RtmfpConnection* owner) : owner_(owner) {}
  int32_t openSocket(const rtmfp::SocketAddress* group, const rtmfp::SocketAddress* source,
                     int32_t registration) override {
    return owner_->openSocket(group, source, static_cast<uintptr_t>(registration));
  }
  void closeSocket(int32_t socket) override { owner_->closeSocket(socket); }
  void sendOnSocket(int32_t, const uint8_t* bytes, uint32_t length, const rtmfp::SocketAddress* to) override {
    owner_->sendOnSocket(bytes, length, to);
  }

 private:
  RtmfpConnection* owner_;
};

class RtmfpConnection::GroupStreamDelegate : public rtmfp::GroupHandleDelegate {
 public:
  explicit GroupStreamDelegate(RtmfpConnection* owner) : owner_(owner) {}
  void onMulticastMessage(rtmfp::GroupHandle*, void* context, const uint8_t* data, uint32_t length, uint64_t,
                          uint32_t) override {
    NetStreamChannel* stream = owner_->knownStream(context);
    std::unique_ptr<RtmpMessage> message = unframe(data, length);
    if (!stream || !message) return;
    message->setStreamId(stream->streamId());
    owner_->client_->deliver(std::move(message), stream);
  }
  void onMulticastReset(rtmfp::GroupHandle*, void* context, rtmfp::MulticastStream*) override {
    NetStreamChannel* stream = owner_->knownStream(context);
    if (stream && owner_->state() == kRunning && owner_->groupsReady_)
      owner_->client_->multicastReset(stream);
  }

 private:
  RtmfpConnection* owner_;
};

rtmfp::GroupHandleDelegate* RtmfpConnection::groupStreamDelegate() {
  if (!groupStreams_) groupStreams_ = std::make_unique<GroupStreamDelegate>(this);
  return groupStreams_.get();
}

void RtmfpConnection::refreshClock() {
  nowMs_ = static_cast<uint32_t>(host::getElapsedMilliseconds());
}

// ---- connect

bool RtmfpConnection::connect(const std::string& host, int32_t port, const std::string& url) {
  if (state() == kRunning) return true;
  if (state() != kNew) return false;
  serverless_ = strcasecmp(url.c_str(), "rtmfp:") == 0;
  serverHost_ = host;
  serverPort_ = port;
  openSockets();
  refreshClock();
  instance_ = new rtmfp::RtmfpInstance(this, this, &crypto_, &codec_);
  instance_->setFlowDelegate(this);
  meshes_ = new rtmfp::MeshManager(instance_);
  meshes_->startMaintenance();
  socketProvider_ = std::make_unique<GroupSockets>(this);
  groups_ = new rtmfp::GroupManager(meshes_, socketProvider_.get());
  {
    host::CriticalSectionLock hold(nearIdLock_);
    if (const char* id = crypto_.peerIdText()) nearPeerId_ = id;
  }
  ipv4InterfaceId_ = instance_->addInterface(rtmfp::InterfaceScheduler::kIpv4);
  ipv6InterfaceId_ = instance_->addInterface(rtmfp::InterfaceScheduler::kIpv6);
  startRelay();
  instance_->setRetransmitLimit(kSessionRetransmitLimitMs);
  instance_->setKeepalivePeriod(kSessionKeepaliveMs);
  if (serverless_) {
    flowsReady_ = true;
    onConnected();
    client_->postStatus("NetConnection.Connect.Success", "status");
    state_.store(kRunning, std::memory_order_release);
    return true;
  }
  if (!openControlFlow(url)) return false;
  state_.store(kRunning, std::memory_order_release);
  return true;
}

bool RtmfpConnection::openSockets() {
  host::net::SocketAddress any;
  any.setAny(host::net::kPlayerFamilyInet);
  if (!ipv4_.open(host::net::kPlayerFamilyInet) || !ipv4_.bind(any)) ipv4_.close();
  any.setAny(host::net::kPlayerFamilyInet6);
  if (!ipv6_.open(host::net::kPlayerFamilyInet6) || !ipv6_.setIpv6Only(true) || !ipv6_.bind(any))
    ipv6_.close();
  ipv4Node_.set(ipv4_.isOpen() ? &ipv4_ : nullptr);
  ipv6Node_.set(ipv6_.isOpen() ? &ipv6_ : nullptr);
  return ipv4_.isOpen() || ipv6_.isOpen();
}

void RtmfpConnection::startRelay() {
  if (!settings_.turnProxy || settings_.turnProxy->empty()) return;
  turnHost_ = std::make_unique<TurnRelayHost>(this);
  if (!turnHost_->resolve(*settings_.turnProxy, settings_.turnPort)) {
    turnHost_.reset();
    return;
  }
  turnClient_ = new rtmfp::TurnClient(instance_, turnHost_.get(), nullptr);
  turnClient_->setSoftware(("Quarnel Vexil Player; " + settings_.versionText).c_str());
  rtmfp::SocketAddress server;
  if (!turnHost_->openSocket() || !turnHost_->currentServer(&server)) return;
  turnClient_->start(&server, server.family());
  turnNode_.set(&turnHost_->socket);
  turnInterfaceId_ = instance_->addInterface(rtmfp::InterfaceScheduler::kRelay);
}

bool RtmfpConnection::streamMetadata(uint64_t streamId, rtmfp::ByteBuffer* option) {
  auto* metadata = new rtmfp::FlowMetadata(streamId, 0);
  uint8_t* encoded = nullptr;
  uint32_t encodedLength = 0;
  const bool ok = codec_.encode(metadata, &encoded, &encodedLength);
  metadata->release();
  if (!ok) return false;
  const bool appended = rtmfp::appendOption(rtmfp::SendFlow::kUserMetadata, encoded, encodedLength, option);
  QZgc::systemFree(encoded);
  return appended;
}

rtmfp::SendFlow* RtmfpConnection::openControlFlow(const std::string& url) {
  if (url.empty()) return nullptr;
  rtmfp::EndpointDiscriminator epd;
  epd.setAncillaryData(reinterpret_cast<const uint8_t*>(url.data()), static_cast<uint32_t>(url.size()));
  rtmfp::ByteBuffer epdBytes(nullptr, 0, rtmfp::ByteBuffer::kGrowable);
  if (!epd.encode(&epdBytes)) return nullptr;
  addrinfo* list = nullptr;
  if (host::net::resolveHost(serverHost_.c_str(), serverPort_, 0, &list, false) != 0) return nullptr;
  rtmfp::HandleList addresses(rtmfp::retainRef, rtmfp::releaseObject);
  int v4 = 0, v6 = 0;
  for (const addrinfo* entry = list; entry; entry = entry->ai_next) {
    int& count = entry->ai_family == AF_INET ? v4 : v6;
    if ((entry->ai_family != AF_INET && entry->ai_family != AF_INET6) || count >= kMaxAddressesPerFamily)
      continue;
    auto* address = new rtmfp::SocketAddress();
    if (address->assignSockaddr(entry->ai_addr)) {
      addresses.append(address);
      ++count;
    }
    address->release();
  }
  host::net::freeAddressList(list);
  std::vector<const rtmfp::SocketAddress*> candidates;
  for (int32_t h = addresses.next(0); h > 0; h = addresses.next(h))
    candidates.push_back(static_cast<rtmfp::SocketAddress*>(addresses.valueAt(h)));
  if (candidates.empty()) return nullptr;
  rtmfp::ByteBuffer option(nullptr, 0, rtmfp::ByteBuffer::kGrowable);
  if (!streamMetadata(0, &option)) return nullptr;
  rtmfp::SendFlow* flow =
      instance_->openFlow(candidates.data(), static_cast<int32_t>(candidates.size()), 0, epdBytes.data(),
                          epdBytes.length(), &option, -1, 7, controlContext());
  if (!flow) return nullptr;
  flow->wantWritable();
  controlFlow_ = flow;
  openFlows_.push_back(flow);
  return flow;
}

// ---- the network loop

std::vector<host::net::WaitNode*> RtmfpConnection::pollNodes() {
  std::vector<host::net::WaitNode*> nodes = {&closePipe_, &ipv4Node_,   &ipv6Node_, &turnNode_,
                                             &jobPipe_,   &outputPipe_, &callPipe_};
  {
    host::CriticalSectionLock hold(groupSocketsLock_);
    polledGroupSockets_ = groupSockets_;
  }
  for (GroupSocket& g : polledGroupSockets_) nodes.push_back(g.node.get());
  return nodes;
}

int RtmfpConnection::run() {
  int result = 0;
  networkThread_.store(std::this_thread::get_id());
  while (state() != kClosed && instance_) {
    if (pollFailed_) {
      // No more waiting on the poll set: the queued work and the timers finish the close.
      refreshClock();
      runOneJob();
      instance_->runTimers();
      flushOutput();
      host::CriticalSectionLock hold(jobLock_);
      if (jobs_.empty() && state() != kClosed) host::sleepMilliseconds(1);
      continue;
    }
    const bool output = wantOutputIpv4_ || wantOutputIpv6_ || wantOutputTurn_;
    const uint32_t timeout = output ? 0 : instance_->waitTime(true);
    bool failed = false;
    int ready = host::net::waitForReadable(pollNodes(), static_cast<int>(timeout), &failed);
    if (failNextPoll_.exchange(false)) failed = true;
    refreshClock();
    if (failed) {
      pollFailed_ = true;
      result = -1;
      beginClosing();
      continue;
    }
    switch (ready) {
      case 0:
        break;
      case 1:
        beginClosing();
        break;
      case 2:
        readDatagram(ipv4_, ipv4InterfaceId_, false);
        break;
      case 3:
        readDatagram(ipv6_, ipv6InterfaceId_, false);
        break;
      case 4:
        if (turnHost_) readDatagram(turnHost_->socket, turnInterfaceId_, true);
        break;
      case 5:
        runOneJob();
        break;
      case 6:
        serviceWritableFlows();
        break;
      case 7:
        runPendingCall();
        break;
      default:
        readGroupSocket(static_cast<size_t>(ready - 8));
        break;
    }
    instance_->runTimers();
    flushOutput();
  }
  finish();
  return result;
}

void RtmfpConnection::readDatagram(host::net::PlatformUDPSocket& socket, int32_t interfaceId,
                                   bool fromRelay) {
  uint8_t datagram[kDatagramSize];
  host::net::SocketAddress from;
  const int n = socket.receiveFrom(datagram, sizeof datagram, &from);
  rtmfp::SocketAddress source;
  if (n <= 0 || !toLibraryAddress(from, &source)) return;
  if (fromRelay) {
    if (turnClient_) turnClient_->onDatagram(datagram, static_cast<uint32_t>(n), &source);
    return;
  }
  instance_->receivePacket(datagram, static_cast<uint32_t>(n), &source, interfaceId);
}

void RtmfpConnection::readGroupSocket(size_t index) {
  if (index >= polledGroupSockets_.size()) return;
  uint8_t datagram[kDatagramSize];
  host::net::SocketAddress from;
  const GroupSocket& entry = polledGroupSockets_[index];
  const int n = entry.socket->receiveFrom(datagram, sizeof datagram, &from);
  rtmfp::SocketAddress source;
  if (n <= 0 || !groups_ || !toLibraryAddress(from, &source)) return;
  groups_->deliverDatagram(datagram, static_cast<uint32_t>(n), &source, entry.id);
}

void RtmfpConnection::flushOutput() {
  struct Path {
    bool* want;
    int32_t id;
  } paths[] = {{&wantOutputIpv4_, ipv4InterfaceId_},
               {&wantOutputIpv6_, ipv6InterfaceId_},
               {&wantOutputTurn_, turnInterfaceId_}};
  for (Path& p : paths) {
    if (!*p.want) continue;
    *p.want = p.id > 0 && instance_->transmit(p.id);
  }
}

void RtmfpConnection::postWork(int32_t type, rtmfp::RefObject* object, void*) {
  {
    host::CriticalSectionLock hold(jobLock_);
    Job job;
    job.libraryWork = true;
    job.workType = type;
    job.workObject = object;
    jobs_.push_back(std::move(job));
  }
  jobPipe_.signal();
}

void RtmfpConnection::post(std::function<void()> job) {
  {
    host::CriticalSectionLock hold(jobLock_);
    Job j;
    j.callback = std::move(job);
    jobs_.push_back(std::move(j));
  }
  jobPipe_.signal();
}

void RtmfpConnection::runOneJob() {
  Job job;
  {
    host::CriticalSectionLock hold(jobLock_);
    if (jobs_.empty()) return;
    job = std::move(jobs_.front());
    jobs_.pop_front();
  }
  if (job.libraryWork) {
    if (instance_) instance_->doWork(job.workType, job.workObject);
  } else if (job.callback) {
    job.callback();
  }
}

bool RtmfpConnection::marshal(const std::function<void()>& call) {
  if (state() != kRunning) return false;
  if (networkThread_.load() == std::this_thread::get_id()) {
    call();
    return true;
  }
  host::CriticalSectionLock one(callerLock_);
  {
    host::CriticalSectionLock hold(callLock_);
    pendingCall_ = &call;
    callDone_.reset();
  }
  callPipe_.signal();
  if (callDone_.wait(kCallTimeoutMs) == 0) return true;
  // Too late: a call that has not begun is dropped; one that began has ended once the lock is ours.
  host::CriticalSectionLock hold(callLock_);
  const bool ran = pendingCall_ == nullptr;
  pendingCall_ = nullptr;
  return ran;
}

void RtmfpConnection::runPendingCall() {
  host::CriticalSectionLock hold(callLock_);
  if (!pendingCall_) return;
  (*pendingCall_)();
  pendingCall_ = nullptr;
  callDone_.signal();
}

void RtmfpConnection::requestTransmit(int32_t interfaceId) {
  if (interfaceId == ipv4InterfaceId_) wantOutputIpv4_ = true;
  if (interfaceId == ipv6InterfaceId_) wantOutputIpv6_ = true;
  if (interfaceId == turnInterfaceId_) wantOutputTurn_ = true;
}

void RtmfpConnection::sendPacket(const uint8_t* bytes, uint32_t length, const rtmfp::SocketAddress* address,
                                 int32_t interfaceKind) {
  const State s = state();
  if ((s != kRunning && s != kClosing) || !address) return;
  if (interfaceKind == rtmfp::InterfaceScheduler::kIpv4 && address->family() == AF_INET && ipv4_.isOpen()) {
    ipv4_.sendTo(bytes, length, toPlatformAddress(*address));
  } else if (interfaceKind == rtmfp::InterfaceScheduler::kIpv6 && address->family() == AF_INET6 &&
             ipv6_.isOpen()) {
    ipv6_.sendTo(bytes, length, toPlatformAddress(*address));
  } else if (interfaceKind == rtmfp::InterfaceScheduler::kRelay && turnClient_ && turnHost_ &&
             turnHost_->socket.isOpen()) {
    turnClient_->sendTo(bytes, length, address);
  } else {
    return;
  }
  datagramsSent_.fetch_add(1);
}

void RtmfpConnection::closed() {
  if (state() == kClosing) {
    state_.store(kClosed, std::memory_order_release);
    closeCondition_.signal();
  }
}

// ---- closing

void RtmfpConnection::close() {
  if (state() != kRunning) return;
  closePipe_.signal();
  if (networkThread_.load() == std::this_thread::get_id()) return;
  {
    host::CriticalSectionLock hold(nearIdLock_);
    nearPeerId_.clear();
  }
  if (closeCondition_.wait(kCloseTimeoutMs) == 1 && state() != kClosed) {
    // Past the bound the sessions still closing (one lingering after its far end closed) are dropped, so
    // that the network thread ends now.
    abortClosing_.store(true);
    closePipe_.signal();
  }
}

void RtmfpConnection::beginClosing() {
  const State s = state();
  if (s == kClosed) return;
  if (s == kClosing) {
    if (abortClosing_.load()) instance_->shutdown(rtmfp::Session::CloseKind::kAbort);
    return;
  }
  state_.store(kClosing, std::memory_order_release);
  instance_->shutdown(rtmfp::Session::CloseKind::kLocal);
}

NetStreamChannel* RtmfpConnection::streamOf(void* context) {
  return context && context != controlContext() ? static_cast<NetStreamChannel*>(context) : nullptr;
}

void RtmfpConnection::noteStream(NetStreamChannel* stream) {
  host::CriticalSectionLock hold(streamsLock_);
  if (std::find(knownStreams_.begin(), knownStreams_.end(), stream) == knownStreams_.end())
    knownStreams_.push_back(stream);
}

NetStreamChannel* RtmfpConnection::knownStream(void* context) {
  NetStreamChannel* stream = streamOf(context);
  if (!stream) return nullptr;
  host::CriticalSectionLock hold(streamsLock_);
  return std::find(knownStreams_.begin(), knownStreams_.end(), stream) != knownStreams_.end() ? stream
                                                                                              : nullptr;
}

void RtmfpConnection::forgetStream(NetStreamChannel* stream) {
  host::CriticalSectionLock hold(streamsLock_);
  knownStreams_.erase(std::remove(knownStreams_.begin(), knownStreams_.end(), stream), knownStreams_.end());
}

void RtmfpConnection::releaseFlows() {
  // The streams still here let go of their flows and trackers first (one that went is never touched).
  {
    host::CriticalSectionLock hold(streamsLock_);
    for (NetStreamChannel* stream : knownStreams_) {
      PeerStreamRecord& record = stream->peer();
      for (rtmfp::SendFlow*& slot : record.slots) slot = nullptr;
      record.incoming.clear();
      record.subscriberFlow = nullptr;
      if (record.syncTracker) record.syncTracker->release();
      record.syncTracker = nullptr;
    }
    knownStreams_.clear();
  }
  {
    host::CriticalSectionLock hold(peerLock_);
    pendingSubscribers_.clear();
  }
  for (rtmfp::SendFlow* flow : openFlows_) {
    flow->close();
    flow->release();
  }
  openFlows_.clear();
  for (rtmfp::ReceiveFlow* flow : incomingFlows_) {
    flow->close();
    flow->release();
  }
  incomingFlows_.clear();
  controlFlow_ = nullptr;
  serverReturnFlow_ = nullptr;
}

void RtmfpConnection::finish() {
  {
    host::CriticalSectionLock hold(groupSocketsLock_);
    groupSockets_.clear();
  }
  polledGroupSockets_.clear();
  // The groups go before the flows and the endpoint they run on.
  if (groups_) groups_->release();
  groups_ = nullptr;
  if (meshes_) meshes_->release();
  meshes_ = nullptr;
  if (peerInfoTimer_) peerInfoTimer_->cancel();
  peerInfoTimer_ = nullptr;
  releaseFlows();
  if (turnClient_) {
    turnClient_->stop();
    turnClient_->release();
    turnClient_ = nullptr;
  }
  turnNode_.clear();
  turnHost_.reset();
  if (instance_) {
    instance_->shutdown(rtmfp::Session::CloseKind::kAbort);
    // The work the shutdown posted ends here with the endpoint.
    for (;;) {
      Job job;
      {
        host::CriticalSectionLock hold(jobLock_);
        if (jobs_.empty()) break;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      if (job.libraryWork) instance_->doWork(job.workType, job.workObject);
    }
    instance_->release();
    instance_ = nullptr;
  }
  if (serverEpd_) serverEpd_->release();
  serverEpd_ = nullptr;
  ipv4Node_.clear();
  ipv6Node_.clear();
  ipv4_.close();
  ipv6_.close();
  if (state() != kNew) state_.store(kClosed, std::memory_order_release);
  closeCondition_.signal();
}

// ---- output

void RtmfpConnection::wakeForOutput() {
  if (flowsReady_) outputPipe_.signal();
}

void RtmfpConnection::serviceWritableFlows() {
  bool serviced = false;
  const std::vector<rtmfp::SendFlow*> flows = openFlows_;
  for (rtmfp::SendFlow* flow : flows) {
    if (std::find(openFlows_.begin(), openFlows_.end(), flow) == openFlows_.end()) continue;
    while (flow->isWritable() && onFlowWritable(flow, flow->ownerContext())) serviced = true;
  }
  if (serverless_ && !serviced) client_->sendStep();
}

int32_t RtmfpConnection::flowPriority(int32_t messageClass, uint32_t streamId, bool hasStream) {
  switch (messageClass) {
    case NetStreamChannel::kAudio:
      return 6;
    case NetStreamChannel::kVideo:
      return 4;
    case NetStreamChannel::kOther:
      return 3;
    default:
      return !hasStream && streamId == 0 ? 7 : 5;
  }
}

rtmfp::SendFlow* RtmfpConnection::flowFor(uint32_t streamId, int32_t messageClass, NetStreamChannel* stream,
                                          bool* group) {
  *group = false;
  if (state() == kClosing || messageClass < 0 || messageClass >= PeerStreamRecord::kSlots) return nullptr;
  if (!stream) return controlFlow_;
  PeerStreamRecord& record = stream->peer();
  if (record.closing) return nullptr;
  noteStream(stream);
  // A group stream has its group handle or none (the group layer makes them); its messages never go on a
  // flow of the stream.
  if (record.groupHandle || record.isGroupTarget()) {
    *group = true;
    return nullptr;
  }
  if (!record.slotOwners[messageClass]) record.slotOwners[messageClass] = stream;
  if (record.slots[messageClass]) return record.slots[messageClass];
  rtmfp::ByteBuffer option(nullptr, 0, rtmfp::ByteBuffer::kGrowable);
  if (!streamMetadata(streamId, &option)) return nullptr;
  const int32_t priority = flowPriority(messageClass, streamId, true);
  const int64_t buffer = messageClass == NetStreamChannel::kData ? -1 : kMediaSendBuffer;
  rtmfp::SendFlow* flow = nullptr;
  if (record.subscriberFlow) {
    flow = instance_->openFlowOnSession(record.subscriberFlow, &option, buffer, priority, stream);
    if (flow) flow->associateReturn(record.subscriberFlow);
  } else if (!record.directPeer) {
    rtmfp::Flow* base = serverReturnFlow_ ? static_cast<rtmfp::Flow*>(serverReturnFlow_) : controlFlow_;
    if (base) flow = instance_->openFlowOnSession(base, &option, buffer, priority, stream);
    if (flow && serverReturnFlow_) flow->associateReturn(serverReturnFlow_);
  } else {
    if (record.publishingToPeer) return nullptr;
    // The server may introduce the peer: its address is the only candidate.
    rtmfp::EndpointDiscriminator epd;
    if (!epd.setFingerprintHex(record.target.c_str()) || !epd.fingerprint()) return nullptr;
    rtmfp::ByteBuffer epdBytes(nullptr, 0, rtmfp::ByteBuffer::kGrowable);
    if (!epd.encode(&epdBytes)) return nullptr;
    const rtmfp::SocketAddress* server =
        controlFlow_ && controlFlow_->session() ? controlFlow_->session()->farAddress() : nullptr;
    flow = instance_->openFlow(&server, server ? 1 : 0, 0, epdBytes.data(), epdBytes.length(), &option,
                               buffer, priority, stream);
  }
  if (!flow) return nullptr;
  flow->wantWritable();
  record.slots[messageClass] = flow;
  openFlows_.push_back(flow);
  sendSyncMarker(stream);
  return flow;
}

void RtmfpConnection::sendSyncMarker(NetStreamChannel* stream) {
  if (!stream) return;
  PeerStreamRecord& record = stream->peer();
  uint32_t open = 0;
  for (rtmfp::SendFlow* flow : record.slots) open += flow && flow->isOpen();
  if (open < 2) return;
  uint8_t marker[15] = {kUserControl, 0, 0, 0, 0};
  rtmfp::writeBigEndian16(kEventSync, marker + 5);
  rtmfp::writeBigEndian32(record.nextSyncId++, marker + 7);
  rtmfp::writeBigEndian32(open, marker + 11);
  for (rtmfp::SendFlow* flow : record.slots)
    if (flow && flow->isOpen()) flow->write(marker, sizeof marker, nullptr);
}

bool RtmfpConnection::sendMessage(const RtmpMessage& message, NetStreamChannel* stream) {
  if (state() == kClosing) return false;
  const int32_t messageClass = message.channelClass();
  const bool data = messageClass == NetStreamChannel::kData;
  if ((data && lastMessageClass_ == kLastMedia) || (!data && lastMessageClass_ == kLastData))
    sendSyncMarker(stream);
  lastMessageClass_ = data ? kLastData : kLastMedia;
  bool group = false;
  rtmfp::SendFlow* flow = flowFor(message.streamId(), messageClass, stream, &group);
  // A group stream without its handle has no route (the group layer writes the others).
  if (!flow) return false;
  const uint32_t base =
      stream ? static_cast<uint32_t>(stream->peer().baseTime * 1000) : client_->connectionBaseTime();
  std::vector<uint8_t> framed(5 + message.length());
  framed[0] = message.type();
  rtmfp::writeBigEndian32(message.timestamp() - base, &framed[1]);
  if (message.length()) std::memcpy(&framed[5], message.payload(), message.length());
  const int32_t codec = message.codecId();
  bool partial = false;
  switch (messageClass) {
    case NetStreamChannel::kAudio: {
      const bool speech = codec == 4 || codec == 5 || codec == 6 || codec == 7 || codec == 8 || codec == 11;
      partial = speech && !(stream && stream->peer().audioReliable);
      break;
    }
    case NetStreamChannel::kVideo:
      partial = stream && (codec == 2 || codec == 7) && !stream->peer().videoReliable;
      break;
    default:
      partial = stream && !stream->peer().dataReliable;
      break;
  }
  rtmfp::MessageDeadlines deadlines;
  if (partial) {
    const int32_t erto = flow->session() ? flow->session()->ertoBase() : 0;
    deadlines.firstSendLimit = std::max<int32_t>(1000, erto);
    deadlines.resendLimit = -1;
  }
  flow->wantWritable();
  return flow->write(framed.data(), static_cast<uint32_t>(framed.size()), &deadlines);
}

bool RtmfpConnection::openStreamDataFlow(NetStreamChannel* stream) {
  bool group = false;
  return stream && flowFor(stream->streamId(), NetStreamChannel::kData, stream, &group) != nullptr;
}

bool RtmfpConnection::flowHolds(NetStreamChannel* stream, int32_t messageClass, bool outgoingWaiting) {
  if (messageClass < 0 || messageClass >= PeerStreamRecord::kSlots) return false;
  if (!stream) return controlFlow_ && !controlFlow_->isWritable();
  PeerStreamRecord& record = stream->peer();
  if (rtmfp::SendFlow* flow = record.slots[messageClass]) return !flow->isWritable();
  // The data flow opens first, so that the stream's first command finds its peer.
  if (messageClass == NetStreamChannel::kData && stream->ready() && outgoingWaiting && !record.closing &&
      !record.groupHandle && !record.isGroupTarget()) {
    openStreamDataFlow(stream);
    return true;
  }
  return false;
}

void RtmfpConnection::closeStreamFlows(NetStreamChannel* stream) {
  if (!stream) return;
  marshal([&] {
    PeerStreamRecord& record = stream->peer();
    if (record.syncTracker) record.syncTracker->release();
    record.syncTracker = nullptr;
    record.closing = true;
    record.groupHandle = nullptr;
    const std::vector<rtmfp::ReceiveFlow*> incoming = record.incoming;
    record.incoming.clear();
    if (record.subscriberFlow &&
        std::find(incoming.begin(), incoming.end(), record.subscriberFlow) == incoming.end())
      dropIncoming(record.subscriberFlow);
    record.subscriberFlow = nullptr;
    for (rtmfp::ReceiveFlow* flow : incoming) dropIncoming(flow);
    closeStreamSlots(record);
    streamFlowsGone(record);
  });
}

void RtmfpConnection::closeStreamSlotFlow(NetStreamChannel* stream, int32_t slot) {
  if (!stream || slot < 0 || slot >= PeerStreamRecord::kSlots) return;
  marshal([&] {
    rtmfp::SendFlow*& flow = stream->peer().slots[slot];
    if (!flow) return;
    rtmfp::SendFlow* closing = flow;
    flow = nullptr;
    auto it = std::find(openFlows_.begin(), openFlows_.end(), closing);
    if (it != openFlows_.end()) openFlows_.erase(it);
    closing->close();
    closing->release();
  });
}

bool RtmfpConnection::takePendingSubscriber(PendingSubscriber* out) {
  host::CriticalSectionLock hold(peerLock_);
  for (PendingEntry& entry : pendingSubscribers_) {
    if (entry.offered) continue;
    entry.offered = true;
    *out = entry.subscriber;
    return true;
  }
  return false;
}

bool RtmfpConnection::acceptPeerSubscriber(NetStreamChannel* stream, const PendingSubscriber& subscriber) {
  bool accepted = false;
  marshal([&] {
    rtmfp::ReceiveFlow* flow = subscriber.flow;
    {
      host::CriticalSectionLock hold(peerLock_);
      auto it = std::find_if(pendingSubscribers_.begin(), pendingSubscribers_.end(),
                             [flow](const PendingEntry& e) { return e.subscriber.flow == flow; });
      // Gone meanwhile (its flow closed, or the connection let it go).
      if (it == pendingSubscribers_.end()) return;
      pendingSubscribers_.erase(it);
    }
    if (!stream) {
      dropIncoming(flow);
      return;
    }
    noteStream(stream);
    PeerStreamRecord& record = stream->peer();
    acceptedPeerStreams_.fetch_add(1);
    record.acceptedSubscriber = true;
    record.closing = false;
    record.incoming.push_back(flow);
    record.subscriberFlow = flow;
    record.publishingToPeer = true;
    if (rtmfp::FlowSession* session = flow->session()) {
      rtmfp::EndpointDiscriminator far;
      rtmfp::ByteBuffer bytes(nullptr, 0, rtmfp::ByteBuffer::kGrowable);
      if (far.fromSession(session) && far.encode(&bytes))
        record.farEpd.assign(bytes.data(), bytes.data() + bytes.length());
      uint8_t nonce[64];
      record.nearNonce = hexOf(nonce, session->nearNonce(nonce, sizeof nonce));
      record.farNonce = hexOf(nonce, session->farNonce(nonce, sizeof nonce));
    }
    // The stream answers with the id the peer's flow names (the main thread waits meanwhile); what the flow
    // held is delivered to it from now on.
    stream->assignStreamId(static_cast<uint32_t>(subscriber.streamId));
    flow->setOwnerContext(stream);
    const rtmfp::FlowMetadata* metadata = flow->metadata();
    flow->setReceiveOrder(metadata && metadata->option() == 1 ? rtmfp::ReceiveFlow::kNetwork
                                                              : rtmfp::ReceiveFlow::kSequence);
    accepted = true;
  });
  return accepted;
}

// ---- the library's flow callbacks

bool RtmfpConnection::onFlowWritable(rtmfp::SendFlow* flow, void* context) {
  flowsReady_ = true;
  if (flow == controlFlow_ && flow->session()) {
    if (!serverEpd_) serverEpd_ = new rtmfp::EndpointDiscriminator();
    serverEpd_->fromSession(flow->session());
    flow->session()->setKeepalivePeriod(serverKeepaliveMs_);
    flow->session()->setRetransmitLimit(kControlRetransmitLimitMs);
  } else if (NetStreamChannel* stream = flow->session() ? knownStream(context) : nullptr) {
    PeerStreamRecord& record = stream->peer();
    if (record.nearNonce.empty()) {
      uint8_t nonce[64];
      record.nearNonce = hexOf(nonce, flow->session()->nearNonce(nonce, sizeof nonce));
      record.farNonce = hexOf(nonce, flow->session()->farNonce(nonce, sizeof nonce));
    }
  }
  return client_->sendStep();
}

void RtmfpConnection::onIncomingFlow(rtmfp::ReceiveFlow* flow) {
  const rtmfp::FlowMetadata* metadata = flow->metadata();
  uint64_t streamId = 0;
  if (metadata && metadata->kind() != rtmfp::FlowMetadata::kStreamCommands) {
    // Group flows belong to the group layer.
    if (meshes_) meshes_->onIncomingFlow(flow);
    return;
  }
  if (!metadata || !metadata->streamId(&streamId)) return;
  void* context = nullptr;
  bool pending = false;
  rtmfp::ReceiveFlow::Order order =
      metadata->option() == 1 ? rtmfp::ReceiveFlow::kNetwork : rtmfp::ReceiveFlow::kSequence;
  if (rtmfp::SendFlow* associated = flow->returnFlow()) {
    if (std::find(openFlows_.begin(), openFlows_.end(), associated) == openFlows_.end()) return;
    context = associated->ownerContext();
    if (NetStreamChannel* stream = streamOf(context)) {
      // A stream that went takes nothing more.
      if (!knownStream(context)) return;
      stream->peer().incoming.push_back(flow);
    } else {
      // A flow of no stream answers the control flow.
      if (associated != controlFlow_) return;
      if (streamId == 0 && !serverReturnFlow_) serverReturnFlow_ = flow;
    }
  } else {
    pending = true;
    order = rtmfp::ReceiveFlow::kHold;
    host::CriticalSectionLock hold(peerLock_);
    PendingEntry entry;
    entry.subscriber.streamId = streamId;
    entry.subscriber.flow = flow;
    pendingSubscribers_.push_back(entry);
  }
  flow->retain();
  incomingFlows_.push_back(flow);
  flow->accept(kReceiveBuffer, context, order);
  if (pending) client_->peerSubscriber(streamId, flow);
}

void RtmfpConnection::onFlowMessage(rtmfp::ReceiveFlow* flow, void* context, const uint8_t* bytes,
                                    uint32_t length, uint64_t, uint32_t) {
  if (!bytes || length < 5) return;
  // A flow the connection let go of names no stream any more.
  if (std::find(incomingFlows_.begin(), incomingFlows_.end(), flow) == incomingFlows_.end()) return;
  const uint8_t type = bytes[0];
  const uint8_t* payload = bytes + 5;
  const uint32_t payloadLength = length - 5;
  if (type == kUserControl && payloadLength >= 10) {
    const uint16_t event = rtmfp::readBigEndian16(payload);
    NetStreamChannel* stream = knownStream(context);
    if (event == kEventKeepalive) {
      // Only the server speaks it, on a flow of no stream.
      if (!streamOf(context)) onKeepaliveEvent(payload + 2);
      return;
    }
    if (event == kEventSync) {
      // A marker holds the stream's flows until each flow it names has reported it; a flow of no stream
      // has nothing to hold.
      if (stream) {
        PeerStreamRecord& record = stream->peer();
        if (!record.syncTracker) record.syncTracker = new rtmfp::FlowSyncTracker(instance_->timers());
        record.syncTracker->add(flow, rtmfp::readBigEndian32(payload + 2),
                                static_cast<int32_t>(rtmfp::readBigEndian32(payload + 6)));
      }
      return;
    }
  }
  std::unique_ptr<RtmpMessage> message = unframe(bytes, length);
  if (!message) return;
  uint64_t streamId = 0;
  if (flow->metadata() && flow->metadata()->streamId(&streamId))
    message->setStreamId(static_cast<uint32_t>(streamId));
  if (streamOf(context)) {
    NetStreamChannel* stream = knownStream(context);
    if (!stream) return;
    message->setStreamId(stream->streamId());
  }
  client_->deliver(std::move(message), context);
}

std::unique_ptr<RtmpMessage> RtmfpConnection::unframe(const uint8_t* bytes, uint32_t length) {
  if (!bytes || length < 5) return nullptr;
  const uint32_t payloadLength = length - 5;
  std::unique_ptr<RtmpMessage> message = RtmpMessage::create(payloadLength);
  if (!message || !message->setLength(payloadLength)) return nullptr;
  if (payloadLength) std::memcpy(message->payload(), bytes + 5, payloadLength);
  message->setType(bytes[0]);
  message->setLengthField(payloadLength);
  message->setTimestamp(rtmfp::readBigEndian32(bytes + 1));
  return message;
}

void RtmfpConnection::onKeepaliveEvent(const uint8_t* values) {
  const uint32_t server = std::clamp(rtmfp::readBigEndian32(values), kMinKeepaliveMs, kMaxKeepaliveMs);
  const uint32_t peer = std::clamp(rtmfp::readBigEndian32(values + 4), kMinKeepaliveMs, kMaxKeepaliveMs);
  serverKeepaliveMs_ = server;
  peerKeepaliveMs_ = peer;
  if (controlFlow_ && controlFlow_->session()) controlFlow_->session()->setKeepalivePeriod(server);
  instance_->setKeepalivePeriod(peer);
}

void RtmfpConnection::onReceiveFlowClosed(rtmfp::ReceiveFlow* flow, void* context, bool) {
  auto it = std::find(incomingFlows_.begin(), incomingFlows_.end(), flow);
  if (it == incomingFlows_.end()) return;
  if (flow == serverReturnFlow_) serverReturnFlow_ = nullptr;
  dropPendingSubscriber(flow);
  if (NetStreamChannel* stream = knownStream(context)) {
    PeerStreamRecord& record = stream->peer();
    record.incoming.erase(std::remove(record.incoming.begin(), record.incoming.end(), flow),
                          record.incoming.end());
    if (record.subscriberFlow == flow) {
      record.subscriberFlow = nullptr;
      bool any = false;
      for (rtmfp::SendFlow* f : record.slots) any = any || f;
      if (!any) streamFlowsGone(record);
    }
  }
  incomingFlows_.erase(it);
  flow->release();
}

void RtmfpConnection::dropPendingSubscriber(rtmfp::ReceiveFlow* flow) {
  host::CriticalSectionLock hold(peerLock_);
  pendingSubscribers_.erase(
      std::remove_if(pendingSubscribers_.begin(), pendingSubscribers_.end(),
                     [flow](const PendingEntry& e) { return e.subscriber.flow == flow; }),
      pendingSubscribers_.end());
}

void RtmfpConnection::dropIncoming(rtmfp::ReceiveFlow* flow) {
  auto it = std::find(incomingFlows_.begin(), incomingFlows_.end(), flow);
  if (it == incomingFlows_.end()) return;
  incomingFlows_.erase(it);
  if (flow == serverReturnFlow_) serverReturnFlow_ = nullptr;
  dropPendingSubscriber(flow);
  flow->close();
  flow->release();
}

void RtmfpConnection::streamFlowsGone(PeerStreamRecord& record) {
  record.closing = true;
  if (!record.acceptedSubscriber) return;
  record.acceptedSubscriber = false;
  acceptedPeerStreams_.fetch_sub(1);
}

void RtmfpConnection::onSendFlowClosed(rtmfp::SendFlow* flow, void* context, uint64_t) {
  auto it = std::find(openFlows_.begin(), openFlows_.end(), flow);
  if (it == openFlows_.end()) return;
  openFlows_.erase(it);
  if (flow == controlFlow_) {
    controlFlow_ = nullptr;
    if (serverEpd_) serverEpd_->clear();
    client_->serverFlowLost();
  } else if (NetStreamChannel* stream = knownStream(context)) {
    PeerStreamRecord& record = stream->peer();
    for (int c = 0; c < PeerStreamRecord::kSlots; ++c) {
      if (record.slots[c] != flow) continue;
      record.slots[c] = nullptr;
      // The data flow takes the stream's other flows with it.
      if (c == NetStreamChannel::kData) closeStreamSlots(record);
    }
    bool any = false;
    for (rtmfp::SendFlow* f : record.slots) any = any || f;
    if (!any && !record.closing) streamFlowsGone(record);
  }
  flow->release();
}

void RtmfpConnection::closeStreamSlots(PeerStreamRecord& record) {
  for (rtmfp::SendFlow*& slot : record.slots) {
    rtmfp::SendFlow* flow = slot;
    if (!flow) continue;
    slot = nullptr;
    auto it = std::find(openFlows_.begin(), openFlows_.end(), flow);
    if (it != openFlows_.end()) openFlows_.erase(it);
    flow->close();
    flow->release();
  }
}

// ---- the connection's state for the main thread

void RtmfpConnection::onConnected() {
  groupsReady_ = true;
  if (groups_ && !serverless_) groups_->setServerFlow(controlFlow_);
  client_->peerInfoDue();
}

void RtmfpConnection::onNetworkChange() {
  post([this] {
    if (turnClient_ && turnHost_) {
      rtmfp::SocketAddress server;
      turnAllocated_ = false;
      if (turnHost_->currentServer(&server)) turnClient_->start(&server, server.family());
    }
    scheduleReannounce();
  });
}

// The timer's context: the connection, which cancels the timer before it goes.
class RtmfpConnection::ReannounceTarget : public rtmfp::RefObject {
 public:
  explicit ReannounceTarget(RtmfpConnection* connection) : connection(connection) {}
  RtmfpConnection* connection;
};

void RtmfpConnection::scheduleReannounce() {
  post([this] {
    if (!instance_) return;
    if (peerInfoTimer_) {
      peerInfoTimer_->setDelay(kReannounceMs);
    } else {
      auto* target = new ReannounceTarget(this);
      peerInfoTimer_ =
          instance_->timers()->startCallbackTimer(kReannounceMs, 0, onReannounceTimer, target, true);
      target->release();
    }
    instance_->probeOpenSessions();
  });
}

void RtmfpConnection::onReannounceTimer(rtmfp::CallbackTimer*, uint32_t, rtmfp::RefObject* target) {
  RtmfpConnection* self = static_cast<ReannounceTarget*>(target)->connection;
  self->peerInfoTimer_ = nullptr;
  self->client_->peerInfoDue();
}

std::string RtmfpConnection::nearId() {
  host::CriticalSectionLock hold(nearIdLock_);
  return nearPeerId_;
}

std::string RtmfpConnection::farId() {
  std::string id;
  marshal([&] {
    if (serverEpd_ && serverEpd_->hexString()) id = serverEpd_->hexString();
  });
  return id;
}

std::string RtmfpConnection::controlNonce(bool near) {
  std::string text;
  marshal([&] {
    uint8_t nonce[64];
    rtmfp::FlowSession* session = controlFlow_ ? controlFlow_->session() : nullptr;
    if (session)
      text = hexOf(nonce,
                   near ? session->nearNonce(nonce, sizeof nonce) : session->farNonce(nonce, sizeof nonce));
  });
  return text;
}

std::vector<std::string> RtmfpConnection::peerInfoAddresses() {
  std::vector<std::string> texts;
  marshal([&] {
    struct Family {
      int family;
      int port;
    } families[] = {{host::net::kPlayerFamilyInet, ipv4Port()}, {host::net::kPlayerFamilyInet6, ipv6Port()}};
    for (const Family& f : families) {
      if (f.port == 0) continue;
      std::vector<host::net::SocketAddress> found;
      if (!host::net::enumerateInterfaceAddresses(f.port, f.family, &found)) continue;
      for (const host::net::SocketAddress& a : found) {
        rtmfp::SocketAddress address;
        if (announceable(a) && toLibraryAddress(a, &address)) texts.push_back(addressText(address));
      }
    }
    rtmfp::SocketAddress relayed;
    if (turnClient_ && turnClient_->relayedAddress(&relayed)) texts.push_back(addressText(relayed));
  });
  return texts;
}

void RtmfpConnection::sendSetPeerInfo() {
  if (state() != kRunning) return;
  const std::vector<std::string> addresses = peerInfoAddresses();
  BigEndianStream out;
  out.initWriter();
  writeAmf0String(out, "setPeerInfo");
  out.writeU8(0x00);
  out.writeDouble(0);
  out.writeU8(0x05);
  for (const std::string& a : addresses) writeAmf0String(out, a);
  std::vector<uint8_t> payload(out.data, out.data + out.position);
  client_->queueCommand(std::move(payload));
}

// ---- the group layer's sockets

int32_t RtmfpConnection::openSocket(const rtmfp::SocketAddress* group, const rtmfp::SocketAddress* source,
                                    uintptr_t tag) {
  if (!group || (source && source->family() != group->family())) return -1;
  const host::net::SocketAddress groupAddress = toPlatformAddress(*group);
  const int family = groupAddress.family();
  auto socket = std::make_unique<host::net::PlatformUDPSocket>();
  host::net::SocketAddress any;
  any.setAny(family);
  any.setPort(group->port());
  if (!socket->open(family) || !socket->setReuse(true) || !socket->bind(any)) return -1;
  bool joined = source && socket->joinSourceGroup(groupAddress, toPlatformAddress(*source));
  if (!joined) joined = socket->joinOrLeaveGroup(true, groupAddress);
  if (!joined) return -1;
  GroupSocket entry;
  entry.tag = tag;
  entry.node = std::make_shared<host::net::DatagramWaitNode>(socket.get());
  entry.socket = std::move(socket);
  host::CriticalSectionLock hold(groupSocketsLock_);
  entry.id = nextGroupSocketId_++;
  groupSockets_.push_back(std::move(entry));
  return groupSockets_.back().id;
}

void RtmfpConnection::closeSocket(int32_t socketId) {
  host::CriticalSectionLock hold(groupSocketsLock_);
  groupSockets_.erase(std::remove_if(groupSockets_.begin(), groupSockets_.end(),
                                     [socketId](const GroupSocket& g) { return g.id == socketId; }),
                      groupSockets_.end());
}

int32_t RtmfpConnection::groupSocketCount() {
  host::CriticalSectionLock hold(groupSocketsLock_);
  return static_cast<int32_t>(groupSockets_.size());
}

bool RtmfpConnection::sendOnSocket(const uint8_t* data, uint32_t length,
                                   const rtmfp::SocketAddress* address) {
  if (!address) return false;
  host::net::PlatformUDPSocket* socket = address->family() == AF_INET    ? &ipv4_
                                         : address->family() == AF_INET6 ? &ipv6_
                                                                         : nullptr;
  return socket && socket->isOpen() && socket->sendTo(data, length, toPlatformAddress(*address)) > 0;
}

// ---- groups

rtmfp::GroupHandle* RtmfpConnection::joinGroup(const std::string& specifier,
                                               rtmfp::GroupHandleDelegate* delegate, void* context) {
  rtmfp::GroupHandle* handle = nullptr;
  marshal([&] {
    if (groups_ && state() == kRunning) handle = groups_->openHandle(specifier.c_str(), delegate, context);
  });
  return handle;
}

void RtmfpConnection::leaveGroup(rtmfp::GroupHandle* handle) {
  if (!handle) return;
  const bool ran = marshal([handle] {
    handle->close();
    handle->release();
  });
  // A connection that has finished has no network thread left to race with.
  if (!ran && state() == kClosed) {
    handle->close();
    handle->release();
  }
}

}  // namespace coreplayer
