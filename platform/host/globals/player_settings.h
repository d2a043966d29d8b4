// The settings of the player's configuration files as the platform globals keep them: the user file
// qz.cfg (trace output, logging, sampling and collector switches) and the device maker's file oem.cfg
// (screen, heap, cache, adaptive frame rate, GPU). Each field carries its default; the readers in
// player_config_files.h change them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

// The collector's initial settings.
struct GCInitialSettings {
  uint32_t initialValue = 256;
  bool incremental = true;
  bool incrementalValidation = false;
  bool drc = true;  // deferred reference counting
};

// The VM core's initial settings that the files reach.
struct AvmCoreInitialSettings {
  uint32_t verboseFlags = 0;
  int32_t traceLevel = 0;
  bool allocationTracking = false;
};

struct PlayerSettings {
  // qz.cfg
  bool policyFileLogAppend = false;
  bool policyFileLog = false;
  bool errorReportingEnable = false;
  bool securityDialogReportingEnable = false;
  int32_t traceOutputFileEnable = 0;
  std::string traceOutputFileName = "vexillog.txt";
  bool traceOutputBuffered = false;
  int32_t maxWarnings = 100;
  bool gcStats = false;
  bool as3Sampling = true;
  bool as3AutoStartSampling = false;
  bool enableLeakFile = false;
  int32_t useBrokerProcess = 0;
  bool disableMulticoreRenderer = false;
  std::vector<std::string> preloadSwf;  // newest first
  bool suppressDebuggerExceptionDialogs = false;
  bool vteShowFontFallbackEnable = false;
  uint32_t vteShowFontFallbackColor = 0xFF0000;
  GCInitialSettings gc;
  AvmCoreInitialSettings avm;

  // oem.cfg
  int32_t screenDPI = 72;
  // In 4-KiB pages; start as the heap's own limits (0 = none) and are replaced by non-zero file values.
  uint64_t heapSoftLimitPages = 0;
  uint64_t heapHardLimitPages = 0;
  std::optional<int32_t> assetCacheSizeMB;  // set by qzs.cfg or oem.cfg; oem.cfg can only lower it
  bool adaptRateEnable = false;
  int32_t adaptRateMinRender = 500;
  int32_t adaptRateTrigger = 200;
  int32_t adaptRateMax = 100;
  int32_t gpuMinSizePixels = 0;
  std::optional<std::string> fullScreenExitMessage;
};

}  // namespace host
