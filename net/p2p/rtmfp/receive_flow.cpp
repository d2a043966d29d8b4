// `ReceiveFlow`: storing, joining and delivering fragments, acknowledgements and rejection.
#include "net/p2p/rtmfp/receive_flow.h"

#include <cstring>

#include "net/p2p/rtmfp/send_flow.h"

namespace rtmfp {

bool readUserDataOptions(const uint8_t** at, const uint8_t* end, UserDataOptions* options) {
  while (true) {
    OptionView option;
    const int n = decodeOption(*at, end, &option);
    if (n == 0) return false;
    *at += n;
    if (!option.hasType) return true;
    if (option.type == SendFlow::kUserMetadata) {
      options->metadata = option.value;
      options->metadataLength = option.length;
    } else if (option.type == SendFlow::kReturnAssociation) {
      options->associated = decodeVlu(option.value, &options->association, option.value + option.length) > 0;
      if (!options->associated) return false;
    } else if (option.type < 8192) {
      options->reject = true;
    }
  }
}

namespace {

int64_t receivedFragmentSize(RefObject* value, int32_t) {
  return static_cast<ReceiveFragment*>(value)->data.length();
}

constexpr uint8_t kChunkFinal = 0x01;
constexpr uint8_t kChunkAbandon = 0x02;

}  // namespace

ReceiveFlow::ReceiveFlow(FlowHost* host, FlowSession* session, uint64_t flowId, SendFlow* associated,
                         FlowMetadata* metadata, bool metadataOwnedByCodec)
    : Flow(host),
      flowId_(flowId),
      metadata_(metadata),
      associated_(associated),
      fragments_(receivedFragmentSize, nullptr, releaseObject) {
  session_ = session;
  retainObject(session_);
  retainObject(associated_);
  if (metadataOwnedByCodec) flags_ |= kMetadataByCodec;
}

ReceiveFlow::~ReceiveFlow() {
  if (exceptionTimer_) exceptionTimer_->cancel();
  if (forgetTimer_) forgetTimer_->cancel();
  fragments_.clear();
  if (metadata_) {
    if ((flags_ & kMetadataByCodec) && host_->metadataCodec())
      host_->metadataCodec()->release(metadata_);
    else
      releaseObject(metadata_);
  }
  releaseObject(associated_);
  releaseObject(session_);
}

void ReceiveFlow::onSessionMoved() {
  if (isOpen()) delegate()->onReceiveFlowMoved(this, ownerContext_);
}

SendFlow* ReceiveFlow::returnFlow() const {
  return associated_ && associated_->isOpen() ? associated_ : nullptr;
}

void ReceiveFlow::offer() {
  retain();
  delegate()->onIncomingFlow(this);
  if (flags_ & kNeverAccepted) close();
  release();
}

bool ReceiveFlow::accept(uint32_t bufferCapacity, void* ownerContext, Order order) {
  if (!(flags_ & kNeverAccepted) || (flags_ & kRejected) || order < kSequence || order > kHold) return false;
  flags_ &= static_cast<uint8_t>(~kNeverAccepted);
  capacity_ = bufferCapacity;
  ownerContext_ = ownerContext;
  order_ = order;
  flags_ |= kAccepted;
  return true;
}

bool ReceiveFlow::setReceiveOrder(Order order) {
  if (!isOpen() || order < kSequence || order > kHold) return false;
  if (order != order_) {
    order_ = order;
    retain();
    host_->postWork(work::kReceiveFlowDelivery, this);
  }
  return true;
}

void ReceiveFlow::deliverAfterOrderChange() {
  int64_t before = fragments_.total();
  if (isOpen()) deliver(-1);
  if (fragments_.total() < before && session_) session_->scheduleAck(this);
  release();
}

uint32_t ReceiveFlow::bufferBlocksAvailable() const {
  if (capacity_ == 0) return 0;
  uint64_t capacityBlocks =
      capacity_ > 4294966272u ? 4194303u : (static_cast<uint64_t>(capacity_) + 1023) / 1024;
  uint64_t bufferedBlocks = static_cast<uint64_t>(fragments_.total()) / 1024;
  if (bufferedBlocks >= capacityBlocks) return order_ == kHold ? 0 : 1;
  return static_cast<uint32_t>(capacityBlocks - bufferedBlocks);
}

bool ReceiveFlow::onUserData(const uint8_t* bytes, uint32_t length, uint8_t chunkFlags,
                             uint64_t sequenceNumber, uint64_t forwardSequenceNumber, uint32_t now) {
  if (!bytes && length) return false;
  bool wantAck = !received_.isEmpty() || advertised_ <= 1;
  if ((flags_ & kFinalKnown) && sequenceNumber > finalSequence_) return false;
  if (sequenceNumber <= cumulativeAck_ || received_.contains(sequenceNumber)) return true;
  if (forwardSequenceNumber > sequenceNumber) forwardSequenceNumber = sequenceNumber;

  int32_t stored = -1;
  const bool skippedOnly = (chunkFlags & kChunkAbandon) && !(chunkFlags & kChunkFinal);
  if (!skippedOnly) {
    const bool head = sequenceNumber == cumulativeAck_ + 1;
    // Bounds against a sender that ignores what this flow advertised: past its buffer, or a gap that would
    // make one range too many, the fragment is dropped unacknowledged and comes again once there is room.
    const bool newRange = !received_.contains(sequenceNumber - 1) && !received_.contains(sequenceNumber + 1);
    if (!head && newRange && received_.rangeCount() >= kMaxReceivedRanges) return wantAck;
    if (isOpen() && !(chunkFlags & kChunkAbandon)) {
      uint64_t after = static_cast<uint64_t>(fragments_.total()) + length;
      // The fragment that lets delivery move on may pass the capacity by one fragment.
      uint64_t bound = static_cast<uint64_t>(capacity_) + (head ? SendFlow::kMaxFragment : 0);
      if (after > bound) return wantAck;
    }
    received_.add(sequenceNumber);
    recordDelivery(length, 1, 0, now);
    if (isOpen()) stored = store(bytes, length, chunkFlags, sequenceNumber);
  }
  applyForwardSequence(forwardSequenceNumber);
  if ((chunkFlags & kChunkFinal) && !(flags_ & kFinalKnown)) {
    finalSequence_ = sequenceNumber;
    flags_ |= kFinalKnown;
    wantAck = true;
  }
  if (received_.isEmpty() && (flags_ & kFinalKnown) && !(flags_ & kCompleteFlag)) complete();
  if (isOpen())
    deliver(stored);
  else if (flags_ & kRejected)
    flags_ |= kDataAfterRejection;
  if (!received_.isEmpty() || !isOpen()) wantAck = true;
  return wantAck;
}

int32_t ReceiveFlow::store(const uint8_t* bytes, uint32_t length, uint8_t chunkFlags,
                           uint64_t sequenceNumber) {
  uint8_t flags;
  if (chunkFlags & kChunkAbandon) {
    flags = ReceiveFragment::kBegins | ReceiveFragment::kEnds | ReceiveFragment::kComplete |
            ReceiveFragment::kAbandoned;
  } else {
    switch ((chunkFlags >> 4) & 3) {
      case 0:
        flags = ReceiveFragment::kBegins | ReceiveFragment::kEnds | ReceiveFragment::kComplete;
        break;
      case 1:
        flags = ReceiveFragment::kBegins;
        break;
      case 2:
        flags = ReceiveFragment::kEnds;
        break;
      default:
        flags = 0;
        break;
    }
  }
  if (chunkFlags & kChunkFinal) flags |= ReceiveFragment::kFinal;
  int32_t before = fragments_.lastHandle();
  while (before > 0 && at(before)->sequenceNumber > sequenceNumber) before = fragments_.previous(before);
  auto* fragment = new ReceiveFragment(bytes, length, sequenceNumber, flags);
  int32_t handle = fragments_.insertAfter(before, fragment);
  if (handle < 0) {
    fragment->release();
    return -1;
  }
  fragment->runFirst = fragment->runLast = handle;
  fragment->runBytes = length;
  if (flags & ReceiveFragment::kComplete) return handle;

  // Join the runs on either side that continue the same message.
  int32_t first = handle, last = handle;
  uint64_t total = length;
  int32_t previous = fragments_.previous(handle);
  if (previous > 0 && at(previous)->sequenceNumber + 1 == sequenceNumber &&
      !(at(previous)->flags & ReceiveFragment::kEnds) && !(flags & ReceiveFragment::kBegins)) {
    first = at(previous)->runFirst;
    total += at(first)->runBytes;
  }
  int32_t next = fragments_.next(handle);
  if (next > 0 && at(next)->sequenceNumber == sequenceNumber + 1 && !(flags & ReceiveFragment::kEnds) &&
      !(at(next)->flags & ReceiveFragment::kBegins)) {
    last = at(next)->runLast;
    total += at(next)->runBytes;
  }
  at(first)->runLast = last;
  at(first)->runBytes = total;
  at(last)->runFirst = first;
  fragment->runFirst = first;
  fragment->runLast = last;
  if ((at(first)->flags & ReceiveFragment::kBegins) && (at(last)->flags & ReceiveFragment::kEnds))
    at(first)->flags |= ReceiveFragment::kComplete;
  return handle;
}

void ReceiveFlow::applyForwardSequence(uint64_t forward) {
  if (forward > cumulativeAck_) {
    struct Count {
      uint64_t low, high, present;
    } count{cumulativeAck_ + 1, forward, 0};
    received_.forEachRange(
        [](uint64_t low, uint64_t high, void* data) {
          auto* c = static_cast<Count*>(data);
          if (low > c->high) return false;
          uint64_t from = low < c->low ? c->low : low;
          uint64_t to = high > c->high ? c->high : high;
          if (from <= to) c->present += to - from + 1;
          return true;
        },
        &count);
    uint64_t skipped = (forward - cumulativeAck_) - count.present;
    if (skipped) recordDelivery(0, 0, skipped, host_->now());
    cumulativeAck_ = forward;
  }
  received_.removeRange(0, cumulativeAck_);
  if (!received_.isEmpty() && received_.lowest() == cumulativeAck_ + 1) {
    cumulativeAck_ = received_.firstRange()->high;
    received_.removeRange(0, cumulativeAck_);
  }
}

bool ReceiveFlow::deliver(int32_t justStored) {
  if (order_ == kHold) return true;
  retain();
  bool ok = true;
  while (ok && isOpen()) {
    int32_t h = fragments_.firstHandle();
    if (h <= 0) break;
    ReceiveFragment* first = at(h);
    if (!(first->flags & ReceiveFragment::kComplete)) {
      if (at(first->runLast)->sequenceNumber < cumulativeAck_) {
        removeRun(h);
        continue;
      }
      break;
    }
    if (order_ == kSequence && first->sequenceNumber > cumulativeAck_) break;
    if (justStored > 0 && fragments_.isValid(justStored) && at(justStored)->runFirst == h) justStored = -1;
    ok = deliverRun(h);
  }
  if (ok && isOpen() && order_ == kNetwork && justStored > 0 && fragments_.isValid(justStored)) {
    int32_t first = at(justStored)->runFirst;
    if (fragments_.isValid(first) && (at(first)->flags & ReceiveFragment::kComplete)) ok = deliverRun(first);
  }
  if (isOpen() && (flags_ & kCompleteFlag) && fragments_.count() == 0) {
    close();
    delegate()->onReceiveFlowClosed(this, ownerContext_, false);
  }
  release();
  return ok;
}

void ReceiveFlow::removeRun(int32_t first) {
  int32_t last = at(first)->runLast;
  for (int32_t h = first; h > 0;) {
    int32_t next = fragments_.next(h);
    fragments_.remove(h);
    if (h == last) break;
    h = next;
  }
}

bool ReceiveFlow::deliverRun(int32_t first) {
  ReceiveFragment* head = at(first);
  const int32_t last = head->runLast;
  const uint64_t sequenceNumber = head->sequenceNumber;
  if (first == last) {
    if (!(head->flags & ReceiveFragment::kAbandoned)) {
      head->retain();
      fragments_.remove(first);
      delegate()->onFlowMessage(this, ownerContext_, head->data.data(), head->data.length(), sequenceNumber,
                                1);
      head->release();
    } else {
      fragments_.remove(first);
    }
    return true;
  }
  const uint64_t total = head->runBytes;
  ByteBuffer* buffer = host_->reassemblyBuffer();
  if (!buffer || total > UINT32_MAX || !buffer->setLength(static_cast<uint32_t>(total))) return false;
  uint64_t offset = 0;
  uint32_t count = 0;
  bool bad = false;
  for (int32_t h = first; h > 0;) {
    ReceiveFragment* fragment = at(h);
    int32_t next = fragments_.next(h);
    if (fragment->flags & ReceiveFragment::kAbandoned) bad = true;
    uint32_t n = fragment->data.length();
    if (offset + n > total) {
      bad = true;
    } else if (n) {
      std::memcpy(buffer->data() + offset, fragment->data.data(), n);
    }
    offset += n;
    ++count;
    fragments_.remove(h);
    if (h == last) break;
    h = next;
  }
  if (!bad && offset == total)
    delegate()->onFlowMessage(this, ownerContext_, buffer->data(), static_cast<uint32_t>(total),
                              sequenceNumber, count);
  return true;
}

bool ReceiveFlow::writeAck() {
  if (!session_) return false;
  bool wrote = false;
  uint8_t body[20];
  if (!isOpen() && !(flags_ & kCompleteFlag)) {
    uint32_t n = exceptionReport(body);
    if (n > session_->chunkRoom() || !session_->writeChunk(chunk::kFlowException, body, n, this))
      return false;
    wrote = true;
  }
  advertised_ = bufferBlocksAvailable();
  ByteBuffer ack(nullptr, 0);
  appendVlu(flowId_, &ack);
  appendVlu(advertised_, &ack);
  appendVlu(cumulativeAck_, &ack);
  const uint32_t room = session_->chunkRoom();
  if (ack.length() > room) return wrote;
  struct Pairs {
    ByteBuffer* ack;
    uint32_t room;
    uint64_t previousEnd;
    bool full;
  } pairs{&ack, room, cumulativeAck_, false};
  received_.forEachRange(
      [](uint64_t low, uint64_t high, void* data) {
        auto* p = static_cast<Pairs*>(data);
        uint8_t pair[20];
        int n = encodeVlu(low - p->previousEnd - 2, pair);
        n += encodeVlu(high - low, pair + n);
        if (p->ack->length() + static_cast<uint32_t>(n) > p->room) return false;
        p->ack->appendBytes(pair, static_cast<uint32_t>(n));
        p->previousEnd = high;
        return true;
      },
      &pairs);
  return session_->writeChunk(chunk::kAckRanges, ack.data(), ack.length(), this) || wrote;
}

uint32_t ReceiveFlow::exceptionReport(uint8_t body[20]) const {
  uint32_t n = static_cast<uint32_t>(encodeVlu(flowId_, body));
  return n + static_cast<uint32_t>(encodeVlu(exceptionCode_, body + n));
}

void ReceiveFlow::close() {
  if (flags_ & kRejected) return;
  const bool reports = !(flags_ & kCompleteFlag) && !(flags_ & kNeverAccepted);
  flags_ |= kRejected;
  flags_ &= static_cast<uint8_t>(~kAccepted);
  exceptionCode_ = 0;
  fragments_.clear();
  if (reports) startExceptionReports();
}

void ReceiveFlow::startExceptionReports() {
  if (!session_ || !session_->isOpen()) return;
  uint8_t body[20];
  session_->sendSingleChunk(chunk::kFlowException, body, exceptionReport(body), true);
  exceptionTimer_ =
      host_->timers()->startCallbackTimer(2 * session_->erto(), 0, onExceptionTimer, this, false);
}

void ReceiveFlow::onExceptionTimer(CallbackTimer* timer, uint32_t, RefObject* object) {
  auto* flow = static_cast<ReceiveFlow*>(object);
  FlowSession* session = flow->session_;
  if (!session || !session->isOpen() || (flow->flags_ & (kCompleteFlag | kDataAfterRejection))) {
    timer->cancel();
    flow->exceptionTimer_ = nullptr;
    return;
  }
  uint8_t body[20];
  session->sendSingleChunk(chunk::kFlowException, body, flow->exceptionReport(body), true);
  timer->setDelay(2 * session->erto());
}

void ReceiveFlow::complete() {
  flags_ |= kCompleteFlag;
  if (exceptionTimer_) {
    exceptionTimer_->cancel();
    exceptionTimer_ = nullptr;
  }
  forgetTimer_ = host_->timers()->startCallbackTimer(kForgetMs, 0, onForgetTimer, this, false);
  if (holdsSessionUser_ && session_) {
    holdsSessionUser_ = false;
    session_->releaseUser();
  }
}

void ReceiveFlow::onForgetTimer(CallbackTimer* timer, uint32_t, RefObject* object) {
  auto* flow = static_cast<ReceiveFlow*>(object);
  timer->cancel();
  flow->forgetTimer_ = nullptr;
  // The session's table may hold the last reference.
  flow->retain();
  if (flow->session_) flow->session_->removeReceiveFlow(flow->flowId_, flow);
  flow->release();
}

void ReceiveFlow::onSessionClosing() {
  if (exceptionTimer_) {
    exceptionTimer_->cancel();
    exceptionTimer_ = nullptr;
  }
  if (!isOpen()) return;
  close();
  if (exceptionTimer_) {
    exceptionTimer_->cancel();
    exceptionTimer_ = nullptr;
  }
  delegate()->onReceiveFlowClosed(this, ownerContext_, true);
}

}  // namespace rtmfp
