#include "net/p2p/rtmfp/group_neighbor.h"

#include <netinet/in.h>

#include <algorithm>

#include "net/p2p/rtmfp/byte_buffer.h"
#include "net/p2p/rtmfp/crypto_profile.h"
#include "net/p2p/rtmfp/group_mesh.h"
#include "net/p2p/rtmfp/index_list.h"
#include "net/p2p/rtmfp/mesh_manager.h"
#include "net/p2p/rtmfp/multicast_stream.h"
#include "net/p2p/rtmfp/receive_flow.h"
#include "net/p2p/rtmfp/rtmfp_instance.h"
#include "net/p2p/rtmfp/send_flow.h"
#include "net/p2p/rtmfp/socket_address.h"

namespace rtmfp {

namespace {

constexpr int64_t kSendBufferLimit = 65536;
constexpr uint32_t kLargeReceiveBuffer = 16776192;
constexpr uint64_t kPruneAfterSeconds = 45;
constexpr uint64_t kKeepaliveSeconds = 90;
constexpr uint32_t kRelayCandidateDelayMs = 5000;

void releaseFlow(SendFlow** flow) {
  if (!*flow) return;
  SendFlow* f = *flow;
  *flow = nullptr;
  f->close();
  f->release();
}

void releaseFlow(ReceiveFlow** flow) {
  if (!*flow) return;
  ReceiveFlow* f = *flow;
  *flow = nullptr;
  f->close();
  f->release();
}

// The addresses in the form of an option 10 value: each one's wire encoding, link-local IPv6 left out.
void appendAddresses(const std::vector<const SocketAddress*>& addresses, ByteBuffer* out) {
  for (const SocketAddress* a : addresses) {
    if (!a || MeshMember::isLinkLocal(a) || a->family() == AF_UNSPEC) continue;
    uint8_t encoded[19];
    out->appendBytes(encoded, static_cast<uint32_t>(a->encode(encoded)));
  }
}

// Reads the addresses of an option 10 value into `out` (retained), up to `limit` in all.
void readAddresses(const uint8_t* at, const uint8_t* end, size_t limit, std::vector<SocketAddress*>* out) {
  while (at < end && out->size() < limit) {
    auto* address = new SocketAddress;
    const int n = address->decode(at, end);
    if (n == 0) {
      address->release();
      return;
    }
    at += n;
    if (MeshMember::isLinkLocal(address)) {
      address->release();
      continue;
    }
    out->push_back(address);
  }
}

void releaseAll(std::vector<SocketAddress*>* list) {
  for (SocketAddress* a : *list) a->release();
  list->clear();
}

}  // namespace

ReplicationRequest::ReplicationRequest(GroupNeighbor* n, uint64_t i) : neighbor(n), index(i) {
  neighbor->retain();
}

ReplicationRequest::~ReplicationRequest() {
  neighbor->release();
}

GroupNeighbor::GroupNeighbor(GroupMesh* mesh, const std::vector<uint8_t>& peerId, const UInt256& address)
    : mesh_(mesh), peerId_(peerId), address_(address) {
  mesh_->retain();
  keepaliveTime_ = joinTime_ = mesh_->nowSeconds();
}

GroupNeighbor::~GroupNeighbor() {
  // The mesh closes every neighbour before it lets go of it; what is left here is only released.
  flags_ |= kClosed;
  releaseFlow(&mainSend_);
  releaseFlow(&mainReceive_);
  releaseFlow(&routingSend_);
  for (ReceiveFlow* f : routingReceive_) f->release();
  for (ReceiveFlow* f : multicastReceive_) f->release();
  releaseFlow(&replicationSend_);
  releaseFlow(&replicationReceive_);
  releaseFlow(&postingControlSend_);
  releaseFlow(&postingControlReceive_);
  releaseFlow(&postingDataSend_);
  releaseFlow(&postingDataReceive_);
  for (ReplicationRequest* r : requests_) r->release();
  for (PostingRecord* post : toAnnounce_) post->release();
  if (joinTimer_) {
    joinTimer_->cancel();
    joinTimer_->release();
  }
  releaseObject(observed_);
  mesh_->release();
}

uint32_t GroupNeighbor::srtt() const {
  return mainSend_ ? mainSend_->sessionSrtt() : 0;
}

bool GroupNeighbor::farAddress(SocketAddress* out) const {
  const Flow* flow = mainReceive_ ? static_cast<const Flow*>(mainReceive_) : mainSend_;
  const SocketAddress* far = flow && flow->session() ? flow->session()->farAddress() : nullptr;
  if (!far) return false;
  out->assign(*far);
  return true;
}

// ---- Main flows and joining ----

bool GroupNeighbor::openMainFlow(ReceiveFlow* incoming) {
  if (isClosed()) return false;
  if (mainSend_) return true;
  MeshManager* manager = mesh_->manager();
  std::vector<const SocketAddress*> now;
  std::vector<const SocketAddress*> relayed;
  if (!incoming)
    if (MeshMember* member = mesh_->findMember(peerId_))
      for (const SocketAddress* a : member->addresses) (a->origin() == 3 ? relayed : now).push_back(a);
  mainSend_ = manager->openFlow(groupflow::kMainSignature, incoming, peerId_, now.data(),
                                static_cast<int32_t>(now.size()), kSendBufferLimit, 3, this);
  if (!mainSend_) {
    close();
    return false;
  }
  mainSend_->setKind(groupflow::kMain);
  if (!relayed.empty() && mainSend_->session())
    for (const SocketAddress* a : relayed)
      mesh_->instance()->addCandidateAddress(mainSend_->session(), a, kRelayCandidateDelayMs);
  manager->registerNeighborFlow(this, mainSend_);
  joinTimer_ = mesh_->instance()->timers()->startCallbackTimer(kJoinTimeoutMs, 0, onJoinTimer, this, false);
  if (joinTimer_) joinTimer_->retain();
  mainSend_->wantWritable();
  return true;
}

void GroupNeighbor::onJoinTimer(CallbackTimer*, uint32_t, RefObject* object) {
  auto* neighbor = static_cast<GroupNeighbor*>(object);
  if (!neighbor->isJoined()) neighbor->close();
}

bool GroupNeighbor::attachMainFlow(ReceiveFlow* flow) {
  if (isClosed() || mainReceive_ || !flow) return false;
  flow->retain();
  mainReceive_ = flow;
  flow->setKind(groupflow::kMain);
  flow->setOwnerContext(this);
  tryJoin();
  if (mainSend_) mainSend_->wantWritable();
  return true;
}

bool GroupNeighbor::sendJoin() {
  ByteBuffer message(nullptr, 0, ByteBuffer::kGrowable);
  const uint8_t type = neighbormsg::kJoin;
  bool ok = message.appendBytes(&type, 1);
  const std::vector<uint8_t>& groupId = mesh_->groupId();
  ok = ok && appendOption(0, groupId.data(), static_cast<uint32_t>(groupId.size()), &message);
  if (const std::vector<uint8_t>* key = mesh_->authKey()) {
    uint8_t nonce[256];
    uint8_t digest[32];
    const uint32_t n = mainSend_->farNonce(nonce, sizeof nonce);
    ok =
        ok && n > 0 &&
        mesh_->manager()->crypto()->hmac(key->data(), static_cast<uint32_t>(key->size()), nonce, n, digest) &&
        appendOption(1, digest, sizeof digest, &message);
  }
  ok = ok && appendOption(3, peerId_.data(), static_cast<uint32_t>(peerId_.size()), &message);
  ok = ok && mainSend_->write(message.data(), message.length(), nullptr);
  if (!ok) return false;
  flags_ |= kJoinSent;
  return true;
}

bool GroupNeighbor::onMainFlowWritable() {
  if (isClosed() || !mainSend_) return false;
  retain();
  if (!(flags_ & kJoinSent) && !sendJoin()) {
    close();
    release();
    return false;
  }
  if (mainReceive_ && !(flags_ & kReadySent)) {
    flags_ |= kReadySent;
    const uint8_t ready = neighbormsg::kReady;
    writeMain(&ready, 1);
    sendModeMessage();
  }
  tryJoin();
  release();
  return false;
}

bool GroupNeighbor::tryJoin() {
  if (isJoined() || isClosed() || !mainSend_ || !mainReceive_ || !(flags_ & kJoinSent)) return false;
  flags_ |= kJoined;
  joinTime_ = mesh_->nowSeconds();
  if (joinTimer_) {
    joinTimer_->cancel();
    joinTimer_->release();
    joinTimer_ = nullptr;
  }
  retain();
  mesh_->onNeighborUp(this);
  sendNeighborHello(false);
  if (!mesh_->haveRanges().isEmpty() || !mesh_->wantRanges().isEmpty()) ensureReplicationFlow();
  release();
  return true;
}

bool GroupNeighbor::writeMain(const uint8_t* bytes, uint32_t length) {
  return mainSend_ && mainSend_->write(bytes, length, nullptr);
}

void GroupNeighbor::sendModeMessage() {
  const uint8_t mode = mesh_->receiveModeOf() == 1 ? neighbormsg::kModeNearest : neighbormsg::kModeExact;
  writeMain(&mode, 1);
}

void GroupNeighbor::onMainMessage(const uint8_t* bytes, uint32_t length) {
  if (!(flags_ & kJoinSent) || length == 0 || isClosed()) return;
  retain();
  tryJoin();
  if (MeshMember* member = mesh_->findMember(peerId_)) member->heard(mesh_->nowSeconds());
  switch (bytes[0]) {
    case neighbormsg::kHello:
      readHello(bytes + 1, bytes + length);
      break;
    case neighbormsg::kKeepalive:
      if (isJoined() && mesh_->nowSeconds() >= joinTime_ + kPruneAfterSeconds) {
        MemberSet desired;
        MeshMember* member = mesh_->findMember(peerId_);
        if (!mesh_->selectNeighbors(&desired, mesh_->localAddress(), true) || !member ||
            !desired.count(member))
          close();
      }
      break;
    case neighbormsg::kModeExact:
      flags_ &= static_cast<uint16_t>(~kPeerNearest);
      mesh_->refreshCoverage();
      break;
    case neighbormsg::kModeNearest:
      flags_ |= kPeerNearest;
      mesh_->refreshCoverage();
      break;
    default:
      break;
  }
  release();
}

// ---- Hellos ----

bool GroupNeighbor::sendNeighborHello(bool refresh) {
  if (!isJoined() || isClosed()) return false;
  ByteBuffer message(nullptr, 0, ByteBuffer::kGrowable);
  const uint8_t type = neighbormsg::kHello;
  message.appendBytes(&type, 1);
  if (refresh) appendOption(neighbormsg::kHelloRefresh, nullptr, 0, &message);
  if (mesh_->overcrowded()) appendOption(neighbormsg::kHelloOvercrowded, nullptr, 0, &message);
  SocketAddress seen;
  if (farAddress(&seen)) {
    seen.setOrigin(2);
    uint8_t encoded[19];
    appendOption(neighbormsg::kHelloObserved, encoded, static_cast<uint32_t>(seen.encode(encoded)), &message);
  }
  {
    ByteBuffer own(nullptr, 0, ByteBuffer::kGrowable);
    std::vector<const SocketAddress*> list(mesh_->advertisedAddresses().begin(),
                                           mesh_->advertisedAddresses().end());
    appendAddresses(list, &own);
    if (own.length()) appendOption(neighbormsg::kHelloAddresses, own.data(), own.length(), &message);
  }
  appendVlu(0, &message);
  // The members nearest to the peer's place, so that it finds its own ring neighbours.
  MemberSet advertised;
  mesh_->selectNeighbors(&advertised, address_, true);
  const uint64_t now = mesh_->nowSeconds();
  int32_t written = 0;
  for (MeshMember* member : advertised) {
    if (written >= kMaxHelloMembers) break;
    if (member->peerId == peerId_) continue;
    appendVlu(member->peerId.size(), &message);
    message.appendBytes(member->peerId.data(), static_cast<uint32_t>(member->peerId.size()));
    appendVlu(now > member->lastHeard ? now - member->lastHeard : 0, &message);
    std::vector<const SocketAddress*> list;
    SocketAddress far;
    if (member->neighbor && member->neighbor->farAddress(&far)) list.push_back(&far);
    for (const SocketAddress* a : member->addresses)
      if (list.size() < MeshMember::kMaxAddresses && !(list.size() && list[0]->equals(a))) list.push_back(a);
    ByteBuffer addresses(nullptr, 0, ByteBuffer::kGrowable);
    appendAddresses(list, &addresses);
    if (addresses.length())
      appendOption(neighbormsg::kHelloAddresses, addresses.data(), addresses.length(), &message);
    appendVlu(0, &message);
    ++written;
  }
  return writeMain(message.data(), message.length());
}

void GroupNeighbor::readHello(const uint8_t* at, const uint8_t* end) {
  bool answerWanted = false;
  std::vector<SocketAddress*> peerAddresses;
  {
    auto* seen = new SocketAddress;
    if (farAddress(seen)) {
      seen->setOrigin(2);
      peerAddresses.push_back(seen);
    } else {
      seen->release();
    }
  }
  bool ended = false;
  while (at < end) {
    OptionView option;
    const int n = decodeOption(at, end, &option);
    if (n == 0) break;
    at += n;
    if (!option.hasType) {
      ended = true;
      break;
    }
    switch (option.type) {
      case neighbormsg::kHelloRefresh:
        answerWanted = true;
        break;
      case neighbormsg::kHelloAddresses:
        readAddresses(option.value, option.value + option.length, MeshMember::kMaxAddresses, &peerAddresses);
        break;
      case neighbormsg::kHelloObserved: {
        auto* observed = new SocketAddress;
        if (observed->decode(option.value, option.value + option.length)) {
          releaseObject(observed_);
          observed_ = observed;
        } else {
          observed->release();
        }
        break;
      }
      case neighbormsg::kHelloOvercrowded:
        flags_ |= kPeerOvercrowded;
        break;
      default:
        break;
    }
  }
  if (MeshMember* self = mesh_->findMember(peerId_))
    for (SocketAddress* a : peerAddresses) self->addAddress(a);
  releaseAll(&peerAddresses);
  const uint64_t now = mesh_->nowSeconds();
  const uint64_t expiry = (mesh_->memberExpiryMs() + 999) / 1000;
  for (int32_t entries = 0; ended && at < end && entries < kMaxHelloMembers; ++entries) {
    uint32_t idLength = 0;
    int n = decodeVluLength(at, &idLength, end);
    if (n == 0) break;
    std::vector<uint8_t> id(at + n, at + n + idLength);
    at += n + idLength;
    uint64_t age = 0;
    n = decodeVlu(at, &age, end);
    if (n == 0) break;
    at += n;
    std::vector<SocketAddress*> addresses;
    bool listEnded = false;
    while (at < end) {
      OptionView option;
      n = decodeOption(at, end, &option);
      if (n == 0) break;
      at += n;
      if (!option.hasType) {
        listEnded = true;
        break;
      }
      if (option.type == neighbormsg::kHelloAddresses)
        readAddresses(option.value, option.value + option.length, MeshMember::kMaxAddresses, &addresses);
    }
    if (!listEnded) {
      releaseAll(&addresses);
      break;
    }
    if (age <= expiry && id.size() == EndpointDiscriminator::kPeerIdSize) {
      MeshMember* member = mesh_->findOrCreateMember(id, true);
      const uint64_t heardAt = now > age + 1 ? now - (age + 1) : 0;
      if (member && !UInt256::equals(member->address, mesh_->localAddress()) && member->heard(heardAt))
        for (SocketAddress* a : addresses) member->addAddress(a);
    }
    releaseAll(&addresses);
  }
  retain();
  if (answerWanted) sendNeighborHello(false);
  mesh_->onEarlyHello();
  release();
}

void GroupNeighbor::sendKeepalive() {
  const uint64_t now = mesh_->nowSeconds();
  if (!isJoined() || now < keepaliveTime_ + kKeepaliveSeconds) return;
  keepaliveTime_ = now;
  const uint8_t keepalive = neighbormsg::kKeepalive;
  writeMain(&keepalive, 1);
}

bool GroupNeighbor::pruneIfAged() {
  if (mesh_->nowSeconds() < joinTime_ + kPruneAfterSeconds) return false;
  close();
  return true;
}

// ---- Other flows ----

SendFlow* GroupNeighbor::openAnswering(uint64_t signature, int32_t priority) {
  if (!isJoined() || isClosed() || !mainReceive_) return nullptr;
  SendFlow* flow = mesh_->manager()->openFlow(signature, mainReceive_, peerId_, nullptr, 0, kSendBufferLimit,
                                              priority, this);
  return flow;
}

bool GroupNeighbor::acceptFlow(ReceiveFlow* flow, uint64_t kind, uint32_t capacity, bool networkOrder) {
  if (isClosed()) return false;
  tryJoin();
  if (!isJoined()) return false;
  flow->setKind(kind);
  return flow->accept(capacity, this, networkOrder ? ReceiveFlow::kNetwork : ReceiveFlow::kSequence);
}

bool GroupNeighbor::attachRoutingFlow(ReceiveFlow* flow) {
  if (!acceptFlow(flow, groupflow::kRouting, kLargeReceiveBuffer, false)) return false;
  flow->retain();
  routingReceive_.push_back(flow);
  return true;
}

bool GroupNeighbor::attachReplicationFlow(ReceiveFlow* flow) {
  if (replicationReceive_ || !acceptFlow(flow, groupflow::kReplication, kLargeReceiveBuffer, false))
    return false;
  flow->retain();
  flow->setRateWindow(30000);
  replicationReceive_ = flow;
  ensureReplicationFlow();
  return true;
}

bool GroupNeighbor::attachPostingControlFlow(ReceiveFlow* flow) {
  if (postingControlReceive_ || !acceptFlow(flow, groupflow::kPostingControl, kLargeReceiveBuffer, false))
    return false;
  flow->retain();
  postingControlReceive_ = flow;
  return true;
}

bool GroupNeighbor::attachPostingDataFlow(ReceiveFlow* flow) {
  if (postingDataReceive_ || !acceptFlow(flow, groupflow::kPostingData, kLargeReceiveBuffer, true))
    return false;
  flow->retain();
  postingDataReceive_ = flow;
  return true;
}

bool GroupNeighbor::attachMulticastFlow(ReceiveFlow* flow) {
  if (!acceptFlow(flow, groupflow::kMulticastControlIn, MeshManager::kJoinReceiveBuffer, false)) return false;
  flow->retain();
  multicastReceive_.push_back(flow);
  return true;
}

void GroupNeighbor::onMulticastAnnounce(ReceiveFlow* flow, const uint8_t* bytes, uint32_t length) {
  auto it = std::find(multicastReceive_.begin(), multicastReceive_.end(), flow);
  if (it == multicastReceive_.end()) return;
  multicastReceive_.erase(it);
  retain();
  MulticastStream* stream =
      isClosed() || mesh_->isClosed() ? nullptr : mesh_->addAnnouncedStream(bytes, length);
  MulticastNeighborState* state = stream && !stream->isClosed() ? stream->stateFor(this, true) : nullptr;
  if (!state || !state->attachControlFlow(flow)) {
    flow->close();
  } else {
    state->openControlFlow();
  }
  flow->release();
  release();
}

bool GroupNeighbor::sendRouted(const uint8_t* bytes, uint32_t length) {
  if (!routingSend_) {
    routingSend_ = openAnswering(groupflow::kRoutingSignature, 2);
    if (!routingSend_) return false;
    routingSend_->setKind(groupflow::kRouting);
  }
  return routingSend_->write(bytes, length, nullptr);
}

void GroupNeighbor::onRoutingMessage(const uint8_t* bytes, uint32_t length) {
  if (isClosed()) return;
  retain();
  mesh_->onRoutedFromNeighbor(bytes, length);
  release();
}

// ---- Object replication ----

bool GroupNeighbor::ensureReplicationFlow() {
  if (replicationSend_) return true;
  replicationSend_ = openAnswering(groupflow::kReplicationSignature, 0);
  if (!replicationSend_) return false;
  replicationSend_->setKind(groupflow::kReplication);
  if (!mesh_->haveRanges().isEmpty()) {
    ByteBuffer message(nullptr, 0, ByteBuffer::kGrowable);
    const uint8_t type = neighbormsg::kHaveAdd;
    message.appendBytes(&type, 1);
    if (appendIndexList(mesh_->haveRanges(), &message)) writeReplication(message.data(), message.length());
  }
  updateInterest();
  return true;
}

bool GroupNeighbor::writeReplication(const uint8_t* bytes, uint32_t length) {
  return ensureReplicationFlow() && replicationSend_->write(bytes, length, nullptr);
}

void GroupNeighbor::sendReplicationByte(uint8_t type) {
  writeReplication(&type, 1);
}

void GroupNeighbor::sendReplicationIndex(uint8_t type, uint64_t index) {
  uint8_t message[1 + 10];
  message[0] = type;
  const int n = encodeVlu(index, message + 1);
  writeReplication(message, static_cast<uint32_t>(1 + n));
}

void GroupNeighbor::announceHave(uint64_t first, uint64_t last, bool add) {
  if (!isJoined() || isClosed()) return;
  ByteBuffer message(nullptr, 0, ByteBuffer::kGrowable);
  const uint8_t type = add ? neighbormsg::kHaveAdd : neighbormsg::kHaveRemove;
  message.appendBytes(&type, 1);
  if (appendIndexRange(first, last, &message)) writeReplication(message.data(), message.length());
}

void GroupNeighbor::updateInterest() {
  if (!isJoined() || isClosed()) return;
  RangeSet common;
  common.addAll(&peerHave_);
  common.intersectWith(&mesh_->wantRanges());
  const bool interested = !common.isEmpty();
  if (interested == bool(flags_ & kInterested)) return;
  flags_ = static_cast<uint16_t>(interested ? flags_ | kInterested : flags_ & ~kInterested);
  sendReplicationByte(interested ? neighbormsg::kInterested : neighbormsg::kNotInterested);
}

void GroupNeighbor::onPeerHaveChanged() {
  updateInterest();
  fetchMore();
}

void GroupNeighbor::fetchMore() {
  if (!isJoined() || isClosed() || !(flags_ & kUnchokedByPeer)) return;
  if (requested_.valueCount() < kMaxOutstanding) mesh_->updateRarity();
  retain();
  while (!isClosed() && !mesh_->isClosed() && requested_.valueCount() < kMaxOutstanding) {
    uint64_t index = 0;
    if (!mesh_->pickFetchIndex(peerHave_, &index)) break;
    if (!mesh_->delegate()->onFetchStarting(mesh_, mesh_->delegateContext(), index)) break;
    requested_.add(index);
    mesh_->fetchesInFlight().add(index);
    sendReplicationIndex(neighbormsg::kRequest, index);
  }
  release();
}

void GroupNeighbor::onReplicationMessage(const uint8_t* bytes, uint32_t length) {
  if (isClosed() || length == 0) return;
  retain();
  const uint8_t* end = bytes + length;
  uint64_t index = 0;
  const bool hasIndex = length > 1 && decodeVlu(bytes + 1, &index, end) > 0;
  switch (bytes[0]) {
    case neighbormsg::kHaveAdd:
    case neighbormsg::kHaveRemove: {
      RangeSet changed;
      readIndexList(bytes + 1, end, &changed);
      if (bytes[0] == neighbormsg::kHaveAdd) {
        // A peer's have set stays bounded however it fragments it.
        if (peerHave_.rangeCount() + changed.rangeCount() <= kMaxPeerHaveRanges) peerHave_.addAll(&changed);
      } else {
        peerHave_.removeAll(&changed);
      }
      onPeerHaveChanged();
      break;
    }
    case neighbormsg::kInterested:
      flags_ |= kPeerInterested;
      break;
    case neighbormsg::kNotInterested:
      flags_ &= static_cast<uint16_t>(~kPeerInterested);
      break;
    case neighbormsg::kChoke:
      flags_ &= static_cast<uint16_t>(~kUnchokedByPeer);
      break;
    case neighbormsg::kUnchoke:
      flags_ |= kUnchokedByPeer;
      fetchMore();
      break;
    case neighbormsg::kObject:
      if (hasIndex && requested_.contains(index)) {
        requested_.remove(index);
        const int n = decodeVlu(bytes + 1, &index, end);
        mesh_->onFetchResult(index, bytes + 1 + n, static_cast<uint32_t>(length - 1 - n));
        fetchMore();
      }
      break;
    case neighbormsg::kDenied:
      if (hasIndex && requested_.contains(index)) {
        requested_.remove(index);
        mesh_->onFetchFailed(index, this);
        fetchMore();
      }
      break;
    case neighbormsg::kRequest:
      if (!hasIndex) break;
      if (!(flags_ & kUnchokedPeer) || requests_.size() >= kMaxQueuedRequests) {
        sendReplicationIndex(neighbormsg::kDenied, index);
        break;
      }
      requests_.push_back(new ReplicationRequest(this, index));
      if (!(flags_ & kAwaitingAnswer) && ensureReplicationFlow()) replicationSend_->wantWritable();
      break;
    default:
      break;
  }
  release();
}

bool GroupNeighbor::serveNextRequest() {
  if (isClosed() || (flags_ & kAwaitingAnswer) || requests_.empty()) return false;
  ReplicationRequest* request = requests_.front();
  requests_.pop_front();
  flags_ |= kAwaitingAnswer;
  retain();
  mesh_->onObjectRequest(request);
  request->release();
  // An answer given at once lets the next request go out in this same notification (a request made here
  // would be cleared by the flow when this call answers false).
  const bool again = !isClosed() && !(flags_ & kAwaitingAnswer) && !requests_.empty();
  release();
  return again;
}

void GroupNeighbor::writeObject(uint64_t index, const uint8_t* bytes, uint32_t length) {
  if (isClosed()) return;
  ByteBuffer message(nullptr, 0, ByteBuffer::kGrowable);
  const uint8_t type = neighbormsg::kObject;
  message.appendBytes(&type, 1);
  appendVlu(index, &message);
  if (length) message.appendBytes(bytes, length);
  writeReplication(message.data(), message.length());
  flags_ &= static_cast<uint16_t>(~kAwaitingAnswer);
  if (!requests_.empty() && replicationSend_) replicationSend_->wantWritable();
}

void GroupNeighbor::deny(uint64_t index) {
  if (isClosed()) return;
  sendReplicationIndex(neighbormsg::kDenied, index);
  flags_ &= static_cast<uint16_t>(~kAwaitingAnswer);
  if (++denials_ >= kDenialsBeforeChoke && (flags_ & kUnchokedPeer)) {
    choke();
    return;
  }
  if (!requests_.empty() && replicationSend_) replicationSend_->wantWritable();
}

void GroupNeighbor::unchoke() {
  if (isClosed() || (flags_ & kUnchokedPeer) || !ensureReplicationFlow()) return;
  sendReplicationByte(neighbormsg::kUnchoke);
  flags_ |= kUnchokedPeer;
  denials_ = 0;
}

void GroupNeighbor::choke() {
  if (isClosed() || !(flags_ & kUnchokedPeer)) return;
  sendReplicationByte(neighbormsg::kChoke);
  flags_ &= static_cast<uint16_t>(~kUnchokedPeer);
  while (!requests_.empty()) {
    ReplicationRequest* request = requests_.front();
    requests_.pop_front();
    request->answered = true;
    sendReplicationIndex(neighbormsg::kDenied, request->index);
    request->release();
  }
}

void GroupNeighbor::endReplication(bool reportFailed) {
  RangeSet failed;
  failed.addAll(&requested_);
  requested_.clear();
  if (!reportFailed) return;
  struct Report {
    GroupMesh* mesh;
    GroupNeighbor* from;
    static bool each(uint64_t value, void* data) {
      auto* r = static_cast<Report*>(data);
      r->mesh->onFetchFailed(value, r->from);
      return true;
    }
  } report{mesh_, this};
  failed.forEachValue(Report::each, &report);
}

// ---- Posting ----

void GroupNeighbor::queuePosting(PostingRecord* post) {
  if (isClosed() || post->holders.count(this) || toAnnounce_.count(post)) return;
  post->retain();
  toAnnounce_.insert(post);
}

int GroupNeighbor::announcePostings() {
  if (isClosed()) return 0;
  if (!postingControlSend_) {
    postingControlSend_ = openAnswering(groupflow::kPostingControlSignature, 1);
    if (postingControlSend_) postingControlSend_->setKind(groupflow::kPostingControl);
  }
  if (!postingDataSend_) {
    postingDataSend_ = openAnswering(groupflow::kPostingDataSignature, 1);
    if (postingDataSend_) postingDataSend_->setKind(groupflow::kPostingData);
  }
  std::vector<uint8_t> ids{neighbormsg::kPostingHave};
  int handled = 0;
  PostingSet queued;
  queued.swap(toAnnounce_);
  for (PostingRecord* post : queued) {
    if ((post->flags & PostingRecord::kHasData) && !post->holders.count(this)) {
      if (post->data.size() > 2 * PostingRecord::kIdSize) {
        ids.insert(ids.end(), post->id.begin(), post->id.end());
      } else if (postingDataSend_) {
        postingDataSend_->write(post->data.data(), static_cast<uint32_t>(post->data.size()), nullptr);
      }
      ++handled;
    }
    post->release();
  }
  if (ids.size() > 1 && postingControlSend_)
    postingControlSend_->write(ids.data(), static_cast<uint32_t>(ids.size()), nullptr);
  return handled;
}

bool GroupNeighbor::fetchPosting(PostingRecord* post) {
  if (isClosed() || post->fetchingFrom) return false;
  if (!postingControlSend_) {
    postingControlSend_ = openAnswering(groupflow::kPostingControlSignature, 1);
    if (!postingControlSend_) return false;
    postingControlSend_->setKind(groupflow::kPostingControl);
  }
  std::vector<uint8_t> message{neighbormsg::kPostingRequest};
  message.insert(message.end(), post->id.begin(), post->id.end());
  MessageDeadlines deadlines{5000, -2};
  if (!postingControlSend_->write(message.data(), static_cast<uint32_t>(message.size()), &deadlines))
    return false;
  retain();
  post->fetchingFrom = this;
  post->fetchTimer =
      mesh_->instance()->timers()->startCallbackTimer(srtt() + 10000, 0, onPostingFetchTimer, post, false);
  if (post->fetchTimer) post->fetchTimer->retain();
  post->retain();
  pendingFetches_.insert(post);
  return true;
}

void GroupNeighbor::onPostingFetchTimer(CallbackTimer*, uint32_t, RefObject* object) {
  auto* post = static_cast<PostingRecord*>(object);
  GroupNeighbor* from = post->fetchingFrom;
  if (!from) return;
  GroupMesh* mesh = from->mesh_;
  post->retain();
  mesh->retain();
  from->clearFetchWait(post);
  mesh->onPostFetchEnded(post);
  mesh->release();
  post->release();
}

void GroupNeighbor::clearFetchWait(PostingRecord* post) {
  if (post->fetchingFrom != this) return;
  if (post->fetchTimer) {
    post->fetchTimer->cancel();
    post->fetchTimer->release();
    post->fetchTimer = nullptr;
  }
  post->fetchingFrom = nullptr;
  if (pendingFetches_.erase(post)) post->release();
  release();
}

void GroupNeighbor::forgetPosting(PostingRecord* post) {
  if (toAnnounce_.erase(post)) post->release();
  clearFetchWait(post);
}

void GroupNeighbor::onPostingControl(const uint8_t* bytes, uint32_t length) {
  if (isClosed() || length == 0) return;
  retain();
  const uint8_t type = bytes[0];
  const uint8_t* at = bytes + 1;
  const uint32_t rest = length - 1;
  if (type == neighbormsg::kPostingHave) {
    for (uint32_t i = 0; i + PostingRecord::kIdSize <= rest && !mesh_->isClosed();
         i += PostingRecord::kIdSize) {
      PostingRecord* post =
          mesh_->findOrCreatePost(std::vector<uint8_t>(at + i, at + i + PostingRecord::kIdSize), true);
      if (!post) break;
      post->holders.insert(this);
      mesh_->noteAnnouncedPost(post);
    }
  } else if (rest >= PostingRecord::kIdSize) {
    PostingRecord* post =
        mesh_->findOrCreatePost(std::vector<uint8_t>(at, at + PostingRecord::kIdSize), false);
    if (type == neighbormsg::kPostingRequest) {
      if (post && (post->flags & PostingRecord::kHasData)) {
        if (!postingDataSend_) {
          postingDataSend_ = openAnswering(groupflow::kPostingDataSignature, 1);
          if (postingDataSend_) postingDataSend_->setKind(groupflow::kPostingData);
        }
        MessageDeadlines deadlines{static_cast<int32_t>(srtt() + 5000), -2};
        if (postingDataSend_)
          postingDataSend_->write(post->data.data(), static_cast<uint32_t>(post->data.size()), &deadlines);
      } else if (postingControlSend_ ||
                 (postingControlSend_ = openAnswering(groupflow::kPostingControlSignature, 1))) {
        postingControlSend_->setKind(groupflow::kPostingControl);
        std::vector<uint8_t> message{neighbormsg::kPostingNotFound};
        message.insert(message.end(), at, at + PostingRecord::kIdSize);
        postingControlSend_->write(message.data(), static_cast<uint32_t>(message.size()), nullptr);
      }
    } else if (post && (type == neighbormsg::kPostingFetchEnd || type == neighbormsg::kPostingNotFound)) {
      if (type == neighbormsg::kPostingNotFound) post->holders.erase(this);
      if (post->fetchingFrom == this) {
        post->retain();
        clearFetchWait(post);
        mesh_->onPostFetchEnded(post);
        post->release();
      }
    }
  }
  release();
}

void GroupNeighbor::onPostingData(const uint8_t* bytes, uint32_t length) {
  if (isClosed()) return;
  retain();
  mesh_->receivePost(bytes, length, this);
  release();
}

// ---- Closing ----

void GroupNeighbor::onFlowClosed(const void* flow, bool) {
  if (isClosed()) return;
  for (auto it = multicastReceive_.begin(); it != multicastReceive_.end(); ++it) {
    if (*it == flow) {
      ReceiveFlow* f = *it;
      multicastReceive_.erase(it);
      f->release();
      return;
    }
  }
  for (auto it = routingReceive_.begin(); it != routingReceive_.end(); ++it) {
    if (*it == flow) {
      ReceiveFlow* f = *it;
      routingReceive_.erase(it);
      f->release();
      return;
    }
  }
  close();
}

void GroupNeighbor::close() {
  if (isClosed()) return;
  const bool wasUp = isJoined();
  flags_ |= kClosed;
  retain();
  if (joinTimer_) {
    joinTimer_->cancel();
    joinTimer_->release();
    joinTimer_ = nullptr;
  }
  if (mainSend_) mesh_->manager()->unregisterNeighborFlow(mainSend_);
  releaseFlow(&mainSend_);
  releaseFlow(&mainReceive_);
  releaseFlow(&routingSend_);
  for (ReceiveFlow* f : routingReceive_) {
    f->close();
    f->release();
  }
  routingReceive_.clear();
  for (ReceiveFlow* f : multicastReceive_) {
    f->close();
    f->release();
  }
  multicastReceive_.clear();
  releaseFlow(&replicationSend_);
  for (ReplicationRequest* r : requests_) r->release();
  requests_.clear();
  endReplication(!mesh_->isClosed());
  releaseFlow(&replicationReceive_);
  releaseFlow(&postingControlSend_);
  releaseFlow(&postingControlReceive_);
  releaseFlow(&postingDataSend_);
  releaseFlow(&postingDataReceive_);
  std::vector<PostingRecord*> fetching(pendingFetches_.begin(), pendingFetches_.end());
  for (PostingRecord* post : fetching) {
    post->retain();
    clearFetchWait(post);
    mesh_->onPostFetchEnded(post);
    post->release();
  }
  for (PostingRecord* post : toAnnounce_) post->release();
  toAnnounce_.clear();
  mesh_->onNeighborDown(this, wasUp);
  release();
}

}  // namespace rtmfp
