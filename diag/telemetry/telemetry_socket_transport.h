// TelemetrySocketTransport: the session's TCP connection to the telemetry peer. It owns one socket at a time
// (a new one for every connect), forwards the socket's events to its listener (the session), measures the
// time its sending steps take, and on its tick runs the socket's input and output pass and then the player's
// periodic telemetry work. Given the player thread's run loop, a connected socket's descriptor is a source of
// that loop, which runs the pass as soon as the peer's bytes or its end arrive.
//
// The peer is not authenticated, so the transport connects only to a loopback address unless the platform
// player allowed other hosts; a refused host makes no socket and a trace line names it. A peer that stops
// reading cannot grow the output without bound: above kMaxPendingBytes the connection is closed, which ends
// the session.
//
// The socket itself is the platform's (TelemetrySocket below, made by the factory the platform installs).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "diag/telemetry/telemetry_transport.h"
#include "platform/host/runloop/run_loop.h"

namespace diag {

// The platform TCP client socket as the transport uses it: an asynchronous connect whose outcome arrives
// through the connected callback, output appended and pushed, the count of bytes still buffered, the closed
// and received callbacks, and one input and output pass that delivers the callbacks.
class TelemetrySocket {
 public:
  struct Callbacks {
    std::function<void(bool ok)> connected;
    std::function<void()> closed;
    std::function<void(const uint8_t* bytes, uint32_t length, bool error)> received;
  };
  virtual ~TelemetrySocket() = default;
  virtual void setCallbacks(Callbacks callbacks) = 0;
  // False on immediate failure.
  virtual bool connect(const std::string& host, int port) = 0;
  virtual void append(const uint8_t* bytes, uint32_t length) = 0;
  // The sending step: as much of the output as the socket takes now.
  virtual void push() = 0;
  virtual uint64_t bufferedBytes() const = 0;
  // The connected socket's descriptor, which the run loop watches for input; -1 when there is none.
  virtual int descriptor() const { return -1; }
  virtual void pass() = 0;
  // Closes without a callback.
  virtual void close() = 0;
};

using TelemetrySocketFactory = std::unique_ptr<TelemetrySocket> (*)();
// The platform's sockets; without a factory the transport has no socket and drops its output.
void setTelemetrySocketFactory(TelemetrySocketFactory factory);

class TelemetrySocketTransport final : public TelemetryTransport {
 public:
  static constexpr uint64_t kMaxPendingBytes = 8u << 20;

  // `allowRemote`: the platform player's explicit permission to connect to a host that is not loopback.
  // `loop`: the player thread's run loop, whose descriptor source runs the socket's pass as soon as input
  // arrives (the ticks run it too); null leaves it to the ticks.
  TelemetrySocketTransport(const char* host, int32_t port, bool allowRemote = false,
                           host::RunLoop* loop = nullptr);
  ~TelemetrySocketTransport() override;

  void setListener(TelemetryTransportListener* listener) override { listener_ = listener; }
  bool connect() override;
  void close() override;
  bool isConnected() const override { return connected_; }
  void send(const uint8_t* bytes, uint32_t length) override;
  void flush() override;
  uint32_t memoryFootprint() const override;
  uint64_t takeSendTime() override;
  void tick() override;
  void pass() override;

  void attachPlayerMetrics(TelemetryPlayerMetrics* metrics) override { playerMetrics_ = metrics; }
  bool hasSocket() const { return socket_ != nullptr; }
  const char* host() const { return host_; }

  // Whether the host text names this machine (host::net::isLoopbackHost): a loopback address, or a name
  // every address of which is a loopback address.
  static bool isLoopbackHost(const char* host);

 private:
  void onConnectResult(bool ok);
  void onClosedEvent();
  void onReceived(const uint8_t* bytes, uint32_t length, bool error);
  void sendingStep();
  void stopWatching();

  bool connected_ = false;
  char* host_;
  int32_t port_;
  bool allowRemote_;
  std::unique_ptr<TelemetrySocket> socket_;
  // A socket closed from inside its own pass (the session stops on a closed event) lives until the pass
  // has returned.
  std::unique_ptr<TelemetrySocket> retired_;
  bool inPass_ = false;
  // The output went over kMaxPendingBytes: the socket is closed, and the closed event is delivered by the
  // next tick, not from inside the write that overflowed (the session's encoder is on the stack then).
  bool overflowed_ = false;
  TelemetryTransportListener* listener_ = nullptr;
  TelemetryPlayerMetrics* playerMetrics_ = nullptr;
  uint64_t sendTime_ = 0;
  host::RunLoop* loop_;
  host::SourceId source_ = 0;
  bool watching_ = false;
};

}  // namespace diag
