// Endpoints for session tests on one fake clock: `SessionTestHost` is the endpoint side a `Session` sees (the
// packet builder records each packet's header and chunks instead of encrypting it, transmit opportunities
// are served highest priority first, work runs in posting order), and `TestNet` joins several hosts with a
// fixed latency, a list of packets to drop and a log of everything sent.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>

#include "flow_test_session.h"
#include "net/p2p/rtmfp/crypto_profile.h"
#include "net/p2p/rtmfp/receive_flow.h"
#include "net/p2p/rtmfp/send_flow.h"
#include "net/p2p/rtmfp/session.h"

namespace rtmfp_test {

inline rtmfp::SocketAddress* loopbackAddress(uint16_t port) {
  auto* address = new rtmfp::SocketAddress;
  sockaddr_in v4{};
  v4.sin_family = AF_INET;
  v4.sin_port = htons(port);
  v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address->assignSockaddr(reinterpret_cast<sockaddr*>(&v4));
  return address;
}

struct SentPacket {
  uint32_t time = 0;
  int host = 0;
  uint8_t flags = 0;
  uint16_t timestamp = 0;
  uint16_t echo = 0;
  uint32_t farSessionId = 0;
  uint16_t toPort = 0;
  Packet chunks;

  bool has(uint8_t type) const {
    for (const Chunk& c : chunks)
      if (c.type == type) return true;
    return false;
  }
  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> out;
    for (const Chunk& c : chunks) {
      out.push_back(c.type);
      out.push_back(static_cast<uint8_t>(c.body.size() >> 8));
      out.push_back(static_cast<uint8_t>(c.body.size()));
      out.insert(out.end(), c.body.begin(), c.body.end());
    }
    return out;
  }
};

struct FakeClock {
  uint32_t now = 100000;
};

class TestNet;

class SessionTestHost : public rtmfp::SessionHost, public rtmfp::TimerHost {
 public:
  SessionTestHost(TestNet* net, FakeClock* clock, int index, uint16_t port)
      : net_(net),
        clock_(clock),
        index_(index),
        start_(clock->now),
        address_(loopbackAddress(port)),
        timers_(new rtmfp::TimerList(this)),
        codec_(false),
        reassembly_(new rtmfp::ByteBuffer(nullptr, 0)),
        crypto_(false, nullptr, nullptr) {
    for (int i = 0; i < 64; ++i) secret_[i] = static_cast<uint8_t>(i * 7 + index);
  }
  ~SessionTestHost() override {
    drainWork();
    while (timers_->count()) timers_->firstTimer()->cancel();
    timers_->release();
    reassembly_->release();
    address_->release();
  }

  // A session opened towards another host's session, registered under its near ID.
  rtmfp::Session* openSession(uint32_t nearId, uint32_t farId, const rtmfp::SocketAddress* far,
                              bool initiator) {
    auto* session = new rtmfp::Session(this, nearId);
    sessions[nearId] = session;
    session->onOpened(nullptr, farId, far, 0, initiator);
    return session;
  }

  // TimerHost and FlowHost.
  uint32_t now() override { return clock_->now; }
  void scheduleChanged() override {}
  rtmfp::TimerList* timers() override { return timers_; }
  rtmfp::InstanceDelegate* delegate() override { return &recorder_; }
  void postWork(int32_t type, rtmfp::RefObject* object) override {
    object->retain();
    work_.push_back({type, object});
  }
  rtmfp::ByteBuffer* reassemblyBuffer() override { return reassembly_; }
  rtmfp::FlowMetadataCodec* metadataCodec() override { return &codec_; }
  void removeOpeningFlow(rtmfp::SendFlow*) override {}
  rtmfp::FlowSession* findSessionForPeer(const rtmfp::ByteBuffer*, const rtmfp::SocketAddress* const*,
                                         int32_t) override {
    return nullptr;
  }
  rtmfp::FlowSession* openingSession(const rtmfp::ByteBuffer*, const rtmfp::SocketAddress*) override {
    return nullptr;
  }
  void addCandidateAddress(rtmfp::FlowSession*, const rtmfp::SocketAddress*, uint32_t) override {}

  // SessionHost.
  uint32_t retransmitLimit() const override { return retransmitLimitMs; }
  uint32_t idleLimit() const override { return idleLimitMs; }
  uint32_t nearCloseLimit() const override { return nearCloseLimitMs; }
  uint32_t keepalivePeriod() const override { return keepalivePeriodMs; }
  rtmfp::CryptoProfile* crypto() override { return &crypto_; }
  rtmfp::InstanceDelegate* flowDelegate() override { return withFlowDelegate ? &recorder_ : nullptr; }
  uint64_t secondsTick() const override { return (clock_->now - start_) / 1000; }
  const uint8_t* cookieSecret() const override { return secret_; }
  bool scheduleSession(rtmfp::Session* session, int32_t priority, int32_t interfaceId) override {
    if (priority < 0 || priority > 7) return false;
    scheduled_.insert({priority, session->nearSessionId()});
    ++transmitRequests;
    return true;
  }
  void beginPacket(uint32_t space) override {
    building_ = Packet();
    room_ = space;
  }
  uint32_t chunkRoom() const override { return room_; }
  bool writeChunk(uint8_t type, const uint8_t* body, uint32_t length) override {
    if (3 + length > room_) return false;
    building_.push_back({type, std::vector<uint8_t>(body, body + length)});
    room_ -= 3 + length;
    return true;
  }
  bool finishAndSend(const rtmfp::PacketHeader& header, rtmfp::SessionCrypto*, uint32_t farSessionId,
                     const rtmfp::SocketAddress* address, int32_t) override;
  bool sendChunk(rtmfp::Session* session, uint8_t type, const uint8_t* body, uint32_t length,
                 const rtmfp::SocketAddress* address, int32_t interfaceId) override {
    beginPacket(rtmfp::Session::kMaxPacketSize);
    writeChunk(type, body, length);
    return finishAndSend(session->stampHeader(true), nullptr, session->farSessionId(), address, interfaceId);
  }
  int32_t& timeCriticalSenders() override { return tcSenders; }
  int32_t& timeCriticalReceivers() override { return tcReceivers; }
  void registerAddress(rtmfp::Session*, const rtmfp::SocketAddress*) override {}
  void forgetAddress(rtmfp::Session*, const rtmfp::SocketAddress*) override {}
  void forgetTag(rtmfp::Session*, const rtmfp::ByteBuffer*) override {}
  void forgetEpd(rtmfp::Session*, const rtmfp::ByteBuffer*) override {}
  void onSessionClosing(rtmfp::Session*) override { ++closingSessions; }
  void removeSession(rtmfp::Session* session) override {
    auto it = sessions.find(session->nearSessionId());
    if (it != sessions.end() && it->second == session) {
      removed.push_back(session->nearSessionId());
      it->second->release();
      sessions.erase(it);
    }
  }
  // Opening is not used between these hosts: their sessions start open.
  rtmfp::ByteBuffer* newTag(rtmfp::Session*) override { return nullptr; }
  void registerEpd(rtmfp::Session*, rtmfp::ByteBuffer*) override {}
  rtmfp::Session* sessionForEpd(const rtmfp::ByteBuffer*) const override { return nullptr; }
  void sendStartupChunk(rtmfp::Session*, uint8_t, const uint8_t*, uint32_t, uint32_t, int32_t,
                        const rtmfp::SocketAddress*) override {}
  void onSessionOpened(rtmfp::Session*) override {}
  void onSessionKeying(rtmfp::Session*, rtmfp::Session*) override {}
  void receivePacket(const uint8_t*, uint32_t, const rtmfp::SocketAddress*, int32_t) override {}
  void onForwardedHello(const uint8_t*, uint32_t, const rtmfp::SocketAddress*, const uint8_t*,
                        uint32_t) override {
    ++forwardedHellos;
  }

  // Serves transmit opportunities, highest priority first, until no session has more to send.
  void serve() {
    for (int guard = 0; guard < 100000 && !scheduled_.empty(); ++guard) {
      auto it = std::prev(scheduled_.end());
      auto [priority, id] = *it;
      auto found = sessions.find(id);
      if (found == sessions.end()) {
        scheduled_.erase(it);
        continue;
      }
      rtmfp::Session* session = found->second;
      session->retain();
      int result = session->transmit(0, priority);
      session->release();
      if (result != 2) scheduled_.erase({priority, id});
      drainWork();
    }
  }
  void drainWork() {
    while (!work_.empty()) {
      auto [type, object] = work_.front();
      work_.pop_front();
      runFlowWork(type, object);
      if (type == rtmfp::work::kSessionAddressChanged) {
        ++addressChanges;
        static_cast<rtmfp::Session*>(object)->notifyFlowsMoved();
      }
      object->release();
    }
  }
  void closeAll() {
    while (!sessions.empty()) {
      rtmfp::Session* session = sessions.begin()->second;
      session->retain();
      session->close(rtmfp::Session::CloseKind::kAbort);
      session->release();
    }
  }

  const rtmfp::SocketAddress* address() const { return address_; }
  void setAddress(uint16_t port) {
    address_->release();
    address_ = loopbackAddress(port);
  }
  RecordingDelegate& recorder() { return recorder_; }
  int index() const { return index_; }

  std::map<uint32_t, rtmfp::Session*> sessions;
  std::vector<uint32_t> removed;
  uint32_t retransmitLimitMs = 120000;
  uint32_t idleLimitMs = 300000;
  uint32_t nearCloseLimitMs = 90000;
  uint32_t keepalivePeriodMs = 3600000;
  bool withFlowDelegate = true;
  int32_t tcSenders = 0;
  int32_t tcReceivers = 0;
  int transmitRequests = 0;
  int closingSessions = 0;
  int forwardedHellos = 0;
  int addressChanges = 0;

 private:
  TestNet* net_;
  FakeClock* clock_;
  int index_;
  uint32_t start_;
  rtmfp::SocketAddress* address_;
  rtmfp::TimerList* timers_;
  RecordingDelegate recorder_;
  rtmfp::FlowMetadataCodec codec_;
  rtmfp::ByteBuffer* reassembly_;
  rtmfp::CryptoProfile crypto_;
  uint8_t secret_[64];
  std::set<std::pair<int32_t, uint32_t>> scheduled_;
  std::deque<std::pair<int32_t, rtmfp::RefObject*>> work_;
  Packet building_;
  uint32_t room_ = 0;
};

class TestNet {
 public:
  explicit TestNet(int hosts, uint32_t latency = 10) : latency_(latency) {
    for (int i = 0; i < hosts; ++i)
      hosts_.push_back(new SessionTestHost(this, &clock_, i, static_cast<uint16_t>(1000 + i)));
  }
  ~TestNet() {
    // The test's drop rule may refer to its own locals, gone by now.
    dropIf = nullptr;
    for (auto* host : hosts_) host->closeAll();
    for (auto* host : hosts_) delete host;
  }

  SessionTestHost& host(int i) { return *hosts_[i]; }
  FakeClock& clock() { return clock_; }
  uint32_t now() const { return clock_.now; }

  // Opens a session from host a to host b (a the initiator); the session IDs are 10 + the far host's index
  // at a and 10 + a's index at b.
  std::pair<rtmfp::Session*, rtmfp::Session*> connect(int a, int b) {
    auto* near = hosts_[a]->openSession(10 + b, 10 + a, hosts_[b]->address(), true);
    auto* far = hosts_[b]->openSession(10 + a, 10 + b, hosts_[a]->address(), false);
    return {near, far};
  }

  void send(int from, SentPacket packet) {
    packet.host = from;
    packet.time = clock_.now;
    log.push_back(packet);
    if (dropIf && dropIf(packet, static_cast<int>(log.size()) - 1)) {
      dropped.push_back(static_cast<int>(log.size()) - 1);
      return;
    }
    int to = -1;
    for (size_t i = 0; i < hosts_.size(); ++i)
      if (hosts_[i]->address()->port() == packet.toPort) to = static_cast<int>(i);
    if (to < 0) return;
    queue_.push_back({clock_.now + latency_, to, std::move(packet), hosts_[from]->address()->port()});
  }

  // Serves every host, then moves the clock to `time` delivering packets and firing timers on the way.
  void advanceTo(uint32_t time) {
    serveAll();
    while (true) {
      uint32_t next = time;
      for (auto* host : hosts_) {
        uint32_t due = 0;
        if (host->timers()->nextDue(&due) && rtmfp::isBefore(due, next)) next = due;
      }
      for (const auto& q : queue_)
        if (rtmfp::isBefore(q.at, next)) next = q.at;
      if (rtmfp::isBefore(time, next)) break;
      clock_.now = next;
      for (auto it = queue_.begin(); it != queue_.end();) {
        if (!rtmfp::isBefore(clock_.now, it->at)) {
          Pending p = std::move(*it);
          it = queue_.erase(it);
          deliver(p);
          it = queue_.begin();
        } else {
          ++it;
        }
      }
      for (auto* host : hosts_) {
        host->timers()->runDue();
        host->drainWork();
      }
      serveAll();
      if (next == time) break;
    }
    clock_.now = time;
    serveAll();
  }
  void advance(uint32_t ms) { advanceTo(clock_.now + ms); }

  // A packet handed to a host's session as if its endpoint had decoded it.
  static void deliverTo(SessionTestHost& host, const SentPacket& packet, const rtmfp::SocketAddress* from) {
    auto found = host.sessions.find(packet.farSessionId);
    if (found == host.sessions.end()) return;
    std::vector<uint8_t> bytes = packet.bytes();
    rtmfp::ReceivedPacket received;
    received.flags = packet.flags;
    received.timestamp = packet.timestamp;
    received.echo = packet.echo;
    received.chunks = bytes.data();
    received.length = static_cast<uint32_t>(bytes.size());
    rtmfp::Session* session = found->second;
    session->retain();
    session->receive(received, from, 0);
    session->release();
    host.drainWork();
  }

  std::vector<SentPacket> log;
  std::vector<int> dropped;
  std::function<bool(const SentPacket&, int index)> dropIf;

 private:
  struct Pending {
    uint32_t at;
    int to;
    SentPacket packet;
    uint16_t fromPort;
  };
  void serveAll() {
    for (int round = 0; round < 4; ++round)
      for (auto* host : hosts_) host->serve();
  }
  void deliver(const Pending& p) {
    rtmfp::SocketAddress* from = loopbackAddress(p.fromPort);
    deliverTo(*hosts_[p.to], p.packet, from);
    from->release();
  }

  FakeClock clock_;
  uint32_t latency_;
  std::vector<SessionTestHost*> hosts_;
  std::deque<Pending> queue_;
};

inline bool SessionTestHost::finishAndSend(const rtmfp::PacketHeader& header, rtmfp::SessionCrypto*,
                                           uint32_t farSessionId, const rtmfp::SocketAddress* address,
                                           int32_t) {
  SentPacket packet;
  packet.flags = header.flags;
  packet.timestamp = static_cast<uint16_t>(clock_->now / 4);
  packet.echo = header.echo;
  packet.farSessionId = farSessionId;
  packet.toPort = address ? address->port() : 0;
  packet.chunks = std::move(building_);
  net_->send(index_, std::move(packet));
  return true;
}

}  // namespace rtmfp_test
