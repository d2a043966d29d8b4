// The configuration reader on arbitrary file contents: every encoding branch, the line scan and the key
// tables of the user, administrator, device-maker and telemetry files must stay inside the text.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "diag/telemetry/telemetry_config.h"
#include "platform/host/config/config_reader.h"
#include "platform/host/globals/admin_settings.h"
#include "platform/host/globals/player_config_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/fuzz_config_reader_" + std::to_string(getpid()) + ".cfg";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  host::CTFileManager files("");
  host::PlayerSettings settings;
  host::AdminSettings admin;
  host::ConfigTarget target;
  target.settings = &settings;
  target.admin = &admin;
  host::readConfigFile(files, path, &host::applyUserConfigKey, &target);
  host::readConfigFile(files, path, &host::applyAdminConfigKey, &target);
  host::readConfigFile(files, path, &host::applyOemConfigKey, &target);
  diag::TelemetrySettings telemetry;
  host::readConfigFile(files, path, &diag::applyTelemetryConfigKey, &telemetry);
  return 0;
}
