// The administrator key table and the security queries over its settings.
#include "platform/host/globals/admin_settings.h"

#include <cctype>
#include <cstring>

#include "platform/host/globals/config_key_line.h"
#include "platform/host/globals/player_config_files.h"
#include "platform/host/log.h"

namespace host {
namespace {

bool endsWith(const std::string& value, const char* suffix) {
  size_t n = std::strlen(suffix);
  return value.size() >= n && value.compare(value.size() - n, n, suffix) == 0;
}

bool acceptableSettingsHost(const std::string& host) {
  if (host.empty()) return false;
  for (char c : host) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.') return false;
  }
  return endsWith(host, kSettingsDomain1) || endsWith(host, kSettingsDomain2);
}

int32_t clampJitter(int32_t value) {
  return static_cast<uint32_t>(value) >= 1000 ? 1000 : value;
}

bool equalNoCase(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

bool exemptContext(const SecurityDomainInfo* context) {
  return context && (context->applicationSandbox || context->exempt);
}

// Four dot-separated runs of digits and '*' (digit value at most 255), with at least one '*'.
bool isWildcardIPv4Pattern(const std::string& pattern) {
  int components = 0;
  bool star = false;
  size_t i = 0;
  while (true) {
    size_t start = i;
    int value = 0;
    while (i < pattern.size() &&
           (std::isdigit(static_cast<unsigned char>(pattern[i])) || pattern[i] == '*')) {
      if (pattern[i] == '*') {
        star = true;
      } else if (value <= 255) {
        value = value * 10 + (pattern[i] - '0');
      }
      ++i;
    }
    if (i == start || value > 255) return false;
    ++components;
    if (i == pattern.size()) return components == 4 && star;
    if (pattern[i] != '.' || components == 4) return false;
    ++i;
  }
}

bool matchesPattern(const std::string& host, const std::string& pattern) {
  if (isWildcardIPv4Pattern(pattern)) return false;
  if (pattern.empty() || host.empty()) return true;
  size_t h = host.size(), p = pattern.size();
  while (p > 0 && h > 0) {
    char pc = pattern[p - 1];
    // "*" alone, or a '*' followed by '.', takes the rest of the host.
    if (pc == '*' && (pattern.size() == 1 || (p < pattern.size() && pattern[p] == '.'))) return true;
    if (pc != host[h - 1]) return false;
    --p;
    --h;
  }
  if (p == 0 && h == 0) return true;
  // The host ran out first: "*." still needs at least one more label, so the bare domain fails.
  return false;
}

bool underPath(const std::string& path, const std::vector<std::string>& entries) {
  for (const std::string& entry : entries) {
    if (path == entry) return true;
    if (path.size() > entry.size() && path.compare(0, entry.size(), entry) == 0 &&
        path[entry.size()] == '/') {
      return true;
    }
  }
  return false;
}

}  // namespace

void applyAdminConfigKey(void* context, const char* line, const char* text, int32_t length) {
  auto& target = *static_cast<ConfigTarget*>(context);
  AdminSettings& a = *target.admin;
  PlayerSettings& s = *target.settings;
  ConfigKeyLine k{line, text, length};
  auto add = [&](std::vector<std::string>& list) { list.insert(list.begin(), k.string()); };
  if (k.is("SettingsHost")) {
    std::string host = k.string();
    if (acceptableSettingsHost(host)) {
      a.settingsBaseAddress = "https://" + host + "/vexilplayer/";
      a.settingsSiteRoot = "https://" + host;
    }
  } else if (k.is("AVHardwareDisable")) {
    a.avHardwareDisable = k.boolean();
  } else if (k.is("LocalFileReadDisable")) {
    a.localFileReadDisable = k.boolean();
  } else if (k.is("AVHardwareEnabledDomain")) {
    add(a.avHardwareEnabledDomains);
  } else if (k.is("RTMFPP2PDisable")) {
    a.rtmfpP2PDisable = k.boolean();
  } else if (k.is("RTMFPTURNProxy")) {
    a.rtmfpTurnProxy = k.string();
  } else if (k.is("VideoCodecTelemetryDomain")) {
    a.videoCodecTelemetryDomain = k.string();
  } else if (k.is("RTMFPGroupsDisable")) {
    a.rtmfpGroupsDisable = k.boolean();
  } else if (k.is("HLSSecurityRestrictionDisable")) {
    a.hlsSecurityRestrictionDisable = k.boolean();
  } else if (k.is("MuteAccelerometer")) {
    a.muteAccelerometer = k.boolean() ? 1 : 0;
  } else if (k.is("DisableSockets")) {
    a.disableSockets = k.boolean();
  } else if (k.is("EnableSocketsTo")) {
    add(a.enableSocketsTo);
  } else if (k.is("FileUploadDisable")) {
    a.fileUploadDisable = k.boolean();
  } else if (k.is("FileDownloadDisable")) {
    a.fileDownloadDisable = k.boolean();
  } else if (k.is("FileUploadEnabledDomain")) {
    add(a.fileUploadEnabledDomains);
  } else if (k.is("FileDownloadEnabledDomain")) {
    add(a.fileDownloadEnabledDomains);
  } else if (k.is("ProductDisabled")) {
    std::string name = k.string();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!a.productDisabled.empty()) a.productDisabled += ',';
    a.productDisabled += name;
  } else if (k.is("ProductDownloadBaseUrl")) {
    std::string url = k.string();
    if (url.find('[') == std::string::npos) url = "[default]" + url;
    a.productDownloadBaseUrl += url;
  } else if (k.is("LocalStorageLimit")) {
    int32_t level = k.integer();
    if (static_cast<uint32_t>(level) <= 5) a.localStorageLimit = level;
  } else if (k.is("LegacyDomainMatching")) {
    int32_t mode = k.integer();
    if (mode == 0 || mode == 1) a.legacyDomainMatching = mode == 1 ? 3 : 2;
  } else if (k.is("FullScreenDisable")) {
    a.fullScreenDisable = k.boolean();
  } else if (k.is("FullScreenInteractiveDisable")) {
    a.fullScreenInteractiveDisable = k.boolean();
  } else if (k.is("OverrideUserInvokedActions")) {
    a.overrideUserInvokedActions = k.boolean();
  } else if (k.is("EnableInsecureActiveXMhtmlSupport")) {
    a.enableInsecureActiveXMhtmlSupport = k.boolean();
  } else if (k.is("EnableInsecureActiveXNavigateToURL")) {
    a.enableInsecureActiveXNavigateToURL = k.boolean();
  } else if (k.is("LocalFileLegacyAction")) {
    a.localFileLegacyAction = k.boolean() ? 3 : 2;
  } else if (k.is("AllowUserLocalTrust")) {
    a.allowUserLocalTrust = k.boolean();
  } else if (k.is("Convert8kAnd16kAudio")) {
    a.convert8kAnd16kAudio = k.boolean();
  } else if (k.is("FullFramerateWhenInvisible")) {
    a.fullFramerateWhenInvisible = k.boolean();
  } else if (k.is("CacheSizeBindings")) {
    a.cacheSizeBindings = static_cast<uint16_t>(k.integer());
  } else if (k.is("CacheSizeMethods")) {
    a.cacheSizeMethods = static_cast<uint16_t>(k.integer());
  } else if (k.is("CacheSizeMetadata")) {
    a.cacheSizeMetadata = static_cast<uint16_t>(k.integer());
  } else if (k.is("EnableIncrementalValidation")) {
    s.gc.incrementalValidation = k.boolean();
  } else if (k.is("DisableIncrementalGC")) {
    s.gc.incremental = !k.boolean();
  } else if (k.is("DisableDRC")) {
    s.gc.drc = !k.boolean();
  } else if (k.is("ThirdPartyStorage")) {
    a.thirdPartyStorage = k.boolean() ? 1 : 2;
  } else if (k.is("ScriptStuckTimeout")) {
    int64_t ms = static_cast<int64_t>(k.integer()) * 1000;
    clampToInt32(ms < 0 ? 0 : ms, &a.scriptStuckTimeoutMs);
  } else if (k.is("DisableDeviceFontEnumeration")) {
    a.disableDeviceFontEnumeration = k.boolean();
  } else if (k.is("AS3JIT")) {
    int32_t v = k.integer();
    a.as3JitMode = v == 2 ? 1 : v == 0 ? 2 : 0;
  } else if (k.is("GCOption")) {
    a.gcOptions.push_back(k.string());
  } else if (k.is("AS3Verbose")) {
    s.avm.verboseFlags = parseVerboseSetting(k.value, text, length);
  } else if (k.is("TimerJitterMicroseconds")) {
    a.timerJitterMicroseconds = clampJitter(k.integer());
  } else if (k.is("EventJitterMicroseconds")) {
    a.eventJitterMicroseconds = clampJitter(k.integer());
  } else if (k.is("InsecureJitterDisabledDomain")) {
    add(a.insecureJitterDisabledDomains);
  } else if (k.is("DisableAVM1Loading")) {
    a.avm1Loading = k.boolean() ? 1 : 2;
  } else if (k.is("AssetCacheSize")) {
    s.assetCacheSizeMB = k.integer();
  } else if (k.is("OverrideGPUValidation")) {
    a.overrideGPUValidation = k.boolean();
  } else if (k.is("DisableHardwareAcceleration")) {
    a.disableHardwareAcceleration = k.boolean();
  } else if (k.is("EnableFileLogging")) {
    a.enableFileLogging = static_cast<uint32_t>(k.integer()) & ~0x100u;
  } else if (k.is("LimitFramerate")) {
    a.limitFramerate = k.boolean();
  } else if (k.is("PreloadRobotSwf")) {
    add(s.preloadSwf);
  } else if (k.is("NetworkRequestTimeout")) {
    int32_t seconds = k.integer();
    a.networkRequestTimeoutMs = seconds <= 0 ? 1000 : seconds > 30 ? 30000 : seconds * 1000;
  } else if (k.is("DisableHWVideoPlanes")) {
    a.disableHWVideoPlanes = k.boolean();
  } else if (k.is("enableSSLv3")) {
    a.enableSSLv3Requested = k.boolean();
    if (a.enableSSLv3Requested)
      logf(1, "Warning: enableSSLv3 in qzs.cfg is ignored; SSL 3.0 is never enabled.\n");
  }
}

bool isAVHardwareDisabled(const AdminSettings& s, const SecurityDomainInfo* c) {
  return !exemptContext(c) && s.avHardwareDisable;
}
bool isLocalFileReadDisabled(const AdminSettings& s, const SecurityDomainInfo* c) {
  return !exemptContext(c) && s.localFileReadDisable;
}
bool isFileUploadDisabled(const AdminSettings& s, const SecurityDomainInfo* c) {
  return !exemptContext(c) && s.fileUploadDisable;
}
bool isFileDownloadDisabled(const AdminSettings& s, const SecurityDomainInfo* c) {
  return !exemptContext(c) && s.fileDownloadDisable;
}
bool isFullScreenDisabled(const AdminSettings& s, const SecurityDomainInfo* c) {
  return !exemptContext(c) && s.fullScreenDisable;
}
bool isFullScreenInteractiveDisabled(const AdminSettings& s, const SecurityDomainInfo* c) {
  return !exemptContext(c) && s.fullScreenInteractiveDisable;
}
bool isDeviceFontEnumerationDisabled(const AdminSettings& s, const SecurityDomainInfo* c) {
  return !exemptContext(c) && s.disableDeviceFontEnumeration;
}

bool isUploadDomainEnabled(const AdminSettings& s, const char* host) {
  if (!host) return false;
  for (const std::string& d : s.fileUploadEnabledDomains) {
    if (equalNoCase(d, host)) return true;
  }
  return false;
}

bool isDownloadDomainEnabled(const AdminSettings& s, const char* host) {
  if (!host) return false;
  for (const std::string& d : s.fileDownloadEnabledDomains) {
    if (equalNoCase(d, host)) return true;
  }
  return false;
}

bool matchesDomainPattern(const std::string& host, const std::vector<std::string>& patterns) {
  for (const std::string& pattern : patterns) {
    if (matchesPattern(host, pattern)) return true;
  }
  return false;
}

int32_t timerJitterMicroseconds(const AdminSettings& s, const std::string& host) {
  if (s.timerJitterMicroseconds == 0) return 0;
  if (!s.insecureJitterDisabledDomains.empty() && matchesDomainPattern(host, s.insecureJitterDisabledDomains))
    return 0;
  return s.timerJitterMicroseconds;
}

int32_t eventJitterMicroseconds(const AdminSettings& s, const std::string& host) {
  if (s.eventJitterMicroseconds == 0) return 0;
  if (!s.insecureJitterDisabledDomains.empty() && matchesDomainPattern(host, s.insecureJitterDisabledDomains))
    return 0;
  return s.eventJitterMicroseconds;
}

int isTrustedLocalPath(const AdminSettings& s, const std::string& localPath) {
  if (underPath(localPath, s.adminTrustedPaths)) return 3;
  if (s.allowUserLocalTrust && underPath(localPath, s.userTrustedPaths)) return 3;
  return 0;
}

}  // namespace host
