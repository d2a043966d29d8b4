// The telemetry configuration: the keys and their values, the files in the bundle and the process-wide
// record.
#include "diag/telemetry/telemetry_config.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "diag/telemetry/tlm_alloc.h"
#include "platform/host/config/config_reader.h"
#include "platform/host/log.h"
#include "platform/host/settings/bundle.h"
#include "player/core/util/c_string.h"

namespace diag {

namespace {

TelemetrySettings* gTelemetryConfig = nullptr;

bool isTelemetryBooleanWord(const char* v) {
  return std::strcmp(v, "1") == 0 || std::strcmp(v, "true") == 0 || std::strcmp(v, "yes") == 0 ||
         std::strcmp(v, "on") == 0;
}

void setTelemetryAddress(TelemetrySettings* s, const char* value) {
  if (!*value) return;
  const char* colon = std::strchr(value, ':');
  if (!colon) {
    s->host.assignCString(value);
    return;
  }
  if (std::strchr(colon + 1, ':') || colon == value) return;
  int32_t port = coreplayer::parseDecimalInt(colon + 1);
  if (port < 1 || port > 65535) return;
  s->port = port;
  s->host.assign(value, static_cast<int32_t>(colon - value));
}

// Telemetry files name the network peer the player reports to: only the running user's own files, which
// nobody else may change, are honoured.
bool isTrustedTelemetryFile(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return false;
  if (S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0) return true;
  host::logf(1, "telemetry: ignoring %s: not a regular file of this user, or writable by others\n",
             path.c_str());
  return false;
}

bool readTelemetryFile(TelemetrySettings* settings, host::CTFileManager& files, const std::string& path) {
  if (!isTrustedTelemetryFile(path)) return false;
  return host::readConfigFile(files, path, &applyTelemetryConfigKey, settings);
}

}  // namespace

void initTelemetrySettings(TelemetrySettings* s) {
  s->stage3DCapture = 0;
  s->displayObjectCapture = 0;
  s->samplerEnabled = 0;
  s->cpuCapture = 0;
  s->scriptObjectAllocationTraces = 0;
  s->allGCAllocationTraces = 0;
  s->gcAllocationTracesThreshold = 1024;
  s->host.clear();
  s->port = kTelemetryDefaultPort;
  s->password.clearWiped();
}

void setTelemetryConfigValue(TelemetrySettings* s, const char* key, const char* value) {
  if (!s || !key || !value) return;
  bool word = isTelemetryBooleanWord(value);
  bool standby = std::strcmp(value, "standby") == 0;
  if (std::strcmp(key, "TelemetryAddress") == 0) {
    setTelemetryAddress(s, value);
  } else if (std::strcmp(key, "TelemetryPassword") == 0) {
    s->password.clearWiped();
    s->password.assignCString(value);
  } else if (std::strcmp(key, "SamplerEnabled") == 0) {
    s->samplerEnabled = word || standby;
  } else if (std::strcmp(key, "Stage3DCapture") == 0) {
    s->stage3DCapture = word || standby;
  } else if (std::strcmp(key, "DisplayObjectCapture") == 0) {
    s->displayObjectCapture = word;
  } else if (std::strcmp(key, "CPUCapture") == 0) {
    s->cpuCapture = word;
  } else if (std::strcmp(key, "ScriptObjectAllocationTraces") == 0) {
    s->scriptObjectAllocationTraces = word;
  } else if (std::strcmp(key, "AllGCAllocationTraces") == 0) {
    s->allGCAllocationTraces = word;
  } else if (std::strcmp(key, "GCAllocationTracesThreshold") == 0) {
    s->gcAllocationTracesThreshold = coreplayer::parseDecimalInt(value);
  }
}

void applyTelemetryConfigKey(void* context, const char* line, const char* text, int32_t length) {
  // The file's keys, in the order they are tried; the allocation-trace threshold is not among them.
  static const char* const kKeys[] = {"TelemetryAddress",
                                      "TelemetryPassword",
                                      "SamplerEnabled",
                                      "Stage3DCapture",
                                      "DisplayObjectCapture",
                                      "CPUCapture",
                                      "ScriptObjectAllocationTraces",
                                      "AllGCAllocationTraces"};
  for (const char* key : kKeys) {
    if (const char* value = host::matchPrefixNoCase(line, key)) {
      std::string parsed = host::parseConfigString(value, text, length);
      setTelemetryConfigValue(static_cast<TelemetrySettings*>(context), key, parsed.c_str());
      return;
    }
  }
}

TelemetrySettings* getTelemetryConfig() {
  if (!gTelemetryConfig) gTelemetryConfig = tlmNew<TelemetrySettings>();
  return gTelemetryConfig;
}

void releaseTelemetryConfig() {
  tlmDelete(gTelemetryConfig);
  gTelemetryConfig = nullptr;
}

void readTelemetryConfig(TelemetrySettings* settings, host::CTFileManager& files) {
  std::string directory = host::Bundle::main().path();
  if (readTelemetryFile(settings, files, directory + "/.telemetry.cfg")) return;
  if (readTelemetryFile(settings, files, directory + "/telemetry.cfg")) return;
  if (const TelemetrySettings* shared = gTelemetryConfig) {
    settings->stage3DCapture = shared->stage3DCapture;
    settings->displayObjectCapture = shared->displayObjectCapture;
    settings->samplerEnabled = shared->samplerEnabled;
    settings->cpuCapture = shared->cpuCapture;
    settings->scriptObjectAllocationTraces = shared->scriptObjectAllocationTraces;
    settings->allGCAllocationTraces = shared->allGCAllocationTraces;
    settings->gcAllocationTracesThreshold = shared->gcAllocationTracesThreshold;
    settings->host = shared->host;
    settings->port = shared->port;
    settings->password = shared->password;
  }
}

}  // namespace diag
