// Trace output, the policy-file and category logs and the leak report over the file manager's log
// directory.
#include "platform/host/globals/log_files.h"

#include <atomic>
#include <cstdarg>

#include "platform/host/globals/player_config_files.h"

namespace host {
namespace {

std::atomic<uint32_t> gCategoryMask{0};
std::atomic<CTFileManager*> gCategoryFiles{nullptr};

const char* const kCategoryFiles[] = {
    "playerstats.txt",
    "extvideo.txt",
    "playerlifeevents.txt",
    "playerinstancemanagement.txt",
    "gpustats.txt",
    "memorystats.txt",
    "reserved",
    "reserved",
    "instaback.txt",
};

std::string format(const char* fmt, va_list args) {
  va_list again;
  va_copy(again, args);
  char small[512];
  int n = std::vsnprintf(small, sizeof small, fmt, args);
  std::string text;
  if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
    text.assign(small, static_cast<size_t>(n));
  } else if (n >= 0) {
    text.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(text.data(), text.size(), fmt, again);
    text.resize(static_cast<size_t>(n));
  }
  va_end(again);
  return text;
}

}  // namespace

TraceOutput::~TraceOutput() {
  if (file_) std::fclose(file_);
}

void TraceOutput::write(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string text = format(fmt, args);
  va_end(args);
  std::lock_guard<std::mutex> guard(mutex_);
  if (!enabled_) return;
  if (sink_) {
    sink_(text);
  } else if (file_) {
    std::fwrite(text.data(), 1, text.size(), file_);
    std::fflush(file_);
  } else {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  }
}

void TraceOutput::setSink(std::function<void(const std::string&)> sink) {
  std::lock_guard<std::mutex> guard(mutex_);
  sink_ = std::move(sink);
}

bool TraceOutput::redirectTo(const std::string& path, bool truncate) {
  FILE* file = std::fopen(path.c_str(), truncate ? "w" : "a");
  std::lock_guard<std::mutex> guard(mutex_);
  if (!file) return false;
  if (file_) std::fclose(file_);
  file_ = file;
  path_ = path;
  return true;
}

void openTraceLog(const PlayerSettings& settings, const TraceOverride& trace, CTFileManager& files,
                  TraceOutput& output) {
  if (settings.errorReportingEnable || settings.traceOutputFileEnable) {
    const std::string& name =
        settings.traceOutputFileName.empty() ? std::string("vexillog.txt") : settings.traceOutputFileName;
    std::string directory;
    if (!trace.traceOutput) {
      if (files.logDirectory(&directory)) output.redirectTo(directory + "/" + name, true);
    } else {
      std::string path;
      if (!trace.traceLogPath.empty()) {
        if (files.createParentDirectory(trace.traceLogPath)) path = trace.traceLogPath;
      } else if (files.logDirectory(&directory)) {
        path = directory + "/" + name;
      }
      output.setEnabled(!path.empty() && output.redirectTo(path, false));
    }
  }
  if (settings.policyFileLog && !settings.policyFileLogAppend)
    appendToLogFile(files, kPolicyFileLogName, "", 1);
}

bool appendToLogFile(CTFileManager& files, const std::string& name, const std::string& text, int mode) {
  std::string directory;
  if (!files.logDirectory(&directory)) return false;
  if (mode != 1 && text.empty()) return true;
  return files.writeFileBytes(directory + "/" + name, text.data(), text.size(), mode == 1 ? 1 : 0);
}

const char* categoryLogFileName(int category) {
  if (category < 0 || category >= static_cast<int>(sizeof kCategoryFiles / sizeof kCategoryFiles[0]))
    return nullptr;
  return kCategoryFiles[category];
}

void setCategoryLogMask(uint32_t mask) {
  gCategoryMask.store(mask & ~0x100u);
}

uint32_t categoryLogMask() {
  return gCategoryMask.load();
}

void setCategoryLogFileManager(CTFileManager* files) {
  gCategoryFiles.store(files);
}

int logToCategoryFile(int category, const char* fmt, ...) {
  CTFileManager* files = gCategoryFiles.load();
  if (!files || !(gCategoryMask.load() & (1u << (static_cast<unsigned>(category) % 32)))) return category;
  const char* name = categoryLogFileName(category);
  if (!name) return category;
  char message[2048];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(message, sizeof message, fmt, args);
  va_end(args);
  appendToLogFile(*files, name, message, 0);
  return category;
}

bool writeLeakReport(CTFileManager& files, bool enabled, const std::function<uint64_t()>& destroyHeap) {
  uint64_t leaked = destroyHeap ? destroyHeap() : 0;
  if (!enabled || !destroyHeap) return false;
  return appendToLogFile(files, kLeakFileName, "Leaked bytes: " + std::to_string(leaked), 1);
}

}  // namespace host
