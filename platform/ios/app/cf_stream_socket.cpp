// The RTMP transport's stream socket over the platform layer's client socket.
#include "platform/ios/app/cf_stream_socket.h"

#include <string>

#include "platform/host/log.h"
#include "platform/host/net/stream_socket.h"
#include "platform/host/thread_util.h"

namespace ios {

using host::net::StreamSocket;

CFStreamSocket::CFStreamSocket() {
  section_.init();
}

CFStreamSocket::~CFStreamSocket() {
  close();
  section_.destroy();
}

bool CFStreamSocket::connect(const char* host, int port, int) {
  host::CriticalSectionLock lock(section_);
  if (!host) return false;
  stream_.reset();
  auto stream = std::make_unique<StreamSocket>();
  std::string error;
  if (!stream->open(host, port, kConnectTimeoutMs, &error)) {
    host::logf(2, "stream socket: %s:%d: %s\n", host, port, error.c_str());
    return false;
  }
  stream_ = std::move(stream);
  return true;
}

int CFStreamSocket::connectSecure(const char* host, int port) {
  if (!connect(host, port, 0)) return 0;
  host::CriticalSectionLock lock(section_);
  std::string error;
  if (!stream_ || !stream_->startTls(host, kConnectTimeoutMs, &error)) {
    host::logf(1, "stream socket: secure connection to %s:%d refused: %s\n", host, port, error.c_str());
    stream_.reset();
    return 0;
  }
  return kSecureChannelUp;
}

int CFStreamSocket::read(void* buffer, int size) {
  host::CriticalSectionLock lock(section_);
  if (!stream_) return -1;
  if (size <= 0) return 0;
  const bool available = stream_->hasBytesAvailable();
  if (stream_->status() != StreamSocket::Status::kOpen) return -1;
  // A readable TLS socket may hold only part of a record: that read gives nothing yet, and pauses too.
  const int n = available ? stream_->read(buffer, static_cast<size_t>(size)) : 0;
  if (n == 0) host::sleepMilliseconds(kIdleReadSleepMs);
  return n;
}

int CFStreamSocket::write(const void* buffer, int size) {
  host::CriticalSectionLock lock(section_);
  if (!stream_) return -1;
  if (size <= 0) return 0;
  if (!stream_->canAcceptBytes()) return stream_->status() == StreamSocket::Status::kOpen ? 0 : -1;
  return stream_->write(buffer, static_cast<size_t>(size));
}

int CFStreamSocket::close() {
  host::CriticalSectionLock lock(section_);
  if (stream_) stream_->close();
  stream_.reset();
  return 1;
}

int secureSocketsAvailable() {
  return 1;
}

int connectSecureThroughProxy() {
  return 0;
}

}  // namespace ios
