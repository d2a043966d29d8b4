// The telemetry settings: whether a player reports telemetry, to which peer, and which costly metric
// categories it may offer. readTelemetryConfig fills them from ".telemetry.cfg" or "telemetry.cfg" in the
// application bundle's directory or, when neither is there, from the process-wide record (which only an
// explicit call of the platform player fills). These files decide whether the player sends data to a
// network peer, so they count only when they are regular files owned by the running user and not writable
// by group or others. The password is never logged.
#pragma once

#include <cstdint>

#include "platform/host/files/file_manager.h"
#include "player/core/util/vexil_string.h"

namespace diag {

struct TelemetrySettings {
  TelemetrySettings() = default;
  TelemetrySettings(const TelemetrySettings&) = default;
  TelemetrySettings& operator=(const TelemetrySettings&) = default;
  // No copy of the password outlives its record in the clear.
  ~TelemetrySettings() { password.clearWiped(); }
  uint8_t stage3DCapture = 0;
  uint8_t displayObjectCapture = 0;
  uint8_t samplerEnabled = 0;
  uint8_t cpuCapture = 0;
  uint8_t scriptObjectAllocationTraces = 0;
  uint8_t allGCAllocationTraces = 0;
  int32_t gcAllocationTracesThreshold = 1024;
  coreplayer::VexilString host;
  int32_t port = 7934;
  coreplayer::VexilString password;
};

inline constexpr int32_t kTelemetryDefaultPort = 7934;

void initTelemetrySettings(TelemetrySettings* settings);
// One key (compared with case) with its value text; a null key or value, an unknown key or an invalid
// value changes nothing.
void setTelemetryConfigValue(TelemetrySettings* settings, const char* key, const char* value);
// The process-wide record, made with the defaults on first use; releaseTelemetryConfig destroys it.
TelemetrySettings* getTelemetryConfig();
void releaseTelemetryConfig();
// The bundle's telemetry file, else the process-wide record when it exists.
void readTelemetryConfig(TelemetrySettings* settings, host::CTFileManager& files);
// The configuration reader's line handler; `context` is the TelemetrySettings.
void applyTelemetryConfigKey(void* context, const char* line, const char* text, int32_t length);

}  // namespace diag
