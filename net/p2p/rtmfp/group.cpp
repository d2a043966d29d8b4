#include "net/p2p/rtmfp/group.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

#include "net/p2p/rtmfp/byte_buffer.h"
#include "net/p2p/rtmfp/crypto_profile.h"
#include "net/p2p/rtmfp/endpoint_discriminator.h"
#include "net/p2p/rtmfp/flow_metadata.h"
#include "net/p2p/rtmfp/group_adapters.h"
#include "net/p2p/rtmfp/group_handle.h"
#include "net/p2p/rtmfp/group_manager.h"
#include "net/p2p/rtmfp/group_records.h"
#include "net/p2p/rtmfp/group_specifier.h"
#include "net/p2p/rtmfp/mesh_manager.h"
#include "net/p2p/rtmfp/multicast_stream.h"
#include "net/p2p/rtmfp/receive_flow.h"
#include "net/p2p/rtmfp/rtmfp_instance.h"
#include "net/p2p/rtmfp/send_flow.h"
#include "net/p2p/rtmfp/socket_address.h"
#include "net/p2p/rtmfp/stream_data_channel.h"

namespace rtmfp {

namespace {

constexpr uint32_t kFirstAnnouncementMs = 20;
constexpr uint32_t kQuickAnnouncementMs = 1000;
constexpr uint32_t kSettledAnnouncementMs = 25000;
constexpr uint32_t kPushedBackMs = 15000;
constexpr uint32_t kBroughtForwardMs = 125;
constexpr uint32_t kRequestAnswersToHear = 5;

std::string peerIdTextOf(const Certificate* certificate) {
  uint8_t id[EndpointDiscriminator::kPeerIdSize];
  if (!certificate || !EndpointDiscriminator::peerIdOf(certificate, id)) return {};
  ByteBuffer hex(nullptr, 0, ByteBuffer::kGrowable);
  if (!hex.appendHexOf(id, sizeof id)) return {};
  return std::string(reinterpret_cast<const char*>(hex.data()), hex.length());
}

// The open handles at the time of the call, each retained while `each` runs for it.
template <typename F>
void forEachHandle(const std::vector<GroupHandle*>& handles, F each) {
  std::vector<GroupHandle*> copy(handles);
  for (GroupHandle* h : copy) h->retain();
  for (GroupHandle* h : copy)
    if (h->isOpen()) each(h);
  for (GroupHandle* h : copy) h->release();
}

}  // namespace

Group::Group(GroupMesh* mesh, GroupSocketProvider* provider, const std::vector<uint8_t>& localPeerId,
             bool memberUpdates, bool multicast)
    : mesh_(mesh),
      provider_(provider),
      localPeerId_(localPeerId),
      memberUpdates_(memberUpdates),
      multicast_(multicast),
      flowDelegate_(new GroupFlowDelegate(this)) {
  mesh_->retain();
}

Group::~Group() {
  close();
  flowDelegate_->release();
  mesh_->release();
}

uint32_t Group::random32() {
  uint32_t value = 0;
  mesh_->manager()->crypto()->randomBytes(&value, sizeof value);
  return value;
}

bool Group::setAnnounceKeys(const uint8_t* singleDigest, const std::string& canonicalText) {
  keyed_ = encrypt_.setKey(singleDigest, 0, false) && decrypt_.setKey(singleDigest, 0, true) &&
           tag_.setKey(canonicalText.data(), canonicalText.size());
  return keyed_;
}

void Group::addAddresses(const std::vector<MulticastAddress*>& addresses) {
  if (closed_) return;
  bool added = false;
  for (MulticastAddress* address : addresses) {
    bool known = false;
    for (const MulticastAddress* a : addresses_)
      known = known || MulticastAddress::compare(*a, *address) == 0;
    if (known) continue;
    address->retain();
    addresses_.push_back(address);
    address->registration = static_cast<int32_t>(addresses_.size());
    if (provider_)
      address->socket = provider_->openSocket(address->address(), address->source(), address->registration);
    added = true;
  }
  if (added && memberUpdates_) {
    fastAnnouncements_ = 2;
    scheduleAnnouncement(kFirstAnnouncementMs + random32() % 60);
  }
}

void Group::scheduleAnnouncement(uint32_t delay) {
  if (closed_) return;
  if (!announceTimer_) {
    announceTimer_ = mesh_->instance()->timers()->startCallbackTimer(
        delay, static_cast<int32_t>(kQuickAnnouncementMs), onAnnounceTimer, this, false);
    if (announceTimer_) announceTimer_->retain();
    return;
  }
  announceTimer_->setDelay(delay);
}

bool Group::nextAnnouncement(uint32_t* due) const {
  if (!announceTimer_ || announceTimer_->isCancelled()) return false;
  *due = announceTimer_->due();
  return true;
}

void Group::onAnnounceTimer(CallbackTimer*, uint32_t, RefObject* object) {
  static_cast<Group*>(object)->announce();
}

std::vector<uint8_t> Group::buildAnnouncement() {
  if (!keyed_) return {};
  ByteBuffer plain(nullptr, 0, ByteBuffer::kGrowable);
  appendOption(kPeerId, localPeerId_.data(), static_cast<uint32_t>(localPeerId_.size()), &plain);
  if (fastAnnouncements_ > 0) {
    appendOption(kRequest, nullptr, 0, &plain);
    --fastAnnouncements_;
  }
  const uint32_t padded = (plain.length() + 15) / 16 * 16;
  std::vector<uint8_t> out(padded + kTagSize, 0);
  std::memcpy(out.data(), plain.data(), plain.length());
  uint8_t iv[AesCipher::kBlockSize] = {};
  uint8_t digest[HmacSha256::kSize];
  if (!encrypt_.encryptCbc(iv, out.data(), padded / 16, out.data()) || !tag_.reset() ||
      !tag_.update(out.data(), padded) || !tag_.final(digest))
    return {};
  std::memcpy(out.data() + padded, digest, kTagSize);
  return out;
}

void Group::announce() {
  if (closed_) return;
  retain();
  const std::vector<uint8_t> datagram = buildAnnouncement();
  if (!datagram.empty() && provider_)
    for (const MulticastAddress* a : addresses_)
      if (!a->source() && a->socket >= 0)
        provider_->sendOnSocket(a->socket, datagram.data(), static_cast<uint32_t>(datagram.size()),
                                a->address());
  announcementsToHear_ = 0;
  scheduleAnnouncement(fastAnnouncements_ > 0 ? kQuickAnnouncementMs
                                              : kSettledAnnouncementMs + random32() % 5000);
  release();
}

void Group::receiveDatagram(const uint8_t* bytes, uint32_t length, const SocketAddress* sender) {
  if (closed_ || !keyed_ || !bytes || length < kTagSize || length > kMaxDatagram || (length - kTagSize) % 16)
    return;
  const uint32_t body = length - kTagSize;
  uint8_t digest[HmacSha256::kSize];
  if (!tag_.reset() || !tag_.update(bytes, body) || !tag_.final(digest) ||
      CRYPTO_memcmp(digest, bytes + body, kTagSize) != 0)
    return;
  uint8_t iv[AesCipher::kBlockSize] = {};
  if (body && !decrypt_.decryptCbc(iv, bytes, body / 16, buffer_)) return;
  retain();
  const uint8_t* at = buffer_;
  const uint8_t* end = buffer_ + body;
  bool own = false;
  bool request = false;
  const uint8_t* record = nullptr;
  uint32_t recordLength = 0;
  std::vector<std::pair<const uint8_t*, uint32_t>> fragments;
  while (at < end && !closed_) {
    OptionView option;
    const int n = decodeOption(at, end, &option);
    if (n == 0) break;
    at += n;
    // Padding: zero-length options to the end.
    if (!option.hasType) continue;
    if (option.type == kRequest) {
      request = true;
    } else if (option.type == kStreamParameters) {
      record = option.value;
      recordLength = option.length;
    } else if (option.type == kStreamFragment) {
      fragments.push_back({option.value, option.length});
    } else if (option.type == kStreamRecord && multicast_ && mesh_->streamCount() < kMaxAnnouncedStreams) {
      mesh_->addAnnouncedStream(option.value, option.length);
    } else if (option.type == kPeerId && memberUpdates_) {
      UInt256 address;
      if (!groupAddressOfPeer(mesh_->manager()->crypto(), option.value, option.length, &address)) continue;
      if (UInt256::equals(address, mesh_->localAddress())) {
        own = true;
        continue;
      }
      if (own) continue;
      const std::vector<uint8_t> peerId(option.value, option.value + option.length);
      // Members already known are not counted again when they announce themselves anew.
      const bool known = mesh_->findMember(peerId) != nullptr;
      const int32_t kind = known || announcedMembers_ < kMaxAnnouncedFirstKind ? 0 : 2;
      if (!known) ++announcedMembers_;
      // A datagram without a usable source (0.0.0.0, or a broadcast or multicast one) names the member but
      // gives no address to reach it at.
      const SocketAddress* list[] = {sender};
      mesh_->addMember(peerId, list, sender && sender->isUnicast() ? 1 : 0, kind);
      if (announcementsToHear_ > 0)
        --announcementsToHear_;
      else if (fastAnnouncements_ == 0 && announceTimer_)
        scheduleAnnouncement(kPushedBackMs + random32() % 15000);
    }
  }
  if (request && !own && announceTimer_ && fastAnnouncements_ == 0 && !closed_) {
    scheduleAnnouncement(kBroughtForwardMs + random32() % 375);
    announcementsToHear_ = kRequestAnswersToHear;
  }
  if (record && !fragments.empty() && !closed_) {
    if (MulticastStream* stream = mesh_->addAnnouncedStream(record, recordLength)) {
      stream->retain();
      for (const auto& [bytes, n] : fragments) {
        stream->injectFragment(bytes, n);
        countStreamBytes(stream, n);
      }
      stream->release();
    }
  }
  release();
}

bool Group::openServerChannel(const uint8_t* groupIdDigest, SendFlow* serverFlow) {
  if (closed_ || serverChannel_ || !serverFlow) return false;
  auto* metadata = new FlowMetadata();
  metadata->setKind(FlowMetadata::kGroupControl);
  ByteBuffer option(nullptr, 0, ByteBuffer::kGrowable);
  const bool ok = appendMetadataOption(mesh_->instance()->metadataCodec(), metadata, &option);
  metadata->release();
  if (!ok) return false;
  SendFlow* flow = mesh_->instance()->openFlowOnSession(serverFlow, &option, 65536, 3, this);
  if (!flow) return false;
  flow->setDelegate(flowDelegate_);
  ByteBuffer message(nullptr, 0, ByteBuffer::kGrowable);
  const uint8_t type = 0x01;
  message.appendBytes(&type, 1);
  appendOption(0x15, groupIdDigest, Sha256::kSize, &message);
  if (!flow->write(message.data(), message.length(), nullptr)) {
    flow->close();
    flow->release();
    return false;
  }
  flow->setKind(FlowMetadata::kGroupControl);
  serverChannel_ = flow;
  setServerFlow(serverFlow);
  return true;
}

void Group::setServerFlow(SendFlow* flow) {
  retainObject(flow);
  releaseObject(serverFlow_);
  serverFlow_ = flow;
}

bool Group::takeServerFlow(ReceiveFlow* flow) {
  if (closed_ || !flow->accept(MeshManager::kJoinReceiveBuffer, this, ReceiveFlow::kSequence)) return false;
  flow->retain();
  serverFlows_.push_back(flow);
  if (!serverReturn_) {
    flow->retain();
    serverReturn_ = flow;
  }
  return true;
}

void Group::onIncomingFlow(ReceiveFlow* flow) {
  const FlowMetadata* metadata = flow->metadata();
  if (!metadata) return;
  if (metadata->kind() == FlowMetadata::kGroupControl) takeServerFlow(flow);
  if (metadata->kind() == FlowMetadata::kGroupFlowData && !closed_ &&
      flow->accept(kFeedBuffer, this, ReceiveFlow::kSequence)) {
    flow->retain();
    feedFlows_.push_back(flow);
  }
}

void Group::onFlowMessage(ReceiveFlow* flow, const uint8_t* bytes, uint32_t length) {
  retain();
  if (std::find(serverFlows_.begin(), serverFlows_.end(), flow) != serverFlows_.end()) {
    onServerMessage(bytes, length);
  } else if (std::find(feedFlows_.begin(), feedFlows_.end(), flow) != feedFlows_.end()) {
    bindFeed(flow, bytes, length);
  } else {
    for (auto& [stream, record] : feedRecords_)
      if (record.flow == flow) {
        onFeedMessage(stream, record, bytes, length);
        break;
      }
  }
  release();
}

void Group::bindFeed(ReceiveFlow* flow, const uint8_t* bytes, uint32_t length) {
  feedFlows_.erase(std::find(feedFlows_.begin(), feedFlows_.end(), flow));
  MulticastStream* stream = nullptr;
  if (!closed_ && multicast_ && mesh_->streamCount() < kMaxAnnouncedStreams)
    stream = mesh_->addAnnouncedStream(bytes, length);
  if (!stream || feedRecord(stream)) {
    flow->close();
    flow->release();
    return;
  }
  stream->retain();
  FeedRecord record;
  record.flow = flow;
  feedRecords_.emplace_back(stream, record);
  stream->setServerFetch(kFeedFetchMs);
}

void Group::onFeedMessage(MulticastStream* stream, FeedRecord& record, const uint8_t* bytes,
                          uint32_t length) {
  uint64_t type = 0;
  const int n = decodeVlu(bytes, &type, bytes + length);
  if (n == 0 || closed_) return;
  if (type == kFeedFragment) {
    // A fragment: its flags, then its number.
    uint64_t sequence = 0;
    if (length < static_cast<uint32_t>(n) + 2 || decodeVlu(bytes + n + 1, &sequence, bytes + length) == 0)
      return;
    stream->retain();
    // Numbers the feed passed over are missing here: the stream fetches them in time.
    if (record.highestFragment > 0 && sequence > record.highestFragment + 1) {
      const uint64_t gap = sequence - record.highestFragment - 1;
      const uint64_t from = sequence - std::min<uint64_t>(gap, multicast::kMaxBitmapNumbers);
      for (uint64_t missing = from; missing < sequence; ++missing) stream->noteAvailable(missing);
    }
    stream->injectFragment(bytes + n, length - n);
    record.bytes += length - n;
    record.fragments++;
    record.highestFragment = std::max(record.highestFragment, sequence);
    stream->release();
  } else if (type == kFeedEnd) {
    dropFeed(stream);
  } else if (type == kFeedMissing) {
    uint64_t sequence = 0;
    if (decodeVlu(bytes + n, &sequence, bytes + length) == 0) return;
    stream->retain();
    stream->noteServerLacks(sequence);
    stream->release();
  }
}

bool Group::onStreamFeedRequest(MulticastStream* stream, uint64_t sequence) {
  FeedRecord* record = nullptr;
  for (auto& [s, r] : feedRecords_)
    if (s == stream) record = &r;
  bool sent = false;
  if (record && !closed_) {
    if (!record->reply) {
      record->reply = openReplyFlow(mesh_->instance(), mesh_->instance()->metadataCodec(), record->flow,
                                    StreamDataChannel::kReplyBuffer, StreamDataChannel::kReplyPriority, this);
      if (record->reply) record->reply->setDelegate(flowDelegate_);
    }
    ByteBuffer message(nullptr, 0, ByteBuffer::kGrowable);
    const MessageDeadlines limits{static_cast<int32_t>(kFeedFetchMs), static_cast<int32_t>(kFeedFetchMs)};
    sent = record->reply && record->reply->isOpen() && appendVlu(kFeedRequest, &message) &&
           appendVlu(sequence, &message) && record->reply->write(message.data(), message.length(), &limits);
  }
  if (!sent) stream->setServerFetch(0);
  return sent;
}

void Group::countStreamBytes(MulticastStream* stream, uint32_t bytes) {
  for (auto& [s, meter] : streamMeters_)
    if (s == stream) {
      meter->add(bytes, mesh_->nowMs());
      meter->firstCounter += bytes;
      ++meter->secondCounter;
    }
}

const Group::FeedRecord* Group::feedRecord(const MulticastStream* stream) const {
  for (const auto& [s, record] : feedRecords_)
    if (s == stream) return &record;
  return nullptr;
}

const StreamRateMeter* Group::streamMeter(const MulticastStream* stream) const {
  for (const auto& [s, meter] : streamMeters_)
    if (s == stream) return meter;
  return nullptr;
}

void Group::dropFeed(MulticastStream* stream) {
  for (auto it = feedRecords_.begin(); it != feedRecords_.end(); ++it) {
    if (it->first != stream) continue;
    ReceiveFlow* flow = it->second.flow;
    SendFlow* reply = it->second.reply;
    feedRecords_.erase(it);
    if (reply) {
      reply->close();
      reply->release();
    }
    flow->close();
    flow->release();
    stream->release();
    return;
  }
}

void Group::dropStreamMeter(MulticastStream* stream) {
  for (auto it = streamMeters_.begin(); it != streamMeters_.end(); ++it) {
    if (it->first != stream) continue;
    it->second->release();
    streamMeters_.erase(it);
    stream->release();
    return;
  }
}

void Group::onReceiveFlowClosed(ReceiveFlow* flow) {
  if (auto feed = std::find(feedFlows_.begin(), feedFlows_.end(), flow); feed != feedFlows_.end()) {
    feedFlows_.erase(feed);
    flow->release();
    return;
  }
  for (const auto& [stream, record] : feedRecords_)
    if (record.flow == flow) {
      dropFeed(stream);
      return;
    }
  auto it = std::find(serverFlows_.begin(), serverFlows_.end(), flow);
  if (it == serverFlows_.end()) return;
  serverFlows_.erase(it);
  if (serverReturn_ == flow) {
    serverReturn_->release();
    serverReturn_ = nullptr;
  }
  flow->release();
}

void Group::onSendFlowClosed(SendFlow* flow) {
  // A feed's reply flow ended: its stream asks the server no more.
  for (auto& [stream, record] : feedRecords_)
    if (record.reply == flow) {
      stream->setServerFetch(0);
      record.reply = nullptr;
      flow->release();
      return;
    }
  if (flow != serverChannel_) return;
  serverChannel_->release();
  serverChannel_ = nullptr;
}

void Group::onServerMessage(const uint8_t* bytes, uint32_t length) {
  if (closed_) return;
  uint64_t type = 0;
  const int n = decodeVlu(bytes, &type, bytes + length);
  if (n == 0) return;
  const std::vector<uint8_t> peerId(bytes + n, bytes + length);
  if (type == kBootstrapHint) addPeerById(peerId, 0);
  if (type == kServerPeerId) addPeerById(peerId, 2);
}

bool Group::addPeerById(const std::vector<uint8_t>& peerId, int32_t kind) {
  const SocketAddress* server =
      serverFlow_ && serverFlow_->session() ? serverFlow_->session()->farAddress() : nullptr;
  if (closed_ || !server) return false;
  const SocketAddress* list[] = {server};
  return mesh_->addMember(peerId, list, 1, kind);
}

void Group::setOwner(GroupManager* owner, const std::string& key) {
  owner_ = owner;
  key_ = key;
}

GroupHandle* Group::openHandle(uint8_t capabilities, GroupHandleDelegate* delegate, void* context) {
  if (closed_) return nullptr;
  if (mesh_->delegateContext() != this) mesh_->setDelegate(GroupDelegateAdapter::shared(), this);
  auto* handle = new GroupHandle(this, capabilities, delegate, context);
  handles_.push_back(handle);
  return handle;
}

void Group::removeHandle(GroupHandle* handle) {
  auto it = std::find(handles_.begin(), handles_.end(), handle);
  if (it == handles_.end()) return;
  handles_.erase(it);
  if (!handles_.empty()) return;
  if (owner_) {
    retain();
    owner_->leaveGroup(key_);
    release();
  } else {
    close();
  }
}

void Group::offerStream(MulticastStream* stream) {
  forEachHandle(handles_, [stream](GroupHandle* h) { h->adoptStream(stream); });
}

void Group::onNeighborConnect(const UInt256& address, const Certificate* certificate) {
  const std::string text = GroupHandle::groupAddressText(address);
  const std::string peer = peerIdTextOf(certificate);
  forEachHandle(handles_, [&](GroupHandle* h) { h->notifyNeighborConnect(text, peer); });
}

void Group::onNeighborDisconnect(const UInt256& address, const Certificate* certificate) {
  const std::string text = GroupHandle::groupAddressText(address);
  const std::string peer = peerIdTextOf(certificate);
  forEachHandle(handles_, [&](GroupHandle* h) {
    if (GroupHandleDelegate* d = h->delegate()) d->onNeighborDisconnect(h, h->context(), text, peer);
  });
}

void Group::onCoverageChanged() {
  forEachHandle(handles_, [](GroupHandle* h) {
    if (GroupHandleDelegate* d = h->delegate()) d->onLocalCoverageNotify(h, h->context());
  });
}

void Group::onRoutedMessage(const UInt256& from, bool fromLocal, const uint8_t* data, uint32_t length) {
  const std::string text = GroupHandle::groupAddressText(from);
  forEachHandle(handles_, [&](GroupHandle* h) {
    if (GroupHandleDelegate* d = h->delegate())
      d->onSendToNotify(h, h->context(), text, fromLocal, data, length);
  });
}

bool Group::onFetchStarting(uint64_t index) {
  forEachHandle(handles_, [index](GroupHandle* h) {
    if (GroupHandleDelegate* d = h->delegate()) d->onFetchSendNotify(h, h->context(), index);
  });
  return true;
}

void Group::onFetchFailed(uint64_t index) {
  forEachHandle(handles_, [index](GroupHandle* h) {
    if (GroupHandleDelegate* d = h->delegate()) d->onFetchFailed(h, h->context(), index);
  });
}

void Group::onObjectRequested(uint64_t index, int32_t requestId) {
  bool heard = false;
  forEachHandle(handles_, [&](GroupHandle* h) {
    if (GroupHandleDelegate* d = h->delegate()) {
      heard = true;
      d->onReplicationRequest(h, h->context(), index, requestId);
    }
  });
  if (!heard) mesh_->denyRequest(requestId);
}

bool Group::onFetchResult(uint64_t index, const uint8_t* data, uint32_t length) {
  forEachHandle(handles_, [&](GroupHandle* h) {
    if (GroupHandleDelegate* d = h->delegate()) d->onFetchResult(h, h->context(), index, data, length);
  });
  return true;
}

void Group::onStreamAdded(MulticastStream* stream) {
  if (closed_ || !multicast_) {
    stream->close();
    return;
  }
  const std::vector<uint8_t>& id = stream->streamId();
  const std::string name(id.begin(), id.end());
  if (!streamMeter(stream)) {
    stream->retain();
    streamMeters_.emplace_back(stream, new StreamRateMeter(mesh_->nowMs()));
  }
  forEachHandle(handles_, [&](GroupHandle* h) { h->notifyPublish(name); });
  offerStream(stream);
}

void Group::onMulticastMessage(MulticastStream* stream, const uint8_t* data, uint32_t length,
                               uint64_t firstSequence, uint32_t fragments) {
  forEachHandle(handles_,
                [&](GroupHandle* h) { h->onStreamData(stream, data, length, firstSequence, fragments); });
}

void Group::onMulticastEnded(MulticastStream* stream) {
  const std::vector<uint8_t>& id = stream->streamId();
  const std::string name(id.begin(), id.end());
  stream->retain();
  dropFeed(stream);
  dropStreamMeter(stream);
  forEachHandle(handles_, [&](GroupHandle* h) {
    h->onStreamGone(stream);
    if (GroupHandleDelegate* d = h->delegate()) d->onMulticastUnpublishNotify(h, h->context(), name);
  });
  stream->release();
}

bool Group::onPostingReceived(const uint8_t* data, uint32_t length) {
  forEachHandle(handles_, [&](GroupHandle* h) {
    if (GroupHandleDelegate* d = h->delegate()) d->onPostingNotify(h, h->context(), data, length);
  });
  return true;
}

void Group::close() {
  if (closed_) return;
  closed_ = true;
  owner_ = nullptr;
  flowDelegate_->clear();
  if (mesh_->delegateContext() == this) mesh_->setDelegate(nullptr, nullptr);
  if (serverChannel_) {
    serverChannel_->close();
    serverChannel_->release();
    serverChannel_ = nullptr;
  }
  for (ReceiveFlow* f : serverFlows_) {
    f->close();
    f->release();
  }
  serverFlows_.clear();
  for (ReceiveFlow* f : feedFlows_) {
    f->close();
    f->release();
  }
  feedFlows_.clear();
  while (!feedRecords_.empty()) dropFeed(feedRecords_.front().first);
  while (!streamMeters_.empty()) dropStreamMeter(streamMeters_.front().first);
  releaseObject(serverReturn_);
  serverReturn_ = nullptr;
  releaseObject(serverFlow_);
  serverFlow_ = nullptr;
  if (announceTimer_) {
    announceTimer_->cancel();
    announceTimer_->release();
    announceTimer_ = nullptr;
  }
  for (MulticastAddress* a : addresses_) {
    if (provider_ && a->socket >= 0) provider_->closeSocket(a->socket);
    a->socket = -1;
    a->registration = -1;
    a->release();
  }
  addresses_.clear();
}

}  // namespace rtmfp
