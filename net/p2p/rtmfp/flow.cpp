// `Flow`: the delivery-quality estimate and the session accessors.
#include "net/p2p/rtmfp/flow.h"

#include <sys/socket.h>

namespace rtmfp {

Flow::Flow(FlowHost* host) : host_(host), delegate_(host->delegate()), meter_(host->now()) {}

bool Flow::setDelegate(InstanceDelegate* delegate) {
  if (!delegate) return false;
  delegate_ = delegate;
  return true;
}

double Flow::throughput() const {
  return meter_.rate(host_->now());
}

double Flow::quality() const {
  return quality(host_->now());
}

double Flow::quality(uint32_t now) const {
  const uint32_t w = meter_.window();
  uint32_t elapsed = now - meter_.windowStart();
  if (elapsed == 0) elapsed = 1;
  const double current = deliveryQuality();
  if (elapsed > 2 * static_cast<uint64_t>(w)) return current;
  double weight, base;
  if (elapsed > w) {
    weight = (2.0 * w - elapsed) / w;
    base = current;
  } else {
    weight = static_cast<double>(elapsed) / w;
    base = lastQuality_;
  }
  double ratio =
      badUnits_ == 0 ? 1.0 : static_cast<double>(goodUnits_) / static_cast<double>(goodUnits_ + badUnits_);
  return base * (1 - weight) + weight * ratio;
}

void Flow::recordDelivery(uint64_t bytes, uint64_t goodUnits, uint64_t badUnits, uint32_t now) {
  uint32_t elapsed = now - meter_.windowStart();
  if (elapsed > meter_.window()) {
    lastQuality_ = elapsed > 2 * static_cast<uint64_t>(meter_.window()) ? deliveryQuality() : quality(now);
    goodUnits_ = 0;
    badUnits_ = 0;
  }
  meter_.add(bytes, now);
  totalBytes_ += bytes;
  goodUnits_ += goodUnits;
  badUnits_ += badUnits;
}

bool Flow::farAddress(uint8_t* buffer, uint32_t* inOutLength) const {
  if (!session_ || !session_->farAddress() || !buffer || !inOutLength) return false;
  size_t length = *inOutLength;
  if (!session_->farAddress()->copySockaddr(reinterpret_cast<sockaddr*>(buffer), &length)) return false;
  *inOutLength = static_cast<uint32_t>(length);
  return true;
}

const Certificate* Flow::farCertificate() const {
  return session_ ? session_->farCertificate() : nullptr;
}

uint32_t Flow::nearNonce(uint8_t* buffer, uint32_t capacity) const {
  return session_ ? session_->nearNonce(buffer, capacity) : 0;
}

uint32_t Flow::farNonce(uint8_t* buffer, uint32_t capacity) const {
  return session_ ? session_->farNonce(buffer, capacity) : 0;
}

uint32_t Flow::sessionSrtt() const {
  return session_ ? session_->srtt() : 0;
}

int32_t Flow::sessionErtoBase() const {
  return session_ ? session_->ertoBase() : 0;
}

void Flow::setRetransmitLimit(uint32_t ms) {
  if (session_) session_->setRetransmitLimit(ms);
}

void Flow::setKeepalivePeriod(uint32_t ms) {
  if (session_) session_->setKeepalivePeriod(ms);
}

}  // namespace rtmfp
