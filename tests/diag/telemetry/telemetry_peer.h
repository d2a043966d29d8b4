// A telemetry peer inside the test process for tests that run a real player: while a `TelemetryPeerScope`
// lives, the main bundle is a scratch directory holding the given ".telemetry.cfg", and every telemetry
// socket the player makes is a `PeerSocket` whose other end is the scope's `PeerEnd` (the connect succeeds
// at the first pass; every sending step hands all output over; requests queued on the end arrive at the
// next pass). Nothing leaves the process.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "diag/telemetry/telemetry_config.h"
#include "diag/telemetry/telemetry_socket_transport.h"
#include "diag/telemetry/tlm_array.h"
#include "platform/host/settings/bundle.h"
#include "tests/diag/telemetry/tlm_test_support.h"

namespace tlmtest {

// What the peer received, what it sends next, and the host and port the player connected to.
struct PeerEnd {
  Bytes received;
  Bytes toSend;
  std::string connectedTo;
  int sockets = 0;
  // Queues a request with at most one parameter; id < 0 sends a null id.
  void request(const char* method, std::vector<diag::TlmValue> params, int32_t id) {
    diag::TlmArray* array = diag::tlmNew<diag::TlmArray>(nullptr, true);
    for (const diag::TlmValue& v : params) array->appendValue(v);
    RequestOut out;
    out.method = method;
    out.params = array;
    out.id = id >= 0 ? diag::TlmValue::integer(id) : diag::TlmValue::null();
    out_.writer.writeObject(&out);
    Bytes bytes = out_.take();
    array->release();
    toSend.insert(toSend.end(), bytes.begin(), bytes.end());
  }

 private:
  WireWriter out_;
};

inline PeerEnd*& currentPeer() {
  static PeerEnd* peer = nullptr;
  return peer;
}

class PeerSocket : public diag::TelemetrySocket {
 public:
  void setCallbacks(Callbacks callbacks) override { callbacks_ = std::move(callbacks); }
  bool connect(const std::string& host, int port) override {
    currentPeer()->connectedTo = host + ":" + std::to_string(port);
    pending_ = true;
    return true;
  }
  void append(const uint8_t* bytes, uint32_t length) override {
    out_.insert(out_.end(), bytes, bytes + length);
  }
  void push() override {
    Bytes& received = currentPeer()->received;
    received.insert(received.end(), out_.begin(), out_.end());
    out_.clear();
  }
  uint64_t bufferedBytes() const override { return out_.size(); }
  void pass() override {
    PeerEnd* peer = currentPeer();
    if (pending_) {
      pending_ = false;
      if (callbacks_.connected) callbacks_.connected(true);
    } else if (!peer->toSend.empty() && callbacks_.received) {
      Bytes in = std::move(peer->toSend);
      peer->toSend.clear();
      callbacks_.received(in.data(), static_cast<uint32_t>(in.size()), false);
    }
  }
  void close() override {}

 private:
  Callbacks callbacks_;
  Bytes out_;
  bool pending_ = false;
};

inline std::unique_ptr<diag::TelemetrySocket> makePeerSocket() {
  currentPeer()->sockets++;
  return std::make_unique<PeerSocket>();
}

class TelemetryPeerScope {
 public:
  explicit TelemetryPeerScope(PeerEnd* peer) {
    currentPeer() = peer;
    diag::setTelemetrySocketFactory(&makePeerSocket);
    dir_ = std::filesystem::temp_directory_path() /
           ("player_tlm_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    saved_ = host::Bundle::main();
    host::Bundle::setMain(host::Bundle::withInfo(dir_.string(), host::PlistValue::dict()));
  }
  ~TelemetryPeerScope() {
    host::Bundle::setMain(saved_);
    diag::releaseTelemetryConfig();
    diag::setTelemetrySocketFactory(nullptr);
    std::filesystem::remove_all(dir_);
    currentPeer() = nullptr;
  }
  TelemetryPeerScope(const TelemetryPeerScope&) = delete;
  TelemetryPeerScope& operator=(const TelemetryPeerScope&) = delete;

  // The bundle's telemetry file, readable by its owner only.
  void writeConfig(const std::string& text) {
    std::string path = (dir_ / ".telemetry.cfg").string();
    std::ofstream(path) << text;
    ::chmod(path.c_str(), 0600);
  }

 private:
  std::filesystem::path dir_;
  host::Bundle saved_;
};

}  // namespace tlmtest
