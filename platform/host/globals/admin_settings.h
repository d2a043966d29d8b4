// The administrator file qzs.cfg: restrictions and tuning for a managed installation (camera and microphone,
// local files, upload and download, sockets, peer-to-peer, full screen, storage and cache limits, the VM and
// the collector), and the queries through which the player reads its security settings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/globals/player_settings.h"

namespace host {

// What a security query needs to know of the asking movie's security domain.
struct SecurityDomainInfo {
  bool applicationSandbox = false;
  bool exempt = false;
};

// The domains a SettingsHost must end with (the first only when the host is at least as long as it).
inline constexpr const char kSettingsDomain1[] = ".quarnel.com";
inline constexpr const char kSettingsDomain2[] = ".quarnel.net";

class AdminSettings {
 public:
  std::string settingsBaseAddress = "https://settings.quarnel.com/vexilplayer/";
  std::string settingsSiteRoot = "https://settings.quarnel.com";
  bool avHardwareDisable = false;
  bool localFileReadDisable = false;
  std::vector<std::string> avHardwareEnabledDomains;  // newest first, as every list here
  bool rtmfpP2PDisable = false;
  std::optional<std::string> rtmfpTurnProxy;
  bool rtmfpGroupsDisable = false;
  bool hlsSecurityRestrictionDisable = false;
  int8_t muteAccelerometer = -1;  // -1: not set
  bool disableSockets = false;
  std::vector<std::string> enableSocketsTo;
  bool fileUploadDisable = false;
  bool fileDownloadDisable = false;
  std::vector<std::string> fileUploadEnabledDomains;
  std::vector<std::string> fileDownloadEnabledDomains;
  std::string productDisabled;  // comma-separated, lower case
  std::string productDownloadBaseUrl;
  int32_t localStorageLimit = 0;     // 0..5
  int32_t legacyDomainMatching = 0;  // 3 for 1, 2 for 0, 0 unset
  bool fullScreenDisable = false;
  bool fullScreenInteractiveDisable = false;
  bool overrideUserInvokedActions = false;
  bool enableInsecureActiveXMhtmlSupport = false;
  bool enableInsecureActiveXNavigateToURL = false;
  int32_t localFileLegacyAction = 0;  // 3 true, 2 false, 0 unset
  bool allowUserLocalTrust = true;
  bool convert8kAnd16kAudio = false;
  bool fullFramerateWhenInvisible = false;
  uint16_t cacheSizeBindings = 32;
  uint16_t cacheSizeMethods = 32;
  uint16_t cacheSizeMetadata = 1;
  int32_t thirdPartyStorage = 0;  // 1 true, 2 false, 0 unset
  int32_t scriptStuckTimeoutMs = 0;
  bool disableDeviceFontEnumeration = false;
  int32_t as3JitMode = 2;              // 1 for the value 2, 2 for 0, 0 otherwise
  std::vector<std::string> gcOptions;  // handed to the collector's option parser, in file order
  int32_t timerJitterMicroseconds = 0;
  int32_t eventJitterMicroseconds = 0;
  std::vector<std::string> insecureJitterDisabledDomains;
  int32_t avm1Loading = 0;  // 1 disabled, 2 enabled, 0 unset
  bool overrideGPUValidation = false;
  bool disableHardwareAcceleration = false;
  uint32_t enableFileLogging = 0;  // category log mask, bit 8 always clear
  bool limitFramerate = true;
  int32_t networkRequestTimeoutMs = 0;
  bool disableHWVideoPlanes = false;
  // The domain whose content may send the video codec's description to telemetry (the host itself or one
  // under it); empty: none may.
  std::string videoCodecTelemetryDomain = "quarnel.com";
  // Accepted from the file, but SSL 3.0 is never enabled: the setting is recorded and answered as off.
  bool enableSSLv3Requested = false;
  bool enableSSLv3() const { return false; }

  // The trusted-path lists (filled by the local-trust code) and whether they were consulted.
  std::vector<std::string> adminTrustedPaths;
  std::vector<std::string> userTrustedPaths;
};

// The key handler of qzs.cfg; the context is a ConfigTarget (player_config_files.h), whose player settings
// take the keys both files know.
void applyAdminConfigKey(void* target, const char* line, const char* text, int32_t length);

// Security queries: the setting, but false for a movie of the application sandbox or an exempt domain.
bool isAVHardwareDisabled(const AdminSettings& s, const SecurityDomainInfo* context);
bool isLocalFileReadDisabled(const AdminSettings& s, const SecurityDomainInfo* context);
bool isFileUploadDisabled(const AdminSettings& s, const SecurityDomainInfo* context);
bool isFileDownloadDisabled(const AdminSettings& s, const SecurityDomainInfo* context);
bool isFullScreenDisabled(const AdminSettings& s, const SecurityDomainInfo* context);
bool isFullScreenInteractiveDisabled(const AdminSettings& s, const SecurityDomainInfo* context);
bool isDeviceFontEnumerationDisabled(const AdminSettings& s, const SecurityDomainInfo* context);

// The host equals an allow-list entry, ASCII letters compared without case.
bool isUploadDomainEnabled(const AdminSettings& s, const char* host);
bool isDownloadDomainEnabled(const AdminSettings& s, const char* host);
// The jitter for a movie from `host`: 0 when the host matches an InsecureJitterDisabledDomain pattern.
int32_t timerJitterMicroseconds(const AdminSettings& s, const std::string& host);
int32_t eventJitterMicroseconds(const AdminSettings& s, const std::string& host);
// "*.example.com" matches hosts below example.com but not example.com; a pattern without '*' only the
// identical host; dotted IPv4 patterns with a '*' never match; an empty pattern or host matches.
bool matchesDomainPattern(const std::string& host, const std::vector<std::string>& patterns);
// 3 when the local path equals or lies under an administrator trusted path (or a user one, when allowed);
// 0 otherwise. The path is compared as given (already made local and lower case by the caller).
int isTrustedLocalPath(const AdminSettings& s, const std::string& localPath);

}  // namespace host
