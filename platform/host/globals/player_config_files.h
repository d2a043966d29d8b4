// Reading the player's configuration files into the settings: qz.cfg (only in debug mode or under the
// platform's trace override), then qzs.cfg, then oem.cfg, all from the configuration directory (the
// application bundle's). Later files override earlier ones for the keys they share.
#pragma once

#include <string>

#include "platform/host/files/file_manager.h"
#include "platform/host/globals/player_settings.h"

namespace host {

class AdminSettings;
class TraceOutput;

// What decides whether qz.cfg is read, and which of its keys the platform has fixed.
struct TraceOverride {
  bool traceOutput = false;  // the platform forces trace output (then TraceOutputFileEnable is not read)
  bool traceFileName =
      false;  // the platform fixed the trace file name (then TraceOutputFileName is not read)
  std::string traceLogPath;
};

// Where the readers write, and the hook for device keys of oem.cfg that the keys below do not know.
struct ConfigTarget {
  PlayerSettings* settings = nullptr;
  AdminSettings* admin = nullptr;  // may be null: qzs.cfg is then not read
  bool debug = false;
  TraceOverride trace;
  void (*deviceKeyHook)(void* hookContext, const char* line, const char* text, int32_t length) = nullptr;
  void* hookContext = nullptr;
  // Opened as the trace log after qz.cfg is read (when the settings ask for it); may be null.
  TraceOutput* traceOutput = nullptr;
};

// The key handlers (context: a ConfigTarget).
void applyUserConfigKey(void* target, const char* line, const char* text, int32_t length);
void applyOemConfigKey(void* target, const char* line, const char* text, int32_t length);

bool readUserConfig(ConfigTarget& target, CTFileManager& files, const std::string& directory);
bool readOemConfig(ConfigTarget& target, CTFileManager& files, const std::string& directory);
// The three readers in order; nothing is read without a directory.
void readPlayerConfigFiles(ConfigTarget& target, CTFileManager& files, const std::string& directory);

// A trace log name must be non-empty, hold no "..", and consist only of ASCII letters, digits, '-', '.'
// and '_' (so it cannot leave the log directory).
bool isAcceptableTraceFileName(const std::string& name);

}  // namespace host
