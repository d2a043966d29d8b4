// Arbitrary peer bytes to an active telemetry session over a fake transport: the first byte chooses the
// chunk sizes in which they arrive; after every chunk the session ticks (its command loop decodes the
// requests, dispatches them to the built-in handlers and writes the replies) and writes a few metrics,
// which the filter the peer may have changed lets through or not. Everything must stay inside the input
// bounds, answer or ignore, and leave nothing behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "diag/telemetry/telemetry_session.h"
#include "platform/host/clock.h"

namespace {

class NullTransport : public diag::TelemetryTransport {
 public:
  void setListener(diag::TelemetryTransportListener* l) override { listener = l; }
  bool connect() override { return true; }
  void close() override {}
  bool isConnected() const override { return true; }
  void send(const uint8_t*, uint32_t length) override { sent += length; }
  void flush() override {}
  uint32_t memoryFootprint() const override { return 0; }
  uint64_t takeSendTime() override { return 1; }
  void tick() override {}
  diag::TelemetryTransportListener* listener = nullptr;
  uint64_t sent = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static host::ScopedVirtualClock clock(0, 1.0e12);
  uint32_t chunk = (data[0] & 0x7F) + 1;
  data++;
  size--;
  NullTransport transport;
  diag::TelemetrySession session(&transport);
  session.setActive(true);
  for (size_t at = 0; at < size && session.active;) {
    uint32_t n = static_cast<uint32_t>(size - at < chunk ? size - at : chunk);
    transport.listener->onData(data + at, n);
    at += n;
    host::VirtualClock::advanceBy(400 * host::kNanosPerMilli);
    session.tick();
    session.writeInt(".rend.update", 1);
    session.writeString(".gc.Collect", "x");
    session.writeSpan(".tlm.doplay", 0, false, false);
  }
  if (session.getBufferLength() > diag::TlmBufferedWriter::kMaxLength) std::abort();
  return 0;
}
