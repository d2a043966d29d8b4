// The debugging tool's end of the connection for the tests: one socket on 127.0.0.1 that frames and sends
// commands and reads the player's messages, every read bounded in size and time.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diag/debugger/data_recorder.h"
#include "diag/debugger/debugger_messages.h"
#include "diag/debugger/message_reader.h"

namespace tarro::testing {

struct DebuggerMessage {
  uint32_t id = 0;
  std::vector<uint8_t> payload;
  diag::MessageReader reader() const { return diag::MessageReader(payload); }
  bool is(diag::Report report) const { return id == static_cast<uint32_t>(report); }
};

// The message's string after `skip` others.
inline std::string textOf(const DebuggerMessage& m, int skip = 0) {
  diag::MessageReader r = m.reader();
  for (int i = 0; i < skip; ++i) r.readString();
  return std::string(r.readString());
}

// A command's payload, built field by field.
class CommandBuilder {
 public:
  CommandBuilder& u8(uint8_t v) { return r_.appendU8(v), *this; }
  CommandBuilder& u16(uint16_t v) { return r_.appendU16(v), *this; }
  CommandBuilder& u32(uint32_t v) { return r_.appendU32(v), *this; }
  CommandBuilder& u64(uint64_t v) { return r_.appendU64(v), *this; }
  CommandBuilder& str(std::string_view v) { return r_.appendString(v), *this; }
  std::vector<uint8_t> bytes() const { return {r_.data(), r_.data() + r_.length()}; }

 private:
  diag::DataRecorder r_;
};

class DebuggerClient {
 public:
  static constexpr uint32_t kMaxPayload = 16u << 20;

  DebuggerClient() = default;
  explicit DebuggerClient(int descriptor) : fd_(descriptor) {}
  ~DebuggerClient() { close(); }
  DebuggerClient(const DebuggerClient&) = delete;
  DebuggerClient& operator=(const DebuggerClient&) = delete;

  // Connects to the player listening on 127.0.0.1:port.
  bool connect(int port) {
    close();
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  void adopt(int descriptor) {
    close();
    fd_ = descriptor;
  }
  bool connected() const { return fd_ >= 0; }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    buffer_.clear();
    peerClosed_ = false;
  }

  bool sendRaw(const std::vector<uint8_t>& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
      ssize_t n = ::send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (n <= 0) return false;
      at += static_cast<size_t>(n);
    }
    return true;
  }
  static std::vector<uint8_t> frame(diag::Command id, const std::vector<uint8_t>& payload = {}) {
    diag::DataRecorder r;
    r.appendU32(static_cast<uint32_t>(payload.size()));
    r.appendU32(static_cast<uint32_t>(id));
    r.appendBytes(payload.data(), payload.size());
    return {r.data(), r.data() + r.length()};
  }
  bool send(diag::Command id, const std::vector<uint8_t>& payload = {}) {
    return sendRaw(frame(id, payload));
  }
  bool send(diag::Command id, const CommandBuilder& b) { return send(id, b.bytes()); }

  // The next message, waiting up to timeoutMs in all; none on time-out, at the end or past the size bound.
  std::optional<DebuggerMessage> read(int timeoutMs = 5000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      if (buffer_.size() >= 8) {
        diag::MessageReader header(buffer_);
        uint32_t length = header.readU32();
        uint32_t id = header.readU32();
        if (length > kMaxPayload) return std::nullopt;
        if (buffer_.size() >= length + 8) {
          DebuggerMessage m{id, {buffer_.begin() + 8, buffer_.begin() + 8 + length}};
          buffer_.erase(buffer_.begin(), buffer_.begin() + 8 + length);
          return m;
        }
      }
      if (!fill(deadline)) return std::nullopt;
    }
  }
  // Reads until a message of that kind, keeping the ones before it in *skipped when given.
  std::optional<DebuggerMessage> readUntil(diag::Report report, int timeoutMs = 5000,
                                           std::vector<DebuggerMessage>* skipped = nullptr) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
              .count());
      auto m = read(left > 0 ? left : 0);
      if (!m || m->is(report)) return m;
      if (skipped) skipped->push_back(std::move(*m));
    }
  }
  // True when the player closed its end (read gives 0) within timeoutMs.
  bool closedByPeer(int timeoutMs = 5000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (fill(deadline)) buffer_.clear();
    return peerClosed_;
  }

 private:
  bool fill(std::chrono::steady_clock::time_point deadline) {
    if (fd_ < 0) return false;
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count());
    pollfd p{fd_, POLLIN, 0};
    if (left < 0 || ::poll(&p, 1, left) != 1) return false;
    uint8_t chunk[4096];
    ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) {
      peerClosed_ = true;
      return false;
    }
    buffer_.insert(buffer_.end(), chunk, chunk + n);
    return true;
  }

  int fd_ = -1;
  std::vector<uint8_t> buffer_;
  bool peerClosed_ = false;
};

}  // namespace tarro::testing
