#include "net/p2p/rtmfp/group_handle.h"

#include <cstring>

#include "net/p2p/rtmfp/byte_buffer.h"
#include "net/p2p/rtmfp/group.h"
#include "net/p2p/rtmfp/group_mesh.h"
#include "net/p2p/rtmfp/group_neighbor.h"
#include "net/p2p/rtmfp/group_records.h"
#include "net/p2p/rtmfp/mesh_manager.h"
#include "net/p2p/rtmfp/multicast_stream.h"
#include "net/p2p/rtmfp/receive_flow.h"
#include "net/p2p/rtmfp/rtmfp_instance.h"
#include "net/p2p/rtmfp/send_flow.h"
#include "net/p2p/rtmfp/timer.h"
#include "net/p2p/rtmfp/uint256.h"

namespace rtmfp {

namespace {

// A peer ID text of 64 hexadecimal digits; false for anything else.
bool decodePeerId(const char* text, std::vector<uint8_t>* out) {
  ByteBuffer bytes(nullptr, 0, ByteBuffer::kGrowable);
  if (!text || std::strlen(text) != 64 || !bytes.appendHexText(text)) return false;
  out->assign(bytes.data(), bytes.data() + bytes.length());
  return true;
}

}  // namespace

GroupHandle::GroupHandle(Group* group, uint8_t capabilities, GroupHandleDelegate* delegate, void* context)
    : group_(group),
      context_(context),
      delegate_(delegate),
      flags_(
          static_cast<uint8_t>(kOpen | (capabilities & (kMayPublish | kMayPost | kRouting | kReplication)))) {
  group_->retain();
  readyTimer_ = group_->mesh()->instance()->timers()->startCallbackTimer(0, 0, onReadyTimer, this, false);
  if (readyTimer_) readyTimer_->retain();
}

GroupHandle::~GroupHandle() {
  cancelTimer(&readyTimer_);
  cancelTimer(&playIdleTimer_);
  releaseObject(published_);
  releaseObject(played_);
  group_->release();
}

void GroupHandle::cancelTimer(CallbackTimer** slot) {
  if (!*slot) return;
  (*slot)->cancel();
  (*slot)->release();
  *slot = nullptr;
}

GroupMesh* GroupHandle::mesh() const {
  return group_->mesh();
}

std::string GroupHandle::coverageFromText() const {
  return groupAddressText(mesh()->coverageFrom());
}

std::string GroupHandle::coverageToText() const {
  return groupAddressText(mesh()->coverageTo());
}

void GroupHandle::close() {
  if (!isOpen()) return;
  flags_ &= static_cast<uint8_t>(~kOpen);
  retain();
  stopPublishing();
  play(nullptr);
  cancelTimer(&readyTimer_);
  group_->removeHandle(this);
  release();
}

void GroupHandle::onReadyTimer(CallbackTimer*, uint32_t, RefObject* handle) {
  static_cast<GroupHandle*>(handle)->becomeReady();
}

void GroupHandle::becomeReady() {
  if (isReady() || !isOpen()) return;
  flags_ |= kReady;
  cancelTimer(&readyTimer_);
  retain();
  for (GroupNeighbor* n : std::vector<GroupNeighbor*>(mesh()->ring())) {
    if (!delegate()) break;
    ByteBuffer hex(nullptr, 0, ByteBuffer::kGrowable);
    const std::string peer = hex.appendHexOf(n->peerId().data(), static_cast<uint32_t>(n->peerId().size()))
                                 ? std::string(reinterpret_cast<const char*>(hex.data()), hex.length())
                                 : std::string();
    delegate()->onNeighborConnect(this, context_, groupAddressText(n->address()), peer);
  }
  for (const auto& [id, stream] : mesh()->streams())
    if (delegate()) delegate()->onMulticastPublishNotify(this, context_, std::string(id.begin(), id.end()));
  release();
}

void GroupHandle::notifyNeighborConnect(const std::string& address, const std::string& peerId) {
  // Becoming ready replays every neighbour, this one among them.
  if (!isReady()) return becomeReady();
  if (GroupHandleDelegate* d = delegate()) d->onNeighborConnect(this, context_, address, peerId);
}

void GroupHandle::notifyPublish(const std::string& name) {
  if (!isReady()) return becomeReady();
  if (GroupHandleDelegate* d = delegate()) d->onMulticastPublishNotify(this, context_, name);
}

bool GroupHandle::post(const uint8_t* data, uint32_t length, bool localOnly) {
  if (!isOpen() || !(flags_ & kMayPost)) return false;
  return mesh()->post(data, length, localOnly);
}

bool GroupHandle::parseGroupAddress(const char* text, UInt256* out) {
  if (!text) return false;
  uint8_t bytes[32] = {};
  for (size_t i = 0; text[i] && i < 64; ++i) {
    const int d = hexValue(text[i]);
    if (d < 0) return false;
    bytes[i / 2] = static_cast<uint8_t>(bytes[i / 2] | (i % 2 ? d : d << 4));
  }
  out->fromBytes(bytes);
  return true;
}

std::string GroupHandle::groupAddressText(const UInt256& address) {
  uint8_t bytes[32];
  address.toBytes(bytes);
  ByteBuffer hex(nullptr, 0, ByteBuffer::kGrowable);
  if (!hex.appendHexOf(bytes, sizeof bytes)) return {};
  return std::string(reinterpret_cast<const char*>(hex.data()), hex.length());
}

int GroupHandle::sendToNearest(const uint8_t* data, uint32_t length, const char* destination, const char* low,
                               const char* high) {
  UInt256 to;
  UInt256 rangeLow;
  UInt256 rangeHigh;
  if (!parseGroupAddress(destination, &to)) return -2;
  if ((low == nullptr) != (high == nullptr)) return -2;
  if (low && (!parseGroupAddress(low, &rangeLow) || !parseGroupAddress(high, &rangeHigh))) return -2;
  // Without a range, the whole ring.
  if (!low) rangeHigh.setMaximum();
  if (!isOpen() || !(flags_ & kRouting)) return -2;
  return mesh()->sendToNearest(to, rangeLow, rangeHigh, data, length);
}

int GroupHandle::sendToNeighbor(const uint8_t* data, uint32_t length, int32_t mode) {
  if (!isOpen() || !(flags_ & kRouting)) return -2;
  return mesh()->sendToNeighbor(mode, data, length);
}

bool GroupHandle::changeHaveObjects(uint64_t first, uint64_t last, bool add) {
  if (!isOpen() || !(flags_ & kReplication)) return false;
  mesh()->changeHaveRanges(first, last, add);
  return true;
}

bool GroupHandle::changeWantObjects(uint64_t first, uint64_t last, bool add) {
  if (!isOpen() || !(flags_ & kReplication)) return false;
  mesh()->changeWantRanges(first, last, add);
  return true;
}

bool GroupHandle::writeRequestedObject(int32_t requestId, const uint8_t* data, uint32_t length) {
  if (!isOpen() || !(flags_ & kReplication)) return false;
  mesh()->answerRequest(requestId, data, length);
  return true;
}

bool GroupHandle::denyRequestedObject(int32_t requestId) {
  if (!isOpen() || !(flags_ & kReplication)) return false;
  mesh()->denyRequest(requestId);
  return true;
}

bool GroupHandle::addMember(const char* peerIdText, bool pin) {
  std::vector<uint8_t> id;
  if (!isOpen() || !decodePeerId(peerIdText, &id)) return false;
  return group_->addPeerById(id, pin ? 1 : 0);
}

bool GroupHandle::peerIdToGroupAddress(const char* peerIdText, std::string* out) const {
  std::vector<uint8_t> id;
  UInt256 address;
  if (!decodePeerId(peerIdText, &id) ||
      !groupAddressOfPeer(mesh()->manager()->crypto(), id.data(), static_cast<uint32_t>(id.size()), &address))
    return false;
  *out = groupAddressText(address);
  return true;
}

MulticastStream* GroupHandle::currentStream() const {
  return published_ ? published_ : played_;
}

void GroupHandle::applyParameters(MulticastStream* s) const {
  s->setPushNeighborLimit(pushNeighborLimit_);
  s->setWindowDuration(windowDuration_);
  s->setRelayMarginDuration(relayMarginDuration_);
  s->setAvailabilityUpdatePeriod(availabilityUpdatePeriod_);
  s->setFetchPeriod(fetchPeriod_);
  s->setAvailabilitySendToAll(availabilitySendToAll_);
}

void GroupHandle::setPushNeighborLimit(uint32_t v) {
  pushNeighborLimit_ = v;
  if (MulticastStream* s = currentStream()) s->setPushNeighborLimit(v);
}

void GroupHandle::setWindowDuration(uint32_t v) {
  windowDuration_ = v;
  if (MulticastStream* s = currentStream()) s->setWindowDuration(v);
}

void GroupHandle::setRelayMarginDuration(uint32_t v) {
  relayMarginDuration_ = v;
  if (MulticastStream* s = currentStream()) s->setRelayMarginDuration(v);
}

void GroupHandle::setAvailabilityUpdatePeriod(uint32_t v) {
  availabilityUpdatePeriod_ = v;
  if (MulticastStream* s = currentStream()) s->setAvailabilityUpdatePeriod(v);
}

void GroupHandle::setFetchPeriod(uint32_t v) {
  fetchPeriod_ = v;
  if (MulticastStream* s = currentStream()) s->setFetchPeriod(v);
}

void GroupHandle::setAvailabilitySendToAll(bool v) {
  availabilitySendToAll_ = v;
  if (MulticastStream* s = currentStream()) s->setAvailabilitySendToAll(v);
}

bool GroupHandle::publish(const char* name) {
  stopPublishing();
  play(nullptr);
  if (!(flags_ & kMayPublish) || !isOpen() || !name || !*name) return false;
  MulticastPublisher* publisher = mesh()->publishStream(std::vector<uint8_t>(name, name + std::strlen(name)));
  if (!publisher) return false;
  applyParameters(publisher);
  publisher->setHeartbeat(kPublishHeartbeatMs, true);
  publisher->setIdleLimit(kPublishIdleLimitMs);
  publisher->buildParameters();
  published_ = publisher;
  return true;
}

void GroupHandle::stopPublishing() {
  if (!published_) return;
  MulticastStream* s = published_;
  published_ = nullptr;
  if (MulticastPublisher* p = s->asPublisher()) p->unpublish();
  s->close();
  mesh()->removeStream(s, s->streamId());
  s->release();
}

bool GroupHandle::write(const uint8_t* data, uint32_t length) {
  MulticastPublisher* p = published_ ? published_->asPublisher() : nullptr;
  return p && p->publish(data, length);
}

void GroupHandle::dropPlayed() {
  if (!played_) return;
  releaseObject(played_);
  played_ = nullptr;
}

bool GroupHandle::play(const char* name) {
  stopPublishing();
  cancelTimer(&playIdleTimer_);
  if (played_) {
    dropPlayed();
    flags_ |= kRestarted;
  }
  waiting_ = false;
  wanted_.clear();
  if (!group_->hasMulticast() || !isOpen() || !name) return false;
  wanted_.assign(name, name + std::strlen(name));
  waiting_ = true;
  // A stream of that name already known is adopted now.
  for (const auto& [id, stream] : std::map<std::vector<uint8_t>, MulticastStream*>(mesh()->streams()))
    adoptStream(stream);
  return true;
}

void GroupHandle::adoptStream(MulticastStream* stream) {
  if (!isOpen() || wanted_.empty() || stream->streamId() != wanted_ || played_ == stream) return;
  if (stream->asPublisher()) return;
  dropPlayed();
  stream->retain();
  played_ = stream;
  waiting_ = false;
  flags_ |= kRestarted;
  pushNeighborLimit_ = stream->pushNeighborLimit();
  windowDuration_ = stream->windowDuration();
  relayMarginDuration_ = stream->relayMarginDuration();
  availabilityUpdatePeriod_ = stream->availabilityUpdatePeriod();
  fetchPeriod_ = stream->fetchPeriod();
  availabilitySendToAll_ = stream->availabilitySendToAll();
  if (MulticastSubscriber* s = stream->asSubscriber()) s->activate(MulticastSubscriber::kInOrder);
}

void GroupHandle::onStreamData(MulticastStream* stream, const uint8_t* data, uint32_t length,
                               uint64_t firstSequence, uint32_t fragments) {
  if (stream != played_ || !isOpen()) return;
  retain();
  if (flags_ & kRestarted) {
    flags_ &= static_cast<uint8_t>(~kRestarted);
    if (GroupHandleDelegate* d = delegate()) d->onMulticastReset(this, context_, stream);
  }
  if (GroupHandleDelegate* d = delegate())
    d->onMulticastMessage(this, context_, data, length, firstSequence, fragments);
  if (played_ == stream && isOpen()) {
    const uint32_t delay = stream->windowDuration() + kPlayIdleMarginMs;
    if (!playIdleTimer_) {
      playIdleTimer_ = mesh()->instance()->timers()->startCallbackTimer(delay, 0, onPlayIdle, this, false);
      if (playIdleTimer_) playIdleTimer_->retain();
    } else {
      playIdleTimer_->setDelay(delay);
    }
  }
  release();
}

void GroupHandle::onPlayIdle(CallbackTimer*, uint32_t, RefObject* object) {
  auto* handle = static_cast<GroupHandle*>(object);
  handle->cancelTimer(&handle->playIdleTimer_);
  if (!handle->isOpen() || !handle->played_) return;
  handle->dropPlayed();
  handle->flags_ |= kRestarted;
  handle->waiting_ = true;
}

void GroupHandle::onStreamGone(MulticastStream* stream) {
  if (stream != played_) return;
  flags_ |= kRestarted;
  dropPlayed();
  if (isOpen()) waiting_ = true;
  cancelTimer(&playIdleTimer_);
}

bool GroupHandle::readMulticastInfo(MulticastInfo* info) const {
  const MulticastStream* s = currentStream();
  if (!s) return false;
  *info = MulticastInfo();
  double rates[4];
  s->statistics(rates);
  info->sendDataBytesPerSecond = rates[0];
  info->sendControlBytesPerSecond = rates[1];
  info->receiveDataBytesPerSecond = rates[2];
  info->receiveControlBytesPerSecond = rates[3];
  info->bytesPushedToPeers = s->bytesPushedToPeers;
  info->fragmentsPushedToPeers = s->fragmentsPushedToPeers;
  info->bytesRequestedByPeers = s->bytesRequestedByPeers;
  info->fragmentsRequestedByPeers = s->fragmentsRequestedByPeers;
  info->bytesPushedFromPeers = s->bytesPushedFromPeers;
  info->fragmentsPushedFromPeers = s->fragmentsPushedFromPeers;
  info->bytesRequestedFromPeers = s->bytesRequestedFromPeers;
  info->fragmentsRequestedFromPeers = s->fragmentsRequestedFromPeers;
  // What the server fed, and what came by IP multicast.
  if (const Group::FeedRecord* feed = group_->feedRecord(s)) {
    info->sendControlBytesPerSecondToServer = feed->reply ? feed->reply->throughput() : 0;
    info->receiveDataBytesPerSecondFromServer = feed->flow->throughput();
    info->bytesReceivedFromServer = feed->bytes;
    info->fragmentsReceivedFromServer = feed->fragments;
    info->sendControlBytesPerSecond += info->sendControlBytesPerSecondToServer;
    info->receiveDataBytesPerSecond += info->receiveDataBytesPerSecondFromServer;
  }
  if (const StreamRateMeter* meter = group_->streamMeter(s)) {
    info->receiveDataBytesPerSecondFromIPMulticast = meter->rate(group_->mesh()->nowMs());
    info->bytesReceivedFromIPMulticast = meter->firstCounter;
    info->fragmentsReceivedFromIPMulticast = meter->secondCounter;
    info->receiveDataBytesPerSecond += info->receiveDataBytesPerSecondFromIPMulticast;
  }
  return true;
}

}  // namespace rtmfp
