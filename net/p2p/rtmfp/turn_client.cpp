#include "net/p2p/rtmfp/turn_client.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <cstring>

#include "net/p2p/rtmfp/crypto_profile.h"
#include "net/p2p/rtmfp/rtmfp_instance.h"

namespace rtmfp {

namespace {

constexpr uint8_t kFamilyIpv4 = 1;
constexpr uint8_t kFamilyIpv6 = 2;
constexpr uint8_t kTransportUdp = 17;

uint32_t padded(uint32_t length) {
  return (length + 3) & ~3u;
}

// An XOR-PEER-ADDRESS or XOR-RELAYED-ADDRESS value; `header` is the message's first 20 bytes, whose bytes 4
// onward mask the port and the address.
bool decodeXorAddress(const uint8_t* value, uint32_t length, const uint8_t* header, SocketAddress* out) {
  if (length < 4) return false;
  const uint8_t family = value[1];
  const uint16_t port = static_cast<uint16_t>(readBigEndian16(value + 2) ^ (TurnClient::kMagicCookie >> 16));
  if (family == kFamilyIpv4 && length >= 8) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(port);
    auto* bytes = reinterpret_cast<uint8_t*>(&in.sin_addr);
    for (int i = 0; i < 4; ++i) bytes[i] = value[4 + i] ^ header[4 + i];
    return out->assignSockaddr(reinterpret_cast<const sockaddr*>(&in));
  }
  if (family == kFamilyIpv6 && length >= 20) {
    sockaddr_in6 in6{};
    in6.sin6_family = AF_INET6;
    in6.sin6_port = htons(port);
    auto* bytes = reinterpret_cast<uint8_t*>(&in6.sin6_addr);
    for (int i = 0; i < 16; ++i) bytes[i] = value[4 + i] ^ header[4 + i];
    return out->assignSockaddr(reinterpret_cast<const sockaddr*>(&in6));
  }
  return false;
}

}  // namespace

TurnClient::TurnClient(RtmfpInstance* instance, TurnClientDelegate* delegate, void* context)
    : instance_(instance),
      delegate_(delegate),
      context_(context),
      requestedFamily_(AF_INET),
      message_(new ByteBuffer(nullptr, 0, ByteBuffer::kGrowable)) {
  if (!instance_ || !delegate_) std::abort();
  uint8_t start[8];
  if (!instance_->crypto()->randomBytes(start, sizeof start)) std::abort();
  for (uint8_t byte : start) transactionCounter_ = transactionCounter_ << 8 | byte;
  firstTransaction_ = transactionCounter_;
}

TurnClient::~TurnClient() {
  releaseAllocation(false);
  releaseObject(serverAddress_);
  releaseObject(software_);
  message_->release();
}

bool TurnClient::setSoftware(const char* text) {
  releaseObject(software_);
  software_ = nullptr;
  if (!text) return true;
  const size_t length = std::strlen(text);
  if (length > kMaxSoftware) return false;
  software_ = new ByteBuffer(text, static_cast<uint32_t>(length));
  return true;
}

bool TurnClient::start(const SocketAddress* server, int family) {
  if (closed_ || (family != AF_INET && family != AF_INET6)) return false;
  retain();
  releaseAllocation(true);
  bool started = false;
  if (server && (server->family() == AF_INET || server->family() == AF_INET6)) {
    if (!serverAddress_) serverAddress_ = new SocketAddress();
    serverAddress_->assign(*server);
    requestedFamily_ = family;
    requestTimer_ = instance_->timers()->startCallbackTimer(0, kRequestPeriodMs, onRequestTimer, this, false);
    started = requestTimer_ != nullptr;
  }
  release();
  return started;
}

void TurnClient::stop() {
  retain();
  releaseAllocation(true);
  closed_ = true;
  release();
}

bool TurnClient::relayedAddress(SocketAddress* output) const {
  if (!output || !relayedAddress_) return false;
  output->assign(*relayedAddress_);
  return true;
}

void TurnClient::releaseAllocation(bool tellServer) {
  for (CallbackTimer** timer : {&requestTimer_, &giveUpTimer_}) {
    if (*timer) (*timer)->cancel();
    *timer = nullptr;
  }
  releaseObject(relayedAddress_);
  relayedAddress_ = nullptr;
  if (allocated_ && tellServer) {
    beginMessage(kRefresh);
    const uint8_t zero[4] = {};
    if (appendAttribute(kLifetime, zero, sizeof zero)) finishAndSend();
  }
  allocated_ = false;
}

void TurnClient::onRequestTimer(CallbackTimer*, uint32_t, RefObject* client) {
  auto* self = static_cast<TurnClient*>(client);
  self->retain();
  self->sendRequest();
  self->release();
}

void TurnClient::onGiveUpTimer(CallbackTimer*, uint32_t, RefObject* client) {
  auto* self = static_cast<TurnClient*>(client);
  self->retain();
  self->giveUp();
  self->release();
}

void TurnClient::sendRequest() {
  if (!giveUpTimer_)
    giveUpTimer_ = instance_->timers()->startCallbackTimer(kGiveUpMs, 0, onGiveUpTimer, this, false);
  if (allocated_) {
    beginMessage(kRefresh);
    finishAndSend();
    return;
  }
  beginMessage(kAllocate);
  const uint8_t transport[4] = {kTransportUdp, 0, 0, 0};
  if (!appendAttribute(kRequestedTransport, transport, sizeof transport)) return;
  if (requestedFamily_ == AF_INET6) {
    const uint8_t family[4] = {kFamilyIpv6, 0, 0, 0};
    if (!appendAttribute(kRequestedAddressFamily, family, sizeof family)) return;
  }
  if (software_ && !appendAttribute(kSoftware, software_->data(), software_->length())) return;
  finishAndSend();
}

void TurnClient::giveUp() {
  if (giveUpTimer_) giveUpTimer_->cancel();
  giveUpTimer_ = nullptr;
  allocated_ = false;
  releaseAllocation(false);
  delegate_->allocationFailed(this, context_);
}

void TurnClient::beginMessage(uint16_t type) {
  message_->setLength(0);
  uint8_t header[kHeaderSize];
  writeBigEndian16(type, header);
  writeBigEndian16(0, header + 2);
  writeBigEndian32(kMagicCookie, header + 4);
  const uint64_t id = transactionCounter_++;
  writeBigEndian32(static_cast<uint32_t>(id >> 32), header + 8);
  writeBigEndian32(static_cast<uint32_t>(id >> 32), header + 12);
  writeBigEndian32(static_cast<uint32_t>(id), header + 16);
  message_->appendBytes(header, sizeof header);
}

bool TurnClient::appendAttribute(uint16_t type, const uint8_t* value, uint32_t length) {
  if (length > kMaxPayload) return false;
  uint8_t head[4];
  writeBigEndian16(type, head);
  writeBigEndian16(static_cast<uint16_t>(length), head + 2);
  const uint8_t zeros[3] = {};
  const uint32_t before = message_->length();
  if (message_->appendBytes(head, sizeof head) && (length == 0 || message_->appendBytes(value, length)) &&
      message_->appendBytes(zeros, padded(length) - length))
    return true;
  message_->setLength(before);
  return false;
}

bool TurnClient::appendXorAddress(uint16_t type, const SocketAddress* address) {
  uint8_t value[20] = {};
  const uint8_t* mask = message_->data() + 4;
  const uint32_t n = static_cast<uint32_t>(address->addressLength());
  if (address->family() == AF_INET)
    value[1] = kFamilyIpv4;
  else if (address->family() == AF_INET6)
    value[1] = kFamilyIpv6;
  else
    return false;
  writeBigEndian16(static_cast<uint16_t>(address->port() ^ (kMagicCookie >> 16)), value + 2);
  const uint8_t* bytes = address->addressBytes();
  for (uint32_t i = 0; i < n; ++i) value[4 + i] = bytes[i] ^ mask[i];
  return appendAttribute(type, value, 4 + n);
}

bool TurnClient::finishAndSend() {
  const uint32_t body = message_->length() - kHeaderSize;
  if (body > kMaxPayload || body % 4 != 0 || !serverAddress_) return false;
  writeBigEndian16(static_cast<uint16_t>(body), message_->data() + 2);
  delegate_->sendToServer(this, context_, message_->data(), message_->length(), serverAddress_);
  return true;
}

bool TurnClient::sendTo(const uint8_t* data, uint32_t length, const SocketAddress* peer) {
  if (!allocated_ || length > kMaxPayload || (!data && length) || !peer ||
      (peer->family() != AF_INET && peer->family() != AF_INET6))
    return false;
  retain();
  beginMessage(kSendIndication);
  const bool sent =
      appendXorAddress(kXorPeerAddress, peer) && appendAttribute(kData, data, length) && finishAndSend();
  release();
  return sent;
}

bool TurnClient::sentTransaction(const uint8_t* id) const {
  const uint64_t value = static_cast<uint64_t>(readBigEndian32(id + 4)) << 32 | readBigEndian32(id + 8);
  return readBigEndian32(id) == static_cast<uint32_t>(value >> 32) &&
         value - firstTransaction_ < transactionCounter_ - firstTransaction_;
}

void TurnClient::onDatagram(const uint8_t* data, uint32_t length, const SocketAddress* source) {
  // Only the server speaks on the relay socket; anything else is dropped, whatever it holds.
  if (!data || !source || !serverAddress_ || !serverAddress_->equals(source)) return;
  retain();
  const bool stun = length >= kHeaderSize && data[0] <= 63 && readBigEndian16(data + 2) % 4 == 0 &&
                    readBigEndian32(data + 4) == kMagicCookie;
  if (!stun) {
    delegate_->received(this, context_, data, length, source);
    release();
    return;
  }
  const uint16_t type = readBigEndian16(data);
  const uint32_t bodyLength = readBigEndian16(data + 2);
  if (closed_ || !requestTimer_ || bodyLength > length - kHeaderSize) {
    release();
    return;
  }
  SocketAddress peer, relayed;
  bool hasPeer = false, hasRelayed = false, hasLifetime = false;
  uint32_t lifetime = 0;
  const uint8_t* payload = nullptr;
  uint32_t payloadLength = 0;
  const uint8_t* at = data + kHeaderSize;
  const uint8_t* end = at + bodyLength;
  bool valid = true;
  while (valid && end - at > 3) {
    const uint16_t attribute = readBigEndian16(at);
    const uint32_t n = readBigEndian16(at + 2);
    const uint8_t* value = at + 4;
    if (n > static_cast<uint32_t>(end - value)) {
      valid = false;
      break;
    }
    switch (attribute) {
      case kLifetime:
        valid = n >= 4;
        if (valid) {
          lifetime = readBigEndian32(value);
          hasLifetime = true;
        }
        break;
      case kXorPeerAddress:
        valid = hasPeer = decodeXorAddress(value, n, data, &peer);
        break;
      case kXorRelayedAddress:
        valid = hasRelayed = decodeXorAddress(value, n, data, &relayed);
        break;
      case kData:
        payload = value;
        payloadLength = n;
        break;
      case kErrorCode:
        valid = n >= 4 && (value[2] & 7) * 100 + value[3] == 0;
        break;
      default:
        break;
    }
    const uint32_t step = 4 + padded(n);
    at = step < static_cast<uint32_t>(end - at) ? at + step : end;
  }
  if (valid) {
    if (type == kAllocateSuccess || type == kRefreshSuccess) {
      if (sentTransaction(data + 8)) onSuccess(type, hasRelayed ? &relayed : nullptr, hasLifetime, lifetime);
    } else if (type == kDataIndication && hasPeer && payload) {
      delegate_->received(this, context_, payload, payloadLength, &peer);
    }
  }
  release();
}

void TurnClient::onSuccess(uint16_t type, const SocketAddress* relayed, bool hasLifetime, uint32_t lifetime) {
  if (type == kAllocateSuccess && !allocated_) {
    allocated_ = true;
    if (relayed) {
      relayedAddress_ = new SocketAddress();
      relayedAddress_->assign(*relayed);
    }
    if (giveUpTimer_) giveUpTimer_->cancel();
    giveUpTimer_ = nullptr;
    delegate_->allocated(this, context_);
  }
  if (!allocated_ || !requestTimer_) return;
  const uint32_t seconds =
      hasLifetime ? (lifetime < kMaxLifetimeSeconds ? lifetime : kMaxLifetimeSeconds) : 0;
  requestTimer_->setDelay((seconds * 7 / 8) * 1000 + 1000);
  if (giveUpTimer_) giveUpTimer_->cancel();
  giveUpTimer_ = nullptr;
}

}  // namespace rtmfp
