// TelemetrySession: a player's telemetry session. It owns, while active, the encoder with its output buffer,
// the decoder of the peer's requests with its ring, the encoding context and the metric filter; it keeps
// the session clock, the span threshold and the command map (the six built-in commands and whatever other
// components register). Every write takes the recursive lock, tests `active` and the re-entrancy guard, asks
// the filter, builds its record on the stack and hands it to the encoder. The connection is the
// TelemetryTransport given at construction (not owned).
//
// The session is the runtime's `Telemetry`: it overrides that interface's writers.
#pragma once

#include <cstdint>

#include "diag/telemetry.h"
#include "diag/telemetry/metric_filter.h"
#include "diag/telemetry/telemetry_transport.h"
#include "diag/telemetry/tlm_buffered_writer.h"
#include "diag/telemetry/tlm_context.h"
#include "diag/telemetry/tlm_records.h"
#include "diag/telemetry/tlm_request.h"
#include "diag/telemetry/tlm_ring_reader.h"
#include "diag/telemetry/tlm_tables.h"
#include "platform/host/threads/critical_section.h"
#include "player/core/util/hash_table.h"

namespace diag {

class TelemetrySession;

// The way back for command replies.
class TelemetryResponder {
 public:
  virtual void respond(TlmObject& record) = 0;

 protected:
  ~TelemetryResponder() = default;
};

// A request as the dispatcher hands it to a handler: the request (one reference held for the envelope's
// life) and the reply channel.
struct TelemetryRequestEnvelope {
  TlmRequest* request;
  TelemetryResponder* responder;
};

class TelemetryCommandHandler {
 public:
  // Whether the handler took the request.
  virtual bool handle(TelemetryRequestEnvelope& envelope) = 0;

 protected:
  ~TelemetryCommandHandler() = default;
};

// False (nothing changed) when the name is registered already.
bool registerTelemetryCommand(TelemetrySession& session, const char* name, TelemetryCommandHandler* handler);
void unregisterTelemetryCommand(TelemetrySession& session, const char* name);
// The six built-in commands, with the session's own handler.
void registerTelemetryCommands(TelemetrySession& session);
// The handler registered under the request's method; else a request with an id gets -2 "Invalid method".
void dispatchTelemetryRequest(TelemetrySession& session, TelemetryRequestEnvelope& envelope);
// The replies of a handler: sent only when the request has an id.
void replyTelemetryError(TelemetryRequestEnvelope& envelope, int32_t code, const char* message);
void replyTelemetryResult(TelemetryRequestEnvelope& envelope, TlmRecordValue result);

// What the session hands on to the player's telemetry, which installs itself: the display-object regions
// of the render passes and the root movie's EnableTelemetry tag (the session sees neither display objects
// nor the player).
class TelemetryPlayerHooks {
 public:
  virtual void writeRegion(const char* metric, const void* node, const TelemetryBounds& bounds,
                           uint64_t start) = 0;
  virtual void beginRenderPass() = 0;
  virtual void endRenderPass() = 0;
  virtual void pushRegionOffset(int32_t dx, int32_t dy) = 0;
  virtual void popRegionOffset() = 0;
  virtual void startDetailedMetrics(const uint8_t* digest) = 0;

 protected:
  ~TelemetryPlayerHooks() = default;
};

class TelemetrySession final : public ::Telemetry,
                               public TelemetryTransportListener,
                               public TelemetryCommandHandler,
                               public TlmOutputSink,
                               public TlmRingListener,
                               public TelemetryResponder {
 public:
  explicit TelemetrySession(TelemetryTransport* transport);
  ~TelemetrySession() override;
  TelemetrySession(const TelemetrySession&) = delete;
  TelemetrySession& operator=(const TelemetrySession&) = delete;

  // The session clock: microseconds since the start.
  uint64_t now() override;

  void writeBool(const char* name, bool value) override;
  void writeUInt(const char* name, uint32_t value) override;
  void writeInt(const char* name, int32_t value) override;
  void writeDouble(const char* name, double value) override;
  void writeString(const char* name, const char* value) override;
  void writeUInt64(const char* name, uint64_t value) override;
  void writeInt64(const char* name, int64_t value) override;
  void writeBytes(const char* name, const void* bytes, uint32_t length) override;
  void writeUIntVector(const char* name, const uint32_t* elements, uint32_t count) override;
  void writeSpan(const char* name, uint64_t start, bool force, bool dynamicName) override;
  void writeTime(const char* name) override;
  void writeRecord(const char* name, TlmObject* record, bool dynamicName) override;
  void writeVariant(const char* name, const TlmValue& value, bool dynamicName) override;
  void writeSpanRecord(const char* name, uint64_t start, TlmObject* record, bool force,
                       bool dynamicName) override;
  void writeSpanVariant(const char* name, uint64_t start, const TlmValue& value, bool force,
                        bool dynamicName) override;
  void writeSpanUInt(const char* name, uint64_t start, uint32_t value, bool force, bool dynamicName) override;
  void writeSpanInt(const char* name, uint64_t start, int32_t value, bool force, bool dynamicName) override;
  void writeSpanString(const char* name, uint64_t start, const char* value, bool force,
                       bool dynamicName) override;

  // Render spans over display nodes become the player's regions.
  void writeSpan(const char* metric, const void* node, const TelemetryBounds& bounds,
                 uint64_t start) override {
    if (playerHooks_) playerHooks_->writeRegion(metric, node, bounds, start);
  }
  void beginRenderPass() override {
    if (playerHooks_) playerHooks_->beginRenderPass();
  }
  void endRenderPass() override {
    if (playerHooks_) playerHooks_->endRenderPass();
  }
  void pushRegionOffset(int32_t dx, int32_t dy) override {
    if (playerHooks_) playerHooks_->pushRegionOffset(dx, dy);
  }
  void popRegionOffset() override {
    if (playerHooks_) playerHooks_->popRegionOffset();
  }
  void enableDetailedMetrics(const uint8_t* digest) override {
    if (playerHooks_) playerHooks_->startDetailedMetrics(digest);
  }
  // The player's telemetry, or null before it goes.
  void setPlayerHooks(TelemetryPlayerHooks* hooks) { playerHooks_ = hooks; }

  void setActive(bool on) override;
  void endSession() { setActive(false); }
  void flush();
  void tick() override;
  void sendTxTime();
  void processCommands();
  // Straight to the transport; the caller holds the lock.
  void writeRaw(const uint8_t* bytes, uint32_t length);
  // Only `.response` records are written.
  void sendResponse(TlmObject& record);
  void receive(const uint8_t* bytes, uint32_t length);
  bool handleBuiltinCommand(TelemetryRequestEnvelope& envelope);

  uint32_t getBufferLength();
  void setBufferLength(int32_t length);
  void setMetricEnabled(const char* pattern, bool enabled);
  bool isMetricEnabled(const char* name, bool cached);
  uint32_t memoryOverhead(uint32_t* transportBytes);

  // An object's address as the peer sees it: XOR the session's one random key, so that the peer can match
  // ids within the session but learns nothing of the memory layout. Null stays 0. The key has the 47 bits
  // of a user-space address, so a masked id stays below 2^53 and survives the trip as a double.
  uint64_t maskedAddress(const void* address) const {
    return address ? reinterpret_cast<uintptr_t>(address) ^ addressMask_ : 0;
  }

  uint32_t spanThreshold() const { return spanThreshold_; }
  uint64_t lastMarkTime() const { return lastMarkTime_; }
  TelemetryTransport* transport() const { return transport_; }
  coreplayer::StringHashTable& commandHandlers() { return commandHandlers_; }
  host::PlatformCriticalSection& lock() { return lock_; }

  // Interface parts.
  void onConnected() override {}
  void onClosed() override { setActive(false); }
  void onData(const uint8_t* bytes, uint32_t length) override { receive(bytes, length); }
  void onTick() override { tick(); }
  bool handle(TelemetryRequestEnvelope& envelope) override { return handleBuiltinCommand(envelope); }
  void write(const uint8_t* bytes, uint32_t length) override;
  void ringFull(TlmRingReader&) override { processCommands(); }
  void respond(TlmObject& record) override { sendResponse(record); }

 private:
  // The tables, the registry and the context of one connection.
  struct Connection {
    Connection() { registry.registerTraits(TlmRequest::requestTraits()); }
    TlmWriterTables writerTables;
    TlmReaderTables readerTables{true, true};
    TlmClassRegistry registry;
    TlmContext context{&writerTables, &readerTables, &registry};
  };
  // Takes the lock; false (lock released) when the write must be dropped, else `writing` is set.
  bool beginWrite();
  void endWrite();
  bool passes(const char* name, bool dynamicName);
  void writeMessage(TlmObject& record);
  void writeValueRecord(const char* name, const TlmRecordValue& value, bool dynamicName);
  void writeSpanRecordValue(const char* name, uint64_t start, const TlmRecordValue& value, bool force,
                            bool dynamicName);

  host::PlatformCriticalSection lock_;
  int64_t startNanos_ = 0;
  TlmOwned<Connection> connection_;
  TlmOwned<TlmBufferedWriter> encoder_;
  TlmOwned<TlmRingReader> decoder_;
  TlmOwned<TlmMetricFilter> filter_;
  uint64_t addressMask_ = 0;
  uint32_t spanThreshold_ = 5;
  uint64_t lastMarkTime_ = 0;
  bool writing_ = false;
  coreplayer::StringHashTable commandHandlers_{15, coreplayer::StringHashTable::kOwnsKeys};
  TelemetryTransport* transport_;
  TelemetryPlayerHooks* playerHooks_ = nullptr;
  uint64_t lastFlushMs_ = 0;
  uint32_t flushIntervalMs_ = 1000;
};

}  // namespace diag
