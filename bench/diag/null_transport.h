// A telemetry transport that is always connected and drops what it is sent: the connection of the
// telemetry benchmarks' sessions.
#pragma once

#include <cstdint>

#include "diag/telemetry/telemetry_transport.h"

namespace tarro::bench {

class NullTransport : public diag::TelemetryTransport {
 public:
  void setListener(diag::TelemetryTransportListener*) override {}
  bool connect() override { return true; }
  void close() override {}
  bool isConnected() const override { return true; }
  void send(const uint8_t*, uint32_t) override {}
  void flush() override {}
  uint32_t memoryFootprint() const override { return 0; }
  uint64_t takeSendTime() override { return 0; }
  void tick() override {}
};

}  // namespace tarro::bench
