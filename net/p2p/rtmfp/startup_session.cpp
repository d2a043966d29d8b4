// The start-up session: the single-chunk queue and the stateless responder (IHello, cookies, IIKeying,
// cookie change, the responder's keying and simultaneous open).
#include "net/p2p/rtmfp/startup_session.h"

#include <cstring>

#include <openssl/crypto.h>

#include "net/p2p/rtmfp/rtmfp_instance.h"
#include "net/p2p/rtmfp/session.h"

namespace rtmfp {

namespace {

// A VLU length and that many bytes, within [*at, end); false when either does not fit.
bool readLengthAndBytes(const uint8_t** at, const uint8_t* end, const uint8_t** bytes, uint32_t* length) {
  int n = decodeVluLength(*at, length, end);
  if (n == 0 || *length > static_cast<uint32_t>(end - *at - n)) return false;
  *bytes = *at + n;
  *at = *bytes + *length;
  return true;
}

}  // namespace

StartupChunk::StartupChunk(uint8_t type, const uint8_t* body, uint32_t length, Session* sender,
                           uint32_t farSessionId, int32_t interfaceId, const SocketAddress* destination,
                           bool startupMode)
    : type(type),
      payload(body, length),
      sender(sender),
      farSessionId(farSessionId),
      interfaceId(interfaceId),
      startupMode(startupMode) {
  retainObject(sender);
  if (destination) this->destination.assign(*destination);
}

StartupChunk::~StartupChunk() {
  releaseObject(sender);
}

ResponderKeyingJob::ResponderKeyingJob(RtmfpInstance* instance, uint32_t initiatorSessionId,
                                       Certificate* certificate, const uint8_t* chunk, uint32_t chunkLength,
                                       const uint8_t* component, uint32_t componentLength,
                                       const uint8_t* signature, uint32_t signatureLength,
                                       const SocketAddress* from, int32_t interfaceId)
    : instance(instance),
      initiatorSessionId(initiatorSessionId),
      certificate(certificate),
      initiatorComponent(component, componentLength),
      chunk(chunk, chunkLength),
      signature(signature, signatureLength),
      interfaceId(interfaceId),
      responderComponent(nullptr, 0),
      responderKeying(nullptr, 0) {
  this->from.assign(*from);
}

ResponderKeyingJob::~ResponderKeyingJob() {
  if (certificate) instance->crypto()->releaseCertificate(certificate);
  if (crypto) instance->crypto()->releaseSessionCrypto(crypto);
  releaseObject(session);
}

void ResponderKeyingJob::run(int32_t type) {
  switch (type) {
    case 3:
      instance->startup()->computeResponderKeying(this);
      break;
    case 4:
      instance->startup()->completeResponderKeying(this);
      break;
    case 5:
      if (session) session->buildResponderKeying(this);
      break;
    case 6:
      if (session) session->sendResponderKeying(this);
      break;
    default:
      break;
  }
}

StartupSession::StartupSession(RtmfpInstance* instance)
    : instance_(instance), queue_(retainRef, releaseObject) {}

StartupSession::~StartupSession() = default;

// ---- The single-chunk queue ----

void StartupSession::enqueue(uint8_t type, const uint8_t* body, uint32_t length, Session* sender,
                             uint32_t farSessionId, int32_t interfaceId, const SocketAddress* destination,
                             bool startupMode) {
  if (!destination) return;
  if (interfaceId < 0) {
    struct Each {
      StartupSession* self;
      uint8_t type;
      const uint8_t* body;
      uint32_t length;
      Session* sender;
      uint32_t farSessionId;
      const SocketAddress* destination;
      bool startupMode;
    } each{this, type, body, length, sender, farSessionId, destination, startupMode};
    instance_->forEachInterface(
        [](int32_t id, void* data) {
          auto* e = static_cast<Each*>(data);
          e->self->enqueue(e->type, e->body, e->length, e->sender, e->farSessionId, id, e->destination,
                           e->startupMode);
        },
        &each);
    return;
  }
  if (queue_.count() >= kMaxQueued) return;
  auto* chunk =
      new StartupChunk(type, body, length, sender, farSessionId, interfaceId, destination, startupMode);
  queue_.append(chunk);
  chunk->release();
  instance_->scheduleOn(this, 3, interfaceId);
}

int StartupSession::transmit(int32_t interfaceId, int32_t) {
  int32_t handle = queue_.next(0);
  while (handle > 0) {
    auto* chunk = static_cast<StartupChunk*>(queue_.valueAt(handle));
    const int32_t next = queue_.next(handle);
    if (!instance_->hasInterface(chunk->interfaceId)) {
      queue_.remove(handle);
    } else if (chunk->interfaceId == interfaceId) {
      break;
    }
    handle = next;
  }
  if (handle <= 0) {
    instance_->testClosed();
    return 0;
  }
  auto* chunk = static_cast<StartupChunk*>(queue_.valueAt(handle));
  chunk->retain();
  queue_.remove(handle);
  instance_->beginPacket(RtmfpInstance::kStartupSpace, chunk->startupMode);
  if (instance_->writeChunk(chunk->type, chunk->payload.data(), chunk->payload.length())) {
    PacketHeader header = chunk->sender ? chunk->sender->stampHeader(true) : stampHeader(true);
    // Start-up packets go under the default key, whoever sends them: the far end has no other yet.
    SessionCrypto* crypto = chunk->sender && !chunk->startupMode ? chunk->sender->packetCrypto() : nullptr;
    instance_->finishAndSend(header, crypto, chunk->farSessionId, &chunk->destination, chunk->interfaceId);
  }
  chunk->release();
  const bool more = !isIdle();
  if (!more) instance_->testClosed();
  return more ? 2 : 1;
}

// ---- Receiving ----

void StartupSession::receive(const ReceivedPacket& packet, const SocketAddress* from, int32_t interfaceId) {
  if ((packet.flags & packet::kModeMask) != packet::kModeStartup) return;
  const uint8_t* at = packet.chunks;
  const uint8_t* end = at + packet.length;
  while (end - at >= 3 && *at != 0xff) {
    const uint8_t type = at[0];
    const uint32_t length = static_cast<uint32_t>(at[1]) << 8 | at[2];
    if (length > static_cast<uint32_t>(end - at - 3)) return;
    const uint8_t* body = at + 3;
    at = body + length;
    if (!readChunk(type, body, length, from, interfaceId)) return;
  }
}

bool StartupSession::readChunk(uint8_t type, const uint8_t* body, uint32_t length, const SocketAddress* from,
                               int32_t interfaceId) {
  const uint8_t* at = body;
  const uint8_t* end = body + length;
  switch (type) {
    case chunk::kInitiatorHello: {
      const uint8_t* epd = nullptr;
      uint32_t epdLength = 0;
      if (!readLengthAndBytes(&at, end, &epd, &epdLength)) return false;
      return onHello(epd, epdLength, at, static_cast<uint32_t>(end - at), from, interfaceId, false);
    }
    case chunk::kResponderHello: {
      const uint8_t *tag = nullptr, *cookie = nullptr;
      uint32_t tagLength = 0, cookieLength = 0;
      if (!readLengthAndBytes(&at, end, &tag, &tagLength) ||
          !readLengthAndBytes(&at, end, &cookie, &cookieLength))
        return false;
      Session* session = instance_->sessionForTag(tag, tagLength);
      if (!session) {
        instance_->delegate()->onStrayResponse(tag, tagLength, from);
        return false;
      }
      return session->onResponderHello(cookie, cookieLength, at, static_cast<uint32_t>(end - at), from,
                                       interfaceId);
    }
    case chunk::kRedirect: {
      const uint8_t* tag = nullptr;
      uint32_t tagLength = 0;
      if (!readLengthAndBytes(&at, end, &tag, &tagLength)) return false;
      HandleList addresses(retainRef, releaseObject);
      while (at < end) {
        auto* address = new SocketAddress();
        const int used = address->decode(at, end);
        addresses.append(address);
        address->release();
        // An address cut short refuses the whole list.
        if (used == 0) return false;
        at += used;
      }
      Session* session = instance_->sessionForTag(tag, tagLength);
      if (!session) {
        instance_->delegate()->onStrayResponse(tag, tagLength, from);
        return false;
      }
      return session->onRedirect(from, &addresses);
    }
    case chunk::kInitiatorKeying:
      return onInitiatorKeying(body, length, from, interfaceId);
    default:
      return true;
  }
}

// ---- The responder ----

bool StartupSession::makeCookie(const SocketAddress* address, uint32_t epochOffset,
                                ByteBuffer* cookie) const {
  CryptoProfile* crypto = instance_->crypto();
  const uint64_t epoch = instance_->secondsTick() / kEpochSeconds - epochOffset;
  uint8_t input[8 + 16 + 4 + 64];
  uint32_t n = 0;
  for (int i = 0; i < 8; ++i) input[n++] = static_cast<uint8_t>(epoch >> (8 * i));
  const uint32_t addressLength = static_cast<uint32_t>(address->addressLength());
  if (addressLength != 4 && addressLength != 16) return false;
  std::memcpy(input + n, address->addressBytes(), addressLength);
  n += addressLength;
  const uint32_t port = address->port();
  for (int i = 0; i < 4; ++i) input[n++] = static_cast<uint8_t>(port >> (8 * i));
  std::memcpy(input + n, instance_->cookieSecret(), 64);
  n += 64;
  uint8_t digest[64];
  if (crypto->digestLength() > sizeof digest || !crypto->digest(input, n, digest)) return false;
  return cookie->setLength(0) && cookie->appendBytes(digest, crypto->digestLength()) &&
         cookie->appendBytes(instance_->nonce(), kNonceSize);
}

bool StartupSession::isOwnCookie(const uint8_t* cookie, uint32_t length) const {
  const uint32_t digestLength = instance_->crypto()->digestLength();
  return length == digestLength + kNonceSize &&
         CRYPTO_memcmp(cookie + digestLength, instance_->nonce(), kNonceSize) == 0;
}

bool StartupSession::onHello(const uint8_t* epd, uint32_t epdLength, const uint8_t* tag, uint32_t tagLength,
                             const SocketAddress* from, int32_t interfaceId, bool forwarded) {
  if (instance_->isClosing()) return false;
  CryptoProfile* crypto = instance_->crypto();
  if (!crypto->matchesOwnCertificate(epd, epdLength)) {
    if (!forwarded) instance_->delegate()->onForeignHello(epd, epdLength, tag, tagLength, from, interfaceId);
    return true;
  }
  // A forwarded IHello names its reply address, which no one vouches for: never a broadcast or a group.
  if (forwarded && !from->isUnicast()) return true;
  ByteBuffer cookie(nullptr, 0);
  ProfileBytes certificate;
  if (!makeCookie(from, 0, &cookie) || !crypto->ownCertificateBytes(&certificate.data, &certificate.length))
    return false;
  ByteBuffer body(nullptr, 0);
  if (!appendVlu(tagLength, &body) || !body.appendBytes(tag, tagLength) ||
      !appendVlu(cookie.length(), &body) || !body.appendBuffer(&cookie) ||
      !body.appendBytes(certificate.data, certificate.length))
    return false;
  enqueue(chunk::kResponderHello, body.data(), body.length(), nullptr, 0, interfaceId, from, true);
  return true;
}

bool StartupSession::onInitiatorKeying(const uint8_t* body, uint32_t length, const SocketAddress* from,
                                       int32_t interfaceId) {
  if (instance_->isClosing() || length <= 3) return false;
  const uint32_t initiatorId = readSessionId(body);
  if (initiatorId == 0) return false;
  const uint8_t* at = body + 4;
  const uint8_t* end = body + length;
  const uint8_t *cookie = nullptr, *certificateBytes = nullptr, *component = nullptr;
  uint32_t cookieLength = 0, certificateLength = 0, componentLength = 0;
  if (!readLengthAndBytes(&at, end, &cookie, &cookieLength) ||
      !readLengthAndBytes(&at, end, &certificateBytes, &certificateLength) ||
      !readLengthAndBytes(&at, end, &component, &componentLength))
    return false;
  const uint8_t* signature = at;
  const uint32_t signatureLength = static_cast<uint32_t>(end - at);

  ByteBuffer current(nullptr, 0), previous(nullptr, 0);
  const bool fresh = (makeCookie(from, 0, &current) && current.compare(cookie, cookieLength) == 0) ||
                     (makeCookie(from, 1, &previous) && previous.compare(cookie, cookieLength) == 0);
  if (!fresh) {
    if (!isOwnCookie(cookie, cookieLength) || current.length() == 0) return false;
    ByteBuffer change(nullptr, 0);
    if (appendVlu(cookieLength, &change) && change.appendBytes(cookie, cookieLength) &&
        change.appendBuffer(&current))
      enqueue(chunk::kCookieChange, change.data(), change.length(), nullptr, initiatorId, interfaceId, from,
              true);
    return false;
  }
  CryptoProfile* crypto = instance_->crypto();
  Certificate* certificate = crypto->parseCertificate(certificateBytes, certificateLength);
  if (!certificate) return false;
  if (crypto->compareWithOwnCertificate(certificate) == 0) {
    crypto->releaseCertificate(certificate);
    return false;
  }
  if (Session* existing = instance_->openSessionAt(from)) {
    if (existing->onRepeatedKeying(certificate, initiatorId, component, componentLength)) {
      crypto->releaseCertificate(certificate);
      return true;
    }
    if (!crypto->certificatesEqual(existing->farCertificate(), certificate)) {
      crypto->releaseCertificate(certificate);
      return false;
    }
  }
  auto* job = new ResponderKeyingJob(instance_, initiatorId, certificate, body, length, component,
                                     componentLength, signature, signatureLength, from, interfaceId);
  instance_->postJob(3, job);
  job->release();
  return true;
}

void StartupSession::computeResponderKeying(ResponderKeyingJob* job) {
  CryptoProfile* crypto = instance_->crypto();
  const uint32_t signedLength = job->chunk.length() - job->signature.length();
  ProfileBytes component;
  SessionCrypto* keys = nullptr;
  if (!crypto->acceptCertificate(job->certificate, 1) ||
      !crypto->verify(job->chunk.data(), signedLength, job->signature.data(), job->signature.length(),
                      job->certificate) ||
      !crypto->makeResponderComponent(job->certificate, job->initiatorComponent.data(),
                                      job->initiatorComponent.length(), &keys, &component.data,
                                      &component.length))
    return;
  job->crypto = keys;
  if (!job->responderComponent.appendBytes(component.data, component.length)) return;
  instance_->postJob(4, job);
}

void StartupSession::completeResponderKeying(ResponderKeyingJob* job) {
  if (instance_->isClosing()) return;
  CryptoProfile* crypto = instance_->crypto();
  if (Session* existing = instance_->openSessionAt(&job->from)) {
    if (existing->onRepeatedKeying(job->certificate, job->initiatorSessionId, job->initiatorComponent.data(),
                                   job->initiatorComponent.length()) ||
        !crypto->certificatesEqual(existing->farCertificate(), job->certificate))
      return;
    existing->retain();
    existing->close(Session::CloseKind::kAbort);
    existing->release();
  }
  // Both ends opening to each other: the higher identity answers, the lower keeps its own attempt.
  Session* replaced = nullptr;
  if (Session* opening = instance_->openingSessionWithAddress(&job->from)) {
    if (crypto->compareWithOwnCertificate(job->certificate) <= 0) return;
    if (opening->state() == Session::kKeyingSent &&
        crypto->certificatesEqual(opening->farCertificate(), job->certificate))
      replaced = opening;
  }
  if (replaced) replaced->retain();
  Session* session = instance_->newSession();
  if (session) session->openAsResponder(job);
  if (replaced) {
    replaced->close(Session::CloseKind::kAbort);
    replaced->release();
  }
}

}  // namespace rtmfp
