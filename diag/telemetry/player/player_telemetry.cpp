// The player's telemetry: its announcement when the session starts, the categories, the processor load,
// the peer's ".player.gc", the detailed metrics of the root movie's EnableTelemetry tag and the
// display-object regions of the render passes.
#include "diag/telemetry/player/player_telemetry.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>
#include <string.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "diag/telemetry/sampler/telemetry_memory_sampler.h"
#include "diag/telemetry/sampler/telemetry_sampler.h"
#include "diag/telemetry/tlm_records.h"
#include "platform/host/globals/ct_globals.h"
#include "platform/host/thread_util.h"
#include "platform/host/time_base.h"
#include "player/core/player/capabilities.h"
#include "player/core/player/core_player.h"
#include "player/movie/node/node_neighbours.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/script_player.h"
#include "tarro_version.h"
#include "vm/core/atom.h"
#include "vm/core/multiname.h"
#include "vm/core/script_object.h"
#include "vm/core/traits.h"
#include "vm/lib/vm_string.h"

namespace diag {

namespace {

std::atomic<uint32_t> gInstances{0};

// The build's version as four numbers.
void versionNumbers(int parts[4]) {
  parts[0] = parts[1] = parts[2] = parts[3] = 0;
  std::sscanf(TARRO_VERSION, "%d.%d.%d.%d", &parts[0], &parts[1], &parts[2], &parts[3]);
}

// The metric categories, as the peer names them.
constexpr const char* kCategory3D = "3D";
constexpr const char* kCategorySampler = "sampler";
constexpr const char* kCategoryDisplayObjects = "displayobjects";
constexpr const char* kCategoryAllocTraces = "alloctraces";
constexpr const char* kCategoryAllAllocTraces = "allalloctraces";

constexpr int32_t kEmptyRectMin = 0x7FFFFFF;

}  // namespace

PlayerTelemetry::PlayerTelemetry(coreplayer::CorePlayer* player, TelemetrySession* session,
                                 TelemetrySettings& s)
    : player_(player),
      session_(session),
      stage3DCapture_(s.stage3DCapture),
      displayObjectCapture_(s.displayObjectCapture),
      samplerEnabled_(s.samplerEnabled),
      cpuCapture_(s.cpuCapture),
      scriptObjectAllocationTraces_(s.scriptObjectAllocationTraces),
      allGCAllocationTraces_(s.allGCAllocationTraces),
      gcAllocationTracesThreshold_(s.gcAllocationTracesThreshold),
      instanceNumber_(gInstances.fetch_add(1, std::memory_order_relaxed)),
      cpuTime_(&host::getProcessCpuTime) {
  lastValues_[kCpuSampleTime] = session_ ? session_->now() : 0;
  double cpu = cpuTime_();
  memcpy(&lastValues_[kCpuSampleValue], &cpu, sizeof cpu);
  if (player_ && player_->gc) player_->gc->telemetry = session_;
  announce();
  tick();
  if (active()) session_->writeString(".tlm.category.unavailable", kCategorySampler);
  // No sampler exists: its category is announced unavailable and never started.
  samplerEnabled_ = 0;
  // Only the digest of the password is kept; the text is wiped where it stood.
  const char* password = s.password.c_str();
  SHA256(reinterpret_cast<const unsigned char*>(password), static_cast<size_t>(s.password.length()),
         passwordDigest_);
  s.password.clearWiped();
  if (cpuCapture_ && active()) session_->writeString(".tlm.category.start", "cpu");
  writeCategories();
  if (session_) {
    session_->setPlayerHooks(this);
    for (const char* name : {".snapshot.get", ".displayList.get", ".player.gc"})
      registerTelemetryCommand(*session_, name, this);
  }
}

PlayerTelemetry::~PlayerTelemetry() {
  scriptCommands_.reset();
  if (player_ && player_->gc && player_->gc->telemetry == session_) player_->gc->telemetry = nullptr;
  if (session_) {
    session_->setPlayerHooks(nullptr);
    session_->renderMetrics = false;
    // The session outlives this object: the handlers registered here must not outlive it.
    for (const char* name : {".snapshot.get", ".displayList.get", ".player.gc"}) {
      uintptr_t handler = 0;
      if (session_->commandHandlers().lookupString(name, &handler) &&
          handler == reinterpret_cast<uintptr_t>(static_cast<TelemetryCommandHandler*>(this)))
        unregisterTelemetryCommand(*session_, name);
    }
  }
  explicit_bzero(passwordDigest_, sizeof passwordDigest_);
}

void PlayerTelemetry::announce() {
  int v[4];
  versionNumbers(v);
  char text[64];
  if (active()) {
    std::snprintf(text, sizeof text, "%d,%d,%d,%d", v[0], v[1], v[2], v[3]);
    session_->writeString(".player.version", text);
  }
  if (active()) {
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", v[0], v[1], v[2], v[3]);
    session_->writeString(".player.tarroversion", text);
  }
  if (active()) session_->writeString(".player.type", "Tarro");
  host::CTGlobals* globals = player_ && player_->globals ? &player_->globals->host() : nullptr;
  if (active()) session_->writeBool(".player.debugger", globals && globals->debugging());
  if (active()) session_->writeDouble(".player.global.date", globals ? globals->setUpTime() : 0.0);
  if (active()) session_->writeUInt(".player.instance", instanceNumber_);
  if (player_ && !player_->isRootPlayer() && player_->rootPlayer) {
    auto* root = dynamic_cast<PlayerTelemetry*>(player_->rootPlayer->playerTelemetryObject());
    if (root && active()) session_->writeUInt(".player.root", root->instanceNumber_);
  }
  if (coreplayer::ScriptPlayer* movie = player_ ? player_->rootMovie() : nullptr) {
    if (active())
      session_->writeInt(".player.scriptplayerversion", static_cast<int32_t>(movie->getSwfVersion()));
    if (active())
      session_->writeString(".platform.capabilities",
                            coreplayer::deviceCapabilitiesPart(player_->describeDevice()).c_str());
  }
  if (active()) session_->writeUInt(".platform.cpucount", static_cast<uint32_t>(host::getCpuCount()));
}

void PlayerTelemetry::writeCategories() {
  const struct {
    const char* name;
    uint8_t on;
  } categories[] = {{kCategory3D, stage3DCapture_},
                    {kCategorySampler, samplerEnabled_},
                    {kCategoryDisplayObjects, displayObjectCapture_},
                    {kCategoryAllocTraces, scriptObjectAllocationTraces_},
                    {kCategoryAllAllocTraces, allGCAllocationTraces_}};
  for (const auto& c : categories) {
    if (!active()) return;
    session_->writeString(c.on ? ".tlm.category.enable" : ".tlm.category.disable", c.name);
  }
}

TelemetrySampler* PlayerTelemetry::vmSampler() const {
  return player_ && player_->avmCore ? player_->avmCore->telemetrySampler() : nullptr;
}

void PlayerTelemetry::tick() {
  if (!active()) return;
  if (TelemetrySampler* sampler = vmSampler()) {
    sampler->flushSamples();
    if (auto* memory = dynamic_cast<TelemetryMemorySampler*>(sampler);
        memory && scriptObjectAllocationTraces_)
      memory->flushAllocations();
  }
  writeMemoryMetrics();
  if (cpuCapture_) sampleCpu();
}

void PlayerTelemetry::sampleCpu() {
  uint64_t t = session_->now();
  uint64_t elapsed = t - lastValues_[kCpuSampleTime];
  if (t < lastValues_[kCpuSampleTime] || elapsed < kCpuSampleInterval) return;
  double c = cpuTime_();
  double previous;
  memcpy(&previous, &lastValues_[kCpuSampleValue], sizeof previous);
  double cpus = host::getCpuCount();
  double load = (c - previous) / static_cast<double>(elapsed) * 1000000.0 * cpus;
  double sent;
  memcpy(&sent, &lastValues_[kCpuLoadSent], sizeof sent);
  if (load != sent) {
    session_->writeDouble(".player.cpu", load);
    memcpy(&lastValues_[kCpuLoadSent], &load, sizeof load);
  }
  memcpy(&lastValues_[kCpuSampleValue], &c, sizeof c);
  lastValues_[kCpuSampleTime] = t;
}

void PlayerTelemetry::writeIfChanged(uint32_t index, const char* name, uint64_t value) {
  if (index >= kLastValues || lastValues_[index] == value) return;
  if (session_) session_->writeUInt64(name, value);
  lastValues_[index] = value;
}

uint32_t PlayerTelemetry::bitmapDataCreated(int32_t width, int32_t height) {
  if (!active()) return 0;
  const uint32_t number = nextBitmapDataNumber();
  TlmBitmapDataRegionRecord record(0, width, 0, height, number);
  session_->writeRecord(".player.bitmapdata", &record, false);
  return number;
}

void PlayerTelemetry::connectionEnded() {
  TelemetrySampler* sampler = vmSampler();
  if (sampler && samplerActive_) sampler->stop();
  if (sampler && (scriptObjectAllocationTraces_ || allGCAllocationTraces_)) sampler->stop();
}

bool PlayerTelemetry::handle(TelemetryRequestEnvelope& envelope) {
  const char* method = envelope.request->method();
  if (!method) return false;
  if (method[0] != '.') {
    // Scripts answer only once the root movie asked for the detailed metrics.
    if (!customMetricsActive_) {
      replyTelemetryError(envelope, -2, "Invalid method");
      return true;
    }
    return scriptCommands_ && scriptCommands_->dispatch(envelope);
  }
  if (strcmp(method, ".player.gc") == 0) {
    if (player_ && player_->gc) player_->gc->policy().setCollectionRequested(true);
    return true;
  }
  return false;
}

void PlayerTelemetry::sendScriptMetric(const char* name, const TlmValue& value) {
  if (!active() || !customMetricsActive_) return;
  session_->writeTime(".tlm.custom.metric.time");
  session_->writeVariant(name, value, true);
}

void PlayerTelemetry::sendScriptSpan(const char* name, uint64_t start, const TlmValue& value) {
  if (!active() || !customMetricsActive_) return;
  if (value.type() == kTlmUndefined || value.type() == kTlmNull)
    session_->writeSpan(name, start, false, true);
  else
    session_->writeSpanVariant(name, start, value, false, true);
  if (TelemetrySampler* sampler = vmSampler())
    session_->writeUInt(".sampler.calldepth", sampler->callDepth());
}

void PlayerTelemetry::startDetailedMetrics(const uint8_t* digest) {
  if (digest && CRYPTO_memcmp(digest, passwordDigest_, sizeof passwordDigest_) != 0) {
    if (active()) session_->writeString(".tlm.detailedMetrics.error", "Wrong password");
    return;
  }
  customMetricsActive_ = 1;
  if (active()) session_->writeString(".tlm.category.start", "customMetrics");
  const struct {
    const char* name;
    uint8_t setting;
    uint8_t* activeByte;
  } categories[] = {{kCategorySampler, samplerEnabled_, &samplerActive_},
                    {kCategory3D, stage3DCapture_, &stage3DActive_},
                    {kCategoryDisplayObjects, displayObjectCapture_, &displayObjectsActive_},
                    {kCategoryAllocTraces, scriptObjectAllocationTraces_, &allocTracesActive_},
                    {kCategoryAllAllocTraces, allGCAllocationTraces_, &allAllocTracesActive_}};
  for (const auto& c : categories) {
    if (!c.setting) continue;
    *c.activeByte = 1;
    if (active()) session_->writeString(".tlm.category.start", c.name);
  }
  TelemetrySampler* sampler = vmSampler();
  if (sampler && samplerActive_) sampler->start(session_);
  if (auto* memory = dynamic_cast<TelemetryMemorySampler*>(sampler)) {
    if (allocTracesActive_) memory->enableScriptObjectTraces(session_);
    if (allAllocTracesActive_) memory->enableAllAllocationTraces(session_, gcAllocationTracesThreshold_);
  }
  // The render walk reports its nodes while the display-object category runs.
  if (session_) session_->renderMetrics = displayObjectsActive_ != 0;
  if (active()) session_->writeBool(".tlm.detailedMetrics.start", true);
}

// ---- display-object regions

void PlayerTelemetry::beginRenderPass() {
  regionOffsets_.clear();
  markedObjects_.clear();
}

void PlayerTelemetry::endRenderPass() {
  regionOffsets_.clear();
  for (void* node : markedObjects_)
    static_cast<coreplayer::SObject*>(node)->flags &= ~coreplayer::SObject::kChangedThisFrame;
  markedObjects_.clear();
}

void PlayerTelemetry::pushRegionOffset(int32_t dx, int32_t dy) {
  Offset o{dx, dy};
  if (!regionOffsets_.empty()) {
    o.x += regionOffsets_.back().x;
    o.y += regionOffsets_.back().y;
  }
  regionOffsets_.push(o);
}

void PlayerTelemetry::popRegionOffset() {
  if (!regionOffsets_.empty()) regionOffsets_.pop();
}

void PlayerTelemetry::writeRegion(const char* metric, const void* node, const TelemetryBounds& b,
                                  uint64_t start) {
  if (!active() || !displayObjectsActive_) return;
  auto* object = const_cast<coreplayer::SObject*>(static_cast<const coreplayer::SObject*>(node));
  if (b.xmin == kEmptyRectMin) {
    if (lastRegionTime_ < start) return;
    TlmRegionRecord empty(0, 0, 0, 0, nullptr, nullptr, false);
    session_->writeSpanRecord(metric, start, &empty, true, false);
    lastRegionTime_ = start;
    return;
  }
  // The divisor is the view's device units per pixel; the bounds are in device units.
  coreplayer::NodeWindow* window = object ? object->getWindow() : nullptr;
  int32_t s = window ? window->rasterFactor() : 1;
  Offset o = regionOffsets_.empty() ? Offset{0, 0} : regionOffsets_.back();
  auto scaled = [s](int64_t v) { return s == 0 ? 0 : static_cast<int32_t>(v / s); };
  int32_t xmin = scaled(int64_t{o.x} + b.xmin), xmax = scaled(int64_t{o.x} + b.xmax);
  int32_t ymin = scaled(int64_t{o.y} + b.ymin), ymax = scaled(int64_t{o.y} + b.ymax);

  std::string name, className;
  bool named = false;
  if (object) {
    QZgc::Atom nameAtom = object->name();
    if (korvex::isString(nameAtom)) {
      named = true;
      korvex::StringUtf8Buffer text(reinterpret_cast<korvex::String*>(korvex::atomPointer(nameAtom)));
      name.assign(text.c_str(), static_cast<size_t>(text.length()));
    }
    if (auto* script = static_cast<korvex::ScriptObject*>(object->getScriptObject())) {
      if (korvex::Traits* t = script->traits())
        korvex::Multiname::printQualified(className, t->ns(), t->name());
    }
  }
  bool modified = object && (object->flags & coreplayer::SObject::kChangedThisFrame);
  if (modified) markedObjects_.push(object);
  TlmRegionRecord record(xmin, xmax, ymin, ymax, named ? name.c_str() : nullptr, className.c_str(), modified);
  session_->writeSpanRecord(metric, start, &record, true, false);
  lastRegionTime_ = start;
}

}  // namespace diag
