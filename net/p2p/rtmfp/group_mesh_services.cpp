// The mesh's services on its topology: routing towards a group address or to the ring neighbours, posting
// (announce by ID, fetch what is missing, deliver each message once) and object replication (have and want
// sets, requests handed to the owner), and the neighbours' flow rates summed.
#include <algorithm>

#include "net/p2p/rtmfp/crypto_profile.h"
#include "net/p2p/rtmfp/group_mesh.h"
#include "net/p2p/rtmfp/group_neighbor.h"
#include "net/p2p/rtmfp/mesh_manager.h"
#include "net/p2p/rtmfp/multicast_stream.h"
#include "net/p2p/rtmfp/receive_flow.h"
#include "net/p2p/rtmfp/rtmfp_instance.h"
#include "net/p2p/rtmfp/send_flow.h"
#include "net/p2p/rtmfp/sha256.h"

namespace rtmfp {

namespace {

constexpr uint8_t kRoutedToAddress = 0x01;
constexpr uint8_t kToNeighbor = 0x02;
// A routed message: type, destination, range low and high, origin, hops left, then the data.
constexpr uint32_t kRoutedHeader = 1 + 4 * 32 + 1;
constexpr uint8_t kMaxHops = 64;

void stopServiceTimer(CallbackTimer** timer) {
  if (!*timer) return;
  (*timer)->cancel();
  (*timer)->release();
  *timer = nullptr;
}

CallbackTimer* arm(RtmfpInstance* instance, uint32_t delay, CallbackTimer::Callback callback,
                   RefObject* owner) {
  CallbackTimer* timer = instance->timers()->startCallbackTimer(delay, 0, callback, owner, false);
  if (timer) timer->retain();
  return timer;
}

// The clockwise arc from low to high holds the point.
bool inArc(const UInt256& low, const UInt256& high, const UInt256& point) {
  return UInt256::isNotCloserClockwise(low, high, point);
}

void appendAddress(const UInt256& value, std::vector<uint8_t>* out) {
  uint8_t bytes[32];
  value.toBytes(bytes);
  out->insert(out->end(), bytes, bytes + 32);
}

double flowRate(const Flow* flow) {
  return flow ? flow->throughput() : 0.0;
}

}  // namespace

// ---- Routing ----

int GroupMesh::route(const UInt256& destination, const UInt256& low, const UInt256& high,
                     const UInt256& origin, uint8_t hops, const uint8_t* data, uint32_t length, bool local) {
  if (closed_) return kFailed;
  const UInt256& own = localAddress();
  const bool self = inArc(low, high, destination) && (receiveMode_ == 1 || UInt256::equals(destination, own));
  UInt256 best;
  if (self)
    UInt256::distance(destination, own, &best);
  else
    best.setMaximum();
  GroupNeighbor* chosen = nullptr;
  for (GroupNeighbor* n : ring_) {
    if (!inArc(low, high, n->address())) continue;
    UInt256 d;
    UInt256::distance(n->address(), destination, &d);
    if ((n->peerNearest() && UInt256::lessThan(d, best)) || UInt256::equals(n->address(), destination)) {
      chosen = n;
      best.assign(d);
    }
  }
  if (!chosen && !self) return kNoRoute;
  if (chosen) {
    if (hops == 0) return kNoRoute;
    std::vector<uint8_t> message;
    message.reserve(kRoutedHeader + length);
    message.push_back(kRoutedToAddress);
    appendAddress(destination, &message);
    appendAddress(low, &message);
    appendAddress(high, &message);
    appendAddress(origin, &message);
    message.push_back(static_cast<uint8_t>(hops - 1));
    if (length) message.insert(message.end(), data, data + length);
    return chosen->sendRouted(message.data(), static_cast<uint32_t>(message.size())) ? kForwarded : kFailed;
  }
  delegate_->onRoutedMessage(this, delegateContext_, local ? own : origin, local, data, length);
  return kDeliveredLocally;
}

int GroupMesh::sendToNearest(const UInt256& destination, const UInt256& rangeLow, const UInt256& rangeHigh,
                             const uint8_t* data, uint32_t length) {
  return route(destination, rangeLow, rangeHigh, localAddress(), kMaxHops, data, length, true);
}

int GroupMesh::sendToNeighbor(int32_t mode, const uint8_t* data, uint32_t length) {
  if (closed_) return kFailed;
  std::vector<uint8_t> message;
  message.push_back(kToNeighbor);
  appendAddress(localAddress(), &message);
  if (length) message.insert(message.end(), data, data + length);
  const auto size = static_cast<uint32_t>(message.size());
  if (mode == 0 || mode == 1) {
    if (ring_.empty()) return kNoRoute;
    GroupNeighbor* n = mode == 0 ? ring_.front() : ring_.back();
    return n->sendRouted(message.data(), size) ? kForwarded : kFailed;
  }
  if (ring_.empty()) return kNoRoute;
  bool any = false;
  std::vector<GroupNeighbor*> all = ring_;
  for (GroupNeighbor* n : all) any = n->sendRouted(message.data(), size) || any;
  return any ? kForwarded : kNoRoute;
}

void GroupMesh::onRoutedFromNeighbor(const uint8_t* bytes, uint32_t length) {
  if (closed_ || length < 1) return;
  if (bytes[0] == kToNeighbor) {
    if (length < 33) return;
    UInt256 from;
    from.fromBytes(bytes + 1);
    delegate_->onRoutedMessage(this, delegateContext_, from, false, bytes + 33, length - 33);
    return;
  }
  if (bytes[0] != kRoutedToAddress || length < kRoutedHeader) return;
  UInt256 destination, low, high, origin;
  destination.fromBytes(bytes + 1);
  low.fromBytes(bytes + 33);
  high.fromBytes(bytes + 65);
  origin.fromBytes(bytes + 97);
  route(destination, low, high, origin, bytes[129], bytes + kRoutedHeader, length - kRoutedHeader, false);
}

// ---- Posting ----

std::vector<uint8_t> GroupMesh::postingId(const uint8_t* data, uint32_t length) {
  uint8_t digest[Sha256::kSize] = {};
  static const uint8_t kEmpty = 0;
  Sha256::digest(data ? data : &kEmpty, length, digest);
  return std::vector<uint8_t>(digest, digest + PostingRecord::kIdSize);
}

PostingRecord::~PostingRecord() {
  releaseObject(fetchingFrom);
  if (fetchTimer) {
    fetchTimer->cancel();
    fetchTimer->release();
  }
}

PostingRecord* GroupMesh::findOrCreatePost(const std::vector<uint8_t>& id, bool create) {
  auto it = posts_.find(id);
  if (it != posts_.end()) return it->second;
  if (!create || closed_) return nullptr;
  auto* post = new PostingRecord;
  post->id = id;
  post->createdMs = nowMs();
  posts_[id] = post;
  postsByAge_.push_back(post);
  if (!postExpiryTimer_) postExpiryTimer_ = arm(instance_, kPostLifetimeMs, onExpiryTimer, this);
  return post;
}

void GroupMesh::announcePost(PostingRecord* post) {
  for (GroupNeighbor* n : postRelayNeighbors_) n->queuePosting(post);
  startRelayTimer();
}

void GroupMesh::startRelayTimer() {
  if (postRelayTimer_ || closed_) return;
  const uint32_t delay = manager_->nextRandom() % postRelayIntervalMs_ + postRelayIntervalMs_ / 2;
  postRelayTimer_ = arm(instance_, delay, onRelayTimer, this);
}

bool GroupMesh::post(const uint8_t* data, uint32_t length, bool localOnly) {
  if (closed_ || (length && !data)) return false;
  PostingRecord* post = findOrCreatePost(postingId(data, length), true);
  if (!post) return false;
  if (!(post->flags & PostingRecord::kHasData)) {
    post->data.assign(data, data + length);
    post->flags |= PostingRecord::kHasData;
  }
  if (localOnly) return true;
  announcePost(post);
  return true;
}

bool GroupMesh::receivePost(const uint8_t* data, uint32_t length, GroupNeighbor* from) {
  if (closed_ || (length && !data)) return false;
  PostingRecord* post = findOrCreatePost(postingId(data, length), true);
  if (!post) return false;
  if (from) post->holders.insert(from);
  if (post->flags & PostingRecord::kHasData) return true;
  post->retain();
  const bool accepted = delegate_->onPostingReceived(this, delegateContext_, data, length);
  if (closed_) {
    post->release();
    return false;
  }
  post->data.assign(data, data + length);
  post->flags |= PostingRecord::kHasData;
  if (post->fetchingFrom) post->fetchingFrom->forgetPosting(post);
  if (accepted) announcePost(post);
  post->release();
  return true;
}

void GroupMesh::noteAnnouncedPost(PostingRecord* post) {
  if (closed_ || (post->flags & (PostingRecord::kHasData | PostingRecord::kQueued))) return;
  post->retain();
  postsAwaitingData_.push_back(post);
  post->flags |= PostingRecord::kQueued;
  if (!postFetchTimer_) postFetchTimer_ = arm(instance_, postFetchDelayMs_, onFetchTimer, this);
}

void GroupMesh::onPostFetchEnded(PostingRecord* post) {
  if (closed_ || (post->flags & PostingRecord::kHasData)) return;
  post->flags &= static_cast<uint8_t>(~PostingRecord::kQueued);
  if (!post->holders.empty()) noteAnnouncedPost(post);
}

void GroupMesh::onRelayTimer(CallbackTimer*, uint32_t, RefObject* object) {
  auto* mesh = static_cast<GroupMesh*>(object);
  stopServiceTimer(&mesh->postRelayTimer_);
  auto& list = mesh->postRelayNeighbors_;
  for (auto it = list.begin(); it != list.end(); ++it) {
    GroupNeighbor* n = *it;
    if (!n->hasPostingsToAnnounce()) continue;
    list.erase(it);
    list.push_back(n);
    n->retain();
    n->announcePostings();
    n->release();
    mesh->startRelayTimer();
    return;
  }
}

void GroupMesh::onFetchTimer(CallbackTimer*, uint32_t now, RefObject* object) {
  auto* mesh = static_cast<GroupMesh*>(object);
  stopServiceTimer(&mesh->postFetchTimer_);
  mesh->retain();
  while (!mesh->postsAwaitingData_.empty() && !mesh->closed_) {
    PostingRecord* post = mesh->postsAwaitingData_.front();
    const uint32_t due = post->createdMs + mesh->postFetchDelayMs_;
    if (isBefore(now, due)) {
      mesh->postFetchTimer_ = arm(mesh->instance_, due - now, onFetchTimer, mesh);
      break;
    }
    mesh->postsAwaitingData_.pop_front();
    bool asked = false;
    if (!(post->flags & PostingRecord::kHasData) && !post->fetchingFrom) {
      auto& list = mesh->postFetchNeighbors_;
      for (auto it = list.begin(); it != list.end(); ++it) {
        GroupNeighbor* n = *it;
        if (!post->holders.count(n) || !n->fetchPosting(post)) continue;
        list.erase(it);
        list.push_back(n);
        asked = true;
        break;
      }
    }
    if (!asked && !post->fetchingFrom) post->flags &= static_cast<uint8_t>(~PostingRecord::kQueued);
    post->release();
  }
  mesh->release();
}

void GroupMesh::onExpiryTimer(CallbackTimer*, uint32_t now, RefObject* object) {
  auto* mesh = static_cast<GroupMesh*>(object);
  stopServiceTimer(&mesh->postExpiryTimer_);
  while (!mesh->postsByAge_.empty()) {
    PostingRecord* post = mesh->postsByAge_.front();
    const uint32_t due = post->createdMs + kPostLifetimeMs;
    if (isBefore(now, due)) {
      mesh->postExpiryTimer_ = arm(mesh->instance_, due - now, onExpiryTimer, mesh);
      return;
    }
    mesh->postsByAge_.pop_front();
    if (post->fetchingFrom) post->fetchingFrom->forgetPosting(post);
    for (auto& [id, n] : mesh->neighbors_) n->forgetPosting(post);
    mesh->posts_.erase(post->id);
    post->release();
  }
}

// ---- Object replication ----

void GroupMesh::changeHaveRanges(uint64_t first, uint64_t last, bool add) {
  if (closed_ || last < first) return;
  if (add) {
    have_.addRange(first, last);
    want_.removeRange(first, last);
  } else {
    have_.removeRange(first, last);
  }
  std::vector<GroupNeighbor*> all = ring_;
  for (GroupNeighbor* n : all) n->announceHave(first, last, add);
}

void GroupMesh::changeWantRanges(uint64_t first, uint64_t last, bool add) {
  if (closed_ || last < first) return;
  if (add) {
    want_.addRange(first, last);
    have_.removeRange(first, last);
  } else {
    want_.removeRange(first, last);
  }
  std::vector<GroupNeighbor*> all = ring_;
  for (GroupNeighbor* n : all) n->retain();
  for (GroupNeighbor* n : all) {
    n->updateInterest();
    n->fetchMore();
    n->release();
  }
}

void GroupMesh::onObjectRequest(ReplicationRequest* request) {
  if (closed_) return;
  if (have_.contains(request->index)) {
    const int32_t id = nextRequestId_++;
    if (nextRequestId_ <= 0) nextRequestId_ = 1;
    request->retain();
    pendingRequests_[id] = request;
    delegate_->onObjectRequested(this, delegateContext_, request->index, id);
    return;
  }
  request->answered = true;
  request->neighbor->deny(request->index);
}

void GroupMesh::denyRequest(int32_t requestId) {
  auto it = pendingRequests_.find(requestId);
  if (it == pendingRequests_.end()) return;
  ReplicationRequest* request = it->second;
  pendingRequests_.erase(it);
  request->answered = true;
  request->neighbor->deny(request->index);
  request->release();
}

void GroupMesh::answerRequest(int32_t requestId, const uint8_t* data, uint32_t length) {
  auto it = pendingRequests_.find(requestId);
  if (it == pendingRequests_.end()) return;
  ReplicationRequest* request = it->second;
  pendingRequests_.erase(it);
  request->answered = true;
  request->neighbor->writeObject(request->index, data, length);
  request->release();
}

void GroupMesh::onFetchResult(uint64_t index, const uint8_t* data, uint32_t length) {
  if (closed_ || !inFlight_.contains(index)) return;
  inFlight_.remove(index);
  want_.remove(index);
  if (!delegate_->onFetchResult(this, delegateContext_, index, data, length) && !closed_) want_.add(index);
}

void GroupMesh::onFetchFailed(uint64_t index, GroupNeighbor* from) {
  if (closed_ || !inFlight_.contains(index)) return;
  inFlight_.remove(index);
  delegate_->onFetchFailed(this, delegateContext_, index);
  std::vector<GroupNeighbor*> all = ring_;
  for (GroupNeighbor* n : all) n->retain();
  for (GroupNeighbor* n : all) {
    if (n != from && !closed_) n->fetchMore();
    n->release();
  }
}

void GroupMesh::setReplicationStrategy(int32_t value) {
  strategy_ = value;
  updateRarity();
}

void GroupMesh::updateRarity() {
  if (strategy_ != kRarestFirst) return;
  const uint64_t now = nowMs();
  if (rarityKnown_ && now - lastRarityUpdate_ < kRarityIntervalMs) return;
  rarityKnown_ = true;
  lastRarityUpdate_ = now;
  rarity_.clear();
  for (GroupNeighbor* n : ring_) rarity_.addAll(&n->peerHave());
}

bool GroupMesh::pickFetchIndex(const RangeSet& peerHave, uint64_t* index) {
  RangeSet candidates;
  candidates.addAll(&want_);
  candidates.removeAll(&inFlight_);
  candidates.intersectWith(&peerHave);
  if (candidates.isEmpty()) return false;
  if (strategy_ != kRarestFirst) {
    *index = candidates.lowest();
    return true;
  }
  HandleList counts(retainRef, releaseObject);
  rarity_.countsOver(&candidates, &counts);
  const CountedRange* rarest = nullptr;
  for (int32_t h = counts.next(0); h > 0; h = counts.next(h)) {
    auto* r = static_cast<const CountedRange*>(counts.valueAt(h));
    if (!rarest || r->count < rarest->count) rarest = r;
  }
  *index = rarest ? rarest->low : candidates.lowest();
  return true;
}

// ---- Multicast streams ----

MulticastPublisher* GroupMesh::publishStream() {
  if (closed_) return nullptr;
  std::vector<uint8_t> id(32);
  do {
    if (!manager_->crypto()->randomBytes(id.data(), static_cast<uint32_t>(id.size()))) return nullptr;
  } while (streams_.count(id));
  return publishStream(id);
}

MulticastPublisher* GroupMesh::publishStream(const std::vector<uint8_t>& id) {
  if (closed_ || streams_.count(id)) return nullptr;
  auto* publisher = new MulticastPublisher(this);
  if (!publisher->setStreamId(id)) {
    publisher->close();
    publisher->release();
    return nullptr;
  }
  publisher->retain();
  streams_[id] = publisher;
  publisher->start();
  return publisher;
}

MulticastStream* GroupMesh::addAnnouncedStream(const uint8_t* parameters, uint32_t length) {
  if (closed_) return nullptr;
  auto* subscriber = new MulticastSubscriber(this);
  if (!subscriber->parseParameters(parameters, length)) {
    subscriber->close();
    subscriber->release();
    return nullptr;
  }
  if (MulticastStream* existing = findStream(subscriber->streamId())) {
    subscriber->close();
    subscriber->release();
    return existing;
  }
  // The map holds the stream's one reference.
  streams_[subscriber->streamId()] = subscriber;
  subscriber->retain();
  delegate_->onStreamAdded(this, delegateContext_, subscriber);
  const bool kept = !closed_ && !subscriber->isClosed() && findStream(subscriber->streamId()) == subscriber;
  if (kept) subscriber->start();
  subscriber->release();
  return kept ? subscriber : nullptr;
}

MulticastStream* GroupMesh::findStream(const std::vector<uint8_t>& id) const {
  auto it = streams_.find(id);
  return it == streams_.end() ? nullptr : it->second;
}

void GroupMesh::removeStream(MulticastStream* stream, const std::vector<uint8_t>& id) {
  auto it = streams_.find(id);
  if (it == streams_.end() || it->second != stream) return;
  streams_.erase(it);
  stream->release();
}

// ---- Rates ----

double GroupMesh::postingSendDataRate() const {
  double sum = 0;
  for (const auto& [id, n] : neighbors_) sum += flowRate(n->postingDataSendFlow());
  return sum;
}

double GroupMesh::postingSendControlRate() const {
  double sum = 0;
  for (const auto& [id, n] : neighbors_) sum += flowRate(n->postingControlSendFlow());
  return sum;
}

double GroupMesh::postingReceiveDataRate() const {
  double sum = 0;
  for (const auto& [id, n] : neighbors_) sum += flowRate(n->postingDataReceiveFlow());
  return sum;
}

double GroupMesh::postingReceiveControlRate() const {
  double sum = 0;
  for (const auto& [id, n] : neighbors_) sum += flowRate(n->postingControlReceiveFlow());
  return sum;
}

double GroupMesh::routingSendRate() const {
  double sum = 0;
  for (const auto& [id, n] : neighbors_) sum += flowRate(n->routingSendFlow());
  return sum;
}

double GroupMesh::routingReceiveRate() const {
  double sum = 0;
  for (const auto& [id, n] : neighbors_)
    for (const ReceiveFlow* f : n->routingReceiveFlows()) sum += flowRate(f);
  return sum;
}

double GroupMesh::replicationSendRate() const {
  double sum = 0;
  for (const auto& [id, n] : neighbors_) sum += flowRate(n->replicationSendFlow());
  return sum;
}

double GroupMesh::replicationReceiveRate() const {
  double sum = 0;
  for (const auto& [id, n] : neighbors_) sum += flowRate(n->replicationReceiveFlow());
  return sum;
}

}  // namespace rtmfp
