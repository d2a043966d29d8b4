// The mesh's members and topology: the member table, the ring of neighbours, neighbour selection, the
// topology and member-expiry passes, coverage and the member estimate. The services on top are in
// group_mesh_services.cpp.
#include "net/p2p/rtmfp/group_mesh.h"

#include <netinet/in.h>

#include <algorithm>

#include "net/p2p/rtmfp/crypto_profile.h"
#include "net/p2p/rtmfp/group_neighbor.h"
#include "net/p2p/rtmfp/mesh_manager.h"
#include "net/p2p/rtmfp/multicast_stream.h"
#include "net/p2p/rtmfp/receive_flow.h"
#include "net/p2p/rtmfp/rtmfp_instance.h"
#include "net/p2p/rtmfp/send_flow.h"
#include "net/p2p/rtmfp/socket_address.h"

namespace rtmfp {

namespace {

constexpr uint64_t kHintlessMemberSeconds = 300;

// Clockwise offset of `point` from `origin`.
void clockwise(const UInt256& origin, const UInt256& point, UInt256* out) {
  UInt256::subtract(point, origin, out);
}

}  // namespace

void GroupDelegate::onStreamAdded(GroupMesh*, void*, MulticastStream* stream) {
  stream->close();
}

void GroupDelegate::onObjectRequested(GroupMesh* mesh, void*, uint64_t, int32_t requestId) {
  mesh->denyRequest(requestId);
}

bool MeshMember::isLinkLocal(const SocketAddress* address) {
  if (address->family() != AF_INET6) return false;
  const uint8_t* bytes = address->addressBytes();
  return bytes[0] == 0xfe && (bytes[1] & 0xc0) == 0x80;
}

MeshMember::~MeshMember() {
  releaseObject(neighbor);
  for (SocketAddress* a : addresses) a->release();
}

bool MeshMember::heard(uint64_t time) {
  if ((flags & kHeard) && lastHeard >= time) return false;
  lastHeard = time;
  flags = static_cast<uint8_t>((flags | kHeard) & ~kHintOnly);
  return true;
}

bool MeshMember::addAddress(const SocketAddress* candidate) {
  if (!candidate || MeshMember::isLinkLocal(candidate)) return false;
  for (const SocketAddress* a : addresses)
    if (a->equals(candidate)) return true;
  if (addresses.size() >= kMaxAddresses) return false;
  auto* copy = new SocketAddress;
  copy->assign(*candidate);
  addresses.push_back(copy);
  return true;
}

GroupMesh::GroupMesh(RtmfpInstance* instance, MeshManager* manager, const std::vector<uint8_t>& groupId,
                     const std::vector<uint8_t>* authKey, GroupDelegate* delegate, void* delegateContext)
    : instance_(instance),
      manager_(manager),
      delegate_(delegate),
      delegateContext_(delegateContext),
      groupId_(groupId),
      hasAuthKey_(authKey != nullptr),
      lastTopologyRun_(instance->now() - 1) {
  static GroupDelegate defaults;
  delegate_ = &defaults;
  if (authKey) authKey_ = *authKey;
  // The first coverage is not a change the owner hears of.
  refreshCoverage();
  if (delegate) delegate_ = delegate;
}

void GroupMesh::setDelegate(GroupDelegate* delegate, void* context) {
  static GroupDelegate defaults;
  delegate_ = delegate ? delegate : &defaults;
  delegateContext_ = context;
}

GroupMesh::~GroupMesh() {
  // Closing breaks the cycle with the neighbours, so a mesh that goes is already closed.
  for (auto& [id, member] : members_) member->release();
  for (SocketAddress* a : advertised_) a->release();
}

bool GroupMesh::startTimers() {
  TimerList* timers = instance_->timers();
  topologyTimer_ =
      timers->startCallbackTimer(kTopologyPeriodMs, kTopologyPeriodMs, onTopologyTimer, this, false);
  memberTimer_ = timers->startCallbackTimer(kMemberPeriodMs, kMemberPeriodMs, onMemberTimer, this, false);
  if (topologyTimer_) topologyTimer_->retain();
  if (memberTimer_) memberTimer_->retain();
  return topologyTimer_ && memberTimer_;
}

namespace {
void stopTimer(CallbackTimer** timer) {
  if (!*timer) return;
  (*timer)->cancel();
  (*timer)->release();
  *timer = nullptr;
}
}  // namespace

void GroupMesh::leave() {
  if (closed_ || leaving_) return;
  leaving_ = true;
  delegate_->onMeshClosed(this, delegateContext_);
  close();
}

void GroupMesh::close() {
  if (closed_) return;
  closed_ = true;
  retain();
  std::vector<GroupNeighbor*> all;
  for (auto& [id, n] : neighbors_) {
    n->retain();
    all.push_back(n);
  }
  for (GroupNeighbor* n : all) {
    n->close();
    n->release();
  }
  for (auto& [id, n] : neighbors_) n->release();
  neighbors_.clear();
  for (GroupNeighbor* n : ring_) n->release();
  ring_.clear();
  while (!streams_.empty()) {
    MulticastStream* s = streams_.begin()->second;
    s->retain();
    s->close();
    // A stream that did not remove itself is dropped here, so that the loop ends.
    removeStream(s, s->streamId());
    s->release();
  }
  postFetchNeighbors_.clear();
  postRelayNeighbors_.clear();
  for (auto& [id, post] : posts_) {
    stopTimer(&post->fetchTimer);
    releaseObject(post->fetchingFrom);
    post->fetchingFrom = nullptr;
    post->release();
  }
  posts_.clear();
  for (PostingRecord* post : postsAwaitingData_) post->release();
  postsAwaitingData_.clear();
  postsByAge_.clear();
  for (auto& [id, request] : pendingRequests_) request->release();
  pendingRequests_.clear();
  stopTimer(&postFetchTimer_);
  stopTimer(&postRelayTimer_);
  stopTimer(&postExpiryTimer_);
  stopTimer(&topologyTimer_);
  stopTimer(&memberTimer_);
  manager_->removeMesh(this, groupId_);
  release();
}

const UInt256& GroupMesh::localAddress() const {
  return manager_->localAddress();
}

uint64_t GroupMesh::nowSeconds() const {
  return instance_->secondsTick();
}

uint32_t GroupMesh::nowMs() const {
  return instance_->now();
}

// ---- Members ----

MeshMember* GroupMesh::findMember(const std::vector<uint8_t>& peerId) const {
  auto it = members_.find(peerId);
  return it == members_.end() ? nullptr : it->second;
}

MeshMember* GroupMesh::findOrCreateMember(const std::vector<uint8_t>& peerId, bool create) {
  if (MeshMember* found = findMember(peerId)) return found;
  // Hellos may name any number of members: the table stays bounded.
  if (!create || members_.size() >= kMaxMembers) return nullptr;
  UInt256 address;
  if (!groupAddressOfPeer(manager_->crypto(), peerId.data(), static_cast<uint32_t>(peerId.size()), &address))
    return nullptr;
  auto* member = new MeshMember(peerId, address);
  member->lastHeard = nowSeconds();
  members_[peerId] = member;
  return member;
}

bool GroupMesh::addMember(const std::vector<uint8_t>& peerId, const SocketAddress* const* addresses,
                          int32_t count, int32_t mode) {
  if (closed_) return false;
  MeshMember* member = findOrCreateMember(peerId, true);
  if (!member) return false;
  if (!member->neighbor && member->addresses.empty())
    for (int32_t i = 0; i < count; ++i) member->addAddress(addresses[i]);
  if (!(member->flags & MeshMember::kHeard)) {
    member->flags = static_cast<uint8_t>(mode == 2 ? member->flags | MeshMember::kHintOnly
                                                   : member->flags & ~MeshMember::kHintOnly);
  }
  member->flags = static_cast<uint8_t>(mode == 1 ? member->flags | MeshMember::kAlwaysDesired
                                                 : member->flags & ~MeshMember::kAlwaysDesired);
  if (mode == 2) return true;
  if (UInt256::equals(member->address, localAddress())) return false;
  if (!ensureNeighbor(peerId)) return false;
  GroupNeighbor* neighbor = findNeighbor(peerId);
  if (neighbor && neighbor->mainSendFlow() && neighbor->mainSendFlow()->session())
    for (int32_t i = 0; i < count; ++i)
      instance_->addCandidateAddress(neighbor->mainSendFlow()->session(), addresses[i], 0);
  return true;
}

bool GroupMesh::ensureNeighbor(const std::vector<uint8_t>& peerId) {
  if (closed_) return false;
  if (neighbors_.count(peerId)) return true;
  MeshMember* member = findOrCreateMember(peerId, true);
  if (!member) return false;
  auto* neighbor = new GroupNeighbor(this, peerId, member->address);
  neighbors_[peerId] = neighbor;
  neighbor->retain();
  const bool ok = neighbor->openMainFlow(nullptr);
  neighbor->release();
  return ok;
}

GroupNeighbor* GroupMesh::findNeighbor(const std::vector<uint8_t>& peerId) const {
  auto it = neighbors_.find(peerId);
  return it == neighbors_.end() ? nullptr : it->second;
}

bool GroupMesh::adoptJoinFlow(ReceiveFlow* flow, bool targetMatches) {
  if (closed_) return false;
  std::vector<uint8_t> peerId = farPeerIdOf(flow);
  if (peerId.empty()) return false;
  GroupNeighbor* neighbor = findNeighbor(peerId);
  if (!neighbor) {
    MeshMember* member = findOrCreateMember(peerId, true);
    if (!member) return false;
    neighbor = new GroupNeighbor(this, peerId, member->address);
    neighbors_[peerId] = neighbor;
    neighbor->retain();
    const bool opened = neighbor->openMainFlow(flow);
    neighbor->release();
    if (!opened) return false;
  }
  return targetMatches && neighbor->attachMainFlow(flow);
}

void GroupMesh::onNeighborUp(GroupNeighbor* neighbor) {
  MeshMember* member = findOrCreateMember(neighbor->peerId(), true);
  const uint64_t now = nowSeconds();
  if (member) {
    member->backoff = MeshMember::kInitialBackoff;
    member->lastConnected = now;
    if (!(member->flags & MeshMember::kHeard) || member->lastHeard < now) member->heard(now);
    member->flags |= MeshMember::kHasNeighbor;
    if (member->neighbor != neighbor) {
      neighbor->retain();
      releaseObject(member->neighbor);
      member->neighbor = neighbor;
    }
  }
  auto at = ring_.begin();
  for (; at != ring_.end(); ++at)
    if (!UInt256::isNotCloserClockwise(localAddress(), neighbor->address(), (*at)->address())) break;
  neighbor->retain();
  ring_.insert(at, neighbor);
  if (!closed_) {
    delegate_->onNeighborConnect(
        this, delegateContext_, neighbor->address(),
        neighbor->mainReceiveFlow() ? neighbor->mainReceiveFlow()->farCertificate() : nullptr);
  }
  postFetchNeighbors_.push_back(neighbor);
  postRelayNeighbors_.push_back(neighbor);
  std::vector<MulticastStream*> streams;
  for (auto& [id, s] : streams_) streams.push_back(s);
  for (MulticastStream* s : streams) s->retain();
  for (MulticastStream* s : streams) {
    s->onNeighborJoined(neighbor);
    s->release();
  }
  refreshCoverage();
}

void GroupMesh::onNeighborDown(GroupNeighbor* neighbor, bool wasUp) {
  auto it = neighbors_.find(neighbor->peerId());
  if (it != neighbors_.end() && it->second != neighbor) {
    refreshCoverage();
    return;
  }
  retain();
  neighbor->retain();
  if (it != neighbors_.end()) {
    neighbors_.erase(it);
    neighbor->release();
  }
  MeshMember* member = findMember(neighbor->peerId());
  if (member && member->neighbor == neighbor) {
    member->neighbor = nullptr;
    member->flags &= static_cast<uint8_t>(~MeshMember::kHasNeighbor);
    neighbor->release();
  }
  for (PostingRecord* post : postsByAge_) post->holders.erase(neighbor);
  {
    std::vector<MulticastStream*> streams;
    for (auto& [id, s] : streams_) streams.push_back(s);
    for (MulticastStream* s : streams) s->retain();
    for (MulticastStream* s : streams) {
      s->onNeighborGone(neighbor);
      s->release();
    }
  }
  if (!wasUp) {
    if (member) {
      member->backoff = std::min(member->backoff * 2, MeshMember::kMaxBackoff);
      member->retryTime = nowSeconds();
    }
  } else {
    auto drop = [neighbor](std::deque<GroupNeighbor*>* list) {
      list->erase(std::remove(list->begin(), list->end(), neighbor), list->end());
    };
    drop(&postFetchNeighbors_);
    drop(&postRelayNeighbors_);
    auto r = std::find(ring_.begin(), ring_.end(), neighbor);
    if (r != ring_.end()) {
      ring_.erase(r);
      neighbor->release();
    }
    if (!closed_) {
      delegate_->onNeighborDisconnect(
          this, delegateContext_, neighbor->address(),
          neighbor->mainReceiveFlow() ? neighbor->mainReceiveFlow()->farCertificate() : nullptr);
    }
  }
  refreshCoverage();
  neighbor->release();
  release();
}

void GroupMesh::removeMember(MeshMember* member) {
  auto it = members_.find(member->peerId);
  if (it == members_.end() || it->second != member) return;
  members_.erase(it);
  member->release();
}

void GroupMesh::addAdvertisedAddress(const SocketAddress* address) {
  if (!address) return;
  for (const SocketAddress* a : advertised_)
    if (a->equals(address)) return;
  auto* copy = new SocketAddress;
  copy->assign(*address);
  advertised_.push_back(copy);
}

// ---- Selection ----

bool GroupMesh::eligible(const MeshMember* member, bool connectedOnly) const {
  if (connectedOnly) return member->neighbor && member->neighbor->isJoined();
  return member->neighbor || !member->inBackoff(nowSeconds());
}

void GroupMesh::prune(std::vector<MeshMember*>* list) const {
  const uint64_t now = nowSeconds();
  list->erase(std::remove_if(list->begin(), list->end(),
                             [now](MeshMember* m) {
                               return !m->neighbor && ((m->flags & MeshMember::kHintOnly) ||
                                                       m->lastHeard + kHintlessMemberSeconds < now);
                             }),
              list->end());
}

MeshMember* GroupMesh::nearestMember(const UInt256& point, bool connectedOnly) const {
  MeshMember* best = nullptr;
  UInt256 bestDistance;
  for (const auto& [id, member] : members_) {
    if (!eligible(member, connectedOnly)) continue;
    UInt256 d;
    UInt256::distance(point, member->address, &d);
    if (!best || UInt256::lessThan(d, bestDistance)) {
      best = member;
      bestDistance.assign(d);
    }
  }
  return best;
}

bool GroupMesh::selectNeighbors(MemberSet* out, const UInt256& target, bool connectedOnly) {
  if (!out) return false;
  const bool own = UInt256::equals(target, localAddress());
  const uint32_t quota = randomNeighborCount_;
  if (own) {
    for (const auto& [id, member] : members_)
      if ((member->flags & MeshMember::kAlwaysDesired) && eligible(member, connectedOnly))
        out->insert(member);
    if (pinnedOnly_) return true;
  }
  std::vector<MeshMember*> candidates;
  for (const auto& [id, member] : members_)
    if (eligible(member, connectedOnly) && !UInt256::equals(member->address, localAddress()))
      candidates.push_back(member);
  std::stable_sort(candidates.begin(), candidates.end(), [&target](MeshMember* a, MeshMember* b) {
    return !UInt256::isNotCloserClockwise(target, a->address, b->address);
  });
  if (!own) prune(&candidates);
  if (candidates.empty()) return true;
  std::vector<MeshMember*> copy = candidates;

  int added = 0;
  for (MeshMember* m : candidates) {
    if (added == 3) break;
    if (UInt256::equals(m->address, target)) continue;
    out->insert(m);
    ++added;
  }
  added = 0;
  for (auto it = candidates.rbegin(); it != candidates.rend() && added < 3; ++it) {
    if (UInt256::equals((*it)->address, target)) continue;
    out->insert(*it);
    ++added;
  }

  UInt256 step;
  step.setHalf();
  for (int k = 1; k <= 256; ++k) {
    UInt256 point;
    UInt256::add(target, step, &point);
    MeshMember* nearest = nearestMember(point, connectedOnly);
    if (!nearest || nearest == candidates.front()) break;
    if (!UInt256::equals(nearest->address, localAddress())) out->insert(nearest);
    UInt256 half;
    UInt256::halve(step, &half);
    step.assign(half);
  }

  std::vector<MeshMember*> connected;
  for (const auto& [id, member] : members_)
    if (member->neighbor && member->neighbor->isJoined()) connected.push_back(member);
  std::stable_sort(connected.begin(), connected.end(), [&target](MeshMember* a, MeshMember* b) {
    const uint32_t ra = a->neighbor->srtt(), rb = b->neighbor->srtt();
    if (ra != rb) return ra < rb;
    UInt256 da, db;
    UInt256::distance(target, a->address, &da);
    UInt256::distance(target, b->address, &db);
    return UInt256::lessThan(db, da);
  });
  uint32_t extras = 0;
  for (MeshMember* m : connected) {
    if (extras >= quota) break;
    if (out->count(m)) continue;
    if (m->neighbor->peerOvercrowded() && !(own && manager_->random01() < 0.9)) continue;
    out->insert(m);
    ++extras;
  }

  prune(&copy);
  const size_t c = copy.size(), d = out->size();
  if (c > d) {
    const uint32_t wanted = quota - extras + 1;
    const double probability = static_cast<double>(wanted) / static_cast<double>(c - d);
    uint32_t got = 0;
    for (MeshMember* m : copy) {
      if (got >= wanted) break;
      if (out->count(m)) continue;
      if (manager_->random01() < probability && !(m->neighbor && m->neighbor->peerOvercrowded())) {
        out->insert(m);
        ++got;
      }
    }
  }
  return true;
}

// ---- Passes ----

void GroupMesh::onTopologyTimer(CallbackTimer*, uint32_t, RefObject* mesh) {
  static_cast<GroupMesh*>(mesh)->runTopology(false);
}

void GroupMesh::onMemberTimer(CallbackTimer*, uint32_t, RefObject* mesh) {
  static_cast<GroupMesh*>(mesh)->expireMembers();
}

void GroupMesh::onEarlyHello() {
  if (closed_ || earlyHellos_ >= 2) return;
  ++earlyHellos_;
  runTopology(true);
}

void GroupMesh::runTopology(bool connectOnly) {
  if (closed_) return;
  retain();
  const uint32_t now = nowMs();
  if (!connectOnly && topologyTimer_) {
    const int32_t sinceLast = static_cast<int32_t>(lastTopologyRun_ + kTopologyPeriodMs - now);
    const uint32_t wait = std::min<uint32_t>(std::max<int32_t>(sinceLast, 0), kTopologyPeriodMs);
    topologyTimer_->setDelay(wait + static_cast<uint32_t>(manager_->random01() * kTopologyPeriodMs));
    lastTopologyRun_ = now;
  }
  MemberSet chosen;
  selectNeighbors(&chosen, localAddress(), false);
  std::vector<std::vector<uint8_t>> toConnect;
  for (MeshMember* m : chosen)
    if (!m->neighbor && !UInt256::equals(m->address, localAddress())) toConnect.push_back(m->peerId);
  for (const auto& id : toConnect) ensureNeighbor(id);
  if (connectOnly || closed_) {
    release();
    return;
  }

  std::vector<GroupNeighbor*> connected;
  for (auto& [id, n] : neighbors_)
    if (n->isJoined()) connected.push_back(n);
  const size_t pick = static_cast<size_t>(manager_->random01() * static_cast<double>(ring_.size()));
  if (pick < connected.size()) connected[pick]->sendNeighborHello(true);

  MemberSet desired;
  selectNeighbors(&desired, localAddress(), true);
  std::set<GroupNeighbor*> keep;
  for (MeshMember* m : desired)
    if (m->neighbor) keep.insert(m->neighbor);
  const size_t count = neighbors_.size();
  overcrowded_ = static_cast<double>(keep.size()) * 2.5 < static_cast<double>(count);
  const double closing = keep.size() * 3 < count ? 0.1 : 0.0;
  for (GroupNeighbor* n : connected) n->retain();
  for (GroupNeighbor* n : connected) {
    if (!keep.count(n) && !n->isClosed()) {
      if (manager_->random01() < closing)
        n->pruneIfAged();
      else
        n->sendKeepalive();
    }
    n->release();
  }
  release();
}

void GroupMesh::expireMembers() {
  if (closed_) return;
  std::vector<MeshMember*> idle;
  for (const auto& [id, m] : members_)
    if (!m->neighbor) idle.push_back(m);
  std::stable_sort(idle.begin(), idle.end(),
                   [](MeshMember* a, MeshMember* b) { return a->lastHeard < b->lastHeard; });
  size_t c = idle.size();
  if (c < 20 || c < 2 * neighbors_.size()) c = 0;
  const uint64_t now = nowSeconds();
  const uint64_t limit = (memberExpiryMs_ + 999) / 1000;
  size_t removed = 0;
  for (MeshMember* m : idle) {
    if (m->flags & MeshMember::kAlwaysDesired) continue;
    if (m->lastHeard + limit < now) {
      removeMember(m);
      ++removed;
    } else if (removed < c / 8 && manager_->nextRandom() < MeshManager::randomModulus() / 4) {
      removeMember(m);
      ++removed;
    }
  }
}

// ---- Coverage and estimates ----

void GroupMesh::refreshCoverage() {
  if (closed_) return;
  UInt256 from, to;
  const UInt256& own = localAddress();
  if (receiveMode_ == 0) {
    from.assign(own);
    to.assign(own);
  } else {
    GroupNeighbor* successor = nullptr;
    GroupNeighbor* predecessor = nullptr;
    for (GroupNeighbor* n : ring_)
      if (n->peerNearest()) {
        successor = n;
        break;
      }
    for (auto it = ring_.rbegin(); it != ring_.rend(); ++it)
      if ((*it)->peerNearest()) {
        predecessor = *it;
        break;
      }
    if (successor && predecessor) {
      UInt256 span, half;
      UInt256::subtract(own, predecessor->address(), &span);
      UInt256::halve(span, &half);
      UInt256::subtract(own, half, &from);
      UInt256::subtract(successor->address(), own, &span);
      UInt256::halve(span, &half);
      UInt256::add(own, half, &to);
    } else {
      UInt256 half, one;
      half.setHalf();
      one.setOne();
      UInt256::add(own, half, &from);
      UInt256::subtract(from, one, &to);
    }
  }
  if (UInt256::equals(from, coverageFrom_) && UInt256::equals(to, coverageTo_)) return;
  coverageFrom_.assign(from);
  coverageTo_.assign(to);
  delegate_->onCoverageChanged(this, delegateContext_);
}

void GroupMesh::setReceiveMode(int32_t mode) {
  if (mode != receiveMode_) {
    receiveMode_ = mode;
    for (GroupNeighbor* n : ring_) n->sendModeMessage();
  }
  refreshCoverage();
}

double GroupMesh::estimatedMemberCount() const {
  const size_t n = ring_.size();
  if (n <= 3) return static_cast<double>(n + 1);
  UInt256 arc;
  clockwise(ring_[n - 2]->address(), ring_[1]->address(), &arc);
  const double f = arc.toFraction();
  if (f == 0) return static_cast<double>(n + 1);
  return 4.0 / f + 1.0;
}

}  // namespace rtmfp
