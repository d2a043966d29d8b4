// A session and an endpoint for flow tests, on a fake clock: `TestHost` runs the timer list and the posted
// work in order; `TestSession` keeps the send-flow table, the receive flows, the priority queues and the
// in-flight list, fills packets of chunks (acknowledgements first, then the queued flows from priority 7
// down) within the packet size, and reads packets of chunks into its flows. A link between two sessions is
// the test's own: it takes packets from one and hands them (or not) to the other.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "net/p2p/rtmfp/byte_buffer.h"
#include "net/p2p/rtmfp/flow.h"
#include "net/p2p/rtmfp/flow_metadata.h"
#include "net/p2p/rtmfp/handle_list.h"
#include "net/p2p/rtmfp/receive_flow.h"
#include "net/p2p/rtmfp/send_flow.h"
#include "net/p2p/rtmfp/sorted_set.h"
#include "net/p2p/rtmfp/timer.h"

namespace rtmfp_test {

struct Chunk {
  uint8_t type;
  std::vector<uint8_t> body;
};
using Packet = std::vector<Chunk>;

// Accepts every offered flow with the configured capacity and order, and records what the flows report.
class RecordingDelegate : public rtmfp::InstanceDelegate {
 public:
  struct Message {
    std::vector<uint8_t> bytes;
    uint64_t sequenceNumber;
    uint32_t fragments;
  };
  bool acceptFlows = true;
  uint32_t capacity = 16776192;
  rtmfp::ReceiveFlow::Order order = rtmfp::ReceiveFlow::kSequence;
  std::vector<Message> messages;
  std::vector<rtmfp::ReceiveFlow*> incoming;
  std::vector<std::pair<rtmfp::SendFlow*, uint64_t>> sendClosed;
  int receiveClosed = 0;
  int receiveClosedAbnormally = 0;
  int writable = 0;
  int writableAnswers = 0;  // how many times to answer true

  void onIncomingFlow(rtmfp::ReceiveFlow* flow) override {
    incoming.push_back(flow);
    if (acceptFlows) flow->accept(capacity, this, order);
  }
  void onFlowMessage(rtmfp::ReceiveFlow*, void*, const uint8_t* bytes, uint32_t length,
                     uint64_t sequenceNumber, uint32_t fragments) override {
    messages.push_back({std::vector<uint8_t>(bytes, bytes + length), sequenceNumber, fragments});
  }
  void onReceiveFlowClosed(rtmfp::ReceiveFlow*, void*, bool abnormal) override {
    ++(abnormal ? receiveClosedAbnormally : receiveClosed);
  }
  bool onFlowWritable(rtmfp::SendFlow*, void*) override {
    ++writable;
    return writableAnswers-- > 0;
  }
  void onSendFlowClosed(rtmfp::SendFlow* flow, void*, uint64_t code) override {
    sendClosed.push_back({flow, code});
  }
};

class TestSession;

// The flows' own work types (writable notifications, delivery after an order change).
inline void runFlowWork(int32_t type, rtmfp::RefObject* object) {
  if (type == rtmfp::work::kSendFlowWritable) static_cast<rtmfp::SendFlow*>(object)->notifyWritable();
  if (type == rtmfp::work::kReceiveFlowDelivery)
    static_cast<rtmfp::ReceiveFlow*>(object)->deliverAfterOrderChange();
}

class TestHost : public rtmfp::FlowHost, public rtmfp::TimerHost {
 public:
  TestHost()
      : timers_(new rtmfp::TimerList(this)), codec_(false), reassembly_(new rtmfp::ByteBuffer(nullptr, 0)) {}
  ~TestHost() override {
    drainWork();
    while (timers_->count()) {
      timers_->firstTimer()->cancel();
    }
    timers_->release();
    reassembly_->release();
  }

  uint32_t now() override { return now_; }
  void scheduleChanged() override {}
  rtmfp::TimerList* timers() override { return timers_; }
  rtmfp::InstanceDelegate* delegate() override { return &delegate_; }
  void postWork(int32_t type, rtmfp::RefObject* object) override { work_.push_back({type, object}); }
  rtmfp::ByteBuffer* reassemblyBuffer() override { return reassembly_; }
  rtmfp::FlowMetadataCodec* metadataCodec() override { return &codec_; }
  void removeOpeningFlow(rtmfp::SendFlow*) override { ++openingRemoved; }
  rtmfp::FlowSession* findSessionForPeer(const rtmfp::ByteBuffer*, const rtmfp::SocketAddress* const*,
                                         int32_t) override {
    return openSession;
  }
  rtmfp::FlowSession* openingSession(const rtmfp::ByteBuffer*, const rtmfp::SocketAddress*) override {
    if (openingSessions.empty()) return nullptr;
    rtmfp::FlowSession* session = openingSessions.front();
    if (openingSessions.size() > 1) openingSessions.pop_front();
    return session;
  }
  void addCandidateAddress(rtmfp::FlowSession*, const rtmfp::SocketAddress*, uint32_t delay) override {
    candidateDelays.push_back(delay);
  }

  // Runs the posted work in posting order.
  void drainWork() {
    while (!work_.empty()) {
      auto [type, object] = work_.front();
      work_.pop_front();
      runFlowWork(type, object);
    }
  }
  // Moves the clock to `time`, firing the timers due on the way in order.
  void advanceTo(uint32_t time) {
    uint32_t due = 0;
    while (timers_->nextDue(&due) && !rtmfp::isBefore(time, due)) {
      now_ = due;
      timers_->runDue();
      drainWork();
    }
    now_ = time;
    drainWork();
  }
  void advance(uint32_t ms) { advanceTo(now_ + ms); }

  RecordingDelegate& recorder() { return delegate_; }
  const RecordingDelegate& recorder() const { return delegate_; }
  void setGroupsEnabled(bool on) { codec_ = rtmfp::FlowMetadataCodec(on); }

  rtmfp::FlowSession* openSession = nullptr;
  std::deque<rtmfp::FlowSession*> openingSessions;
  std::vector<uint32_t> candidateDelays;
  int openingRemoved = 0;

 private:
  uint32_t now_ = 100000;
  rtmfp::TimerList* timers_;
  RecordingDelegate delegate_;
  rtmfp::FlowMetadataCodec codec_;
  rtmfp::ByteBuffer* reassembly_;
  std::deque<std::pair<int32_t, rtmfp::RefObject*>> work_;
};

class TestSession : public rtmfp::FlowSession {
 public:
  static constexpr uint32_t kPacketSize = 1195;
  // The packet header, the 16-bit checksum and the smallest padding: what a packet holds besides chunks.
  static constexpr uint32_t kPacketOverhead = 15;

  explicit TestSession(TestHost* host)
      : host_(host),
        sendFlows_(rtmfp::retainRef, rtmfp::releaseObject),
        inFlight_(flightSize, rtmfp::retainRef, rtmfp::releaseObject),
        toAcknowledge_(rtmfp::retainRef, rtmfp::releaseObject) {
    for (auto& queue : queues_) queue = new rtmfp::HandleList(rtmfp::retainRef, rtmfp::releaseObject);
  }
  ~TestSession() override {
    closeFlows();
    for (auto* queue : queues_) delete queue;
  }

  // Empties the tables, so that flows and session release each other.
  void closeFlows() {
    open = false;
    inFlight_.clear();
    toAcknowledge_.clear();
    for (auto* queue : queues_) queue->clear();
    receiveFlows_.safeForEach(
        [](const void*, rtmfp::RefObject* value, void*) {
          static_cast<rtmfp::ReceiveFlow*>(value)->onSessionClosing();
          return true;
        },
        nullptr);
    receiveFlows_.clear();
    sendFlows_.clear();
  }

  bool isOpen() const override { return open; }
  bool isKeyingOrOpen() const override { return open || keying; }
  void retainUser() override { ++users; }
  void releaseUser() override { --users; }
  int32_t registerSendFlow(rtmfp::SendFlow* flow) override {
    return refuseFlows ? -1 : sendFlows_.append(flow);
  }
  void removeSendFlow(int32_t id, rtmfp::SendFlow* flow) override {
    if (sendFlows_.valueAt(id) == flow) sendFlows_.remove(id);
  }
  void removeReceiveFlow(uint64_t id, rtmfp::ReceiveFlow* flow) override {
    if (receiveFlows_.find(id) == flow) receiveFlows_.remove(id);
  }
  bool queueFlow(rtmfp::SendFlow* flow, int32_t priority) override {
    rtmfp::HandleList* queue = queues_[priority & 7];
    if (queue->find(flow) < 0) queue->append(flow);
    return true;
  }
  bool addInFlight(rtmfp::SendFragment* fragment) override {
    if (!fragment || fragment->isInFlight()) return false;
    fragment->inFlightHandle = inFlight_.append(fragment);
    return fragment->inFlightHandle >= 0;
  }
  void removeInFlight(rtmfp::SendFragment* fragment) override {
    if (!fragment || !fragment->isInFlight()) return;
    int32_t handle = fragment->inFlightHandle;
    fragment->inFlightHandle = -1;
    inFlight_.remove(handle);
  }
  void noteAcknowledged(uint64_t transmission) override {
    if (transmission > highestAcknowledged) highestAcknowledged = transmission;
  }
  uint32_t chunkRoom() const override {
    uint32_t used = kPacketOverhead + packetBytes_ + 3;
    return used >= packetLimit ? 0 : packetLimit - used;
  }
  bool writeChunk(uint8_t type, const uint8_t* body, uint32_t length, const void* writer) override {
    if (length > chunkRoom()) return false;
    packet_.push_back({type, std::vector<uint8_t>(body, body + length)});
    packetBytes_ += 3 + length;
    lastWriter_ = writer;
    return true;
  }
  const void* lastChunkWriter() const override { return lastWriter_; }
  uint64_t currentTransmission() const override { return transmission_; }
  void markTimeCriticalSend(uint32_t) override { timeCritical = true; }
  bool sendSingleChunk(uint8_t type, const uint8_t* body, uint32_t length, bool armRetransmit) override {
    singleChunks.push_back({host_->now(), {type, std::vector<uint8_t>(body, body + length)}});
    return true;
  }
  void scheduleAck(rtmfp::ReceiveFlow* flow) override {
    if (flow && toAcknowledge_.find(flow) < 0) toAcknowledge_.append(flow);
  }
  uint32_t erto() const override { return ertoMs; }
  int32_t ertoBase() const override { return static_cast<int32_t>(ertoMs); }
  uint32_t srtt() const override { return 200; }
  void setRetransmitLimit(uint32_t) override {}
  void setKeepalivePeriod(uint32_t) override {}
  const rtmfp::SocketAddress* farAddress() const override { return nullptr; }
  const rtmfp::Certificate* farCertificate() const override { return nullptr; }
  uint32_t nearNonce(uint8_t*, uint32_t) const override { return 0; }
  uint32_t farNonce(uint8_t*, uint32_t) const override { return 0; }
  bool matchesEpd(const rtmfp::ByteBuffer*) const override { return matchesAnyEpd; }
  bool hasAddress(const rtmfp::SocketAddress*) const override { return false; }

  // The endpoint's forms are not used here.
  using rtmfp::SessionBase::receive;
  using rtmfp::SessionBase::transmit;

  // One packet: acknowledgements owed, then the queued flows, highest priority first. Empty when there was
  // nothing to send.
  Packet transmit() {
    packet_.clear();
    packetBytes_ = 0;
    lastWriter_ = nullptr;
    timeCritical = false;
    ++transmission_;
    while (toAcknowledge_.count()) {
      auto* flow = static_cast<rtmfp::ReceiveFlow*>(toAcknowledge_.first());
      if (!flow->writeAck()) break;
      toAcknowledge_.removeFirst();
    }
    uint32_t now = host_->now();
    for (int priority = 7; priority >= 0; --priority) {
      rtmfp::HandleList* queue = queues_[priority];
      while (queue->count()) {
        auto* flow = static_cast<rtmfp::SendFlow*>(queue->first());
        int result = flow->writeData(now);
        if (result == 0) queue->removeFirst();
        if (result == 1) return packet_;
        if (result == 2 && chunkRoom() == 0) return packet_;
        if (result == 2) queue->rotateAfter(queue->firstHandle());
      }
    }
    return packet_;
  }

  // Everything still in flight is reported lost (the retransmission time-out of a real session).
  void loseInFlight() {
    while (inFlight_.count()) {
      auto* fragment = static_cast<rtmfp::SendFragment*>(inFlight_.first());
      fragment->retain();
      removeInFlight(fragment);
      fragment->flow()->onFragmentLost(fragment);
      fragment->release();
    }
  }

  // Reads one packet's chunks into the flows; false at the first malformed chunk.
  bool receive(const Packet& packet) {
    bool haveData = false;
    uint64_t flowId = 0, sequence = 0, forward = 0;
    for (const Chunk& chunk : packet) {
      const uint8_t* at = chunk.body.data();
      const uint8_t* end = at + chunk.body.size();
      switch (chunk.type) {
        case rtmfp::chunk::kUserData:
        case rtmfp::chunk::kNextUserData: {
          if (at >= end) return false;
          uint8_t flags = *at++;
          if (chunk.type == rtmfp::chunk::kUserData) {
            uint64_t offset = 0;
            int n = rtmfp::decodeVlu(at, &flowId, end);
            if (n == 0) return false;
            at += n;
            if ((n = rtmfp::decodeVlu(at, &sequence, end)) == 0) return false;
            at += n;
            if ((n = rtmfp::decodeVlu(at, &offset, end)) == 0 || offset > sequence) return false;
            at += n;
            forward = sequence - offset;
            haveData = true;
          } else {
            if (!haveData) return false;
            ++sequence;
          }
          if (!userData(flags, flowId, sequence, forward, at, end)) return false;
          break;
        }
        case rtmfp::chunk::kAckBitmap:
        case rtmfp::chunk::kAckRanges: {
          uint64_t id = 0, blocks = 0, cumulative = 0;
          int a = rtmfp::decodeVlu(at, &id, end);
          int b = a ? rtmfp::decodeVlu(at + a, &blocks, end) : 0;
          int c = b ? rtmfp::decodeVlu(at + a + b, &cumulative, end) : 0;
          if (c == 0) return false;
          at += a + b + c;
          if (auto* flow = sendFlow(id))
            flow->onAck(chunk.type, blocks >= (1ull << 54) ? UINT64_MAX : blocks * 1024, cumulative, at,
                        static_cast<uint32_t>(end - at));
          break;
        }
        case rtmfp::chunk::kFlowException: {
          uint64_t id = 0, code = 0;
          int a = rtmfp::decodeVlu(at, &id, end);
          if (a == 0 || rtmfp::decodeVlu(at + a, &code, end) == 0) return false;
          if (auto* flow = sendFlow(id)) flow->onException(code);
          break;
        }
        case rtmfp::chunk::kBufferProbe: {
          uint64_t id = 0;
          if (rtmfp::decodeVlu(at, &id, end) == 0) return false;
          if (auto* flow = static_cast<rtmfp::ReceiveFlow*>(receiveFlows_.find(id))) scheduleAck(flow);
          break;
        }
        default:
          break;
      }
    }
    return true;
  }

  rtmfp::SendFlow* sendFlow(uint64_t id) const {
    return id < INT32_MAX ? static_cast<rtmfp::SendFlow*>(sendFlows_.valueAt(static_cast<int32_t>(id)))
                          : nullptr;
  }
  rtmfp::ReceiveFlow* receiveFlow(uint64_t id) const {
    return static_cast<rtmfp::ReceiveFlow*>(receiveFlows_.find(id));
  }
  int32_t sendFlowCount() const { return sendFlows_.count(); }
  int32_t receiveFlowCount() const { return receiveFlows_.count(); }
  int32_t inFlightCount() const { return inFlight_.count(); }
  bool owesAck() const { return toAcknowledge_.count() > 0; }

  bool open = true;
  bool keying = false;
  bool refuseFlows = false;
  bool matchesAnyEpd = false;
  bool timeCritical = false;
  int users = 0;
  uint32_t ertoMs = 1000;
  uint32_t packetLimit = kPacketSize;
  uint64_t highestAcknowledged = 0;
  std::vector<std::pair<uint32_t, Chunk>> singleChunks;

 private:
  static int64_t flightSize(rtmfp::RefObject* value, int32_t) {
    int64_t n = static_cast<rtmfp::SendFragment*>(value)->flightBytes() + 32;
    return n < 64 ? 64 : n;
  }

  bool userData(uint8_t flags, uint64_t flowId, uint64_t sequence, uint64_t forward, const uint8_t* at,
                const uint8_t* end) {
    rtmfp::UserDataOptions options;
    if ((flags & 0x80) && !rtmfp::readUserDataOptions(&at, end, &options)) return false;
    const uint8_t* metadata = options.metadata;
    const uint32_t metadataLength = options.metadataLength;
    const uint64_t association = options.association;
    const bool associated = options.associated, reject = options.reject;
    auto* flow = receiveFlow(flowId);
    if (!flow) {
      rtmfp::FlowMetadata* decoded = nullptr;
      if (metadata && !reject) host_->metadataCodec()->decode(metadata, metadataLength, &decoded);
      rtmfp::SendFlow* returnOf = associated ? sendFlow(association) : nullptr;
      flow = new rtmfp::ReceiveFlow(host_, this, flowId, returnOf, decoded, true);
      receiveFlows_.set(flowId, flow);
      flow->release();
      ++users;
      if (decoded && !reject)
        flow->offer();
      else
        flow->close();
      scheduleAck(flow);
    }
    if (flow->onUserData(at, static_cast<uint32_t>(end - at), flags, sequence, forward, host_->now()))
      scheduleAck(flow);
    return true;
  }

  TestHost* host_;
  rtmfp::HandleList sendFlows_;
  rtmfp::IntKeyMap receiveFlows_;
  rtmfp::HandleList* queues_[8];
  rtmfp::SizedHandleList inFlight_;
  rtmfp::HandleList toAcknowledge_;
  Packet packet_;
  uint32_t packetBytes_ = 0;
  const void* lastWriter_ = nullptr;
  uint64_t transmission_ = 0;
};

}  // namespace rtmfp_test
