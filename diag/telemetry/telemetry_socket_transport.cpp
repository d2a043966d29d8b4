// The socket transport: connecting (loopback only unless allowed), the socket's events, the bounded output
// and the measured sending step.
#include "diag/telemetry/telemetry_socket_transport.h"

#include <atomic>
#include <cstring>

#include "diag/telemetry/tlm_alloc.h"
#include "platform/host/clock.h"
#include "platform/host/log.h"
#include "platform/host/net/loopback_host.h"
#include "player/core/util/c_string.h"

namespace diag {

namespace {

std::atomic<TelemetrySocketFactory> gSocketFactory{nullptr};

}  // namespace

void setTelemetrySocketFactory(TelemetrySocketFactory factory) {
  gSocketFactory.store(factory);
}

bool TelemetrySocketTransport::isLoopbackHost(const char* host) {
  return host::net::isLoopbackHost(host);
}

TelemetrySocketTransport::TelemetrySocketTransport(const char* host, int32_t port, bool allowRemote,
                                                   host::RunLoop* loop)
    : host_(coreplayer::duplicateString(host ? host : "")),
      port_(port),
      allowRemote_(allowRemote),
      loop_(loop) {}

TelemetrySocketTransport::~TelemetrySocketTransport() {
  stopWatching();
  socket_.reset();
  tlmFree(host_);
}

bool TelemetrySocketTransport::connect() {
  close();
  if (!allowRemote_ && !isLoopbackHost(host_)) {
    host::logf(1, "telemetry: not connecting to %s: only this machine's addresses are allowed\n", host_);
    return false;
  }
  TelemetrySocketFactory factory = gSocketFactory.load();
  if (!factory) return false;
  socket_ = factory();
  if (!socket_) return false;
  socket_->setCallbacks({[this](bool ok) { onConnectResult(ok); }, [this] { onClosedEvent(); },
                         [this](const uint8_t* b, uint32_t n, bool error) { onReceived(b, n, error); }});
  if (!socket_->connect(host_, port_)) {
    close();
    return false;
  }
  return true;
}

void TelemetrySocketTransport::stopWatching() {
  if (watching_) loop_->removeFdSource(source_);
  watching_ = false;
}

void TelemetrySocketTransport::close() {
  stopWatching();
  if (socket_) {
    socket_->close();
    if (inPass_) {
      retired_ = std::move(socket_);
    } else {
      socket_.reset();
    }
  }
  overflowed_ = false;
  connected_ = false;
}

void TelemetrySocketTransport::sendingStep() {
  if (!listener_) {
    socket_->push();
    return;
  }
  int64_t before = host::monotonicNanos();
  socket_->push();
  int64_t after = host::monotonicNanos();
  if (after > before) sendTime_ += static_cast<uint64_t>(after - before) / 1000;
}

void TelemetrySocketTransport::send(const uint8_t* bytes, uint32_t length) {
  if (!socket_ || overflowed_) return;
  socket_->append(bytes, length);
  sendingStep();
  // A peer that stops reading: the connection ends rather than the output growing without bound.
  if (socket_->bufferedBytes() > kMaxPendingBytes) {
    host::logf(1, "telemetry: the peer at %s stopped reading; closing the connection\n", host_);
    socket_->close();
    overflowed_ = true;
  }
}

void TelemetrySocketTransport::flush() {
  if (socket_ && !overflowed_ && playerMetrics_) sendingStep();
}

uint32_t TelemetrySocketTransport::memoryFootprint() const {
  uint64_t bytes = sizeof(*this) + std::strlen(host_);
  if (socket_) bytes += sizeof(TelemetrySocket) + socket_->bufferedBytes();
  return bytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes);
}

uint64_t TelemetrySocketTransport::takeSendTime() {
  if (!socket_) return 0;
  uint64_t t = sendTime_;
  sendTime_ = 0;
  return t;
}

void TelemetrySocketTransport::tick() {
  pass();
  if (!playerMetrics_) return;
  playerMetrics_->tick();
  if (listener_) listener_->onTick();
}

void TelemetrySocketTransport::pass() {
  if (overflowed_) {
    onClosedEvent();
    close();
  } else if (socket_) {
    inPass_ = true;
    socket_->pass();
    inPass_ = false;
    retired_.reset();
  }
}

void TelemetrySocketTransport::onConnectResult(bool ok) {
  if (!ok) {
    onClosedEvent();
    return;
  }
  connected_ = true;
  if (loop_ && !watching_ && socket_ && socket_->descriptor() >= 0) {
    source_ = loop_->addFdSource(socket_->descriptor(), host::kFdReadable | host::kFdError, [this](unsigned) {
      pass();
      // A socket that ended without a session to close it is not watched on.
      if (!socket_ || socket_->descriptor() < 0) stopWatching();
    });
    watching_ = true;
  }
  if (listener_) listener_->onConnected();
}

void TelemetrySocketTransport::onClosedEvent() {
  if (playerMetrics_) playerMetrics_->connectionEnded();
  connected_ = false;
  if (socket_ && listener_) listener_->onClosed();
}

void TelemetrySocketTransport::onReceived(const uint8_t* bytes, uint32_t length, bool error) {
  if (error) {
    onClosedEvent();
    return;
  }
  if (listener_) listener_->onData(bytes, length);
}

}  // namespace diag
