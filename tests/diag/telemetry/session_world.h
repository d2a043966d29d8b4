// A telemetry session over a fake transport, with the peer that decodes what it sent and the peer's own
// writer for requests: the world of the session's tests and of the tests of what writes through a session.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "diag/telemetry/telemetry_session.h"
#include "diag/telemetry/tlm_alloc.h"
#include "diag/telemetry/tlm_array.h"
#include "platform/host/clock.h"
#include "tests/diag/telemetry/tlm_test_support.h"

namespace tlmtest {

using namespace diag;

// Records what the session sends; the peer's side decodes it.
class FakeTransport : public TelemetryTransport {
 public:
  void setListener(TelemetryTransportListener* l) override { listener = l; }
  bool connect() override {
    connects++;
    return true;
  }
  void close() override { closes++; }
  bool isConnected() const override { return true; }
  void send(const uint8_t* bytes, uint32_t length) override {
    sends.emplace_back(bytes, bytes + length);
    if (onSend) onSend();
  }
  void flush() override { flushes++; }
  uint32_t memoryFootprint() const override { return 100; }
  uint64_t takeSendTime() override {
    uint64_t t = sendTime;
    sendTime = 0;
    return t;
  }
  void tick() override {
    ticks++;
    if (onTick) onTick();
  }

  Bytes sent() const {
    Bytes all;
    for (const Bytes& s : sends) all.insert(all.end(), s.begin(), s.end());
    return all;
  }

  TelemetryTransportListener* listener = nullptr;
  std::vector<Bytes> sends;
  std::function<void()> onSend, onTick;
  int connects = 0, closes = 0, flushes = 0, ticks = 0;
  uint64_t sendTime = 0;
};

struct SessionWorld {
  SessionWorld() : session(&transport) { session.setActive(true); }
  // Sends a request with zero or one parameter; id < 0 sends a null id.
  void request(const char* method, std::vector<TlmValue> params, int32_t id) {
    diag::TlmArray* array = diag::tlmNew<diag::TlmArray>(nullptr, true);
    for (const TlmValue& v : params) array->appendValue(v);
    tlmtest::RequestOut out;
    out.method = method;
    out.params = array;
    out.id = id >= 0 ? TlmValue::integer(id) : TlmValue::null();
    peerOut.writer.writeObject(&out);
    Bytes bytes = peerOut.take();
    array->release();
    transport.listener->onData(bytes.data(), static_cast<uint32_t>(bytes.size()));
    session.processCommands();
  }
  // Everything sent so far, decoded.
  std::vector<Message> drain() {
    session.flush();
    Bytes all = transport.sent();
    transport.sends.clear();
    return peer.decode(all);
  }
  std::vector<Message> replies() {
    std::vector<Message> out;
    for (const Message& m : drain())
      if (m.cls == ".response") out.push_back(m);
    return out;
  }

  host::ScopedVirtualClock clock{0, 1.0e12};
  FakeTransport transport;
  TelemetrySession session;
  tlmtest::WireWriter peerOut;
  Peer peer;
};

}  // namespace tlmtest
