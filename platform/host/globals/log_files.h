// The player's text output outside the debugger and telemetry: the trace output (standard error, or the
// trace log file once qz.cfg asks for it), the policy-file log, the category log files switched on by a
// bit mask, and the leak report at teardown. Every file lies in the log directory (Documents/Logs).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

#include "platform/host/files/file_manager.h"
#include "platform/host/globals/player_settings.h"

namespace host {

struct TraceOverride;

// Where trace text goes. By default standard error; openTraceLog sends it to the trace log instead (the
// process's own standard error is left alone, so other output keeps its place). Tests install a sink.
class TraceOutput {
 public:
  TraceOutput() = default;
  ~TraceOutput();
  TraceOutput(const TraceOutput&) = delete;
  TraceOutput& operator=(const TraceOutput&) = delete;

  // printf-style; no line end is added. Lines from several threads never mix.
  void write(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void setSink(std::function<void(const std::string&)> sink);
  // Whether trace text is written at all (cleared when the override's log cannot be opened).
  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  // Sends trace text to `path`: emptied first (truncate) or appended to. False when it cannot be opened.
  bool redirectTo(const std::string& path, bool truncate);
  const std::string& redirectedPath() const { return path_; }

 private:
  std::mutex mutex_;
  std::function<void(const std::string&)> sink_;
  FILE* file_ = nullptr;
  std::string path_;
  bool enabled_ = true;
};

// After qz.cfg: when ErrorReportingEnable or TraceOutputFileEnable is set, opens the trace log (a fresh
// file each run; under the platform's override, its full path, appended to) and, when PolicyFileLog is
// set without PolicyFileLogAppend, empties the policy-file log.
void openTraceLog(const PlayerSettings& settings, const TraceOverride& trace, CTFileManager& files,
                  TraceOutput& output);

inline constexpr const char kPolicyFileLogName[] = "policyfiles.txt";
inline constexpr const char kLeakFileName[] = "leaks.txt";

// Writes `text` to `name` in the log directory: mode 1 creates or empties the file first, any other mode
// appends (and an empty text then opens nothing). True when every byte was written.
bool appendToLogFile(CTFileManager& files, const std::string& name, const std::string& text, int mode);

// The category logs. A message is written when bit (category mod 32) of the mask is set and a file manager
// for them exists; it is cut to 2047 bytes. Returns the category.
const char* categoryLogFileName(int category);  // null for a category without a file
void setCategoryLogMask(uint32_t mask);         // bit 8 is always cleared
uint32_t categoryLogMask();
void setCategoryLogFileManager(CTFileManager* files);
int logToCategoryFile(int category, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The leak report: when `enabled`, writes "Leaked bytes: N" (no line end) to leaks.txt, N being what
// `destroyHeap` reports of the collector heap these globals own (not called when they do not own one).
bool writeLeakReport(CTFileManager& files, bool enabled, const std::function<uint64_t()>& destroyHeap);

}  // namespace host
