// The telemetry interface the runtime measures itself through. Until a telemetry writer is attached every
// object here is inert: a null telemetry object makes spans and metric reports do nothing, and the base
// `Telemetry` records nothing. A real writer overrides the virtual operations.
#pragma once

#include <cstdint>

// A rectangle in device units as the renderer keeps it (x-min, x-max, y-min, y-max); an x-min of 0x7FFFFFF
// is the empty rectangle.
struct TelemetryBounds {
  int32_t xmin, xmax, ymin, ymax;
};

class Telemetry {
 public:
  virtual ~Telemetry() = default;
  // The telemetry clock: microseconds since the writer's time base.
  virtual uint64_t now() { return 0; }
  virtual void writeSpan(const char* metric, uint64_t start, bool alwaysWrite, uint64_t value) {}
  // A span with a text as its value (".rend.surface.filter" and the filter's class name).
  virtual void writeSpan(const char* metric, uint64_t start, const char* text) {}
  // A render span over one display node (".rend.update.object" and its kinds): the node, its device bounds
  // and the span's start on the telemetry clock. Written only while `renderMetrics` is set.
  virtual void writeSpan(const char* metric, const void* node, const TelemetryBounds& bounds,
                         uint64_t start) {}
  virtual void writeValue(const char* metric, int64_t value) {}
  virtual void writeValue(const char* metric, const char* text) {}
  // The root movie's EnableTelemetry tag: switches the detailed metrics on with the movie's 32-byte password
  // digest, or null for none. A digest that differs from the configured one is refused (".tlm.detailedMetrics
  // .error" "Wrong password"); the digest is valid only during the call and never written anywhere.
  virtual void enableDetailedMetrics(const uint8_t* digest) {}

  bool active = false;
  bool sampling = false;
  // Render metrics are recorded: the render walk reports the nodes it draws, each with its device bounds.
  bool renderMetrics = false;
  uint32_t nestingDepth = 0;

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

// A scoped span named by a dotted metric (".gc.Collect", ".memprotect.Sweep"), with a text as its value
// when one is given.
class TelemetrySpanScope {
 public:
  TelemetrySpanScope(Telemetry* telemetry, const char* metric, const char* text = nullptr)
      : metric_(metric), text_(text), telemetry_(telemetry) {
    if (telemetry_ && telemetry_->active) {
      start_ = telemetry_->now();
      telemetry_->nestingDepth++;
    }
  }
  virtual ~TelemetrySpanScope() {
    if (!telemetry_ || !telemetry_->active) return;
    if (telemetry_->sampling) {
      if (text_)
        telemetry_->writeSpan(metric_, start_, text_);
      else
        telemetry_->writeSpan(metric_, start_, false, 0);
    }
    if (telemetry_->nestingDepth >= 1) telemetry_->nestingDepth--;
  }
  TelemetrySpanScope(const TelemetrySpanScope&) = delete;
  TelemetrySpanScope& operator=(const TelemetrySpanScope&) = delete;

 private:
  const char* metric_;
  const char* text_;
  uint64_t start_ = 0;
  Telemetry* telemetry_;
};

// Reports a value under a dotted metric when telemetry is active.
inline void reportMetric(Telemetry* telemetry, const char* metric, int64_t value) {
  if (telemetry && telemetry->active) telemetry->writeValue(metric, value);
}
inline void reportMetric(Telemetry* telemetry, const char* metric, const char* text) {
  if (telemetry && telemetry->active) telemetry->writeValue(metric, text);
}
