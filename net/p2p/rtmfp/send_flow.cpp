// `SendFlow`: fragmenting, writing, acknowledgement, expiry, probing, closing and finding a session.
#include "net/p2p/rtmfp/send_flow.h"

#include "vm/gc/fixed_malloc.h"

#include <algorithm>
#include <vector>

#include "net/p2p/rtmfp/endpoint_discriminator.h"
#include "net/p2p/rtmfp/receive_flow.h"

namespace rtmfp {

namespace {

int64_t sentFragmentSize(RefObject* value, int32_t) {
  return static_cast<SendFragment*>(value)->data().length();
}

}  // namespace

SendFragment::SendFragment(SendFlow* flow, const uint8_t* bytes, uint32_t length, uint64_t sequenceNumber,
                           SendDeadlines* deadlines, uint8_t flags, uint32_t now)
    : flow_(flow),
      data_(bytes, length),
      sequenceNumber_(sequenceNumber),
      deadlines_(deadlines),
      writeTime_(now),
      firstSendTime_(now - 1),
      flags_(flags) {
  deadlines_->retain();
}

SendFragment::~SendFragment() {
  deadlines_->release();
}

// A candidate session counts the flow among its users: one that every flow dropped before it was keyed
// closes (Session::releaseUser).
void SendFlow::retainCandidate(RefObject* object) {
  auto* session = static_cast<FlowSession*>(object);
  session->retain();
  session->retainUser();
}

void SendFlow::releaseCandidate(RefObject* object) {
  auto* session = static_cast<FlowSession*>(object);
  session->releaseUser();
  session->release();
}

SendFlow::SendFlow(FlowHost* host, void* ownerContext, const ByteBuffer* epd, const ByteBuffer* options,
                   int64_t sendBufferLimit, int32_t priority)
    : Flow(host),
      ownerContext_(ownerContext),
      tried_(retainRef, releaseObject),
      candidates_(retainCandidate, releaseCandidate),
      sendBufferLimit_(sendBufferLimit),
      priority_(std::clamp(priority, 0, 7)),
      fragments_(sentFragmentSize, nullptr, releaseObject) {
  if (epd) epd_ = new ByteBuffer(epd->data(), epd->length());
  if (options && options->length()) options_ = new ByteBuffer(options->data(), options->length());
}

SendFlow::~SendFlow() {
  if (probeTimer_) probeTimer_->cancel();
  if (lingerTimer_) lingerTimer_->cancel();
  releaseObject(epd_);
  releaseObject(options_);
  fragments_.clear();
  releaseObject(session_);
}

double SendFlow::deliveryQuality() const {
  if (fragments_.count() == 0) return 1.0;
  return deliveredInWindow(host_->now()) ? 1.0 : 0.0;
}

void SendFlow::onSessionMoved() {
  if (isOpen()) delegate()->onSendFlowMoved(this, ownerContext_);
}

bool SendFlow::setOption(uint64_t type, const uint8_t* bytes, uint32_t length) {
  if (anyWritten_) return false;
  if (!options_) options_ = new ByteBuffer(nullptr, 0);
  return appendOption(type, bytes, length, options_);
}

bool SendFlow::associateReturn(const ReceiveFlow* flow) {
  if (!flow || !session_ || !session_->isOpen() || flow->session() != session_ || anyWritten_) return false;
  uint8_t id[10];
  int n = encodeVlu(flow->flowId(), id);
  return setOption(kReturnAssociation, id, static_cast<uint32_t>(n));
}

bool SendFlow::wasTried(const SocketAddress* address) const {
  for (int32_t h = tried_.next(0); h > 0; h = tried_.next(h))
    if (static_cast<SocketAddress*>(tried_.valueAt(h))->equals(address)) return true;
  return false;
}

void SendFlow::start(const SocketAddress* const* addresses, int32_t count, uint32_t firstDelay,
                     uint32_t step) {
  if (session_ || !isOpen()) return;
  if (count < 0 || (count && !addresses)) count = 0;
  if (FlowSession* open = host_->findSessionForPeer(epd_, addresses, count)) {
    attach(open);
    return;
  }
  uint32_t delay = firstDelay;
  if (epd_) {
    FlowSession* session = host_->openingSession(epd_, nullptr);
    if (!session) return;
    if (!isCandidate(session)) candidates_.append(session);
    for (int32_t i = 0; i < count; ++i, delay += step)
      host_->addCandidateAddress(session, addresses[i], delay);
    return;
  }
  for (int32_t i = 0; i < count; ++i, delay += step) {
    const SocketAddress* address = addresses[i];
    if (!address || wasTried(address)) continue;
    auto* copy = new SocketAddress();
    copy->assign(*address);
    tried_.append(copy);
    copy->release();
    FlowSession* session = host_->openingSession(nullptr, address);
    if (!session) continue;
    host_->addCandidateAddress(session, address, delay);
    if (!isCandidate(session)) candidates_.append(session);
  }
}

void SendFlow::onSessionOpened(FlowSession* session, FlowSession* replaced, const ByteBuffer* peerId,
                               const SocketAddress* address) {
  if (session_ || !session || !isOpen()) return;
  bool ours = isCandidate(session) || (replaced && isCandidate(replaced));
  if (!ours) {
    if (epd_) {
      EndpointDiscriminator wanted;
      ours = (peerId && wanted.parse(epd_->data(), epd_->length()) && wanted.fingerprint() &&
              wanted.fingerprint()->equals(peerId)) ||
             session->matchesEpd(epd_);
    } else
      ours = address && wasTried(address);
  }
  if (!ours) return;
  FlowSession* usable = session;
  if (!session->isOpen() && replaced && replaced->isKeyingOrOpen()) usable = replaced;
  if (usable->isOpen()) {
    attach(usable);
    return;
  }
  retainObject(usable);
  dropCandidates(usable);
  if (!isCandidate(usable)) candidates_.append(usable);
  releaseObject(usable);
}

void SendFlow::onSessionFailed(FlowSession* session) {
  int32_t h = candidates_.find(session);
  if (h < 2) return;
  candidates_.remove(h);
  if (candidates_.count() == 0 && !session_) fail();
}

void SendFlow::dropCandidates(FlowSession* keep) {
  for (int32_t h = candidates_.next(0); h > 0;) {
    int32_t next = candidates_.next(h);
    if (candidates_.valueAt(h) != keep) candidates_.remove(h);
    h = next;
  }
}

bool SendFlow::attach(FlowSession* session) {
  if (session_ || !session || !isOpen()) return false;
  session->retain();
  session->retainUser();
  session_ = session;
  int32_t id = session->registerSendFlow(this);
  if (id < 0) {
    session->releaseUser();
    session_ = nullptr;
    session->release();
    fail();
    return false;
  }
  flowId_ = id;
  candidates_.clear();
  tried_.clear();
  host_->removeOpeningFlow(this);
  testWritable();
  return true;
}

void SendFlow::fail() {
  bool handed = flags_ & kHandedToOwner;
  bool wasOpen = isOpen();
  close();
  if (wasOpen && handed) delegate()->onSendFlowClosed(this, ownerContext_, 0);
}

bool SendFlow::write(const uint8_t* bytes, uint32_t length, const MessageDeadlines* deadlines) {
  if (!isOpen() || !session_ || !session_->isOpen() || (!bytes && length)) return false;
  const uint32_t limit = options_ ? kMaxFragment - (options_->length() + 1) : kMaxFragment;
  auto* record = new SendDeadlines();
  if (deadlines) {
    record->limits = *deadlines;
    record->limitsGiven = true;
  }
  const uint32_t now = host_->now();
  uint32_t offset = 0;
  do {
    uint32_t n = std::min(limit, length - offset);
    uint8_t control;
    if (offset == 0 && n == length)
      control = 0;
    else if (offset == 0)
      control = SendFragment::kBegin;
    else if (offset + n == length)
      control = SendFragment::kEnd;
    else
      control = SendFragment::kMiddle;
    auto* fragment =
        new SendFragment(this, bytes ? bytes + offset : nullptr, n, nextSequence_++, record, control, now);
    fragments_.append(fragment);
    offset += n;
  } while (offset < length);
  record->release();
  anyWritten_ = true;
  requestTransmission();
  return true;
}

void SendFlow::requestTransmission() {
  if (!session_) return;
  if (inFlight_ < receiverWindow_ || receiverWindow_ == 0 || (flags_ & kExcepted))
    session_->queueFlow(this, priority_);
}

bool SendFlow::expired(const SendFragment* fragment, uint32_t now) const {
  const SendDeadlines* record = fragment->deadlines_;
  if (!record->limitsGiven) return false;
  if (record->abandoned) return true;
  if (fragment->transmissions_ == 0)
    return record->limits.firstSendLimit != -2 &&
           isBefore(fragment->writeTime_ + static_cast<uint32_t>(record->limits.firstSendLimit), now);
  return record->limits.resendLimit != -2 &&
         isBefore(fragment->firstSendTime_ + static_cast<uint32_t>(record->limits.resendLimit), now);
}

void SendFlow::abandon(SendFragment* fragment) {
  fragment->flags_ |= SendFragment::kAbandon;
  SendDeadlines* record = fragment->deadlines_;
  record->abandoned = true;
  if (!record->counted) {
    record->counted = true;
    recordDelivery(0, 0, 1, host_->now());
  }
}

int SendFlow::writeData(uint32_t now) {
  if (!session_) return 0;
  if (inFlight_ >= receiverWindow_ && !(flags_ & kExcepted)) {
    if (receiverWindow_ == 0 && !probeTimer_ && !(flags_ & kLingering) && session_->isOpen()) {
      probeInterval_ = 0;
      probeTimer_ = host_->timers()->startCallbackTimer(0, 0, onProbeTimer, this, false);
    }
    return 0;
  }
  bool wrote = false;
  bool leading = true;
  int32_t leadingAbandoned = -1;
  for (int32_t h = fragments_.next(0); h > 0;) {
    int32_t next = fragments_.next(h);
    SendFragment* fragment = fragmentAt(h);
    if (fragment->isInFlight()) {
      leading = false;
    } else if (expired(fragment, now)) {
      abandon(fragment);
      if (leading) {
        if (fragment->sequenceNumber_ > forwardSequence_) forwardSequence_ = fragment->sequenceNumber_;
        // Only the latest leading abandoned fragment is kept, to carry the new forward sequence number.
        if (leadingAbandoned > 0) fragments_.remove(leadingAbandoned);
        leadingAbandoned = h;
      }
    } else {
      leading = false;
      if (!writeFragment(fragment, now)) return wrote ? 2 : 1;
      wrote = true;
    }
    h = next;
  }
  if (!wrote && leadingAbandoned > 0) return writeFragment(fragmentAt(leadingAbandoned), now) ? 2 : 1;
  return wrote ? 2 : 0;
}

bool SendFlow::writeFragment(SendFragment* fragment, uint32_t now) {
  const uint64_t packet = session_->currentTransmission();
  const uint64_t seq = fragment->sequenceNumber_;
  const bool follows =
      session_->lastChunkWriter() == this && lastPacket_ == packet && lastChunkSequence_ + 1 == seq;
  const bool withOptions = options_ && lastPacket_ != packet;
  uint8_t header[1 + 30];
  uint32_t n = 0;
  header[n++] = static_cast<uint8_t>(fragment->flags_ | (withOptions ? 0x80 : 0));
  if (!follows) {
    n += static_cast<uint32_t>(encodeVlu(static_cast<uint64_t>(flowId_), header + n));
    n += static_cast<uint32_t>(encodeVlu(seq, header + n));
    n += static_cast<uint32_t>(encodeVlu(seq - forwardSequence_, header + n));
  }
  const uint32_t dataBytes = fragment->isAbandoned() ? 0 : fragment->data_.length();
  const uint32_t optionBytes = withOptions ? options_->length() + 1 : 0;
  const uint32_t size = n + optionBytes + dataBytes;
  if (size > session_->chunkRoom()) return false;
  ByteBuffer body(nullptr, 0);
  const uint8_t end = 0;
  if (!body.appendBytes(header, n) ||
      (withOptions && !(body.appendBuffer(options_) && body.appendBytes(&end, 1))) ||
      !body.appendBytes(fragment->data_.data(), dataBytes))
    return false;
  fragment->chunkBytes_ = size;
  fragment->flightBytes_ = dataBytes;
  if (!session_->addInFlight(fragment)) return false;
  if (!session_->writeChunk(follows ? chunk::kNextUserData : chunk::kUserData, body.data(), body.length(),
                            this)) {
    session_->removeInFlight(fragment);
    return false;
  }
  if (fragment->transmissions_ == 0) fragment->firstSendTime_ = now;
  fragment->transmission_ = packet;
  fragment->nackCount = 0;
  ++fragment->transmissions_;
  inFlight_ += dataBytes;
  lastPacket_ = packet;
  lastChunkSequence_ = seq;
  if (priority_ > 3) session_->markTimeCriticalSend(now);
  return true;
}

void SendFlow::removeFragment(int32_t handle, uint64_t* bytes, uint64_t* highestTransmission) {
  SendFragment* fragment = fragmentAt(handle);
  if (fragment->isInFlight()) {
    inFlight_ -= std::min<uint64_t>(inFlight_, fragment->flightBytes_);
    if (session_) session_->removeInFlight(fragment);
  }
  if (fragment->transmission_ > *highestTransmission) *highestTransmission = fragment->transmission_;
  *bytes += fragment->data_.length();
  fragments_.remove(handle);
}

// Removes the fragments numbered low to high, walking on from `*from` (fragments are in ascending order).
void SendFlow::acknowledgeRange(uint64_t low, uint64_t high, int32_t* from, uint64_t* bytes, uint64_t* count,
                                uint64_t* highestTransmission) {
  int32_t h = *from;
  while (h > 0 && fragmentAt(h)->sequenceNumber_ < low) h = fragments_.next(h);
  while (h > 0 && fragmentAt(h)->sequenceNumber_ <= high) {
    int32_t next = fragments_.next(h);
    removeFragment(h, bytes, highestTransmission);
    ++*count;
    h = next;
  }
  *from = h;
}

void SendFlow::onAck(uint8_t type, uint64_t bufferBytes, uint64_t cumulativeAck, const uint8_t* rest,
                     uint32_t restLength) {
  if (cumulativeAck >= nextSequence_) return;
  releaseObject(options_);
  options_ = nullptr;
  receiverWindow_ = bufferBytes;
  if (receiverWindow_ != 0 && probeTimer_) {
    probeTimer_->cancel();
    probeTimer_ = nullptr;
  }
  if (cumulativeAck > forwardSequence_) forwardSequence_ = cumulativeAck;
  uint64_t bytes = 0, count = 0, highest = 0;
  int32_t from = fragments_.next(0);
  acknowledgeRange(0, cumulativeAck, &from, &bytes, &count, &highest);
  const uint8_t* end = rest ? rest + restLength : rest;
  if (type == chunk::kAckBitmap && rest) {
    uint64_t base = cumulativeAck + 2;
    for (const uint8_t* at = rest; at < end && base < nextSequence_; ++at, base += 8) {
      if (*at == 0xff) {
        acknowledgeRange(base, base + 7, &from, &bytes, &count, &highest);
        continue;
      }
      for (int bit = 0; bit < 8; ++bit)
        if (*at & (1u << bit)) acknowledgeRange(base + bit, base + bit, &from, &bytes, &count, &highest);
    }
  } else if (type == chunk::kAckRanges && rest) {
    uint64_t c = cumulativeAck;
    for (const uint8_t* at = rest; at < end;) {
      uint64_t holes = 0, received = 0;
      int a = decodeVlu(at, &holes, end);
      if (a == 0) break;
      int b = decodeVlu(at + a, &received, end);
      if (b == 0) break;
      at += a + b;
      // Ranges past what was ever sent end the walk (and cannot overflow).
      if (holes >= nextSequence_ || received >= nextSequence_ || c + holes + 2 >= nextSequence_) break;
      uint64_t low = c + holes + 2;
      uint64_t high = std::min(low + received, nextSequence_ - 1);
      acknowledgeRange(low, high, &from, &bytes, &count, &highest);
      c = high;
    }
  }
  if (session_ && highest) session_->noteAcknowledged(highest);
  recordDelivery(bytes, count, 0, host_->now());
  testWritable();
  testLinger();
  requestTransmission();
}

void SendFlow::onProbeTimer(CallbackTimer* timer, uint32_t, RefObject* object) {
  auto* flow = static_cast<SendFlow*>(object);
  FlowSession* session = flow->session_;
  if (flow->receiverWindow_ != 0 || !session || !session->isOpen() ||
      (flow->flags_ & (kLingering | kExcepted))) {
    timer->cancel();
    flow->probeTimer_ = nullptr;
    return;
  }
  uint8_t body[10];
  int n = encodeVlu(static_cast<uint64_t>(flow->flowId_), body);
  session->sendSingleChunk(chunk::kBufferProbe, body, static_cast<uint32_t>(n), false);
  uint32_t next = flow->probeInterval_ < kFirstProbeMs
                      ? kFirstProbeMs
                      : std::min<uint32_t>(static_cast<uint32_t>(flow->probeInterval_ * 1.414), kMaxProbeMs);
  flow->probeInterval_ = std::max(next, session->erto());
  timer->setDelay(flow->probeInterval_);
}

void SendFlow::onException(uint64_t code) {
  if (flags_ & kExcepted) return;
  flags_ |= kExcepted;
  if (isOpen()) {
    close();
    delegate()->onSendFlowClosed(this, ownerContext_, code);
  }
  for (int32_t h = fragments_.next(0); h > 0; h = fragments_.next(h)) {
    SendDeadlines* record = fragmentAt(h)->deadlines_;
    record->limitsGiven = true;
    record->abandoned = true;
  }
  requestTransmission();
}

void SendFlow::onFragmentLost(SendFragment* fragment) {
  if (!fragment || fragment->flow_ != this) return;
  inFlight_ -= std::min<uint64_t>(inFlight_, fragment->flightBytes_);
  requestTransmission();
}

void SendFlow::close() {
  if (!isOpen()) return;
  flags_ &= static_cast<uint8_t>(~kOpen);
  if (session_ && session_->isOpen() && anyWritten_) {
    SendFragment* last = fragments_.count() ? fragmentAt(fragments_.lastHandle()) : nullptr;
    if (last && last->transmissions_ == 0 && last->sequenceNumber_ + 1 == nextSequence_) {
      last->flags_ |= SendFragment::kFinal;
    } else {
      auto* record = new SendDeadlines();
      record->limitsGiven = true;
      record->abandoned = true;
      record->counted = true;
      fragments_.append(new SendFragment(this, nullptr, 0, nextSequence_++, record,
                                         SendFragment::kFinal | SendFragment::kAbandon, host_->now()));
      record->release();
    }
    requestTransmission();
    testLinger();
  } else if (session_) {
    leaveSession();
  } else {
    candidates_.clear();
    tried_.clear();
    host_->removeOpeningFlow(this);
  }
}

void SendFlow::leaveSession() {
  FlowSession* session = session_;
  if (!session) return;
  // The session's entry may hold the last reference (an owner that closed the flow lets it go at once).
  retain();
  session->removeSendFlow(flowId_, this);
  if (!(flags_ & kLingering)) session->releaseUser();
  session_ = nullptr;
  session->release();
  release();
}

void SendFlow::testLinger() {
  if (isOpen() || (flags_ & kLingering) || !session_ || !session_->isOpen() || fragments_.count() != 0)
    return;
  flags_ |= kLingering;
  if (probeTimer_) {
    probeTimer_->cancel();
    probeTimer_ = nullptr;
  }
  lingerTimer_ = host_->timers()->startCallbackTimer(kLingerMs, 0, onLingerTimer, this, false);
  session_->releaseUser();
}

void SendFlow::onLingerTimer(CallbackTimer* timer, uint32_t, RefObject* object) {
  auto* flow = static_cast<SendFlow*>(object);
  timer->cancel();
  flow->lingerTimer_ = nullptr;
  flow->leaveSession();
}

bool SendFlow::isWritable() const {
  return session_ && session_->isOpen() && isOpen() &&
         (sendBufferLimit_ < 0 || fragments_.total() < sendBufferLimit_);
}

void SendFlow::wantWritable() {
  flags_ |= kWantsWritable;
  testWritable();
}

void SendFlow::testWritable() {
  if ((flags_ & kWantsWritable) && !(flags_ & kWritablePosted) && isWritable()) {
    flags_ |= kWritablePosted;
    retain();
    host_->postWork(work::kSendFlowWritable, this);
  }
}

void SendFlow::notifyWritable() {
  bool again = true;
  while (again && isWritable()) again = delegate()->onFlowWritable(this, ownerContext_);
  if (again)
    flags_ |= kWantsWritable;
  else
    flags_ &= static_cast<uint8_t>(~kWantsWritable);
  flags_ &= static_cast<uint8_t>(~kWritablePosted);
  release();
}

bool appendMetadataOption(const FlowMetadataCodec* codec, const FlowMetadata* metadata, ByteBuffer* option) {
  uint8_t* encoded = nullptr;
  uint32_t encodedLength = 0;
  if (!codec || !codec->encode(metadata, &encoded, &encodedLength)) return false;
  const bool appended = appendOption(SendFlow::kUserMetadata, encoded, encodedLength, option);
  QZgc::systemFree(encoded);
  return appended;
}

}  // namespace rtmfp
