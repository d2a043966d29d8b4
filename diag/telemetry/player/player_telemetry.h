// PlayerTelemetry: the player's own share of its telemetry session. It announces the player when the
// session starts (versions, instance numbers, capabilities, processor count, metric categories), reports
// the processor load and the memory metrics on every tick, starts the detailed metric categories when the
// root movie's EnableTelemetry tag asks with the right password digest, takes the peer's ".player.gc", and
// writes the display-object regions of the render passes, which the session forwards to it.
//
// The password is kept only as its SHA-256 digest; digests are compared in constant time and never written
// anywhere. The memory metrics (player_memory_metrics.cpp) go out only when they changed.
#pragma once

#include <cstdint>
#include <memory>

#include "diag/telemetry.h"
#include "diag/telemetry/telemetry_config.h"
#include "diag/telemetry/telemetry_session.h"
#include "diag/telemetry/telemetry_transport.h"
#include "diag/telemetry/tlm_alloc.h"

namespace coreplayer {
class CorePlayer;
}

namespace diag {

class TelemetrySampler;

// The commands that the movie's scripts answer under names of their own (undotted). The script layer
// implements the table (its handlers are script functions); PlayerTelemetry owns it once made and hands it
// the requests for those names after the detailed metrics have started.
class ScriptCommandTable {
 public:
  virtual ~ScriptCommandTable() = default;
  // Whether the request was taken (a name without a handler is not).
  virtual bool dispatch(TelemetryRequestEnvelope& envelope) = 0;
};

class PlayerTelemetry final : public TelemetryPlayerMetrics,
                              public TelemetryCommandHandler,
                              public TelemetryPlayerHooks {
 public:
  static constexpr uint32_t kLastValues = 42;
  // Entries of `lastValues` past the memory metrics and the 3D resource metrics: the processor samples.
  static constexpr uint32_t kCpuSampleTime = 39, kCpuSampleValue = 40, kCpuLoadSent = 41;
  static constexpr uint64_t kCpuSampleInterval = 100001;

  // The password text of `settings` is hashed and then wiped.
  PlayerTelemetry(coreplayer::CorePlayer* player, TelemetrySession* session, TelemetrySettings& settings);
  ~PlayerTelemetry() override;
  PlayerTelemetry(const PlayerTelemetry&) = delete;
  PlayerTelemetry& operator=(const PlayerTelemetry&) = delete;

  // The player's periodic metrics: memory, then the processor load.
  void tick() override;
  void connectionEnded() override;
  // The peer's ".player.gc" (a full collection at the collector's next collection point, no reply) and the
  // scripts' own commands: refused with -2 "Invalid method" until the detailed metrics have started, then
  // handed to the script command table. Other dotted methods are not taken.
  bool handle(TelemetryRequestEnvelope& envelope) override;
  // The table of the scripts' commands, made by the script layer on its first registration; destroyed
  // (its names unregistered) with this object.
  ScriptCommandTable* scriptCommands() const { return scriptCommands_.get(); }
  void setScriptCommands(std::unique_ptr<ScriptCommandTable> table) { scriptCommands_ = std::move(table); }
  // A script's metric: ".tlm.custom.metric.time", then `value` under `name` (a name of the script's, tested
  // by the filter uncached). Nothing while the session is inactive or the custom metrics have not started.
  void sendScriptMetric(const char* name, const TlmValue& value);
  // A script's span from `start` (session microseconds): a `.span` for an undefined or null value, else a
  // `.spanValue`; then, with a telemetry sampler on the VM core, ".sampler.calldepth".
  void sendScriptSpan(const char* name, uint64_t start, const TlmValue& value);
  // The root movie's EnableTelemetry tag, with its 32-byte password digest or null for none.
  void startDetailedMetrics(const uint8_t* digest) override;
  // The number of the player's next BitmapData, from 1.
  uint32_t nextBitmapDataNumber() { return ++bitmapDataNumber_; }
  // A new BitmapData of the player, while the session is active: ".player.bitmapdata" with its number and
  // size. Answers the number, or 0 (and nothing sent) while the session is inactive.
  uint32_t bitmapDataCreated(int32_t width, int32_t height);
  // Writes `value` under `name` unless entry `index` of the last values holds it already.
  void writeIfChanged(uint32_t index, const char* name, uint64_t value) override;
  void writeMemoryMetrics();

  // Display-object regions of a render pass.
  void beginRenderPass() override;
  void endRenderPass() override;
  void pushRegionOffset(int32_t dx, int32_t dy) override;
  void popRegionOffset() override;
  void writeRegion(const char* metric, const void* node, const TelemetryBounds& bounds,
                   uint64_t start) override;

  uint32_t instanceNumber() const { return instanceNumber_; }
  bool displayObjectsActive() const { return displayObjectsActive_; }
  bool customMetricsActive() const { return customMetricsActive_; }
  // The 3D call records are built now: the session is active and the "3D" category started.
  bool stage3DActive() const { return active() && stage3DActive_; }
  TelemetrySession* session() const { return session_; }
  // The settings' copies that decide which sampler the player's VM core makes.
  bool samplerEnabled() const { return samplerEnabled_; }
  bool scriptObjectAllocationTraces() const { return scriptObjectAllocationTraces_; }
  bool allGCAllocationTraces() const { return allGCAllocationTraces_; }
  int32_t gcAllocationTracesThreshold() const { return gcAllocationTracesThreshold_; }
  uint64_t lastValue(uint32_t index) const { return index < kLastValues ? lastValues_[index] : 0; }
  // The process processor time (seconds divided by the processor count); tests give a fixed clock.
  void setProcessCpuTimeSource(double (*source)()) { cpuTime_ = source; }

 private:
  bool active() const { return session_ && session_->active; }
  void announce();
  void writeCategories();
  void sampleCpu();
  // The player's VM core's telemetry sampler, or null.
  TelemetrySampler* vmSampler() const;

  coreplayer::CorePlayer* player_;
  TelemetrySession* session_;
  uint8_t stage3DCapture_, stage3DActive_ = 0;
  uint8_t displayObjectCapture_, displayObjectsActive_ = 0;
  uint8_t samplerEnabled_, samplerActive_ = 0;
  uint8_t customMetricsActive_ = 0;
  uint8_t cpuCapture_;
  uint8_t scriptObjectAllocationTraces_, allocTracesActive_ = 0;
  uint8_t allGCAllocationTraces_, allAllocTracesActive_ = 0;
  int32_t gcAllocationTracesThreshold_;
  uint8_t passwordDigest_[32] = {};
  // Cumulative offsets of the surfaces being drawn into, innermost last.
  struct Offset {
    int32_t x, y;
  };
  TlmList<Offset> regionOffsets_;
  // Nodes whose changed mark a region reported during this pass.
  TlmList<void*> markedObjects_;
  uint64_t lastRegionTime_ = 0;
  uint64_t lastValues_[kLastValues] = {};
  uint32_t instanceNumber_;
  uint32_t bitmapDataNumber_ = 0;
  double (*cpuTime_)();
  std::unique_ptr<ScriptCommandTable> scriptCommands_;
};

// The metric a bitmap memory category (1 to 17) is reported under; "" for none and for other numbers.
const char* memoryCategoryName(int32_t category);

}  // namespace diag
