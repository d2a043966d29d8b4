// The endpoint: its tables, the receive path (session ID, decryption, header), the packet builder, the
// per-interface transmit schedulers, the work dispatcher, its timers, opening flows and shutdown.
#include "net/p2p/rtmfp/rtmfp_instance.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "net/p2p/rtmfp/endpoint_discriminator.h"
#include "net/p2p/rtmfp/receive_flow.h"
#include "net/p2p/rtmfp/send_flow.h"

namespace rtmfp {

namespace {

// Opening flows by the order they were opened in, whatever their addresses.
bool openingOrderLess(const void* a, const void* b) {
  return static_cast<const SendFlow*>(static_cast<const RefObject*>(a))->openingOrder() <
         static_cast<const SendFlow*>(static_cast<const RefObject*>(b))->openingOrder();
}

// Takes a snapshot of a set, so that the callbacks may change it.
void snapshot(const SortedSet* set, HandleList* list) {
  set->copyTo(list);
}

}  // namespace

// ---- InterfaceScheduler ----

InterfaceScheduler::InterfaceScheduler(RtmfpInstance* instance, int32_t kind)
    : instance_(instance), kind_(kind) {
  for (int i = 0; i < 8; ++i) {
    queues_[i] = new HandleList(retainRef, releaseObject);
    members_[i] = new SortedSet(identityLess, identityEqual, nullptr, nullptr);
  }
}

InterfaceScheduler::~InterfaceScheduler() {
  for (int i = 0; i < 8; ++i) {
    members_[i]->clear();
    members_[i]->release();
    delete queues_[i];
  }
}

bool InterfaceScheduler::schedule(SessionBase* session, int32_t priority) {
  if (!session || priority < 0 || priority > 7) return false;
  if (!members_[priority]->contains(session)) {
    if (!members_[priority]->insert(session)) return false;
    if (queues_[priority]->append(session) < 0) {
      members_[priority]->remove(session);
      return false;
    }
  }
  instance_->host()->requestTransmit(interfaceId_);
  return true;
}

int InterfaceScheduler::transmit() {
  bool stop = false, pending = false;
  for (int32_t priority = 7; priority >= 0; --priority) {
    HandleList* queue = queues_[priority];
    if (queue->count() == 0) continue;
    if (stop) {
      pending = true;
      continue;
    }
    bool sent = false;
    while (queue->count()) {
      const int32_t handle = queue->firstHandle();
      auto* session = static_cast<SessionBase*>(queue->valueAt(handle));
      session->retain();
      const int result = session->transmit(interfaceId_, priority);
      if (result == 2) {
        // Sessions of one priority take turns.
        if (queue->isValid(handle) && queue->valueAt(handle) == session) queue->moveToBack(handle);
        session->release();
        return 2;
      }
      if (queue->isValid(handle) && queue->valueAt(handle) == session) {
        members_[priority]->remove(session);
        queue->remove(handle);
      }
      session->release();
      if (result == 1) {
        sent = true;
        break;
      }
    }
    if (queue->count()) pending = true;
    if (sent || queue->count()) stop = true;
  }
  return pending ? 2 : stop ? 1 : 0;
}

// ---- RtmfpInstance ----

RtmfpInstance::RtmfpInstance(InstanceHost* host, InstanceDelegate* delegate, CryptoProfile* crypto,
                             FlowMetadataCodec* codec)
    : host_(host),
      delegate_(delegate),
      crypto_(crypto),
      codec_(codec),
      sessions_(retainRef, releaseObject),
      interfaces_(retainRef, releaseObject),
      pending_(retainRef, releaseObject),
      reassembly_(new ByteBuffer(nullptr, 0)) {
  // A collaborator missing or a random source that fails leaves nothing that could work safely.
  if (!host || !delegate || !crypto || !codec) std::abort();
  if (!crypto->randomBytes(cookieSecret_, sizeof cookieSecret_) ||
      !crypto->randomBytes(nonce_, sizeof nonce_))
    std::abort();
  tags_ = new SortedMap(byteBufferLess, byteBufferEqual);
  epds_ = new SortedMap(byteBufferLess, byteBufferEqual);
  addresses_ = new SortedMap(socketAddressLess, socketAddressEqual);
  peers_ = new SortedMap(byteBufferLess, byteBufferEqual);
  openingFlows_ = new SortedSet(openingOrderLess, identityEqual, retainRef, releaseObject);
  timers_ = new TimerList(this);
  startup_ = new StartupSession(this);
  secondsTimer_ = timers_->startCallbackTimer(1000, 1000, onSecondsTimer, this, false);
  lastActivity_ = host_->now() - 1;
  timers_->startCallbackTimer(kQuietTransmissionMs, 5000, onTransmissionKeepalive, this, false);
}

void RtmfpInstance::onTransmissionKeepalive(CallbackTimer* timer, uint32_t now, RefObject* object) {
  auto* instance = static_cast<RtmfpInstance*>(object);
  if (now - instance->lastActivity_ < kQuietTransmissionMs) {
    timer->setDue(instance->lastActivity_ + kQuietTransmissionMs);
    return;
  }
  struct Oldest {
    Session* session = nullptr;
    static bool visit(const void*, RefObject* value, void* data) {
      auto* oldest = static_cast<Oldest*>(data);
      auto* session = static_cast<Session*>(value);
      if (session->isOpen() && !session->hasDataOutstanding() &&
          (!oldest->session || isBefore(session->lastSendTime(), oldest->session->lastSendTime())))
        oldest->session = session;
      return true;
    }
  } oldest;
  instance->addresses_->forEach(Oldest::visit, &oldest);
  if (oldest.session) oldest.session->sendKeepalive();
}

RtmfpInstance::~RtmfpInstance() {
  shutdown(Session::CloseKind::kAbort);
  // Sessions still lingering are ended now: nothing will serve their timers.
  HandleList left(retainRef, releaseObject);
  left.appendAll(&sessions_);
  sessions_.clear();
  left.clear();
  startup_->clear();
  openingFlows_->clear();
  pending_.clear();
  while (timers_->count()) timers_->firstTimer()->cancel();
  interfaces_.clear();
  tags_->release();
  epds_->release();
  addresses_->release();
  peers_->release();
  openingFlows_->release();
  startup_->release();
  timers_->release();
  reassembly_->release();
}

void RtmfpInstance::onSecondsTimer(CallbackTimer*, uint32_t, RefObject* object) {
  ++static_cast<RtmfpInstance*>(object)->secondsTick_;
}

int32_t RtmfpInstance::addInterface(int32_t kind) {
  auto* scheduler = new InterfaceScheduler(this, kind);
  const int32_t id = interfaces_.append(scheduler);
  // The handle is the interface ID, known only once inserted.
  scheduler->setInterfaceId(id);
  scheduler->release();
  return id;
}

void RtmfpInstance::forEachInterface(void (*fn)(int32_t interfaceId, void* data), void* data) const {
  for (int32_t h = interfaces_.next(0); h > 0; h = interfaces_.next(h)) fn(h, data);
}

Session* RtmfpInstance::sessionById(uint32_t id) const {
  if (id == 0 || id > INT32_MAX || !sessions_.isValid(static_cast<int32_t>(id))) return nullptr;
  return static_cast<Session*>(sessions_.valueAt(static_cast<int32_t>(id)));
}

// ---- Receiving ----

void RtmfpInstance::receivePacket(const uint8_t* bytes, uint32_t length, const SocketAddress* from,
                                  int32_t interfaceId) {
  if (!bytes || length < 4 || !from) return;
  uint8_t head[12] = {};
  std::memcpy(head, bytes, std::min<uint32_t>(length, sizeof head));
  const uint32_t id = readSessionId(head) ^ readSessionId(head + 4) ^ readSessionId(head + 8);
  SessionBase* target = id == 0 ? static_cast<SessionBase*>(startup_) : sessionById(id);
  if (!target) return;
  // Larger than the plaintext area: no packet of this protocol, dropped before any work.
  if (length - 4 > kPlainSize) return;
  target->retain();
  uint32_t plainLength = 0;
  if (!crypto_->decodePacket(target->packetCrypto(), bytes + 4, length - 4, plain_, kPlainSize,
                             &plainLength)) {
    target->holdStartupPacket(from, interfaceId, bytes, length);
    target->release();
    return;
  }
  ReceivedPacket packet;
  uint32_t at = 1;
  bool whole = plainLength >= 1;
  if (whole) {
    packet.flags = plain_[0];
    if (packet.flags & packet::kTimestamp) {
      whole = plainLength >= at + 2;
      if (whole) packet.timestamp = static_cast<uint16_t>(plain_[at] << 8 | plain_[at + 1]);
      at += 2;
    }
    if (whole && (packet.flags & packet::kTimestampEcho)) {
      whole = plainLength >= at + 2;
      if (whole) packet.echo = static_cast<uint16_t>(plain_[at] << 8 | plain_[at + 1]);
      at += 2;
    }
  }
  if (whole) {
    packet.chunks = plain_ + at;
    packet.length = plainLength - at;
    target->receive(packet, from, interfaceId);
  }
  target->release();
}

// ---- Building ----

void RtmfpInstance::beginPacket(uint32_t space, bool startupMode) {
  // Room in front for the flags byte, the timestamp and the echo.
  buildStart_ = 8;
  buildLength_ = 0;
  buildStartup_ = startupMode;
  buildSpace_ = std::min(startupMode ? kStartupSpace : space, kPlainSize - buildStart_ - 16);
  packetOpen_ = true;
}

uint32_t RtmfpInstance::chunkRoom() const {
  return packetOpen_ ? buildSpace_ - buildLength_ : 0;
}

bool RtmfpInstance::writeChunk(uint8_t type, const uint8_t* body, uint32_t length) {
  if (!packetOpen_ || (length && !body) || length > 0xffff || 3 + length > buildSpace_ - buildLength_)
    return false;
  uint8_t* at = plain_ + buildStart_ + buildLength_;
  at[0] = type;
  at[1] = static_cast<uint8_t>(length >> 8);
  at[2] = static_cast<uint8_t>(length);
  if (length) std::memcpy(at + 3, body, length);
  buildLength_ += 3 + length;
  return true;
}

bool RtmfpInstance::finishPacket(const PacketHeader& header, SessionCrypto* crypto, uint32_t sessionId) {
  if (!packetOpen_) return false;
  packetOpen_ = false;
  uint8_t flags = header.flags;
  if (buildStartup_) flags = static_cast<uint8_t>((flags & ~packet::kModeMask) | packet::kModeStartup);
  uint32_t start = buildStart_;
  if (flags & packet::kTimestampEcho) {
    start -= 2;
    plain_[start] = static_cast<uint8_t>(header.echo >> 8);
    plain_[start + 1] = static_cast<uint8_t>(header.echo);
  }
  if (flags & packet::kTimestamp) {
    const uint32_t ticks = host_->now() / 4;
    start -= 2;
    plain_[start] = static_cast<uint8_t>(ticks >> 8);
    plain_[start + 1] = static_cast<uint8_t>(ticks);
  }
  plain_[--start] = flags;
  uint32_t encoded = 0;
  if (!crypto_->encodePacket(crypto, plain_ + start, buildStart_ + buildLength_ - start, output_ + 4,
                             kOutputSize, &encoded))
    return false;
  outputLength_ = encoded + 4;
  // The session ID scrambled with the first two words of the encrypted part (zero words where it is shorter).
  uint8_t words[8] = {};
  std::memcpy(words, output_ + 4, std::min<uint32_t>(encoded, 8));
  for (int i = 0; i < 4; ++i)
    output_[i] = static_cast<uint8_t>((sessionId >> (8 * i)) ^ words[i] ^ words[4 + i]);
  return true;
}

bool RtmfpInstance::finishAndSend(const PacketHeader& header, SessionCrypto* crypto, uint32_t farSessionId,
                                  const SocketAddress* address, int32_t interfaceId) {
  if (!address || !interfaces_.isValid(interfaceId)) {
    packetOpen_ = false;
    return false;
  }
  if (!finishPacket(header, crypto, farSessionId)) return false;
  auto* scheduler = static_cast<InterfaceScheduler*>(interfaces_.valueAt(interfaceId));
  host_->sendPacket(output_, outputLength_, address, scheduler->kind());
  return true;
}

bool RtmfpInstance::sendChunk(Session* session, uint8_t type, const uint8_t* body, uint32_t length,
                              const SocketAddress* address, int32_t interfaceId) {
  startup_->enqueue(type, body, length, session, session ? session->farSessionId() : 0, interfaceId, address,
                    false);
  return true;
}

// ---- Scheduling, timers and work ----

bool RtmfpInstance::scheduleSession(Session* session, int32_t priority, int32_t interfaceId) {
  return scheduleOn(session, priority, interfaceId);
}

bool RtmfpInstance::scheduleOn(SessionBase* session, int32_t priority, int32_t interfaceId) {
  if (!interfaces_.isValid(interfaceId)) return false;
  return static_cast<InterfaceScheduler*>(interfaces_.valueAt(interfaceId))->schedule(session, priority);
}

bool RtmfpInstance::transmit(int32_t interfaceId) {
  if (!interfaces_.isValid(interfaceId)) return false;
  auto* scheduler = static_cast<InterfaceScheduler*>(interfaces_.valueAt(interfaceId));
  scheduler->retain();
  const int result = scheduler->transmit();
  scheduler->release();
  if (result != 0) lastActivity_ = now();
  return result == 2;
}

uint32_t RtmfpInstance::waitTime(bool waiting) {
  waiting_ = waiting;
  uint32_t due = 0;
  if (waiting) wakeDeadline_ = timers_->nextDue(&due) ? due : now() + kMaxWait;
  return timers_->timeUntilNext(kMaxWait);
}

void RtmfpInstance::runTimers() {
  waiting_ = false;
  timers_->runDue();
}

void RtmfpInstance::scheduleChanged() {
  uint32_t due = 0;
  if (!waiting_ || !timers_->nextDue(&due) || !isBefore(due, wakeDeadline_)) return;
  wakeDeadline_ = due;
  host_->wake(due);
}

void RtmfpInstance::postWork(int32_t type, RefObject* object, void* context) {
  if (object) pending_.append(object);
  host_->postWork(type, object, context);
}

void RtmfpInstance::postJob(int32_t type, KeyingJob* job) {
  postWork(type, job);
}

void RtmfpInstance::doWork(int32_t type, RefObject* object) {
  if (object) {
    const int32_t handle = pending_.find(object);
    // Work the endpoint did not post (or already ran) is ignored.
    if (handle < 0) return;
    object->retain();
    pending_.remove(handle);
  }
  switch (type) {
    case work::kSendFlowWritable:
      if (object) static_cast<SendFlow*>(object)->notifyWritable();
      break;
    case work::kReceiveFlowDelivery:
      if (object) static_cast<ReceiveFlow*>(object)->deliverAfterOrderChange();
      break;
    case work::kClosed:
      host_->closed();
      break;
    case work::kSessionAddressChanged:
      if (object) static_cast<Session*>(object)->notifyFlowsMoved();
      break;
    default:
      if (object && type >= 1 && type <= 10) static_cast<KeyingJob*>(object)->run(type);
      break;
  }
  releaseObject(object);
}

// ---- Sessions and lookup tables ----

Session* RtmfpInstance::newSession() {
  if (closing_) return nullptr;
  auto* session = new Session(this, 0);
  const int32_t id = sessions_.append(session);
  session->release();
  if (id < 0) return nullptr;
  session->setNearSessionId(static_cast<uint32_t>(id));
  return session;
}

void RtmfpInstance::removeSession(Session* session) {
  const uint32_t id = session->nearSessionId();
  if (sessionById(id) != session) return;
  sessions_.remove(static_cast<int32_t>(id));
  testClosed();
}

ByteBuffer* RtmfpInstance::newTag(Session* session) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    uint8_t bytes[16];
    if (!crypto_->randomBytes(bytes, sizeof bytes)) return nullptr;
    auto* tag = new ByteBuffer(bytes, sizeof bytes);
    if (!tags_->find(tag) && tags_->set(session, tag)) return tag;
    tag->release();
  }
  return nullptr;
}

Session* RtmfpInstance::sessionForTag(const uint8_t* tag, uint32_t length) const {
  ByteBuffer key(tag, length);
  return static_cast<Session*>(tags_->find(&key));
}

void RtmfpInstance::forgetTag(Session* session, const ByteBuffer* tag) {
  if (tag && tags_->find(tag) == session) tags_->remove(tag);
}

Session* RtmfpInstance::sessionForEpd(const ByteBuffer* epd) const {
  return epd ? static_cast<Session*>(epds_->find(epd)) : nullptr;
}

void RtmfpInstance::registerEpd(Session* session, ByteBuffer* epd) {
  if (epd && !epds_->find(epd)) epds_->set(session, epd);
}

void RtmfpInstance::forgetEpd(Session* session, const ByteBuffer* epd) {
  if (epd && epds_->find(epd) == session) epds_->remove(epd);
}

Session* RtmfpInstance::openSessionAt(const SocketAddress* address) const {
  return address ? static_cast<Session*>(addresses_->find(address)) : nullptr;
}

void RtmfpInstance::registerAddress(Session* session, const SocketAddress* address) {
  if (!address) return;
  auto* key = new SocketAddress();
  key->assign(*address);
  addresses_->set(session, key);
  key->release();
}

void RtmfpInstance::forgetAddress(Session* session, const SocketAddress* address) {
  if (address && addresses_->find(address) == session) addresses_->remove(address);
}

Session* RtmfpInstance::openingSessionWithAddress(const SocketAddress* address) const {
  for (int32_t h = sessions_.next(0); h > 0; h = sessions_.next(h)) {
    auto* session = static_cast<Session*>(sessions_.valueAt(h));
    const Session::State state = session->state();
    if ((state == Session::kHelloSent || state == Session::kKeyingSent) && session->hasAddress(address))
      return session;
  }
  return nullptr;
}

void RtmfpInstance::onSessionClosing(Session* session) {
  forgetPeer(session);
  if (session->state() == Session::kOpenFailed) onSessionFailed(session);
}

ByteBuffer* RtmfpInstance::peerIdOf(const Session* session) {
  uint8_t peerId[EndpointDiscriminator::kPeerIdSize];
  if (!session->farCertificate() || !EndpointDiscriminator::peerIdOf(session->farCertificate(), peerId))
    return nullptr;
  return new ByteBuffer(peerId, sizeof peerId);
}

void RtmfpInstance::registerPeer(Session* session, ByteBuffer* peerId) {
  if (!peerId) return;
  auto* set = static_cast<SortedSet*>(peers_->find(peerId));
  if (!set) {
    set = new SortedSet(identityLess, identityEqual, retainRef, releaseObject);
    const bool stored = peers_->set(set, peerId);
    set->release();
    if (!stored) return;
  }
  set->insert(session);
}

void RtmfpInstance::forgetPeer(Session* session) {
  ByteBuffer* peerId = peerIdOf(session);
  if (!peerId) return;
  auto* set = static_cast<SortedSet*>(peers_->find(peerId));
  if (set) {
    set->remove(session);
    if (set->count() == 0) peers_->remove(peerId);
  }
  peerId->release();
}

Session* RtmfpInstance::findSessionByPeerId(const uint8_t* peerId, uint32_t length) const {
  if (!peerId || length != EndpointDiscriminator::kPeerIdSize) return nullptr;
  const ByteBuffer key(peerId, length);
  auto* set = static_cast<SortedSet*>(peers_->find(&key));
  return set ? static_cast<Session*>(set->first()) : nullptr;
}

void RtmfpInstance::onSessionOpened(Session* session) {
  ByteBuffer* id = peerIdOf(session);
  registerPeer(session, id);
  offerToOpeningFlows(session, nullptr, id);
  releaseObject(id);
}

void RtmfpInstance::onSessionKeying(Session* session, Session* other) {
  ByteBuffer* id = peerIdOf(session);
  offerToOpeningFlows(session, other, id);
  releaseObject(id);
}

void RtmfpInstance::offerToOpeningFlows(Session* session, Session* other, const ByteBuffer* peerId) {
  HandleList flows(retainRef, releaseObject);
  snapshot(openingFlows_, &flows);
  for (int32_t h = flows.next(0); h > 0; h = flows.next(h))
    static_cast<SendFlow*>(flows.valueAt(h))->onSessionOpened(session, other, peerId, session->farAddress());
}

void RtmfpInstance::onSessionFailed(Session* session) {
  HandleList flows(retainRef, releaseObject);
  snapshot(openingFlows_, &flows);
  for (int32_t h = flows.next(0); h > 0; h = flows.next(h))
    static_cast<SendFlow*>(flows.valueAt(h))->onSessionFailed(session);
}

void RtmfpInstance::onForwardedHello(const uint8_t* epd, uint32_t epdLength,
                                     const SocketAddress* replyAddress, const uint8_t* tag,
                                     uint32_t tagLength) {
  startup_->onHello(epd, epdLength, tag, tagLength, replyAddress, -1, true);
}

// ---- Flows ----

FlowSession* RtmfpInstance::findSessionForPeer(const ByteBuffer* epd, const SocketAddress* const* addresses,
                                               int32_t count) {
  if (epd) {
    EndpointDiscriminator wanted;
    if (wanted.parse(epd->data(), epd->length()) && wanted.fingerprint())
      return findSessionByPeerId(wanted.fingerprint()->data(), wanted.fingerprint()->length());
    // A discriminator without a peer ID (a hostname, say) is matched against each open session's certificate.
    for (int32_t h = sessions_.next(0); h > 0; h = sessions_.next(h)) {
      auto* session = static_cast<Session*>(sessions_.valueAt(h));
      if (session->isOpen() && session->matchesEpd(epd)) return session;
    }
    return nullptr;
  }
  for (int32_t i = 0; i < count; ++i) {
    Session* session = openSessionAt(addresses[i]);
    if (session && session->isOpen()) return session;
  }
  return nullptr;
}

FlowSession* RtmfpInstance::openingSession(const ByteBuffer* epd, const SocketAddress* address) {
  if (closing_) return nullptr;
  Session* session = epd ? sessionForEpd(epd) : openingSessionWithAddress(address);
  if (session && (session->state() == Session::kHelloSent || session->state() == Session::kKeyingSent))
    return session;
  session = newSession();
  if (!session) return nullptr;
  ByteBuffer* copy = epd ? new ByteBuffer(epd->data(), epd->length()) : nullptr;
  session->openAsInitiator(copy);
  releaseObject(copy);
  return session->state() == Session::kHelloSent ? session : nullptr;
}

void RtmfpInstance::addCandidateAddress(FlowSession* session, const SocketAddress* address, uint32_t delay) {
  if (session && address) static_cast<Session*>(session)->addCandidateAddress(address, delay);
}

SendFlow* RtmfpInstance::openFlow(const SocketAddress* const* addresses, int32_t count, uint32_t step,
                                  const uint8_t* epd, uint32_t epdLength, const ByteBuffer* metadataOption,
                                  int64_t sendBufferLimit, int32_t priority, void* ownerContext) {
  if (closing_ || (count > 0 && !addresses) || (!epd && count <= 0)) return nullptr;
  ByteBuffer* epdBuffer = epd ? new ByteBuffer(epd, epdLength) : nullptr;
  auto* flow = new SendFlow(this, ownerContext, epdBuffer, metadataOption, sendBufferLimit, priority);
  releaseObject(epdBuffer);
  flow->setOpeningOrder(++openedFlows_);
  openingFlows_->insert(flow);
  flow->setHandedToOwner();
  flow->start(addresses, count, 0, step);
  return flow;
}

SendFlow* RtmfpInstance::openFlowOnSession(const Flow* flow, const ByteBuffer* metadataOption,
                                           int64_t sendBufferLimit, int32_t priority, void* ownerContext) {
  if (closing_ || !flow || flow->host() != this || !flow->session() || !flow->session()->isOpen())
    return nullptr;
  auto* opened = new SendFlow(this, ownerContext, nullptr, metadataOption, sendBufferLimit, priority);
  opened->setHandedToOwner();
  if (!opened->attach(flow->session())) {
    opened->release();
    return nullptr;
  }
  return opened;
}

void RtmfpInstance::probeOpenSessions() {
  HandleList all(retainRef, releaseObject);
  all.appendAll(&sessions_);
  for (int32_t h = all.next(0); h > 0; h = all.next(h)) {
    auto* session = static_cast<Session*>(all.valueAt(h));
    if (session->isOpen()) session->sendKeepalive();
  }
}

// ---- Shutdown ----

void RtmfpInstance::shutdown(Session::CloseKind kind) {
  closing_ = true;
  HandleList all(retainRef, releaseObject);
  all.appendAll(&sessions_);
  for (int32_t h = all.next(0); h > 0; h = all.next(h)) static_cast<Session*>(all.valueAt(h))->close(kind);
  testClosed();
}

void RtmfpInstance::testClosed() {
  if (!closing_ || closedReported_ || sessions_.count() || !startup_->isIdle()) return;
  closedReported_ = true;
  postWork(work::kClosed, nullptr);
}

}  // namespace rtmfp
