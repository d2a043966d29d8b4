// The telemetry interface the runtime measures itself through. A player without a telemetry session hands
// every caller a null `Telemetry`; the base class itself is inert (it records nothing), so a caller pays one
// branch when there is no session. The player's session (diag/telemetry/telemetry_session.h) overrides the
// writers; every writer does nothing unless the session is active.
#pragma once

#include <atomic>
#include <cstdint>

namespace diag {
class TlmObject;
class TlmValue;
}  // namespace diag

// A rectangle in device units as the renderer keeps it (x-min, x-max, y-min, y-max); an x-min of 0x7FFFFFF
// is the empty rectangle.
struct TelemetryBounds {
  int32_t xmin, xmax, ymin, ymax;
};

class Telemetry {
 public:
  virtual ~Telemetry() = default;
  // The session clock: microseconds since the session started (valid while active).
  virtual uint64_t now() { return 0; }
  // Named values (`.value`). A name built at run time is passed with dynamicName set.
  virtual void writeBool(const char* name, bool value) {}
  virtual void writeUInt(const char* name, uint32_t value) {}
  virtual void writeInt(const char* name, int32_t value) {}
  virtual void writeDouble(const char* name, double value) {}
  virtual void writeString(const char* name, const char* value) {}
  virtual void writeUInt64(const char* name, uint64_t value) {}
  virtual void writeInt64(const char* name, int64_t value) {}
  virtual void writeBytes(const char* name, const void* bytes, uint32_t length) {}
  virtual void writeUIntVector(const char* name, const uint32_t* elements, uint32_t count) {}
  // A span from `start` to now (`.span`), sent when forced or at least the span threshold long.
  virtual void writeSpan(const char* name, uint64_t start, bool force, bool dynamicName) {}
  // A time mark (`.time`).
  virtual void writeTime(const char* name) {}
  virtual void writeRecord(const char* name, diag::TlmObject* record, bool dynamicName) {}
  virtual void writeVariant(const char* name, const diag::TlmValue& value, bool dynamicName) {}
  // Spans with a value (`.spanValue`).
  virtual void writeSpanRecord(const char* name, uint64_t start, diag::TlmObject* record, bool force,
                               bool dynamicName) {}
  virtual void writeSpanVariant(const char* name, uint64_t start, const diag::TlmValue& value, bool force,
                                bool dynamicName) {}
  virtual void writeSpanUInt(const char* name, uint64_t start, uint32_t value, bool force, bool dynamicName) {
  }
  virtual void writeSpanInt(const char* name, uint64_t start, int32_t value, bool force, bool dynamicName) {}
  virtual void writeSpanString(const char* name, uint64_t start, const char* value, bool force,
                               bool dynamicName) {}
  // A render span over one display node (".rend.update.object" and its kinds): the node, its device bounds
  // and the span's start on the session clock. Written only while `renderMetrics` is set.
  virtual void writeSpan(const char* metric, const void* node, const TelemetryBounds& bounds,
                         uint64_t start) {}
  // The root movie's EnableTelemetry tag: switches the detailed metrics on with the movie's 32-byte password
  // digest, or null for none. A digest that differs from the configured one is refused (".tlm.detailedMetrics
  // .error" "Wrong password"); the digest is valid only during the call and never written anywhere.
  virtual void enableDetailedMetrics(const uint8_t* digest) {}
  // The display-object regions of a render pass: the pass brackets itself, and a pass that draws into a
  // node's own surface gives that surface's offset in device units while the spans inside it are written.
  virtual void beginRenderPass() {}
  virtual void endRenderPass() {}
  virtual void pushRegionOffset(int32_t dx, int32_t dy) {}
  virtual void popRegionOffset() {}
  // Starts or stops the session; the player starts it once it exists.
  virtual void setActive(bool on) { active = on; }
  // The frame tick's share of the session: the peer's requests and the flush policy.
  virtual void tick() {}

  bool active = false;
  // Open span scopes of this session; changed by every thread that opens scopes, never below 0.
  std::atomic<int32_t> spanDepth{0};
  // Render metrics are recorded: the render walk reports the nodes it draws, each with its device bounds.
  bool renderMetrics = false;

  // Whether render spans over display nodes are written now.
  bool recordsRenderMetrics() const { return active && renderMetrics; }
};

// The telemetry while it records render spans over display nodes, else null.
inline Telemetry* renderMetricsOf(Telemetry* telemetry) {
  return telemetry && telemetry->recordsRenderMetrics() ? telemetry : nullptr;
}

// A render span over a display node with its device bounds (any rectangle with xmin, xmax, ymin, ymax).
template <class Rect>
void writeRenderSpan(Telemetry* telemetry, const char* metric, const void* node, const Rect& b,
                     uint64_t start) {
  telemetry->writeSpan(metric, node, TelemetryBounds{b.xmin, b.xmax, b.ymin, b.ymax}, start);
}

// A scoped span named by a constant dotted metric (".gc.Collect", ".memprotect.Sweep") on a session or null:
// it starts on the session clock when the session is active and goes out when the scope closes, if the
// session is active then. Forced spans go out whatever their length; a span with a text goes out as a
// `.spanValue` with that text.
class TelemetrySpanScope {
 public:
  TelemetrySpanScope(const char* name, Telemetry* session, bool force = false, const char* text = nullptr)
      : force_(force), name_(name), text_(text), session_(session) {
    if (!session_) return;
    if (session_->active) start_ = session_->now();
    session_->spanDepth.fetch_add(1, std::memory_order_relaxed);
  }
  virtual ~TelemetrySpanScope() {
    if (!session_) return;
    if (session_->active) {
      if (text_)
        session_->writeSpanString(name_, start_, text_, force_, false);
      else
        session_->writeSpan(name_, start_, force_, false);
    }
    int32_t depth = session_->spanDepth.load(std::memory_order_relaxed);
    while (depth > 0 &&
           !session_->spanDepth.compare_exchange_weak(depth, depth - 1, std::memory_order_relaxed)) {
    }
  }
  TelemetrySpanScope(const TelemetrySpanScope&) = delete;
  TelemetrySpanScope& operator=(const TelemetrySpanScope&) = delete;

 private:
  bool force_;
  const char* name_;
  const char* text_;
  uint64_t start_ = 0;
  Telemetry* session_;
};

// One render pass's display-object regions (begun and ended on the session) while the render metrics are
// recorded; nothing otherwise.
class TelemetryRenderPassScope {
 public:
  explicit TelemetryRenderPassScope(Telemetry* telemetry) : metrics_(renderMetricsOf(telemetry)) {
    if (metrics_) metrics_->beginRenderPass();
  }
  ~TelemetryRenderPassScope() {
    if (metrics_) metrics_->endRenderPass();
  }
  TelemetryRenderPassScope(const TelemetryRenderPassScope&) = delete;
  TelemetryRenderPassScope& operator=(const TelemetryRenderPassScope&) = delete;

 private:
  Telemetry* metrics_;
};

// Reports a value under a constant dotted metric when telemetry is active.
inline void reportMetric(Telemetry* telemetry, const char* metric, int64_t value) {
  if (telemetry && telemetry->active) telemetry->writeInt64(metric, value);
}
inline void reportMetric(Telemetry* telemetry, const char* metric, const char* text) {
  if (telemetry && telemetry->active) telemetry->writeString(metric, text);
}
