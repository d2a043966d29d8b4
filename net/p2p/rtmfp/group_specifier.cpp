// Reading a group specifier's options, its group ID and the joiner's capabilities; IP multicast addresses.
#include "net/p2p/rtmfp/group_specifier.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/crypto.h>

#include <cstring>

#include "net/p2p/rtmfp/byte_buffer.h"

namespace rtmfp {

namespace {

constexpr uint16_t kLowestPort = 1024;

// Decodes "G:" and its digits into `bytes`; false when the text is not that.
bool decodeText(const char* text, ByteBuffer* bytes) {
  return text && text[0] == 'G' && text[1] == ':' && bytes->appendHexText(text + 2);
}

// A new address of the family from its raw bytes (4 or 16) and port.
SocketAddress* makeAddress(int family, const uint8_t* bytes, uint16_t port) {
  auto* address = new SocketAddress();
  bool ok;
  if (family == AF_INET) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(port);
    std::memcpy(&in.sin_addr, bytes, 4);
    ok = address->assignSockaddr(reinterpret_cast<const sockaddr*>(&in));
  } else {
    sockaddr_in6 in6{};
    in6.sin6_family = AF_INET6;
    in6.sin6_port = htons(port);
    std::memcpy(&in6.sin6_addr, bytes, 16);
    ok = address->assignSockaddr(reinterpret_cast<const sockaddr*>(&in6));
  }
  if (!ok) releaseObject(address);
  return ok ? address : nullptr;
}

int compareAddresses(const SocketAddress& a, const SocketAddress& b) {
  if (a.family() != b.family()) return a.family() < b.family() ? -1 : 1;
  const size_t n = a.family() == AF_INET ? 4 : 16;
  if (const int c = std::memcmp(a.addressBytes(), b.addressBytes(), n)) return c < 0 ? -1 : 1;
  if (a.port() != b.port()) return a.port() < b.port() ? -1 : 1;
  return 0;
}

}  // namespace

// ---- MulticastAddress

MulticastAddress::~MulticastAddress() {
  releaseObject(address_);
  releaseObject(source_);
}

bool MulticastAddress::parse(const uint8_t* value, uint32_t length) {
  if (address_ || !value) return false;
  int family;
  uint32_t width;
  switch (length) {
    case 6:
    case 10:
      family = AF_INET;
      width = 4;
      break;
    case 18:
    case 34:
      family = AF_INET6;
      width = 16;
      break;
    default:
      return false;
  }
  const uint16_t port = readBigEndian16(value + width);
  if (port < kLowestPort) return false;
  address_ = makeAddress(family, value, port);
  if (!address_) return false;
  if (length == width + 2) return true;
  source_ = makeAddress(family, value + width + 2, 0);
  return source_ != nullptr;
}

int MulticastAddress::compare(const MulticastAddress& a, const MulticastAddress& b) {
  if (!a.address_ || !b.address_) return a.address_ == b.address_ ? 0 : (a.address_ ? 1 : -1);
  if (const int c = compareAddresses(*a.address_, *b.address_)) return c;
  if (!a.source_ || !b.source_) return a.source_ == b.source_ ? 0 : (a.source_ ? 1 : -1);
  return compareAddresses(*a.source_, *b.source_);
}

// ---- GroupSpecifier

GroupSpecifier::~GroupSpecifier() {
  for (MulticastAddress* address : addresses_) address->release();
}

bool GroupSpecifier::parse(const char* text) {
  if (!canonical_.empty()) return false;
  ByteBuffer bytes(nullptr, 0, ByteBuffer::kGrowable);
  if (!decodeText(text, &bytes)) return false;
  const uint8_t* at = bytes.data();
  const uint8_t* end = at + bytes.length();
  bool canonicalPart = true;
  size_t canonicalBytes = bytes.length();
  while (at && at < end) {
    OptionView option;
    const int n = decodeOption(at, end, &option);
    if (n <= 0) return false;
    if (!option.hasType) {
      if (canonicalPart) canonicalBytes = size_t(at - bytes.data());
      canonicalPart = false;
    } else if (!readOption(option.type, option.value, option.length, canonicalPart)) {
      return false;
    }
    at += n;
  }
  if (version_ >= 3) return false;
  canonical_.assign(text, 2 + 2 * canonicalBytes);
  if (!Sha256::digest(canonical_.data(), canonical_.size(), singleDigest_)) return false;
  std::memcpy(groupId_, singleDigest_, sizeof groupId_);
  return version_ < 2 || Sha256::digest(singleDigest_, sizeof singleDigest_, groupId_);
}

bool GroupSpecifier::readOption(uint64_t type, const uint8_t* value, uint32_t length, bool canonicalPart) {
  const std::vector<uint8_t> bytes(value, value + length);
  switch (type) {
    case kIpMulticastAddress: {
      auto* address = new MulticastAddress();
      if (!address->parse(value, length)) {
        address->release();
        return false;
      }
      addresses_.push_back(address);
      return true;
    }
    case kBootstrapPeer:
      bootstrapPeers_.insert(bytes);
      return true;
    case kPublishPassword:
      publishPassword_ = bytes;
      return true;
    case kPostingPassword:
      postingPassword_ = bytes;
      return true;
    default:
      break;
  }
  // The rest names the group: only its canonical part counts.
  if (!canonicalPart) return true;
  switch (type) {
    case kRouting:
      routing_ = true;
      break;
    case kMulticast:
      multicast_ = true;
      break;
    case kReplication:
      replication_ = true;
      break;
    case kPosting:
      posting_ = true;
      break;
    case kPublishAuthorisation:
    case kPostingAuthorisation:
      if (length < kAuthorisationDigest) return false;
      (type == kPublishAuthorisation ? publishAuthorisation_ : postingAuthorisation_) = bytes;
      (type == kPublishAuthorisation ? hasPublishAuthorisation_ : hasPostingAuthorisation_) = true;
      break;
    case kServerChannel:
      serverChannel_ = true;
      break;
    case kPeerToPeerDisabled:
      peerToPeerDisabled_ = true;
      break;
    case kMemberUpdates:
      memberUpdates_ = true;
      break;
    case kStreamRecord:
      streamRecords_.push_back(bytes);
      break;
    case kVersion:
      if (length == 0 || decodeVlu(value, &version_, value + length) != int(length)) return false;
      break;
    default:
      break;
  }
  return true;
}

std::string GroupSpecifier::groupKey() const {
  ByteBuffer text(nullptr, 0, ByteBuffer::kGrowable);
  if (!text.appendHexOf(groupId_, sizeof groupId_)) return {};
  return std::string(reinterpret_cast<const char*>(text.data()), text.length());
}

bool GroupSpecifier::satisfies(const std::vector<uint8_t>& authorisation,
                               const std::vector<uint8_t>& password) {
  if (authorisation.size() < kAuthorisationDigest) return false;
  const size_t saltLength = authorisation.size() - kAuthorisationDigest;
  Sha256 digest;
  uint8_t out[Sha256::kSize];
  if (!digest.update(authorisation.data(), saltLength) || !digest.update(password.data(), password.size()) ||
      !digest.final(out))
    return false;
  return CRYPTO_memcmp(out, authorisation.data() + saltLength, sizeof out) == 0;
}

bool GroupSpecifier::mayPublishMulticast() const {
  return multicast_ && (!hasPublishAuthorisation_ || satisfies(publishAuthorisation_, publishPassword_));
}

bool GroupSpecifier::mayPost() const {
  return posting_ && (!hasPostingAuthorisation_ || satisfies(postingAuthorisation_, postingPassword_));
}

int isGroupSpecifier(const char* text) {
  ByteBuffer bytes(nullptr, 0, ByteBuffer::kGrowable);
  if (!decodeText(text, &bytes)) return 0;
  const uint8_t* at = bytes.data();
  const uint8_t* end = at + bytes.length();
  bool disabled = false;
  while (at && at < end) {
    OptionView option;
    const int n = decodeOption(at, end, &option);
    if (n <= 0) return 0;
    if (!option.hasType) break;
    disabled = disabled || option.type == GroupSpecifier::kPeerToPeerDisabled;
    at += n;
  }
  return disabled ? 2 : 1;
}

}  // namespace rtmfp
