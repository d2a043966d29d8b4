// The session once it exists: reading packets, filling them, acknowledgements, the round-trip estimate, the
// congestion window and retransmission, keepalive, idle, mobility checks and closing.
#include "net/p2p/rtmfp/session.h"

#include <algorithm>
#include <cstring>

#include <openssl/crypto.h>

#include "net/p2p/rtmfp/receive_flow.h"
#include "net/p2p/rtmfp/send_flow.h"

namespace rtmfp {

namespace {

int64_t flightSize(RefObject* value, int32_t) {
  int64_t n = static_cast<SendFragment*>(value)->flightBytes() + 32;
  return n < 64 ? 64 : n;
}

// The mobility check's message: a zero byte, the seconds tick (8 bytes, little-endian), then the digest.
constexpr uint32_t kMobilityHead = 9;
constexpr uint32_t kMobilityMessageMax = kMobilityHead + 64;
constexpr uint32_t kCookieSecretSize = 64;

// The flows waiting for an acknowledgement, by flow ID (unique within the session): their acknowledgements
// go out in the same order in every run.
bool flowIdLess(const void* a, const void* b) {
  const auto* x = static_cast<const ReceiveFlow*>(static_cast<const RefObject*>(a));
  const auto* y = static_cast<const ReceiveFlow*>(static_cast<const RefObject*>(b));
  return x->flowId() < y->flowId();
}

}  // namespace

Session::Session(SessionHost* host, uint32_t nearSessionId)
    : host_(host),
      nearSessionId_(nearSessionId),
      farAddress_(new SocketAddress()),
      retransmitLimit_(host->retransmitLimit()),
      idleLimit_(host->idleLimit()),
      nearCloseLimit_(host->nearCloseLimit()),
      keepalivePeriod_(host->keepalivePeriod()),
      lastSendTime_(host->now() - 1),
      startupPackets_(retainRef, releaseObject),
      sendFlows_(retainRef, releaseObject),
      toAcknowledge_(flowIdLess, identityEqual, retainRef, releaseObject),
      inFlight_(flightSize, retainRef, releaseObject) {
  for (auto*& queue : queues_) queue = new HandleList(retainRef, releaseObject);
}

Session::~Session() {
  finalRelease(false);
  inFlight_.clear();
  toAcknowledge_.clear();
  receiveFlows_.clear();
  sendFlows_.clear();
  for (auto* queue : queues_) delete queue;
  releaseObject(candidateAddresses_);
  releaseObject(farEpd_);
  releaseObject(helloTag_);
  releaseObject(nearKeyingComponent_);
  releaseObject(farKeyingComponent_);
  releaseObject(keyingChunk_);
  if (farCertificate_) host_->crypto()->releaseCertificate(farCertificate_);
  if (sessionCrypto_) host_->crypto()->releaseSessionCrypto(sessionCrypto_);
  releaseObject(farAddress_);
}

void Session::cancelTimer(CallbackTimer** timer) {
  if (*timer) (*timer)->cancel();
  *timer = nullptr;
}

// ---- Opening's end, addresses and interfaces ----

void Session::onOpened(SessionCrypto* crypto, uint32_t farSessionId, const SocketAddress* address,
                       int32_t interfaceId, bool initiator) {
  if (crypto && crypto != sessionCrypto_) {
    crypto->retain();
    if (sessionCrypto_) host_->crypto()->releaseSessionCrypto(sessionCrypto_);
    sessionCrypto_ = crypto;
  }
  farSessionId_ = farSessionId;
  flags_ |= kKeyed;
  flags_ = initiator ? (flags_ | kInitiator) : (flags_ & ~kInitiator);
  state_ = kOpen;
  cancelTimer(&handshakeTimer_);
  if (address) setAddress(address);
  flags_ |= kAddressRegistered;
  host_->registerAddress(this, farAddress_);
  if (farEpd_) host_->registerEpd(this, farEpd_);
  if (helloTag_) {
    host_->forgetTag(this, helloTag_);
    releaseObject(helloTag_);
    helloTag_ = nullptr;
  }
  setInterface(interfaceId);
  startIdleTimer();
  keepaliveTimer_ =
      host_->timers()->startCallbackTimer(keepalivePeriod_, kTimerRepeatMs, onKeepaliveTimer, this, false);
  host_->onSessionOpened(this);
}

void Session::setAddress(const SocketAddress* address) {
  if (!address || farAddress_->equals(address)) return;
  if (flags_ & kAddressRegistered) host_->forgetAddress(this, farAddress_);
  farAddress_->assign(*address);
  flags_ |= kAddressRegistered;
  if (state_ == kOpen) host_->registerAddress(this, farAddress_);
  flags_ &= ~kRttSampled;
}

void Session::setInterface(int32_t interfaceId) {
  if (interfaceId == interfaceId_) return;
  interfaceId_ = interfaceId;
  flags_ &= ~kRttSampled;
  for (int32_t priority = 7; priority >= 0; --priority) host_->scheduleSession(this, priority, interfaceId_);
}

void Session::notifyFlowsMoved() {
  if (state_ != kOpen) return;
  HandleList flows(retainRef, releaseObject);
  for (int32_t h = sendFlows_.next(0); h > 0; h = sendFlows_.next(h)) flows.append(sendFlows_.valueAt(h));
  collectReceiveFlows(&flows);
  for (int32_t h = flows.next(0); h > 0; h = flows.next(h))
    static_cast<Flow*>(flows.valueAt(h))->onSessionMoved();
}

void Session::collectReceiveFlows(HandleList* list) const {
  receiveFlows_.forEach(
      [](const void*, RefObject* value, void* to) { return static_cast<HandleList*>(to)->append(value) > 0; },
      list);
}

bool Session::requestTransmit() {
  for (int32_t priority = 7; priority >= 0; --priority) {
    if (queues_[priority]->count() && !host_->scheduleSession(this, priority, interfaceId_)) return false;
  }
  return true;
}

// ---- What the flows ask ----

void Session::retainUser() {
  ++users_;
  cancelTimer(&idleTimer_);
}

void Session::releaseUser() {
  if (--users_ != 0) return;
  if (state_ == kOpen) startIdleTimer();
  if (state_ == kHelloSent) close(CloseKind::kAbort);
}

void Session::startIdleTimer() {
  cancelTimer(&idleTimer_);
  idleTimer_ = host_->timers()->startCallbackTimer(idleLimit_, kTimerRepeatMs, onIdleTimer, this, false);
}

int32_t Session::registerSendFlow(SendFlow* flow) {
  return flow ? sendFlows_.append(flow) : -1;
}

void Session::removeSendFlow(int32_t flowId, SendFlow* flow) {
  if (sendFlows_.isValid(flowId) && sendFlows_.valueAt(flowId) == flow) sendFlows_.remove(flowId);
}

void Session::removeReceiveFlow(uint64_t flowId, ReceiveFlow* flow) {
  if (receiveFlows_.find(flowId) == flow) receiveFlows_.remove(flowId);
}

bool Session::queueFlow(SendFlow* flow, int32_t priority) {
  HandleList* queue = queues_[priority & 7];
  if (queue->find(flow) < 0 && queue->append(flow) < 0) return false;
  if (inFlight_.total() < static_cast<int64_t>(cwnd_) || (flags_ & kLossRecovery)) return requestTransmit();
  return true;
}

bool Session::addInFlight(SendFragment* fragment) {
  if (!fragment || fragment->isInFlight()) return false;
  fragment->inFlightHandle = inFlight_.append(fragment);
  fragment->nackCount = 0;
  return fragment->inFlightHandle >= 0;
}

void Session::removeInFlight(SendFragment* fragment) {
  if (!fragment || !fragment->isInFlight()) return;
  int32_t handle = fragment->inFlightHandle;
  fragment->inFlightHandle = -1;
  inFlight_.remove(handle);
}

void Session::noteAcknowledged(uint64_t transmission) {
  highestAcknowledged_ = std::max(highestAcknowledged_, transmission);
}

uint32_t Session::chunkRoom() const {
  uint32_t room = host_->chunkRoom();
  return room > 3 ? room - 3 : 0;
}

bool Session::writeChunk(uint8_t type, const uint8_t* body, uint32_t length, const void* writer) {
  if (!host_->writeChunk(type, body, length)) return false;
  lastWriter_ = writer;
  return true;
}

bool Session::sendSingleChunk(uint8_t type, const uint8_t* body, uint32_t length, bool armRetransmit) {
  if (!host_->sendChunk(this, type, body, length, farAddress_, interfaceId_)) return false;
  if (armRetransmit) armRetransmitTimer();
  return true;
}

uint32_t Session::nearNonce(uint8_t* buffer, uint32_t capacity) const {
  return sessionCrypto_ ? host_->crypto()->nearNonceDigest(buffer, capacity, sessionCrypto_) : 0;
}

uint32_t Session::farNonce(uint8_t* buffer, uint32_t capacity) const {
  return sessionCrypto_ ? host_->crypto()->farNonceDigest(buffer, capacity, sessionCrypto_) : 0;
}

bool Session::matchesEpd(const ByteBuffer* epd) const {
  return epd && farCertificate_ &&
         host_->crypto()->discriminatorMatches(epd->data(), epd->length(), farCertificate_);
}

bool Session::hasAddress(const SocketAddress* address) const {
  if (!address) return false;
  if (state_ == kKeyingSent) return farAddress_->equals(address);
  return candidateAddresses_ && candidateAddresses_->contains(address);
}

void Session::setFarCertificate(Certificate* certificate) {
  if (farCertificate_) host_->crypto()->releaseCertificate(farCertificate_);
  farCertificate_ = certificate;
}

void Session::setFarEpd(ByteBuffer* epd) {
  retainObject(epd);
  releaseObject(farEpd_);
  farEpd_ = epd;
}

SessionCrypto* Session::packetCrypto() {
  return (flags_ & kKeyed) && sessionCrypto_ ? sessionCrypto_ : host_->crypto()->defaultSessionCrypto();
}

// ---- Sending ----

int Session::transmit(int32_t interfaceId, int32_t priority) {
  priority &= 7;
  if (interfaceId != interfaceId_ || state_ != kOpen) {
    if (state_ != kOpen) queues_[priority]->clear();
    return 0;
  }
  host_->beginPacket(maxPacketSize_);
  lastWriter_ = nullptr;
  packetTimeCritical_ = false;
  bool wrote = false;
  const bool ackFirst = flags_ & kAckNow;
  if (ackFirst) wrote = writeAcks();
  if (writeData(priority)) {
    wrote = true;
    armRetransmitTimer();
  }
  if (wrote && !ackFirst) writeAcks();
  if (toAcknowledge_.count() == 0) flags_ &= ~(kAckNow | kOnePacketReceived);
  if (!wrote) return 0;
  PacketHeader header = stampHeader(true);
  // A packet that could not be finished is lost like any other: its fragments stay in flight.
  host_->finishAndSend(header, packetCrypto(), farSessionId_, farAddress_, interfaceId_);
  return 2;
}

bool Session::writeData(int32_t priority) {
  if ((inFlight_.total() >= static_cast<int64_t>(cwnd_) && !(flags_ & kLossRecovery)) || packetsSinceAck_ > 5)
    return false;
  HandleList* queue = queues_[priority];
  const uint32_t now = host_->now();
  while (queue->count()) {
    int32_t handle = queue->firstHandle();
    auto* flow = static_cast<SendFlow*>(queue->valueAt(handle));
    int result = flow->writeData(now);
    if (result == 0) {
      queue->remove(handle);
      continue;
    }
    if (result == 1) return false;
    queue->rotateAfter(handle);
    ++nextTransmissionSeq_;
    ++packetsSinceAck_;
    flags_ &= ~kLossRecovery;
    return true;
  }
  return false;
}

bool Session::writeAcks() {
  if (toAcknowledge_.count() == 0) return false;
  // The flows leave the set as they write, so the walk goes through a copy.
  HandleList flows(retainRef, releaseObject);
  toAcknowledge_.copyTo(&flows);
  for (int32_t h = flows.next(0); h > 0; h = flows.next(h)) {
    auto* flow = static_cast<ReceiveFlow*>(flows.valueAt(h));
    if (!flow->writeAck()) break;
    toAcknowledge_.removeItem(flow);
  }
  ackReferenceTime_ = host_->now();
  return true;
}

PacketHeader Session::stampHeader(bool recordSendTime) {
  const uint32_t now = host_->now();
  PacketHeader header;
  header.flags = 0;
  if (now / 4 != lastTimestampSent_) {
    header.flags |= packet::kTimestamp;
    lastTimestampSent_ = now / 4;
  }
  if (now - farTimestampReceivedAt_ < 32000) {
    uint32_t echo = farTimestamp_ + (now - farTimestampReceivedAt_) / 4;
    if (echo != lastEchoSent_) {
      header.flags |= packet::kTimestampEcho;
      header.echo = static_cast<uint16_t>(echo);
      lastEchoSent_ = echo;
    }
  }
  header.flags |= (flags_ & kInitiator) ? packet::kModeInitiator : packet::kModeResponder;
  if (packetTimeCritical_) header.flags |= packet::kTimeCritical;
  packetTimeCritical_ = false;
  const int32_t receivers = host_->timeCriticalReceivers();
  if (receivers >= 2 || (receivers == 1 && !tcReceiveTimer_)) header.flags |= packet::kTimeCriticalReverse;
  if (recordSendTime) lastSendTime_ = now;
  return header;
}

void Session::markTimeCriticalSend(uint32_t now) {
  packetTimeCritical_ = true;
  lastTcSent_ = now;
  if (tcSendTimer_) return;
  tcSendTimer_ = host_->timers()->startCallbackTimer(kTimeCriticalMs, 0, onTcSendTimer, this, false);
  ++host_->timeCriticalSenders();
}

void Session::noteTimeCritical(uint8_t flags, uint32_t now) {
  if (flags & packet::kTimeCritical) {
    lastTcReceived_ = now;
    if (!tcReceiveTimer_) {
      tcReceiveTimer_ =
          host_->timers()->startCallbackTimer(kTimeCriticalMs, 0, onTcReceiveTimer, this, false);
      ++host_->timeCriticalReceivers();
    }
  }
  if (flags & packet::kTimeCriticalReverse)
    lastTcrReceived_ = now;
  else if (isBefore(lastTcrReceived_, now - 1600))
    lastTcrReceived_ = now - 1600;
}

void Session::onTcReceiveTimer(CallbackTimer* timer, uint32_t now, RefObject* object) {
  auto* session = static_cast<Session*>(object);
  if (isBefore(now, session->lastTcReceived_ + kTimeCriticalMs)) {
    timer->setDue(session->lastTcReceived_ + kTimeCriticalMs);
    return;
  }
  --session->host_->timeCriticalReceivers();
  session->tcReceiveTimer_ = nullptr;
}

void Session::onTcSendTimer(CallbackTimer* timer, uint32_t now, RefObject* object) {
  auto* session = static_cast<Session*>(object);
  if (isBefore(now, session->lastTcSent_ + kTimeCriticalMs)) {
    timer->setDue(session->lastTcSent_ + kTimeCriticalMs);
    return;
  }
  --session->host_->timeCriticalSenders();
  session->tcSendTimer_ = nullptr;
}

// ---- Acknowledgement schedule ----

void Session::scheduleAck(ReceiveFlow* flow) {
  if (flow && !toAcknowledge_.contains(flow)) toAcknowledge_.insert(flow);
  if (toAcknowledge_.count() == 0) return;
  if (flags_ & kAckNow) {
    host_->scheduleSession(this, 3, interfaceId_);
  } else if (!delayedAckTimer_) {
    ackReferenceTime_ = host_->now() - 1;
    delayedAckTimer_ = host_->timers()->startCallbackTimer(kDelayedAckMs, 0, onDelayedAck, this, false);
  }
}

void Session::onDelayedAck(CallbackTimer* timer, uint32_t now, RefObject* object) {
  auto* session = static_cast<Session*>(object);
  if (now - session->ackReferenceTime_ < kDelayedAckMs) {
    timer->setDue(session->ackReferenceTime_ + kDelayedAckMs);
    return;
  }
  session->delayedAckTimer_ = nullptr;
  if (session->toAcknowledge_.count()) {
    session->flags_ |= kAckNow;
    session->scheduleAck(nullptr);
  }
}

// ---- Round trip, window and retransmission ----

void Session::updateRtt(const ReceivedPacket& packet, uint32_t now) {
  if ((packet.flags & packet::kTimestamp) && packet.timestamp != farTimestamp_) {
    farTimestampReceivedAt_ = now;
    farTimestamp_ = packet.timestamp;
  }
  if (!(packet.flags & packet::kTimestampEcho) || packet.echo == lastEchoReceived_) return;
  lastEchoReceived_ = packet.echo;
  const uint32_t ticks = ((now / 4) - packet.echo) & 0xffff;
  if (ticks > 32766) return;
  const uint32_t r = ticks * 4;
  if (!(flags_ & kRttSampled)) {
    rttVar_ = r / 2;
    srtt_ = r ? r : 1;
    flags_ |= kRttSampled;
  } else {
    const uint32_t deviation = srtt_ > r ? srtt_ - r : r - srtt_;
    rttVar_ = (deviation + 3 * rttVar_) / 4;
    srtt_ = (7 * srtt_ + r) / 8;
    if (srtt_ == 0) srtt_ = 1;
  }
  ertoBase_ = static_cast<int32_t>(srtt_ + 4 * rttVar_ + 201);
  erto_ = std::max<uint32_t>(static_cast<uint32_t>(ertoBase_), kMinErto);
}

void Session::armRetransmitTimer() {
  const uint32_t now = host_->now();
  retransmitDeadline_ = now + erto_;
  if (!retransmitTimer_)
    retransmitTimer_ = host_->timers()->startCallbackTimer(erto_, 0, onRetransmitTimer, this, false);
  else if (isBefore(retransmitDeadline_, retransmitTimer_->due()))
    retransmitTimer_->setDue(retransmitDeadline_);
  if (!(flags_ & kDataOutstanding)) {
    outstandingSince_ = now;
    flags_ |= kDataOutstanding;
  }
}

void Session::onRetransmitTimer(CallbackTimer* timer, uint32_t now, RefObject* object) {
  auto* session = static_cast<Session*>(object);
  session->retransmitTimer_ = nullptr;
  if (session->state_ != kOpen) return;
  if ((session->flags_ & kDataOutstanding) &&
      !isBefore(now, session->outstandingSince_ + session->retransmitLimit_)) {
    session->close(CloseKind::kLocal);
    return;
  }
  if (isBefore(now, session->retransmitDeadline_)) {
    session->retransmitTimer_ = timer;
    timer->setDue(session->retransmitDeadline_);
    return;
  }
  session->onRetransmitTimeout();
  if ((session->flags_ & kPingOutstanding) && session->state_ == kOpen) session->sendKeepalive();
}

void Session::loseFragment(SendFragment* fragment) {
  fragment->retain();
  removeInFlight(fragment);
  fragment->flow()->onFragmentLost(fragment);
  fragment->release();
}

void Session::onRetransmitTimeout() {
  ssthresh_ = std::max(ssthresh_, 3 * cwnd_ / 4);
  ackedAccumulator_ = 0;
  cwnd_ = inFlight_.count() ? 1024 : kMinWindow;
  packetsSinceAck_ = 0;
  const uint32_t grown = static_cast<uint32_t>(erto_ * 1.414) + 1;
  erto_ = std::min(grown, std::max(static_cast<uint32_t>(ertoBase_), kMaxErto));
  while (inFlight_.count()) loseFragment(static_cast<SendFragment*>(inFlight_.first()));
}

void Session::onAck(uint64_t highestAcknowledged, int64_t bytesInFlightBefore) {
  auto* oldest = static_cast<SendFragment*>(inFlight_.first());
  if (!oldest || oldest->transmission() > highestAcknowledged) {
    updateWindow(bytesInFlightBefore, false);
  } else {
    bool lost = false;
    for (int32_t h = inFlight_.firstHandle(); h > 0;) {
      auto* fragment = static_cast<SendFragment*>(inFlight_.valueAt(h));
      int32_t next = inFlight_.next(h);
      if (fragment->transmission() > highestAcknowledged) break;
      if (++fragment->nackCount >= 3) {
        loseFragment(fragment);
        lost = true;
      }
      h = next;
    }
    if (lost) {
      flags_ |= kLossRecovery;
      updateWindow(bytesInFlightBefore, true);
    }
  }
  requestTransmit();
  armRetransmitTimer();
}

bool Session::quiet() const {
  return host_->timeCriticalSenders() == 0 && !tcSendTimer_;
}

void Session::updateWindow(int64_t bytesInFlightBefore, bool loss) {
  const uint64_t b = bytesInFlightBefore > 0 ? static_cast<uint64_t>(bytesInFlightBefore) : 0;
  const bool sendingTc = tcSendTimer_ != nullptr;
  const bool isQuiet = quiet();
  if (loss) {
    uint64_t next;
    if (sendingTc)
      next = 7 * b / 8;
    else if (b < 67201)
      next = b / 2;
    else
      next = isQuiet ? 7 * b / 8 : b / 2;
    ssthresh_ = std::max(next, kMinWindow);
    cwnd_ = ssthresh_;
    ackedAccumulator_ = 0;
    return;
  }
  if (cwnd_ > b) {
    if (cwnd_ - b > kMinWindow && !isQuiet) cwnd_ = std::max(cwnd_ - 1, kMinWindow);
    return;
  }
  const int64_t nowInFlight = inFlight_.total();
  const uint64_t acked = b > static_cast<uint64_t>(nowInFlight) ? b - static_cast<uint64_t>(nowInFlight) : 0;
  // Congestion avoidance: a fixed increase for every whole step of acknowledged bytes.
  auto avoid = [this, acked](uint64_t stepLimit, uint64_t perStep) {
    ackedAccumulator_ += acked;
    const uint64_t step = std::clamp<uint64_t>(cwnd_ / 16, 64, stepLimit);
    const uint64_t steps = ackedAccumulator_ / step;
    ackedAccumulator_ -= steps * step;
    return steps * perStep;
  };
  uint64_t increase;
  if (isQuiet)
    increase = cwnd_ < ssthresh_ ? acked : avoid(4800, 48);
  else if (cwnd_ < ssthresh_)
    increase = sendingTc ? acked / 4 + 1 : avoid(4800, 24);
  else
    increase = avoid(sendingTc ? 2400 : 4800, 24);
  cwnd_ = std::max(cwnd_ + std::min<uint64_t>(increase, 1500), kMinWindow);
}

// ---- Receiving ----

SendFlow* Session::sendFlow(uint64_t flowId) const {
  if (flowId > INT32_MAX || !sendFlows_.isValid(static_cast<int32_t>(flowId))) return nullptr;
  return static_cast<SendFlow*>(sendFlows_.valueAt(static_cast<int32_t>(flowId)));
}

bool Session::fromFar(const SocketAddress* from, int32_t interfaceId) const {
  return (flags_ & kKeyed) && farAddress_->equals(from) && interfaceId == interfaceId_;
}

void Session::receive(const ReceivedPacket& packet, const SocketAddress* from, int32_t interfaceId) {
  retain();
  const uint32_t now = host_->now();
  const int64_t inFlightBefore = inFlight_.total();
  const uint8_t mode = packet.flags & packet::kModeMask;
  const bool startup = mode == packet::kModeStartup;
  const uint8_t expected = (flags_ & kInitiator) ? packet::kModeResponder : packet::kModeInitiator;
  if (!startup && mode != expected) {
    release();
    return;
  }
  updateRtt(packet, now);
  noteTimeCritical(packet.flags, now);
  highestAcknowledged_ = 0;
  ReadState read;
  const uint8_t* at = packet.chunks;
  const uint8_t* end = at + packet.length;
  bool clean = false;
  while (true) {
    // The end of the chunks, or padding (0xff) up to it.
    if (at == end || *at == 0xff) {
      clean = true;
      break;
    }
    if (end - at < 3) break;
    const uint8_t type = at[0];
    const uint32_t length = static_cast<uint32_t>(at[1]) << 8 | at[2];
    if (length > static_cast<uint32_t>(end - at - 3)) break;
    const uint8_t* body = at + 3;
    at = body + length;
    // In a start-up packet only the handshake's chunks count.
    if (startup) {
      bool ok = true;
      if (type == chunk::kResponderKeying) ok = onResponderKeying(body, length);
      if (type == chunk::kCookieChange) ok = onCookieChange(body, length);
      if (!ok) break;
      continue;
    }
    if (!readChunk(type, body, length, from, interfaceId, &read)) break;
    if (flags_ & kReleased) break;
  }
  if (clean && state_ == kOpen && (flags_ & kAddressRegistered) &&
      (!farAddress_->equals(from) || interfaceId != interfaceId_) &&
      lastMobilityCheckSent_ < host_->secondsTick()) {
    sendMobilityCheck(from, interfaceId);
    lastMobilityCheckSent_ = host_->secondsTick();
  }
  if (read.userData) {
    if ((flags_ & (kOnePacketReceived | kAckNow)) == kOnePacketReceived && toAcknowledge_.count()) {
      flags_ |= kAckNow;
      scheduleAck(nullptr);
    }
    flags_ |= kOnePacketReceived;
  }
  if (read.acks) {
    packetsSinceAck_ = 0;
    flags_ &= ~kPingOutstanding;
    onAck(highestAcknowledged_, inFlightBefore);
    flags_ &= ~kDataOutstanding;
  }
  release();
}

bool Session::readChunk(uint8_t type, const uint8_t* body, uint32_t length, const SocketAddress* from,
                        int32_t interfaceId, ReadState* read) {
  const uint8_t* end = body + length;
  if (type == chunk::kSessionCloseRequest) {
    if (!fromFar(from, interfaceId)) return false;
    close(CloseKind::kFar);
    host_->sendChunk(this, chunk::kSessionCloseAck, nullptr, 0, farAddress_, interfaceId_);
    return true;
  }
  if (type == chunk::kSessionCloseAck) {
    if (!fromFar(from, interfaceId)) return false;
    close(CloseKind::kAcknowledged);
    if (state_ != kClosed) endClosed();
    return true;
  }
  if (state_ != kOpen) return false;
  switch (type) {
    case chunk::kPing:
      host_->sendChunk(this, chunk::kPingReply, body, length, farAddress_, interfaceId_);
      return true;
    case chunk::kPingReply:
      flags_ &= ~(kPingOutstanding | kDataOutstanding);
      if (length >= 1 && body[0] == 0 && checkMobilityReply(body, length, from)) {
        setAddress(from);
        setInterface(interfaceId);
        host_->postWork(work::kSessionAddressChanged, this);
      }
      return true;
    case chunk::kForwardedHello: {
      uint32_t epdLength = 0;
      int n = decodeVluLength(body, &epdLength, end);
      if (n == 0 || epdLength > static_cast<uint32_t>(end - body - n)) return false;
      const uint8_t* epd = body + n;
      const uint8_t* address = epd + epdLength;
      SocketAddress* reply = new SocketAddress();
      int used = address < end ? reply->decode(address, end) : 0;
      if (used == 0) {
        reply->release();
        return false;
      }
      reply->setOrigin(0);
      const uint8_t* tag = address + used;
      host_->onForwardedHello(epd, epdLength, reply, tag, static_cast<uint32_t>(end - tag));
      reply->release();
      return true;
    }
    case chunk::kUserData: {
      if (body >= end) return false;
      const uint8_t flags = *body;
      const uint8_t* at = body + 1;
      uint64_t offset = 0;
      int n = decodeVlu(at, &read->flowId, end);
      if (n == 0) return false;
      at += n;
      if ((n = decodeVlu(at, &read->sequence, end)) == 0) return false;
      at += n;
      if ((n = decodeVlu(at, &offset, end)) == 0 || offset > read->sequence) return false;
      at += n;
      read->forward = read->sequence - offset;
      read->haveUserData = true;
      return readUserData(flags, at, end, read);
    }
    case chunk::kNextUserData:
      if (!read->haveUserData || body >= end) return false;
      ++read->sequence;
      return readUserData(*body, body + 1, end, read);
    case chunk::kBufferProbe: {
      uint64_t flowId = 0;
      if (decodeVlu(body, &flowId, end) == 0) return false;
      if (auto* flow = static_cast<ReceiveFlow*>(receiveFlows_.find(flowId))) {
        flags_ |= kAckNow;
        scheduleAck(flow);
      }
      return true;
    }
    case chunk::kAckBitmap:
    case chunk::kAckRanges:
      if (!readAck(type, body, end)) return false;
      read->acks = true;
      return true;
    case chunk::kFlowException: {
      uint64_t flowId = 0, code = 0;
      int a = decodeVlu(body, &flowId, end);
      if (a == 0 || decodeVlu(body + a, &code, end) == 0) return false;
      if (SendFlow* flow = sendFlow(flowId)) flow->onException(code);
      return true;
    }
    default:
      return true;
  }
}

bool Session::readAck(uint8_t type, const uint8_t* at, const uint8_t* end) {
  uint64_t flowId = 0, blocks = 0, cumulative = 0;
  int a = decodeVlu(at, &flowId, end);
  if (a == 0) return false;
  SendFlow* flow = sendFlow(flowId);
  if (!flow) return true;
  int b = decodeVlu(at + a, &blocks, end);
  int c = b ? decodeVlu(at + a + b, &cumulative, end) : 0;
  if (c == 0) return false;
  at += a + b + c;
  const uint64_t bytes = blocks >= (1ull << 54) ? UINT64_MAX : blocks * 1024;
  flow->onAck(type, bytes, cumulative, at, static_cast<uint32_t>(end - at));
  return true;
}

bool Session::readUserData(uint8_t flags, const uint8_t* at, const uint8_t* end, ReadState* read) {
  UserDataOptions options;
  if ((flags & 0x80) && !readUserDataOptions(&at, end, &options)) return false;
  const uint8_t* metadata = options.metadata;
  const uint32_t metadataLength = options.metadataLength;
  const uint64_t association = options.association;
  const bool associated = options.associated;
  bool reject = options.reject;
  read->userData = true;
  auto* flow = static_cast<ReceiveFlow*>(receiveFlows_.find(read->flowId));
  if (!flow) {
    // Without a bound a far end could make this session hold any number of flows.
    if (receiveFlows_.count() >= kMaxReceiveFlows) reject = true;
    FlowMetadata* decoded = nullptr;
    InstanceDelegate* delegate = nullptr;
    if (metadata && !reject && host_->metadataCodec()->decode(metadata, metadataLength, &decoded)) {
      delegate = host_->flowDelegate();
      if (!delegate) reject = true;
    }
    SendFlow* returnOf = nullptr;
    if (associated) {
      returnOf = sendFlow(association);
      // Checked again by the receive flow; a missing or refusing send flow rejects the new flow.
      if (!returnOf) reject = true;
      if (returnOf && !delegate) delegate = returnOf->delegate();
    }
    if (!delegate) delegate = host_->delegate();
    flow = new ReceiveFlow(host_, this, read->flowId, returnOf, decoded, true);
    flow->setDelegate(delegate);
    // The far end names one of our send flows as the one this flow answers: that flow must still be open.
    // (It does not change: a send flow that has written, as every command flow has, still takes answers.)
    if (returnOf && !returnOf->isOpen()) reject = true;
    bool stored = receiveFlows_.set(read->flowId, flow);
    flow->release();
    if (!stored) return false;
    retainUser();
    if (decoded && !reject)
      flow->offer();
    else
      flow->close();
    flags_ |= kAckNow;
    flow = static_cast<ReceiveFlow*>(receiveFlows_.find(read->flowId));
    if (!flow) return true;
  }
  // Every fragment is acknowledged; the flow says when that must be at once (a gap, a duplicate, a full
  // buffer, the final fragment).
  if (flow->onUserData(at, static_cast<uint32_t>(end - at), flags, read->sequence, read->forward,
                       host_->now()))
    flags_ |= kAckNow;
  scheduleAck(flow);
  return true;
}

// ---- Keepalive, idle and mobility ----

void Session::sendKeepalive() {
  host_->sendChunk(this, chunk::kPing, nullptr, 0, farAddress_, interfaceId_);
  flags_ |= kPingOutstanding;
  armRetransmitTimer();
}

void Session::onKeepaliveTimer(CallbackTimer* timer, uint32_t now, RefObject* object) {
  auto* session = static_cast<Session*>(object);
  if (session->state_ != kOpen) {
    timer->cancel();
    session->keepaliveTimer_ = nullptr;
    return;
  }
  const uint32_t due = (session->retransmitTimer_ ? now : session->lastSendTime_) + session->keepalivePeriod_;
  if (isBefore(now, due)) {
    timer->setDue(due);
    return;
  }
  session->sendKeepalive();
}

void Session::onIdleTimer(CallbackTimer* timer, uint32_t, RefObject* object) {
  auto* session = static_cast<Session*>(object);
  if (session->state_ == kOpen && session->users_ <= 0) {
    session->close(CloseKind::kLocal);
    return;
  }
  timer->cancel();
  session->idleTimer_ = nullptr;
}

uint32_t Session::mobilityMessage(uint64_t tick, const SocketAddress* address, uint8_t* message) const {
  CryptoProfile* crypto = host_->crypto();
  const uint32_t digestLength = crypto->digestLength();
  if (digestLength > kMobilityMessageMax - kMobilityHead) return 0;
  uint8_t input[kMobilityHead + 28 + kCookieSecretSize];
  message[0] = 0;
  for (int i = 0; i < 8; ++i) message[1 + i] = static_cast<uint8_t>(tick >> (8 * i));
  std::memcpy(input, message, kMobilityHead);
  size_t addressLength = sizeof(input) - kMobilityHead - kCookieSecretSize;
  if (!address->copySockaddr(reinterpret_cast<sockaddr*>(input + kMobilityHead), &addressLength)) return 0;
  std::memcpy(input + kMobilityHead + addressLength, host_->cookieSecret(), kCookieSecretSize);
  const uint32_t inputLength = static_cast<uint32_t>(kMobilityHead + addressLength + kCookieSecretSize);
  if (!crypto->digest(input, inputLength, message + kMobilityHead)) return 0;
  return kMobilityHead + digestLength;
}

void Session::sendMobilityCheck(const SocketAddress* address, int32_t interfaceId) {
  uint8_t message[kMobilityMessageMax];
  uint32_t length = mobilityMessage(host_->secondsTick(), address, message);
  if (length) host_->sendChunk(this, chunk::kPing, message, length, address, interfaceId);
}

bool Session::checkMobilityReply(const uint8_t* message, uint32_t length, const SocketAddress* from) {
  if (length != kMobilityHead + host_->crypto()->digestLength()) return false;
  uint64_t tick = 0;
  for (int i = 0; i < 8; ++i) tick |= static_cast<uint64_t>(message[1 + i]) << (8 * i);
  const uint64_t seconds = host_->secondsTick();
  if (tick > seconds || seconds - tick > kMobilityReplyAge || tick <= lastMobilityReplyAccepted_)
    return false;
  uint8_t expected[kMobilityMessageMax];
  if (mobilityMessage(tick, from, expected) != length) return false;
  if (CRYPTO_memcmp(expected, message, length) != 0) return false;
  lastMobilityReplyAccepted_ = tick;
  return true;
}

// ---- Closing ----

void Session::close(CloseKind kind) {
  if (kind != CloseKind::kAbort && (flags_ & kClosing)) return;
  retain();
  const State before = state_;
  // A session that never opened has no far end to tell: closing it (the endpoint's shutdown) aborts it.
  if (kind == CloseKind::kLocal && before < kOpen) kind = CloseKind::kAbort;
  flags_ |= kClosing;
  partialRelease();
  switch (kind) {
    case CloseKind::kFar:
      state_ = kFarCloseLinger;
      break;
    case CloseKind::kAcknowledged:
      state_ = kClosed;
      break;
    case CloseKind::kLocal:
      state_ = kNearClose;
      break;
    case CloseKind::kAbort:
      if (before < kOpen) {
        state_ = kOpenFailed;
      } else {
        if (before == kOpen || before == kNearClose)
          host_->sendChunk(this, chunk::kSessionCloseAck, nullptr, 0, farAddress_, interfaceId_);
        state_ = kClosed;
      }
      break;
  }
  inFlight_.clear();
  toAcknowledge_.clear();
  host_->onSessionClosing(this);
  HandleList receiving(retainRef, releaseObject);
  collectReceiveFlows(&receiving);
  receiveFlows_.clear();
  for (int32_t h = receiving.next(0); h > 0; h = receiving.next(h))
    static_cast<ReceiveFlow*>(receiving.valueAt(h))->onSessionClosing();
  HandleList sending(retainRef, releaseObject);
  sending.appendAll(&sendFlows_);
  sendFlows_.clear();
  for (int32_t h = sending.next(0); h > 0; h = sending.next(h))
    static_cast<SendFlow*>(sending.valueAt(h))->close();
  for (auto* queue : queues_) queue->clear();
  cancelTimer(&delayedAckTimer_);
  cancelTimer(&retransmitTimer_);
  switch (state_) {
    case kFarCloseLinger:
      closeLimitTimer_ = host_->timers()->startCallbackTimer(kFarLingerMs, 0, onFarLingerTimer, this, false);
      break;
    case kNearClose:
      closeTimer_ = host_->timers()->startCallbackTimer(0, kCloseRepeatMs, onCloseRequestTimer, this, false);
      closeLimitTimer_ =
          host_->timers()->startCallbackTimer(nearCloseLimit_, 0, onNearCloseLimit, this, false);
      break;
    default:
      finalRelease(true);
      break;
  }
  release();
}

void Session::partialRelease() {
  cancelTimer(&idleTimer_);
  cancelTimer(&keepaliveTimer_);
}

void Session::endClosed() {
  state_ = kClosed;
  finalRelease(true);
}

void Session::onFarLingerTimer(CallbackTimer*, uint32_t, RefObject* object) {
  auto* session = static_cast<Session*>(object);
  session->closeLimitTimer_ = nullptr;
  if (session->state_ == kFarCloseLinger) session->endClosed();
}

void Session::onNearCloseLimit(CallbackTimer*, uint32_t, RefObject* object) {
  auto* session = static_cast<Session*>(object);
  session->closeLimitTimer_ = nullptr;
  if (session->state_ == kNearClose) session->endClosed();
}

void Session::onCloseRequestTimer(CallbackTimer* timer, uint32_t, RefObject* object) {
  auto* session = static_cast<Session*>(object);
  if (session->state_ != kNearClose) {
    timer->cancel();
    session->closeTimer_ = nullptr;
    return;
  }
  session->host_->sendChunk(session, chunk::kSessionCloseRequest, nullptr, 0, session->farAddress_,
                            session->interfaceId_);
}

void Session::finalRelease(bool giveUpId) {
  if (flags_ & kReleased) return;
  partialRelease();
  cancelTimer(&delayedAckTimer_);
  cancelTimer(&retransmitTimer_);
  cancelTimer(&closeTimer_);
  cancelTimer(&closeLimitTimer_);
  cancelTimer(&handshakeTimer_);
  startupPackets_.clear();
  if (tcReceiveTimer_) --host_->timeCriticalReceivers();
  if (tcSendTimer_) --host_->timeCriticalSenders();
  cancelTimer(&tcReceiveTimer_);
  cancelTimer(&tcSendTimer_);
  if (helloTag_) {
    host_->forgetTag(this, helloTag_);
    releaseObject(helloTag_);
    helloTag_ = nullptr;
  }
  if (flags_ & kAddressRegistered) {
    host_->forgetAddress(this, farAddress_);
    flags_ &= ~kAddressRegistered;
  }
  if (farEpd_) {
    host_->forgetEpd(this, farEpd_);
    releaseObject(farEpd_);
    farEpd_ = nullptr;
  }
  if (!giveUpId) return;
  flags_ |= kReleased;
  // The table's reference may be the last one.
  retain();
  host_->removeSession(this);
  nearSessionId_ = 0;
  release();
}

}  // namespace rtmfp
