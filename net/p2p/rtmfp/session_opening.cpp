// How a session opens: as initiator (IHellos to candidate addresses, Redirects, the RHello, the IIKeying and
// its resending, the cookie change, the RIKeying) and as responder (taking an accepted IIKeying, the
// RIKeying and its repetition). The key work runs as posted work items; every change to the session happens
// in the item that comes back on the endpoint's thread.
#include <cstring>

#include "net/p2p/rtmfp/endpoint_discriminator.h"
#include "net/p2p/rtmfp/session.h"
#include "net/p2p/rtmfp/startup_session.h"

namespace rtmfp {

namespace {

void putLittleEndian(uint32_t value, ByteBuffer* out) {
  uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                      static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  out->appendBytes(bytes, 4);
}

bool appendWithLength(const uint8_t* bytes, uint32_t length, ByteBuffer* out) {
  return appendVlu(length, out) && out->appendBytes(bytes, length);
}

void replace(ByteBuffer** field, ByteBuffer* value) {
  retainObject(value);
  releaseObject(*field);
  *field = value;
}

}  // namespace

// The timer context of one candidate address's IHellos.
class HelloSender : public RefObject {
 public:
  HelloSender(Session* session, const SocketAddress* address) : session(session) {
    session->retain();
    this->address.assign(*address);
  }
  ~HelloSender() override { session->release(); }
  static void fire(CallbackTimer* timer, uint32_t, RefObject* object) {
    auto* sender = static_cast<HelloSender*>(object);
    if (sender->session->state() != Session::kHelloSent) {
      timer->cancel();
      return;
    }
    sender->session->sendHelloTo(&sender->address);
    timer->setDelay(Session::kResendStepMs * sender->round++ + Session::kResendStepMs);
  }
  Session* session;
  SocketAddress address;
  uint32_t round = 0;
};

// The timer context that resends one IIKeying while the session waits for the RIKeying.
class KeyingResender : public RefObject {
 public:
  KeyingResender(Session* session, ByteBuffer* chunk) : session(session), chunk(chunk) {
    session->retain();
    chunk->retain();
  }
  ~KeyingResender() override {
    chunk->release();
    session->release();
  }
  static void fire(CallbackTimer* timer, uint32_t, RefObject* object) {
    auto* resender = static_cast<KeyingResender*>(object);
    Session* session = resender->session;
    if (session->state() != Session::kKeyingSent || session->keyingChunk_ != resender->chunk) {
      timer->cancel();
      return;
    }
    session->host_->sendStartupChunk(session, chunk::kInitiatorKeying, resender->chunk->data(),
                                     resender->chunk->length(), 0, session->interfaceId_,
                                     session->farAddress_);
    timer->setDelay(Session::kResendStepMs * resender->round++ + Session::kResendStepMs);
  }
  Session* session;
  ByteBuffer* chunk;
  uint32_t round = 0;
};

// Work 1 and 2: the IIKeying after an RHello.
class InitiatorKeyingJob : public KeyingJob {
 public:
  InitiatorKeyingJob(Session* session, const SocketAddress* from, int32_t interfaceId, const uint8_t* cookie,
                     uint32_t cookieLength, Certificate* certificate)
      : session(session), interfaceId(interfaceId), cookie(cookie, cookieLength), certificate(certificate) {
    session->retain();
    address.assign(*from);
  }
  ~InitiatorKeyingJob() override {
    CryptoProfile* crypto = session->host_->crypto();
    if (certificate) crypto->releaseCertificate(certificate);
    if (keys) crypto->releaseSessionCrypto(keys);
    session->release();
  }
  void run(int32_t type) override {
    if (type == 1) compute();
    if (type == 2) session->onKeyingReady(this);
  }
  void compute() {
    if (session->state() != Session::kHelloSent || session->sessionCrypto_) return;
    CryptoProfile* crypto = session->host_->crypto();
    ProfileBytes made;
    if (!crypto->acceptCertificate(certificate, 0) ||
        !crypto->makeInitiatorComponent(certificate, &keys, &made.data, &made.length) ||
        !component.appendBytes(made.data, made.length))
      return;
    if (!session->signedKeying(&cookie, &component, &body)) return;
    session->sessionCrypto_ = keys;
    keys = nullptr;
    session->host_->postWork(2, this);
  }
  Session* session;
  SocketAddress address;
  int32_t interfaceId;
  ByteBuffer cookie;
  Certificate* certificate;
  SessionCrypto* keys = nullptr;
  ByteBuffer component{nullptr, 0};
  ByteBuffer body{nullptr, 0};
};

// Work 7 and 8: the RIKeying checked and the session keys computed.
class ResponderKeyingCheck : public KeyingJob {
 public:
  ResponderKeyingCheck(Session* session, const uint8_t* signedPart, uint32_t signedLength,
                       const uint8_t* component, uint32_t componentLength, const uint8_t* signature,
                       uint32_t signatureLength)
      : session(session),
        signedPart(signedPart, signedLength),
        component(component, componentLength),
        signature(signature, signatureLength) {
    session->retain();
  }
  ~ResponderKeyingCheck() override { session->release(); }
  void run(int32_t type) override {
    if (type == 8) {
      session->onResponderVerified(this);
      return;
    }
    if (type != 7 || session->responderVerified_ || !session->nearKeyingComponent_ ||
        !session->farCertificate_)
      return;
    CryptoProfile* crypto = session->host_->crypto();
    ByteBuffer covered(signedPart.data(), signedPart.length());
    if (!covered.appendBuffer(session->nearKeyingComponent_) ||
        !crypto->verify(covered.data(), covered.length(), signature.data(), signature.length(),
                        session->farCertificate_) ||
        !crypto->finishInitiatorKeys(session->farCertificate_, component.data(), component.length(),
                                     session->sessionCrypto_))
      return;
    // Towards a peer ID, any endpoint could present that peer's certificate; only keys agreed with the
    // certificate's own static key show that the far end holds it.
    if ((session->flags_ & Session::kTowardsPeerId) &&
        !CryptoProfile::boundToCertificate(session->sessionCrypto_, session->farCertificate_))
      return;
    session->responderVerified_ = 1;
    session->host_->postWork(8, this);
  }
  Session* session;
  ByteBuffer signedPart;
  ByteBuffer component;
  ByteBuffer signature;
};

// Work 9 and 10: the IIKeying rebuilt with a new cookie and the same key component.
class CookieChangeJob : public KeyingJob {
 public:
  CookieChangeJob(Session* session, const uint8_t* cookie, uint32_t length)
      : session(session), cookie(cookie, length) {
    session->retain();
  }
  ~CookieChangeJob() override { session->release(); }
  void run(int32_t type) override {
    if (session->state() != Session::kKeyingSent) return;
    if (type == 9) {
      if (session->responderVerified_ || session->keyingChunk_ || !session->nearKeyingComponent_ ||
          session->farKeyingComponent_ ||
          !session->signedKeying(&cookie, session->nearKeyingComponent_, &body))
        return;
      session->host_->postWork(10, this);
    } else if (type == 10) {
      auto* chunk = new ByteBuffer(body.data(), body.length());
      replace(&session->keyingChunk_, chunk);
      chunk->release();
      session->flags_ |= Session::kAwaitingResponderKeying;
      session->startResender();
    }
  }
  Session* session;
  ByteBuffer cookie;
  ByteBuffer body{nullptr, 0};
};

// ---- Initiator ----

void Session::openAsInitiator(ByteBuffer* epd) {
  if (state_ != kNew) return;
  state_ = kHelloSent;
  flags_ |= kInitiator;
  helloTag_ = host_->newTag(this);
  if (!helloTag_) {
    close(CloseKind::kAbort);
    return;
  }
  if (epd) {
    setFarEpd(epd);
    host_->registerEpd(this, epd);
    EndpointDiscriminator wanted;
    if (wanted.parse(epd->data(), epd->length()) && wanted.fingerprint()) flags_ |= kTowardsPeerId;
  }
  candidateAddresses_ = new SortedSet(socketAddressLess, socketAddressEqual, retainRef, releaseObject);
  handshakeTimer_ = host_->timers()->startCallbackTimer(kHandshakeMs, 0, onHandshakeTimer, this, false);
}

void Session::onHandshakeTimer(CallbackTimer*, uint32_t, RefObject* object) {
  auto* session = static_cast<Session*>(object);
  session->handshakeTimer_ = nullptr;
  if (session->state_ < kOpen) session->close(CloseKind::kAbort);
}

void Session::addCandidateAddress(const SocketAddress* address, uint32_t delay) {
  // Redirects and send flows name these addresses; none of them may turn the IHellos into a flood.
  if (state_ != kHelloSent || !address || !address->isUnicast() || !candidateAddresses_ ||
      candidateAddresses_->count() >= kMaxCandidates || candidateAddresses_->contains(address))
    return;
  auto* copy = new SocketAddress();
  copy->assign(*address);
  candidateAddresses_->insert(copy);
  copy->release();
  auto* sender = new HelloSender(this, address);
  host_->timers()->startCallbackTimer(delay, 0, HelloSender::fire, sender, true);
  sender->release();
}

bool Session::sendHelloTo(const SocketAddress* address) {
  ByteBuffer body(nullptr, 0);
  if (farEpd_ ? !appendWithLength(farEpd_->data(), farEpd_->length(), &body) : !appendVlu(0, &body))
    return false;
  if (!body.appendBuffer(helloTag_)) return false;
  host_->sendStartupChunk(this, chunk::kInitiatorHello, body.data(), body.length(), 0, -1, address);
  return true;
}

bool Session::onRedirect(const SocketAddress* from, const HandleList* addresses) {
  if (state_ != kHelloSent) return false;
  if (addresses->count() == 0 && candidateCount() < kMaxCandidates) addCandidateAddress(from, 0);
  for (int32_t h = addresses->next(0); h > 0 && candidateCount() < kMaxCandidates; h = addresses->next(h))
    addCandidateAddress(static_cast<const SocketAddress*>(addresses->valueAt(h)), 0);
  return true;
}

bool Session::onResponderHello(const uint8_t* cookie, uint32_t cookieLength, const uint8_t* certificateBytes,
                               uint32_t certificateLength, const SocketAddress* from, int32_t interfaceId) {
  if (state_ != kHelloSent) return false;
  CryptoProfile* crypto = host_->crypto();
  Certificate* certificate = crypto->parseCertificate(certificateBytes, certificateLength);
  if (!certificate) return false;
  if (farEpd_) {
    ProfileBytes own;
    const bool same = crypto->certificateDiscriminator(certificate, &own.data, &own.length) &&
                      farEpd_->compare(own.data, own.length) == 0;
    if (!same) {
      if (!crypto->discriminatorMatches(farEpd_->data(), farEpd_->length(), certificate)) {
        crypto->releaseCertificate(certificate);
        return false;
      }
      flags_ |= kFarIdentityByCertificate;
    }
  }
  auto* job = new InitiatorKeyingJob(this, from, interfaceId, cookie, cookieLength, certificate);
  host_->postWork(1, job);
  job->release();
  return true;
}

bool Session::signedKeying(const ByteBuffer* cookie, const ByteBuffer* component, ByteBuffer* body) {
  CryptoProfile* crypto = host_->crypto();
  ProfileBytes certificate, signature;
  body->setLength(0);
  putLittleEndian(nearSessionId_, body);
  if (!component || !appendWithLength(cookie->data(), cookie->length(), body) ||
      !crypto->ownCertificateBytes(&certificate.data, &certificate.length) ||
      !appendWithLength(certificate.data, certificate.length, body) ||
      !appendWithLength(component->data(), component->length(), body) ||
      !crypto->sign(body->data(), body->length(), &signature.data, &signature.length))
    return false;
  return body->appendBytes(signature.data, signature.length);
}

void Session::onKeyingReady(InitiatorKeyingJob* job) {
  if (state_ != kHelloSent || !job->certificate) return;
  CryptoProfile* crypto = host_->crypto();
  farAddress_->assign(job->address);
  interfaceId_ = job->interfaceId;
  auto* component = new ByteBuffer(job->component.data(), job->component.length());
  replace(&nearKeyingComponent_, component);
  component->release();
  auto* chunk = new ByteBuffer(job->body.data(), job->body.length());
  replace(&keyingChunk_, chunk);
  chunk->release();
  setFarCertificate(job->certificate);
  job->certificate = nullptr;
  // A far end accepted by its certificate (hostname) rather than by the EPD asked for is known from now on
  // by the certificate's own EPD.
  if ((flags_ & kFarIdentityByCertificate) && farEpd_) {
    host_->forgetEpd(this, farEpd_);
    setFarEpd(nullptr);
  }
  if (!farEpd_) {
    ProfileBytes own;
    if (!crypto->certificateDiscriminator(farCertificate_, &own.data, &own.length)) return;
    auto* epd = new ByteBuffer(own.data, own.length);
    setFarEpd(epd);
    epd->release();
    if (!host_->sessionForEpd(farEpd_)) host_->registerEpd(this, farEpd_);
  }
  // The flows that want this far end take the session now; one that nobody took is aborted at the release.
  Session* other = host_->sessionForEpd(farEpd_);
  retainUser();
  host_->onSessionKeying(this, other == this ? nullptr : other);
  releaseUser();
  if (state_ != kHelloSent) return;
  state_ = kKeyingSent;
  flags_ |= kAwaitingResponderKeying;
  startResender();
}

void Session::startResender() {
  auto* resender = new KeyingResender(this, keyingChunk_);
  host_->timers()->startCallbackTimer(0, 0, KeyingResender::fire, resender, true);
  resender->release();
}

void Session::holdStartupPacket(const SocketAddress*, int32_t, const uint8_t* bytes, uint32_t length) {
  if (state_ != kKeyingSent || !bytes) return;
  auto* copy = new ByteBuffer(bytes, length);
  startupPackets_.append(copy);
  copy->release();
  while (startupPackets_.count() > kMaxHeldPackets) startupPackets_.removeFirst();
}

bool Session::onResponderKeying(const uint8_t* body, uint32_t length) {
  if (state_ != kKeyingSent || length < 4) return false;
  const uint8_t* end = body + length;
  uint32_t componentLength = 0;
  const int n = decodeVluLength(body + 4, &componentLength, end);
  if (n == 0 || componentLength > static_cast<uint32_t>(end - body - 4 - n)) return false;
  farSessionId_ = readSessionId(body);
  const uint8_t* component = body + 4 + n;
  const uint8_t* signature = component + componentLength;
  auto* job = new ResponderKeyingCheck(this, body, static_cast<uint32_t>(signature - body), component,
                                       componentLength, signature, static_cast<uint32_t>(end - signature));
  flags_ &= ~kAwaitingResponderKeying;
  host_->postWork(7, job);
  job->release();
  return true;
}

void Session::onResponderVerified(ResponderKeyingCheck* job) {
  if (state_ != kKeyingSent) return;
  auto* component = new ByteBuffer(job->component.data(), job->component.length());
  replace(&farKeyingComponent_, component);
  component->release();
  retain();
  onOpened(nullptr, farSessionId_, farAddress_, interfaceId_, true);
  // What arrived under the new keys before they were ready is read now.
  HandleList held(retainRef, releaseObject);
  held.appendAll(&startupPackets_);
  startupPackets_.clear();
  for (int32_t h = held.next(0); h > 0 && state_ == kOpen; h = held.next(h)) {
    auto* packet = static_cast<ByteBuffer*>(held.valueAt(h));
    host_->receivePacket(packet->data(), packet->length(), farAddress_, interfaceId_);
  }
  release();
}

bool Session::onCookieChange(const uint8_t* body, uint32_t length) {
  if (state_ != kKeyingSent || !(flags_ & kAwaitingResponderKeying) || !keyingChunk_) return false;
  const uint8_t* end = body + length;
  uint32_t oldLength = 0;
  const int n = decodeVluLength(body, &oldLength, end);
  if (n == 0 || oldLength > static_cast<uint32_t>(end - body - n)) return false;
  const uint8_t* cookie = body + n + oldLength;
  flags_ &= ~kAwaitingResponderKeying;
  replace(&keyingChunk_, nullptr);
  auto* job = new CookieChangeJob(this, cookie, static_cast<uint32_t>(end - cookie));
  host_->postWork(9, job);
  job->release();
  return true;
}

// ---- Responder ----

void Session::openAsResponder(ResponderKeyingJob* job) {
  if (state_ != kNew || !job->crypto || !job->certificate) return;
  CryptoProfile* crypto = host_->crypto();
  ProfileBytes discriminator;
  if (!crypto->certificateDiscriminator(job->certificate, &discriminator.data, &discriminator.length)) return;
  retainObject(this);
  releaseObject(job->session);
  job->session = this;
  auto* epd = new ByteBuffer(discriminator.data, discriminator.length);
  setFarEpd(epd);
  epd->release();
  auto* near = new ByteBuffer(job->responderComponent.data(), job->responderComponent.length());
  replace(&nearKeyingComponent_, near);
  near->release();
  auto* far = new ByteBuffer(job->initiatorComponent.data(), job->initiatorComponent.length());
  replace(&farKeyingComponent_, far);
  far->release();
  setFarCertificate(job->certificate);
  job->certificate = nullptr;
  SessionCrypto* keys = job->crypto;
  job->crypto = nullptr;
  if (sessionCrypto_) crypto->releaseSessionCrypto(sessionCrypto_);
  sessionCrypto_ = keys;
  host_->postWork(5, job);
  onOpened(nullptr, job->initiatorSessionId, &job->from, job->interfaceId, false);
}

void Session::buildResponderKeying(ResponderKeyingJob* job) {
  if (!nearKeyingComponent_ || !farKeyingComponent_) return;
  CryptoProfile* crypto = host_->crypto();
  ByteBuffer& body = job->responderKeying;
  body.setLength(0);
  putLittleEndian(nearSessionId_, &body);
  if (!appendWithLength(nearKeyingComponent_->data(), nearKeyingComponent_->length(), &body)) return;
  ByteBuffer covered(body.data(), body.length());
  ProfileBytes signature;
  if (!covered.appendBuffer(farKeyingComponent_) ||
      !crypto->sign(covered.data(), covered.length(), &signature.data, &signature.length) ||
      !body.appendBytes(signature.data, signature.length))
    return;
  host_->postWork(6, job);
}

void Session::sendResponderKeying(ResponderKeyingJob* job) {
  if (state_ != kOpen) return;
  auto* chunk = new ByteBuffer(job->responderKeying.data(), job->responderKeying.length());
  replace(&keyingChunk_, chunk);
  chunk->release();
  host_->sendStartupChunk(this, chunk::kResponderKeying, keyingChunk_->data(), keyingChunk_->length(),
                          farSessionId_, interfaceId_, farAddress_);
}

bool Session::onRepeatedKeying(const Certificate* certificate, uint32_t initiatorSessionId,
                               const uint8_t* component, uint32_t componentLength) {
  if (state_ != kOpen || (flags_ & kInitiator) || initiatorSessionId != farSessionId_ ||
      !farKeyingComponent_ || farKeyingComponent_->compare(component, componentLength) != 0 ||
      !keyingChunk_ || !host_->crypto()->certificatesEqual(certificate, farCertificate_))
    return false;
  host_->sendStartupChunk(this, chunk::kResponderKeying, keyingChunk_->data(), keyingChunk_->length(),
                          farSessionId_, interfaceId_, farAddress_);
  return true;
}

}  // namespace rtmfp
