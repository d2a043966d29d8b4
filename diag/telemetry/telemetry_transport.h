// What the telemetry session needs of its connection to the peer: TelemetryTransport, driven by the session
// under its lock, and the listener through which the connection's events reach the session. The socket
// transport of the player implements it; tests give a fake.
#pragma once

#include <cstdint>

namespace diag {

class TelemetryTransportListener {
 public:
  virtual void onConnected() = 0;
  virtual void onClosed() = 0;
  virtual void onData(const uint8_t* bytes, uint32_t length) = 0;
  // The transport's tick, after the player's telemetry work: the session's own tick.
  virtual void onTick() = 0;

 protected:
  ~TelemetryTransportListener() = default;
};

// What the transport drives of the player's telemetry (attached after the session exists): the end of the
// connection, told before the transport forgets it is connected, and the periodic work of its tick.
class TelemetryPlayerMetrics {
 public:
  virtual ~TelemetryPlayerMetrics() = default;
  virtual void connectionEnded() = 0;
  virtual void tick() = 0;
  // Writes the value under the name unless it equals the last one sent under the cache index.
  virtual void writeIfChanged(uint32_t index, const char* name, uint64_t value) {}
};

class TelemetryTransport {
 public:
  virtual ~TelemetryTransport() = default;
  virtual void setListener(TelemetryTransportListener* listener) = 0;
  // Starts connecting; false (with no socket left) when the start failed. The outcome arrives later.
  virtual bool connect() = 0;
  // Closes without an event.
  virtual void close() = 0;
  virtual bool isConnected() const = 0;
  // Appended to the socket's output, then its sending step runs; dropped without a socket.
  virtual void send(const uint8_t* bytes, uint32_t length) = 0;
  virtual void flush() = 0;
  virtual uint32_t memoryFootprint() const = 0;
  // The microseconds spent sending since the last call.
  virtual uint64_t takeSendTime() = 0;
  virtual void tick() = 0;
  // The socket's input and output pass alone (the player's frame tick runs it before the session's tick).
  virtual void pass() {}
  // The player's telemetry, or null before it goes away.
  virtual void attachPlayerMetrics(TelemetryPlayerMetrics* metrics) {}
};

}  // namespace diag
