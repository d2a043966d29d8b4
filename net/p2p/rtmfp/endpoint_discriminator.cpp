// `EndpointDiscriminator`: building, reading and writing EPDs, and matching one against a certificate.
#include "net/p2p/rtmfp/endpoint_discriminator.h"

#include <openssl/crypto.h>

#include <cstring>

#include "net/p2p/rtmfp/flow.h"
#include "net/p2p/rtmfp/sha256.h"

namespace rtmfp {

namespace {

ByteBuffer* terminated(const uint8_t* bytes, uint32_t length) {
  auto* buffer = new ByteBuffer(bytes, length);
  const uint8_t zero = 0;
  buffer->appendBytes(&zero, 1);
  return buffer;
}

}  // namespace

void EndpointDiscriminator::drop(ByteBuffer** field) {
  releaseObject(*field);
  *field = nullptr;
}

void EndpointDiscriminator::clear() {
  drop(&fingerprint_);
  drop(&hexForm_);
  drop(&hostname_);
  drop(&ancillaryData_);
}

bool EndpointDiscriminator::setFingerprintHex(const char* text) {
  drop(&fingerprint_);
  drop(&hexForm_);
  if (!text) return true;
  auto* bytes = new ByteBuffer(nullptr, 0);
  if (!bytes->appendHexText(text)) {
    releaseObject(bytes);
    return false;
  }
  fingerprint_ = bytes;
  return true;
}

void EndpointDiscriminator::setFingerprint(const uint8_t* bytes, uint32_t length) {
  drop(&fingerprint_);
  drop(&hexForm_);
  if (bytes) fingerprint_ = new ByteBuffer(bytes, length);
}

void EndpointDiscriminator::setHostname(const char* text) {
  drop(&hostname_);
  if (text)
    hostname_ = terminated(reinterpret_cast<const uint8_t*>(text), static_cast<uint32_t>(std::strlen(text)));
}

void EndpointDiscriminator::setAncillaryData(const uint8_t* bytes, uint32_t length) {
  drop(&ancillaryData_);
  if (bytes || length == 0) ancillaryData_ = new ByteBuffer(bytes, bytes ? length : 0);
}

bool EndpointDiscriminator::peerIdOf(const Certificate* certificate, uint8_t out[kPeerIdSize]) {
  if (!certificate || !certificate->bytes()) return false;
  return Sha256::digest(certificate->bytes()->data(), certificate->canonicalLength(), out);
}

bool EndpointDiscriminator::certificateEpd(const Certificate* certificate, uint8_t out[kCertificateEpdSize]) {
  out[0] = static_cast<uint8_t>(kPeerIdSize + 1);
  out[1] = static_cast<uint8_t>(kFingerprint);
  return peerIdOf(certificate, out + 2);
}

bool EndpointDiscriminator::fromCertificate(const Certificate* certificate) {
  clear();
  uint8_t peerId[kPeerIdSize];
  if (!peerIdOf(certificate, peerId)) return false;
  setFingerprint(peerId, kPeerIdSize);
  if (certificate->acceptsAncillaryData()) setAncillaryData(nullptr, 0);
  if (const ByteBuffer* name = certificate->hostname())
    hostname_ = new ByteBuffer(name->data(), name->length());
  return true;
}

bool EndpointDiscriminator::parse(const uint8_t* bytes, uint32_t length) {
  clear();
  if (!bytes) return false;
  const uint8_t* end = bytes + length;
  for (const uint8_t* at = bytes; at < end;) {
    OptionView option;
    int n = decodeOption(at, end, &option);
    if (n == 0) {
      clear();
      return false;
    }
    at += n;
    if (!option.hasType) continue;
    switch (option.type) {
      case kFingerprint:
        setFingerprint(option.value, option.length);
        break;
      case kAncillaryData:
        drop(&ancillaryData_);
        ancillaryData_ = new ByteBuffer(option.value, option.length);
        break;
      case kRequiredHostname:
        drop(&hostname_);
        hostname_ = terminated(option.value, option.length);
        break;
      default:
        break;
    }
  }
  return true;
}

const char* EndpointDiscriminator::hexString() {
  if (!fingerprint_) return nullptr;
  if (!hexForm_) {
    auto* text = new ByteBuffer(nullptr, 0);
    const uint8_t zero = 0;
    if (!text->appendHexOf(fingerprint_) || !text->appendBytes(&zero, 1)) {
      releaseObject(text);
      return nullptr;
    }
    hexForm_ = text;
  }
  return reinterpret_cast<const char*>(hexForm_->data());
}

bool EndpointDiscriminator::encode(ByteBuffer* output) const {
  if (!output) return false;
  uint32_t before = output->length();
  bool ok =
      (!fingerprint_ || appendOption(kFingerprint, fingerprint_->data(), fingerprint_->length(), output)) &&
      (!hostname_ || appendOption(kRequiredHostname, hostname_->data(), hostname_->length() - 1, output)) &&
      (!ancillaryData_ ||
       appendOption(kAncillaryData, ancillaryData_->data(), ancillaryData_->length(), output));
  if (!ok) output->setLength(before);
  return ok;
}

bool EndpointDiscriminator::fromSession(const FlowSession* session) {
  const Certificate* certificate = session ? session->farCertificate() : nullptr;
  if (!certificate) {
    clear();
    return false;
  }
  return fromCertificate(certificate);
}

bool EndpointDiscriminator::matches(const uint8_t* epd, uint32_t length, const Certificate* certificate) {
  EndpointDiscriminator wanted, offered;
  if (!wanted.parse(epd, length) || !offered.fromCertificate(certificate)) return false;
  if (wanted.fingerprint_) {
    const ByteBuffer* a = wanted.fingerprint_;
    const ByteBuffer* b = offered.fingerprint_;
    return a->length() == b->length() && CRYPTO_memcmp(a->data(), b->data(), a->length()) == 0;
  }
  if (wanted.hostname_ && !wanted.hostname_->equals(offered.hostname_)) return false;
  bool result = wanted.hostname_ != nullptr;
  if (wanted.ancillaryData_) result = offered.ancillaryData_ != nullptr;
  return result;
}

}  // namespace rtmfp
