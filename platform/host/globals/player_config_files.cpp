// The user and device-maker key tables and the order in which the three files are read.
#include "platform/host/globals/player_config_files.h"

#include <cctype>

#include "platform/host/config/config_reader.h"
#include "platform/host/globals/admin_settings.h"
#include "platform/host/globals/config_key_line.h"
#include "platform/host/globals/log_files.h"

namespace host {
namespace {

// The low 12 bits of a megabyte count, in 4-KiB pages; 0 keeps the current limit.
void applyHeapLimit(int32_t megabytes, uint64_t* pages) {
  uint64_t mb = static_cast<uint32_t>(megabytes) & 0xFFF;
  if (mb != 0) *pages = mb * 256;
}

uint32_t parseHex(const char* value, const char* text, int32_t length) {
  const char* end = text + (length > 0 ? length : 0);
  const char* p = value;
  while (p < end && (*p == ' ' || *p == '=')) ++p;
  while (p < end && std::isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  uint64_t number = 0;
  for (; p < end && std::isxdigit(static_cast<unsigned char>(*p)); ++p) {
    int digit = std::isdigit(static_cast<unsigned char>(*p)) ? *p - '0' : std::tolower(*p) - 'a' + 10;
    if (number <= 0xFFFFFFFFull) number = number * 16 + static_cast<uint64_t>(digit);
  }
  if (number > 0xFFFFFFFFull) number = 0xFFFFFFFFull;
  uint32_t result = static_cast<uint32_t>(number);
  return negative ? 0u - result : result;
}

}  // namespace

bool isAcceptableTraceFileName(const std::string& name) {
  if (name.empty() || name.find("..") != std::string::npos) return false;
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.' && c != '_') return false;
  }
  return true;
}

void applyUserConfigKey(void* context, const char* line, const char* text, int32_t length) {
  auto& target = *static_cast<ConfigTarget*>(context);
  PlayerSettings& s = *target.settings;
  ConfigKeyLine k{line, text, length};
  if (k.is("PolicyFileLogAppend")) {
    s.policyFileLogAppend = k.boolean();
  } else if (k.is("PolicyFileLog")) {
    s.policyFileLog = k.boolean();
  } else if (k.is("ErrorReportingEnable")) {
    s.errorReportingEnable = k.boolean();
  } else if (k.is("SecurityDialogReportingEnable")) {
    s.securityDialogReportingEnable = k.boolean();
  } else if (!target.trace.traceOutput && k.is("TraceOutputFileEnable")) {
    s.traceOutputFileEnable = k.boolean() ? 1 : 0;
  } else if (!target.trace.traceFileName && k.is("TraceOutputFileName")) {
    // A name that could leave the log directory is ignored.
    std::string name = k.string();
    if (isAcceptableTraceFileName(name)) s.traceOutputFileName = name;
  } else if (k.is("TraceOutputBuffered")) {
    s.traceOutputBuffered = k.boolean();
  } else if (k.is("MaxWarnings")) {
    s.maxWarnings = k.integer();
  } else if (k.is("AS3Trace")) {
    s.avm.traceLevel = k.integer();
  } else if (k.is("GCStats")) {
    s.gcStats = k.boolean();
  } else if (k.is("AS3Sampling")) {
    s.as3Sampling = k.boolean();
  } else if (k.is("AS3AutoStartSampling")) {
    s.as3AutoStartSampling = k.boolean();
  } else if (k.is("AS3AllocationTracking")) {
    s.avm.allocationTracking = k.boolean();
  } else if (k.is("EnableIncrementalValidation")) {
    s.gc.incrementalValidation = k.boolean();
  } else if (k.is("DisableIncrementalGC")) {
    s.gc.incremental = !k.boolean();
  } else if (k.is("DisableDRC")) {
    s.gc.drc = !k.boolean();
  } else if (k.is("EnableLeakFile")) {
    s.enableLeakFile = k.boolean();
  } else if (k.is("UseBrokerProcess")) {
    s.useBrokerProcess = k.integer();
  } else if (k.is("DisableMulticoreRenderer")) {
    s.disableMulticoreRenderer = k.boolean();
  } else if (k.is("PreloadSwf")) {
    s.preloadSwf.insert(s.preloadSwf.begin(), k.string());
  } else if (k.is("SuppressDebuggerExceptionDialogs")) {
    s.suppressDebuggerExceptionDialogs = k.boolean();
  } else if (k.is("VTEShowFontFallbackEnable")) {
    s.vteShowFontFallbackEnable = k.boolean();
  } else if (k.is("VTEShowFontFallbackColor")) {
    s.vteShowFontFallbackColor = parseHex(k.value, text, length);
  }
}

void applyOemConfigKey(void* context, const char* line, const char* text, int32_t length) {
  auto& target = *static_cast<ConfigTarget*>(context);
  PlayerSettings& s = *target.settings;
  ConfigKeyLine k{line, text, length};
  if (k.is("ScreenDPI")) {
    s.screenDPI = k.integer();
  } else if (k.is("HeapSoftLimit")) {
    applyHeapLimit(k.integer(), &s.heapSoftLimitPages);
  } else if (k.is("HeapHardLimit")) {
    applyHeapLimit(k.integer(), &s.heapHardLimitPages);
  } else if (k.is("AssetCacheSize")) {
    // The device maker can only lower a size the administrator (or an earlier line) set.
    int32_t mb = k.integer();
    s.assetCacheSizeMB = s.assetCacheSizeMB ? std::min(*s.assetCacheSizeMB, mb) : mb;
  } else if (k.is("AdaptRateEnable")) {
    s.adaptRateEnable = k.boolean();
  } else if (k.is("AdaptRateMinRender")) {
    s.adaptRateMinRender = k.integer();
  } else if (k.is("AdaptRateTrigger")) {
    s.adaptRateTrigger = k.integer();
  } else if (k.is("AdaptRateMax")) {
    s.adaptRateMax = k.integer();
  } else if (k.is("GPUMinSizePixels")) {
    s.gpuMinSizePixels = std::max(k.integer(), 0);
  } else if (k.is("FullScreenExitMessage")) {
    s.fullScreenExitMessage = k.string();
  } else if (target.deviceKeyHook) {
    target.deviceKeyHook(target.hookContext, line, text, length);
  }
}

bool readUserConfig(ConfigTarget& target, CTFileManager& files, const std::string& directory) {
  if (!(target.debug || target.trace.traceOutput) || directory.empty()) return false;
  bool read = readConfigFile(files, directory + "/qz.cfg", &applyUserConfigKey, &target);
  if (target.traceOutput) openTraceLog(*target.settings, target.trace, files, *target.traceOutput);
  return read;
}

bool readOemConfig(ConfigTarget& target, CTFileManager& files, const std::string& directory) {
  if (directory.empty()) return false;
  return readConfigFile(files, directory + "/oem.cfg", &applyOemConfigKey, &target);
}

void readPlayerConfigFiles(ConfigTarget& target, CTFileManager& files, const std::string& directory) {
  if (directory.empty()) return;
  readUserConfig(target, files, directory);
  if (target.admin) readConfigFile(files, directory + "/qzs.cfg", &applyAdminConfigKey, &target);
  readOemConfig(target, files, directory);
}

}  // namespace host
