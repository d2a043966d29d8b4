#include "diag/telemetry/telemetry_stream_socket.h"

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/net/stream_socket.h"

namespace diag {
namespace {

constexpr int kConnectTimeoutMs = 5000;

class TelemetryStreamSocket final : public TelemetrySocket {
 public:
  void setCallbacks(Callbacks callbacks) override { callbacks_ = std::move(callbacks); }
  bool connect(const std::string& host, int port) override {
    if (port < 1 || port > 65535 || host.empty()) return false;
    host_ = host;
    port_ = port;
    connecting_ = true;
    return true;
  }
  void append(const uint8_t* bytes, uint32_t length) override {
    out_.insert(out_.end(), bytes, bytes + length);
  }
  void push() override {
    size_t sent = 0;
    while (open_ && sent < out_.size()) {
      int n = socket_.write(out_.data() + sent, out_.size() - sent);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    out_.erase(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(sent));
  }
  uint64_t bufferedBytes() const override { return out_.size(); }
  int descriptor() const override { return open_ ? socket_.descriptor() : -1; }
  void pass() override {
    if (connecting_) {
      connecting_ = false;
      std::string error;
      open_ = socket_.open(host_, port_, kConnectTimeoutMs, &error);
      if (callbacks_.connected) callbacks_.connected(open_);
      return;
    }
    if (!open_) return;
    push();
    uint8_t buffer[4096];
    while (open_) {
      int n = socket_.read(buffer, sizeof buffer);
      if (n > 0) {
        if (callbacks_.received) callbacks_.received(buffer, static_cast<uint32_t>(n), false);
        continue;
      }
      if (n < 0) {
        bool atEnd = socket_.status() == host::net::StreamSocket::Status::kAtEnd;
        open_ = false;
        socket_.close();
        if (atEnd) {
          if (callbacks_.closed) callbacks_.closed();
        } else if (callbacks_.received) {
          callbacks_.received(nullptr, 0, true);
        }
      }
      break;
    }
  }
  void close() override {
    connecting_ = open_ = false;
    socket_.close();
  }

 private:
  Callbacks callbacks_;
  host::net::StreamSocket socket_;
  std::vector<uint8_t> out_;
  std::string host_;
  int port_ = 0;
  bool connecting_ = false;
  bool open_ = false;
};

}  // namespace

std::unique_ptr<TelemetrySocket> makeTelemetryStreamSocket() {
  return std::make_unique<TelemetryStreamSocket>();
}

}  // namespace diag
