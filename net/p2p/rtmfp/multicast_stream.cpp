#include "net/p2p/rtmfp/multicast_stream.h"

#include <algorithm>

#include "net/p2p/rtmfp/byte_buffer.h"
#include "net/p2p/rtmfp/group_mesh.h"
#include "net/p2p/rtmfp/group_neighbor.h"
#include "net/p2p/rtmfp/mesh_manager.h"
#include "net/p2p/rtmfp/receive_flow.h"
#include "net/p2p/rtmfp/rtmfp_instance.h"
#include "net/p2p/rtmfp/send_flow.h"

namespace rtmfp {

namespace {

constexpr uint32_t kDestroyAfterMs = 900000;
constexpr uint32_t kRateWindowMs = 5000;
constexpr uint32_t kControlReceiveBuffer = 130048;
constexpr uint32_t kDataReceiveBuffer = 16776192;
constexpr int64_t kMulticastSendBuffer = 65536;
constexpr uint32_t kSubscriptionPeriodMs = 1950;
constexpr uint32_t kNoSrttAnswerMs = 131072;
constexpr uint32_t kMaxWindowIdle = 450000;

void closeFlow(SendFlow** flow) {
  if (!*flow) return;
  SendFlow* f = *flow;
  *flow = nullptr;
  f->close();
  f->release();
}

void closeFlow(ReceiveFlow** flow) {
  if (!*flow) return;
  ReceiveFlow* f = *flow;
  *flow = nullptr;
  f->close();
  f->release();
}

void eraseFrom(std::deque<MulticastNeighborState*>* list, MulticastNeighborState* state) {
  list->erase(std::remove(list->begin(), list->end(), state), list->end());
}

}  // namespace

MulticastFragment::~MulticastFragment() {
  if (fetchTimer) {
    fetchTimer->cancel();
    fetchTimer->release();
  }
}

// ---- Neighbour states ----

MulticastNeighborState::MulticastNeighborState(MulticastStream* s, GroupNeighbor* n)
    : stream(s), neighbor(n) {
  neighbor->retain();
}

MulticastNeighborState::~MulticastNeighborState() {
  closeFlow(&controlSend);
  closeFlow(&controlReceive);
  closeFlow(&dataSend);
  closeFlow(&dataReceive);
  neighbor->release();
}

uint32_t MulticastNeighborState::srtt() const {
  return controlSend ? controlSend->sessionSrtt() : 0;
}

bool MulticastNeighborState::openControlFlow() {
  if (closed) return false;
  if (controlSend) return true;
  ReceiveFlow* main = neighbor->mainReceiveFlow();
  if (!main || stream->parameters().empty()) return false;
  MeshManager* manager = stream->mesh()->manager();
  controlSend = manager->openFlow(groupflow::kMulticastControlSignature, main, neighbor->peerId(), nullptr, 0,
                                  kMulticastSendBuffer, 1, this);
  if (!controlSend) return false;
  controlSend->setKind(groupflow::kMulticastControl);
  controlSend->setRateWindow(kRateWindowMs);
  const std::vector<uint8_t>& record = stream->parameters();
  controlSend->write(record.data(), static_cast<uint32_t>(record.size()), nullptr);
  sendAvailability();
  return true;
}

bool MulticastNeighborState::attachControlFlow(ReceiveFlow* flow) {
  if (closed || controlReceive) return false;
  flow->retain();
  controlReceive = flow;
  flow->setKind(groupflow::kMulticastControl);
  flow->setOwnerContext(this);
  flow->setRateWindow(kRateWindowMs);
  return true;
}

bool MulticastNeighborState::attachDataFlow(ReceiveFlow* flow) {
  if (closed || dataReceive) return false;
  if (!flow->accept(kDataReceiveBuffer, this, ReceiveFlow::kNetwork)) return false;
  flow->retain();
  dataReceive = flow;
  flow->setRateWindow(kRateWindowMs);
  return true;
}

bool MulticastNeighborState::sendControl(const uint8_t* bytes, uint32_t length, int32_t firstSendLimit) {
  if (!openControlFlow()) return false;
  MessageDeadlines deadlines{firstSendLimit, -1};
  return controlSend->write(bytes, length, firstSendLimit == -2 ? nullptr : &deadlines);
}

bool MulticastNeighborState::sendFragment(const MulticastFragment* fragment) {
  if (closed || !controlReceive) return false;
  if (!dataSend) {
    dataSend =
        stream->mesh()->manager()->openFlow(groupflow::kMulticastDataSignature, controlReceive,
                                            neighbor->peerId(), nullptr, 0, kMulticastSendBuffer, 1, this);
    if (!dataSend) return false;
    dataSend->setKind(groupflow::kMulticastData);
    dataSend->setRateWindow(kRateWindowMs);
  }
  ByteBuffer message(nullptr, 0, ByteBuffer::kGrowable);
  message.appendBytes(&fragment->flags, 1);
  appendVlu(fragment->sequence, &message);
  if (fragment->flags & multicast::kCountFollows) appendVlu(fragment->remaining, &message);
  if (!fragment->data.empty())
    message.appendBytes(fragment->data.data(), static_cast<uint32_t>(fragment->data.size()));
  if (fragment->flags & multicast::kEndOfStream)
    return dataSend->write(message.data(), message.length(), nullptr);
  MessageDeadlines once{static_cast<int32_t>(1000 + dataSend->sessionSrtt()), -1};
  return dataSend->write(message.data(), message.length(), &once);
}

bool MulticastNeighborState::sendAvailability() {
  if (closed || !controlSend || stream->fragmentsReceived() <= announcedCount) return false;
  const std::vector<uint8_t> message = stream->availabilityMessage(lowMark);
  if (message.empty()) return false;
  announcedCount = stream->fragmentsReceived();
  return controlSend->write(message.data(), static_cast<uint32_t>(message.size()), nullptr);
}

bool MulticastNeighborState::pushable(uint64_t sequence) const {
  if (closed || sequence < lowMark || availability.contains(sequence) || peerPush.empty()) return false;
  return peerPush[sequence % peerPush.size()];
}

void MulticastNeighborState::onControlMessage(const uint8_t* bytes, uint32_t length) {
  if (closed || length == 0) return;
  const uint8_t* end = bytes + length;
  uint64_t value = 0;
  const int n = length > 1 ? decodeVlu(bytes + 1, &value, end) : 0;
  retain();
  switch (bytes[0]) {
    case multicast::kAvailability: {
      if (n == 0) break;
      RangeSet set;
      set.add(value);
      const uint8_t* bitmap = bytes + 1 + n;
      for (uint64_t i = 0; bitmap + i / 8 < end && i < multicast::kMaxBitmapNumbers && i < value; ++i)
        if (bitmap[i / 8] & (1u << (i % 8))) set.add(value - 1 - i);
      availability.clear();
      availability.addAll(&set);
      stream->onAvailability(this, set);
      break;
    }
    case multicast::kPushSubscription: {
      // At most 64 residues: a subscription names which of the sequence numbers' residues to push.
      const size_t bytesGiven = std::min<size_t>(length - 1, 8);
      peerPush.assign(bytesGiven * 8, false);
      for (size_t i = 0; i < peerPush.size(); ++i) peerPush[i] = bytes[1 + i / 8] & (1u << (i % 8));
      break;
    }
    case multicast::kLowMark:
      if (n == 0) break;
      lowMark = value;
      announcedCount = 0;
      sendAvailability();
      break;
    case multicast::kFetch: {
      if (n == 0) break;
      const MulticastFragment* fragment = stream->fragment(value);
      if (fragment && fragment->hasData && sendFragment(fragment)) {
        stream->bytesRequestedByPeers += fragment->data.size();
        ++stream->fragmentsRequestedByPeers;
      }
      break;
    }
    default:
      break;
  }
  release();
}

void MulticastNeighborState::onDataMessage(const uint8_t* bytes, uint32_t length) {
  if (closed) return;
  retain();
  stream->onFragmentMessage(this, bytes, length);
  release();
}

void MulticastNeighborState::onFlowClosed(const void* flow) {
  if (closed) return;
  if (flow == dataSend || flow == dataReceive) {
    // Fragments go again on a new data flow.
    if (flow == dataSend) closeFlow(&dataSend);
    if (flow == dataReceive) closeFlow(&dataReceive);
    return;
  }
  close();
}

void MulticastNeighborState::close() {
  if (closed) return;
  closed = true;
  retain();
  closeFlow(&controlSend);
  closeFlow(&controlReceive);
  closeFlow(&dataSend);
  closeFlow(&dataReceive);
  stream->removeState(this);
  release();
}

// ---- The stream ----

MulticastStream::MulticastStream(GroupMesh* mesh, bool publisher) : mesh_(mesh), publisher_(publisher) {
  mesh_->retain();
  residue_ = mesh_->manager()->nextRandom() % 8;
}

MulticastStream::~MulticastStream() {
  // Closing breaks the cycle with the states, so a stream that goes is already closed.
  for (auto& [seq, fragment] : window_) fragment->release();
  for (CallbackTimer** t : {&idleTimer_, &windowTimer_, &relayTimer_, &fetchTimer_, &availabilityTimer_,
                            &subscriptionTimer_, &heartbeatTimer_})
    stopTimer(t);
  for (auto& [n, state] : states_) state->release();
  mesh_->release();
}

bool MulticastStream::buildParameters() {
  if (streamId_.empty()) return false;
  ByteBuffer record(nullptr, 0, ByteBuffer::kGrowable);
  const uint8_t type = multicast::kParameters;
  record.appendBytes(&type, 1);
  if (hasAuthorisation_)
    appendOption(0, authorisation_.data(), static_cast<uint32_t>(authorisation_.size()), &record);
  appendOption(1, streamId_.data(), static_cast<uint32_t>(streamId_.size()), &record);
  if (pushNeighborLimit_) appendOption(2, nullptr, 0, &record);
  if (availabilitySendToAll_) appendOption(6, nullptr, 0, &record);
  auto vluOption = [&record](uint64_t optionType, uint64_t value) {
    uint8_t vlu[10];
    appendOption(optionType, vlu, static_cast<uint32_t>(encodeVlu(value, vlu)), &record);
  };
  vluOption(3, windowDuration_);
  vluOption(4, idleLimit_);
  vluOption(5, availabilityUpdatePeriod_);
  vluOption(7, fetchPeriod_);
  parameters_.assign(record.data(), record.data() + record.length());
  return true;
}

void MulticastStream::startTimer(CallbackTimer** slot, uint32_t delay,
                                 void (*callback)(CallbackTimer*, uint32_t, RefObject*)) {
  if (*slot || closing_) return;
  *slot = mesh_->instance()->timers()->startCallbackTimer(delay, 0, callback, this, false);
  if (*slot) (*slot)->retain();
}

void MulticastStream::stopTimer(CallbackTimer** slot) {
  if (!*slot) return;
  (*slot)->cancel();
  (*slot)->release();
  *slot = nullptr;
}

void MulticastStream::start() {
  if (closing_) return;
  if (idleLimit_) startTimer(&idleTimer_, idleLimit_, onIdleTimer);
  startTimer(&subscriptionTimer_, kSubscriptionPeriodMs + mesh_->manager()->nextRandom() % 100,
             onSubscriptionTimer);
}

void MulticastStream::close() {
  if (closing_) return;
  closing_ = true;
  retain();
  std::vector<MulticastNeighborState*> all = allStates_;
  for (MulticastNeighborState* s : all) s->retain();
  for (MulticastNeighborState* s : all) {
    s->close();
    s->release();
  }
  for (auto& [seq, fragment] : window_) {
    stopTimer(&fragment->fetchTimer);
    fragment->release();
  }
  window_.clear();
  for (CallbackTimer** t : {&idleTimer_, &windowTimer_, &relayTimer_, &fetchTimer_, &availabilityTimer_,
                            &subscriptionTimer_, &heartbeatTimer_})
    stopTimer(t);
  mesh_->removeStream(this, streamId_);
  release();
}

MulticastNeighborState* MulticastStream::stateFor(GroupNeighbor* neighbor, bool create) {
  auto it = states_.find(neighbor);
  if (it != states_.end()) return it->second;
  if (!create || closing_ || neighbor->isClosed() || !neighbor->isJoined()) return nullptr;
  auto* state = new MulticastNeighborState(this, neighbor);
  states_[neighbor] = state;
  allStates_.push_back(state);
  availabilityList_.push_back(state);
  pushList_.push_front(state);
  fetchList_.push_front(state);
  return state;
}

void MulticastStream::attachStates() {
  if (closing_) return;
  statesAttached_ = true;
  std::vector<GroupNeighbor*> ring = mesh_->ring();
  for (GroupNeighbor* n : ring)
    if (MulticastNeighborState* s = stateFor(n, true)) s->openControlFlow();
}

void MulticastStream::statistics(double rates[4]) const {
  rates[0] = rates[1] = rates[2] = rates[3] = 0;
  for (const MulticastNeighborState* s : allStates_) {
    const Flow* flows[] = {s->dataSend, s->controlSend, s->dataReceive, s->controlReceive};
    for (int i = 0; i < 4; ++i)
      if (flows[i]) rates[i] += flows[i]->throughput();
  }
}

void MulticastStream::onNeighborJoined(GroupNeighbor* neighbor) {
  if (!statesAttached_ || closing_) return;
  if (MulticastNeighborState* s = stateFor(neighbor, true)) s->openControlFlow();
}

void MulticastStream::onNeighborGone(GroupNeighbor* neighbor) {
  if (MulticastNeighborState* s = stateFor(neighbor, false)) s->close();
}

void MulticastStream::removeState(MulticastNeighborState* state) {
  auto it = states_.find(state->neighbor);
  if (it == states_.end() || it->second != state) return;
  states_.erase(it);
  allStates_.erase(std::remove(allStates_.begin(), allStates_.end(), state), allStates_.end());
  eraseFrom(&pushList_, state);
  eraseFrom(&fetchList_, state);
  eraseFrom(&availabilityList_, state);
  std::vector<MulticastFragment*> waiting;
  for (auto& [seq, f] : window_) {
    f->holders.erase(state);
    f->requestedFrom.erase(state);
    if (f->fetchingFrom == state) waiting.push_back(f);
  }
  const uint32_t now = mesh_->nowMs();
  for (MulticastFragment* f : waiting) {
    clearFetch(f);
    if (!closing_) tryFetch(f, now);
  }
  state->release();
}

void MulticastStream::moveToBack(std::deque<MulticastNeighborState*>* list, MulticastNeighborState* state) {
  eraseFrom(list, state);
  list->push_back(state);
}

void MulticastStream::moveToFront(std::deque<MulticastNeighborState*>* list, MulticastNeighborState* state) {
  eraseFrom(list, state);
  list->push_front(state);
}

const MulticastFragment* MulticastStream::fragment(uint64_t sequence) const {
  auto it = window_.find(sequence);
  return it == window_.end() ? nullptr : it->second;
}

MulticastFragment* MulticastStream::record(uint64_t sequence, bool create) {
  if (sequence < deliveryPoint_ || sequence < windowStart_) return nullptr;
  auto it = window_.find(sequence);
  if (it != window_.end()) return it->second;
  if (!create) return nullptr;
  auto* f = new MulticastFragment;
  f->sequence = sequence;
  f->firstHeard = mesh_->nowMs();
  window_[sequence] = f;
  if (sequence > highestKnown_) highestKnown_ = sequence;
  // The window stays bounded however far a neighbour's numbers run ahead.
  while (window_.size() > multicast::kMaxWindowRecords) {
    auto first = window_.begin();
    MulticastFragment* old = first->second;
    if (old->sequence >= deliveryPoint_) advanceDeliveryTo(old->sequence + 1);
    if (window_.empty() || window_.begin()->second != old) continue;
    dropBelow(old->sequence + 1);
  }
  return window_.count(sequence) ? f : nullptr;
}

void MulticastStream::dropBelow(uint64_t sequence) {
  while (!window_.empty() && window_.begin()->first < sequence) {
    MulticastFragment* f = window_.begin()->second;
    window_.erase(window_.begin());
    held_.remove(f->sequence);
    stopTimer(&f->fetchTimer);
    f->release();
  }
  if (sequence > windowStart_) windowStart_ = sequence;
  if (deliveryPoint_ < windowStart_) deliveryPoint_ = windowStart_;
}

bool MulticastStream::onFragmentMessage(MulticastNeighborState* from, const uint8_t* bytes, uint32_t length) {
  if (closing_ || length < 2) return false;
  const uint8_t* end = bytes + length;
  const uint8_t flags = bytes[0];
  uint64_t sequence = 0;
  int n = decodeVlu(bytes + 1, &sequence, end);
  if (n == 0) return false;
  const uint8_t* at = bytes + 1 + n;
  uint64_t remaining = 0;
  if (flags & multicast::kCountFollows) {
    n = decodeVlu(at, &remaining, end);
    if (n == 0) return false;
    at += n;
  }
  return storeFragment(from, sequence, flags, remaining, at, static_cast<uint32_t>(end - at));
}

bool MulticastStream::storeFragment(MulticastNeighborState* from, uint64_t sequence, uint8_t flags,
                                    uint64_t remaining, const uint8_t* data, uint32_t length) {
  if (closing_ || (publisher_ && from)) return false;
  if (!publisher_ && !started_ && from) {
    // A subscriber joins the stream where it first hears of it.
    started_ = true;
    if (sequence > deliveryPoint_) {
      deliveryPoint_ = sequence;
      windowStart_ = sequence;
    }
  }
  startTimer(&windowTimer_, windowDuration_, onWindowTimer);
  startTimer(&relayTimer_, windowDuration_ + relayMarginDuration_, onRelayTimer);
  MulticastFragment* f = record(sequence, true);
  if (!f) return false;
  retain();
  if (f->hasData) {
    ++duplicates_;
    if (from && !f->requestedFrom.count(from)) {
      moveToBack(&pushList_, from);
      const uint8_t bit = static_cast<uint8_t>(1u << (sequence % 8));
      if (from->subscription & bit) {
        from->subscription &= static_cast<uint8_t>(~bit);
        const uint8_t message[] = {multicast::kPushSubscription, from->subscription};
        from->sendControl(message, 2, -2);
      }
    }
    release();
    return true;
  }
  f->hasData = true;
  if (!f->fetchingFrom) stopTimer(&f->fetchTimer);  // an answer awaited from the server
  f->flags = flags;
  f->remaining = remaining;
  f->data.assign(data, data + length);
  if (from) {
    f->holders.insert(from);
    const bool fetched = f->requestedFrom.count(from) > 0;
    if (f->fetchingFrom == from) {
      clearFetch(f);
      moveToFront(&fetchList_, from);
    }
    (fetched ? bytesRequestedFromPeers : bytesPushedFromPeers) += length;
    ++(fetched ? fragmentsRequestedFromPeers : fragmentsPushedFromPeers);
  }
  ++fragmentsReceived_;
  availabilityChanged_ = true;
  held_.add(sequence);
  lastFragmentTime_ = mesh_->nowMs();
  if (sequence > highestKnown_) highestKnown_ = sequence;
  startTimer(&availabilityTimer_, availabilityUpdatePeriod_, onAvailabilityTimer);
  attachStates();
  push(f);
  if (active_) {
    GroupDelegate* d = mesh_->delegate();
    d->onMulticastFragment(mesh_, mesh_->delegateContext(), this, sequence);
  }
  if (!closing_) onFragmentStored(f);
  release();
  return true;
}

void MulticastStream::push(const MulticastFragment* fragment) {
  if (pushNeighborLimit_ == 0) return;
  uint32_t pushed = 0;
  std::vector<MulticastNeighborState*> all = allStates_;
  for (MulticastNeighborState* s : all) {
    if (pushed >= pushNeighborLimit_) break;
    if (!s->pushable(fragment->sequence) || !s->sendFragment(fragment)) continue;
    ++pushed;
    bytesPushedToPeers += fragment->data.size();
    ++fragmentsPushedToPeers;
  }
}

std::vector<uint8_t> MulticastStream::availabilityMessage(uint64_t lowMark) const {
  RangeSet above;
  above.addAll(&held_);
  if (lowMark > 0) above.removeRange(0, lowMark - 1);
  if (above.isEmpty()) return {};
  const uint64_t highest = above.highest();
  ByteBuffer message(nullptr, 0, ByteBuffer::kGrowable);
  const uint8_t type = multicast::kAvailability;
  message.appendBytes(&type, 1);
  appendVlu(highest, &message);
  above.remove(highest);
  if (!above.isEmpty()) {
    const uint64_t span = std::min<uint64_t>(highest - above.lowest(), multicast::kMaxBitmapNumbers);
    std::vector<uint8_t> bitmap((span + 7) / 8, 0);
    for (uint64_t i = 0; i < span; ++i)
      if (above.contains(highest - 1 - i)) bitmap[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
    message.appendBytes(bitmap.data(), static_cast<uint32_t>(bitmap.size()));
  }
  return std::vector<uint8_t>(message.data(), message.data() + message.length());
}

void MulticastStream::onAvailability(MulticastNeighborState* state, const RangeSet& set) {
  if (closing_ || set.isEmpty()) return;
  if (publisher_) {
    if (auto* p = asPublisher(); p && set.highest() >= p->nextSequence()) {
      state->peerPush.clear();
      return;
    }
  }
  if (!publisher_ && !started_) {
    started_ = true;
    const uint64_t highest = set.highest();
    if (highest > deliveryPoint_) {
      deliveryPoint_ = highest;
      windowStart_ = highest;
    }
  }
  if (set.highest() < deliveryPoint_) return;
  attachStates();
  retain();
  struct Walk {
    MulticastStream* stream;
    MulticastNeighborState* state;
    std::vector<uint64_t> numbers;
    static bool each(uint64_t low, uint64_t high, void* data) {
      auto* w = static_cast<Walk*>(data);
      for (uint64_t v = low; v <= high && w->numbers.size() < multicast::kMaxBitmapNumbers + 1; ++v) {
        if (v >= w->stream->deliveryPoint_) w->numbers.push_back(v);
        if (v == high) break;
      }
      return true;
    }
  } walk{this, state, {}};
  set.forEachRange(Walk::each, &walk);
  for (auto it = walk.numbers.rbegin(); it != walk.numbers.rend() && !closing_; ++it) {
    MulticastFragment* f = record(*it, true);
    if (!f) continue;
    const bool hadHolder = !f->holders.empty();
    f->holders.insert(state);
    if (!publisher_ && !f->hasData && !hadHolder) startTimer(&fetchTimer_, fetchPeriod_, onFetchTimer);
  }
  release();
}

void MulticastStream::clearFetch(MulticastFragment* f) {
  stopTimer(&f->fetchTimer);
  f->fetchingFrom = nullptr;
}

void MulticastStream::tryFetch(MulticastFragment* f, uint32_t now) {
  if (f->hasData || f->fetchingFrom || f->fetchTimer || f->gaveUp || closing_) return;
  const uint32_t limit = f->firstHeard + windowDuration_;
  if (!isBefore(now, limit)) {
    f->gaveUp = true;
    return;
  }
  for (MulticastNeighborState* s : fetchList_) {
    if (s->closed || !s->availability.contains(f->sequence)) continue;
    const uint32_t answer = now + (s->controlSend ? s->srtt() : kNoSrttAnswerMs);
    if (!isBefore(answer, limit)) continue;
    uint8_t message[11];
    message[0] = multicast::kFetch;
    const int n = encodeVlu(f->sequence, message + 1);
    if (!s->sendControl(message, static_cast<uint32_t>(1 + n), 1000)) continue;
    moveToBack(&fetchList_, s);
    f->fetchingFrom = s;
    f->requestedFrom.insert(s);
    const uint32_t wait = 1000 + 2 * (s->controlSend ? s->controlSend->session()->erto() : 1000);
    f->fetchTimer = mesh_->instance()->timers()->startCallbackTimer(wait, 0, onFragmentFetchTimer, f, false);
    if (f->fetchTimer) f->fetchTimer->retain();
    return;
  }
  if (askServer(f)) return;
  f->gaveUp = true;
}

bool MulticastStream::askServer(MulticastFragment* f) {
  if (!serverFetch_ || f->askedServer || f->serverLacks || publisher_) return false;
  f->askedServer = true;
  GroupDelegate* d = mesh_->delegate();
  if (!d || !d->onMulticastFeedRequest(mesh_, mesh_->delegateContext(), this, f->sequence)) return false;
  if (!closing_ && !f->hasData && serverFetch_) {
    f->fetchTimer =
        mesh_->instance()->timers()->startCallbackTimer(serverFetch_, 0, onServerFetchTimer, this, false);
    if (f->fetchTimer) f->fetchTimer->retain();
  }
  return true;
}

void MulticastStream::onServerFetchTimer(CallbackTimer* timer, uint32_t now, RefObject* object) {
  auto* s = static_cast<MulticastStream*>(object);
  s->retain();
  for (auto& [seq, f] : s->window_) {
    if (f->fetchTimer != timer) continue;
    f->retain();
    s->stopWaitingForServer(f, now);
    f->release();
    break;
  }
  s->release();
}

void MulticastStream::stopWaitingForServer(MulticastFragment* f, uint32_t now) {
  if (!f->fetchTimer || f->fetchingFrom) return;
  stopTimer(&f->fetchTimer);
  if (f->sequence >= deliveryPoint_) tryFetch(f, now);
}

void MulticastStream::noteAvailable(uint64_t sequence) {
  if (publisher_ || closing_) return;
  MulticastFragment* f = record(sequence, true);
  if (f && !f->hasData) startTimer(&fetchTimer_, fetchPeriod_, onFetchTimer);
}

void MulticastStream::noteServerLacks(uint64_t sequence) {
  MulticastFragment* f = record(sequence, false);
  if (!f || f->hasData) return;
  f->serverLacks = true;
  retain();
  f->retain();
  stopWaitingForServer(f, mesh_->nowMs());
  f->release();
  release();
}

void MulticastStream::onFragmentFetchTimer(CallbackTimer*, uint32_t now, RefObject* object) {
  auto* f = static_cast<MulticastFragment*>(object);
  MulticastNeighborState* from = f->fetchingFrom;
  if (!from) return;
  MulticastStream* stream = from->stream;
  stream->retain();
  f->retain();
  stream->clearFetch(f);
  if (!from->closed) stream->moveToBack(&stream->fetchList_, from);
  if (f->sequence >= stream->deliveryPoint_) stream->tryFetch(f, now);
  f->release();
  stream->release();
}

void MulticastStream::onFetchTimer(CallbackTimer*, uint32_t now, RefObject* object) {
  auto* s = static_cast<MulticastStream*>(object);
  stopTimer(&s->fetchTimer_);
  s->retain();
  uint32_t next = 0;
  bool again = false;
  std::vector<MulticastFragment*> pending;
  for (auto& [seq, f] : s->window_)
    if (seq >= s->deliveryPoint_ && !f->hasData && !f->fetchingFrom && !f->fetchTimer && !f->gaveUp)
      pending.push_back(f);
  for (MulticastFragment* f : pending) f->retain();
  for (MulticastFragment* f : pending) {
    const uint32_t due = f->firstHeard + s->fetchPeriod_ - 20;
    if (!isBefore(now, due)) {
      s->tryFetch(f, now);
    } else if (!again || isBefore(due, next)) {
      next = due;
      again = true;
    }
    f->release();
  }
  if (again) s->startTimer(&s->fetchTimer_, next - now, onFetchTimer);
  s->release();
}

void MulticastStream::onAvailabilityTimer(CallbackTimer*, uint32_t, RefObject* object) {
  auto* s = static_cast<MulticastStream*>(object);
  stopTimer(&s->availabilityTimer_);
  s->retain();
  bool sent = false;
  std::deque<MulticastNeighborState*> list = s->availabilityList_;
  for (MulticastNeighborState* state : list) {
    if (!state->sendAvailability()) continue;
    sent = true;
    if (!s->availabilitySendToAll_) {
      s->moveToBack(&s->availabilityList_, state);
      break;
    }
  }
  if (sent) s->startTimer(&s->availabilityTimer_, s->availabilityUpdatePeriod_, onAvailabilityTimer);
  s->release();
}

void MulticastStream::onSubscriptionTimer(CallbackTimer*, uint32_t, RefObject* object) {
  auto* s = static_cast<MulticastStream*>(object);
  stopTimer(&s->subscriptionTimer_);
  s->retain();
  if (s->availabilityChanged_ && !s->publisher_) {
    const uint8_t bit = static_cast<uint8_t>(1u << s->residue_);
    for (MulticastNeighborState* state : std::deque<MulticastNeighborState*>(s->pushList_)) {
      if ((state->subscription & bit) || !state->controlSend) continue;
      state->subscription |= bit;
      const uint8_t message[] = {multicast::kPushSubscription, state->subscription};
      state->sendControl(message, 2, -2);
      s->moveToBack(&s->pushList_, state);
      s->availabilityChanged_ = false;
      s->residue_ = (s->residue_ + 1) % 8;
      break;
    }
  }
  s->startTimer(&s->subscriptionTimer_, kSubscriptionPeriodMs + s->mesh_->manager()->nextRandom() % 100,
                onSubscriptionTimer);
  s->release();
}

void MulticastStream::onWindowTimer(CallbackTimer*, uint32_t now, RefObject* object) {
  auto* s = static_cast<MulticastStream*>(object);
  stopTimer(&s->windowTimer_);
  s->retain();
  uint32_t nextDue = 0;
  bool again = false;
  for (auto it = s->window_.rbegin(); it != s->window_.rend(); ++it) {
    MulticastFragment* f = it->second;
    if (!f->hasData) continue;
    const uint32_t due = f->firstHeard + s->windowDuration_;
    if (isBefore(due, now)) {
      if (f->sequence > s->deliveryPoint_) s->advanceDeliveryTo(f->sequence);
      break;
    }
    nextDue = due;
    again = true;
  }
  if (!s->closing_ && (again || !s->window_.empty()))
    s->startTimer(&s->windowTimer_, again ? nextDue - now + 1 : s->windowDuration_, onWindowTimer);
  s->release();
}

void MulticastStream::onRelayTimer(CallbackTimer*, uint32_t now, RefObject* object) {
  auto* s = static_cast<MulticastStream*>(object);
  stopTimer(&s->relayTimer_);
  s->retain();
  for (auto it = s->window_.rbegin(); it != s->window_.rend(); ++it) {
    MulticastFragment* f = it->second;
    if (!f->hasData || f->sequence > s->deliveryPoint_ || (f->flags & multicast::kEndOfStream)) continue;
    if (isBefore(f->firstHeard + s->windowDuration_ + s->relayMarginDuration_, now)) {
      s->dropBelow(f->sequence + 1);
      break;
    }
  }
  if (!s->closing_ && !s->window_.empty())
    s->startTimer(&s->relayTimer_, s->windowDuration_ + s->relayMarginDuration_, onRelayTimer);
  s->release();
}

void MulticastStream::onIdleTimer(CallbackTimer*, uint32_t now, RefObject* object) {
  auto* s = static_cast<MulticastStream*>(object);
  stopTimer(&s->idleTimer_);
  if (s->closing_ || s->idleLimit_ == 0) return;
  const uint32_t since = now - s->lastFragmentTime_;
  if (s->fragmentsReceived_ > 0 && since < s->idleLimit_) {
    s->startTimer(&s->idleTimer_, s->idleLimit_ - since, onIdleTimer);
    return;
  }
  s->end(true);
}

void MulticastStream::end(bool idle) {
  if (ended_) return;
  ended_ = true;
  retain();
  const bool wasActive = active_;
  active_ = false;
  if (wasActive || idle) mesh_->delegate()->onMulticastEnded(mesh_, mesh_->delegateContext(), this, idle);
  if (idle) close();
  release();
}

void MulticastStream::advanceDeliveryTo(uint64_t target) {
  if (target > deliveryPoint_) deliveryPoint_ = target;
}

// ---- Publisher ----

MulticastPublisher::MulticastPublisher(GroupMesh* mesh) : MulticastStream(mesh, true) {
  pushNeighborLimit_ = 4;
  availabilitySendToAll_ = false;
  active_ = true;
  started_ = true;
}

bool MulticastPublisher::setStreamId(const std::vector<uint8_t>& id) {
  if (id.empty()) return false;
  streamId_ = id;
  return buildParameters();
}

void MulticastPublisher::addAuthorisation(const std::vector<uint8_t>& token) {
  authorisation_ = token;
  hasAuthorisation_ = true;
  buildParameters();
}

bool MulticastPublisher::publish(const uint8_t* bytes, uint32_t length) {
  if (!active_ || closing_ || (length && !bytes)) return false;
  retain();
  attachStates();
  const uint32_t count =
      std::max<uint32_t>(1, (length + multicast::kMaxFragment - 1) / multicast::kMaxFragment);
  const uint32_t base = length / count;
  const uint32_t extra = length % count;
  uint32_t offset = 0;
  uint32_t accumulated = 0;
  for (uint32_t i = 0; i < count && !closing_; ++i) {
    uint32_t size = base;
    accumulated += extra;
    if (accumulated >= count) {
      accumulated -= count;
      ++size;
    }
    if (i + 1 == count) size = length - offset;
    uint8_t flags = i == 0 ? multicast::kFirst : 0;
    const uint64_t remaining = count - 1 - i;
    if (remaining) flags |= multicast::kCountFollows;
    storeFragment(nullptr, nextSequence_++, flags, remaining, bytes ? bytes + offset : nullptr, size);
    offset += size;
  }
  if (heartbeatPeriod_) startTimer(&heartbeatTimer_, heartbeatPeriod_, onHeartbeatTimer);
  lastPublish_ = mesh_->nowMs();
  release();
  return true;
}

void MulticastPublisher::setHeartbeat(uint32_t periodMs, bool skip) {
  heartbeatPeriod_ = periodMs;
  heartbeatSkip_ = skip;
  stopTimer(&heartbeatTimer_);
  if (periodMs && active_) startTimer(&heartbeatTimer_, periodMs, onHeartbeatTimer);
}

void MulticastPublisher::onHeartbeatTimer(CallbackTimer*, uint32_t now, RefObject* object) {
  auto* p = static_cast<MulticastPublisher*>(object);
  stopTimer(&p->heartbeatTimer_);
  if (p->closing_ || !p->active_ || !p->heartbeatPeriod_) return;
  p->retain();
  const uint32_t since = now - p->lastPublish_;
  uint32_t wait = p->heartbeatPeriod_ - std::min(since, p->heartbeatPeriod_);
  if (since >= p->heartbeatPeriod_) {
    const uint8_t flags = p->heartbeatSkip_ ? multicast::kFirst | multicast::kNoData : multicast::kFirst;
    p->storeFragment(nullptr, p->nextSequence_++, flags, 0, nullptr, 0);
    p->lastPublish_ = now;
    wait = p->heartbeatPeriod_;
  }
  p->startTimer(&p->heartbeatTimer_, wait, onHeartbeatTimer);
  p->release();
}

void MulticastPublisher::unpublish() {
  stopTimer(&heartbeatTimer_);
  if (!active_) return;
  retain();
  storeFragment(nullptr, nextSequence_++, multicast::kFirst | multicast::kEndOfStream, 0, nullptr, 0);
  active_ = false;
  release();
}

// ---- Subscriber ----

bool MulticastSubscriber::parseParameters(const uint8_t* bytes, uint32_t length) {
  if (!bytes || length < 1 || bytes[0] != multicast::kParameters) return false;
  const uint8_t* at = bytes + 1;
  const uint8_t* end = bytes + length;
  bool haveId = false;
  while (at < end) {
    OptionView option;
    const int n = decodeOption(at, end, &option);
    if (n == 0) return false;
    at += n;
    if (!option.hasType) break;
    uint64_t value = 0;
    const bool numeric = decodeVlu(option.value, &value, option.value + option.length) > 0;
    switch (option.type) {
      case 0:
        authorisation_.assign(option.value, option.value + option.length);
        hasAuthorisation_ = true;
        break;
      case 1:
        if (haveId) return false;
        haveId = true;
        streamId_.assign(option.value, option.value + option.length);
        break;
      case 2:
        pushNeighborLimit_ = 4;
        break;
      case 6:
        availabilitySendToAll_ = true;
        break;
      case 3:
        if (!numeric) return false;
        setWindowDuration(static_cast<uint32_t>(std::min<uint64_t>(value, UINT32_MAX)));
        break;
      case 4:
        if (!numeric) return false;
        idleLimit_ = static_cast<uint32_t>(std::min<uint64_t>(value, kMaxWindowIdle));
        break;
      case 5:
        if (!numeric) return false;
        availabilityUpdatePeriod_ = static_cast<uint32_t>(std::min<uint64_t>(value, UINT32_MAX));
        break;
      case 7:
        if (!numeric) return false;
        fetchPeriod_ = static_cast<uint32_t>(std::min<uint64_t>(value, UINT32_MAX));
        break;
      default:
        break;
    }
  }
  if (!haveId || streamId_.empty()) return false;
  parameters_.assign(bytes, bytes + length);
  return true;
}

bool MulticastSubscriber::activate(int32_t deliveryMode) {
  if (!awaitingActivation_ || closing_) return false;
  awaitingActivation_ = false;
  deliveryMode_ = deliveryMode;
  active_ = true;
  deliverFromPoint();
  return true;
}

bool MulticastSubscriber::completeMessage(uint64_t first, uint64_t* last) const {
  for (uint64_t s = first;; ++s) {
    const MulticastFragment* f = fragment(s);
    if (!f || !f->hasData) return false;
    if (s != first && (f->flags & multicast::kFirst)) return false;
    if (f->remaining == 0) {
      *last = s;
      return true;
    }
    if (s - first > multicast::kMaxWindowRecords) return false;
  }
}

void MulticastSubscriber::deliver(uint64_t first, uint64_t last) {
  const MulticastFragment* head = fragment(first);
  if (!head) return;
  std::vector<uint8_t> message;
  bool endOfStream = false;
  for (uint64_t s = first; s <= last; ++s) {
    const MulticastFragment* f = fragment(s);
    message.insert(message.end(), f->data.begin(), f->data.end());
    endOfStream = endOfStream || (f->flags & multicast::kEndOfStream);
  }
  deliveredFragments_ += last - first + 1;
  if (!(head->flags & multicast::kNoData) && !(head->flags & multicast::kEndOfStream) && active_)
    mesh_->delegate()->onMulticastMessage(mesh_, mesh_->delegateContext(), this, message.data(),
                                          static_cast<uint32_t>(message.size()), first,
                                          static_cast<uint32_t>(last - first + 1));
  if (endOfStream) {
    end(false);
    if (!closing_ && idleLimit_) {
      stopTimer(&idleTimer_);
      startTimer(&idleTimer_, idleLimit_, onIdleTimer);
    }
  }
}

void MulticastSubscriber::deliverFromPoint() {
  if (!active_ || ended_) return;
  retain();
  while (!closing_ && !ended_) {
    const MulticastFragment* f = fragment(deliveryPoint_);
    if (!f || !f->hasData) break;
    if (f->flags & multicast::kFirst) {
      uint64_t last = 0;
      if (!completeMessage(deliveryPoint_, &last)) break;
      const uint64_t first = deliveryPoint_;
      deliveryPoint_ = last + 1;
      if (!deliveredEarly_.erase(first)) deliver(first, last);
    } else {
      deliveryPoint_ += 1 + f->remaining;
    }
  }
  release();
}

void MulticastSubscriber::onFragmentStored(MulticastFragment* stored) {
  if (ended_ || !active_) return;
  if (deliveryMode_ == kAsSoonAsComplete) {
    uint64_t first = stored->sequence;
    while (first > deliveryPoint_) {
      const MulticastFragment* f = fragment(first);
      if (!f || !f->hasData || (f->flags & multicast::kFirst)) break;
      --first;
    }
    const MulticastFragment* head = fragment(first);
    uint64_t last = 0;
    if (head && head->hasData && (head->flags & multicast::kFirst) && first > deliveryPoint_ &&
        !deliveredEarly_.count(first) && completeMessage(first, &last)) {
      deliveredEarly_.insert(first);
      deliver(first, last);
    }
  }
  deliverFromPoint();
}

void MulticastSubscriber::advanceDeliveryTo(uint64_t target) {
  retain();
  while (deliveryPoint_ < target && !closing_) {
    const uint64_t before = deliveryPoint_;
    deliverFromPoint();
    if (deliveryPoint_ == before) ++deliveryPoint_;
  }
  release();
}

}  // namespace rtmfp
