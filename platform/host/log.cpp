// Writes log lines to stderr (or a test sink) and an optional file, serialised by one mutex so lines from
// different threads never interleave.
#include "platform/host/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace host {
namespace {

std::atomic<int> gLevel{1};
std::mutex gMutex;
FILE* gFile = nullptr;
std::function<void(const std::string&)> gSink;

}  // namespace

void setLogLevel(int level) {
  gLevel.store(level, std::memory_order_relaxed);
}
int logLevel() {
  return gLevel.load(std::memory_order_relaxed);
}

bool setLogFile(const char* path) {
  std::lock_guard<std::mutex> guard(gMutex);
  if (gFile) {
    std::fclose(gFile);
    gFile = nullptr;
  }
  if (!path || !*path) return true;
  gFile = std::fopen(path, "a");
  return gFile != nullptr;
}

void setLogSink(std::function<void(const std::string&)> sink) {
  std::lock_guard<std::mutex> guard(gMutex);
  gSink = std::move(sink);
}

void logf(int level, const char* format, ...) {
  if (level > logLevel()) return;
  char small[512];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  std::string line;
  if (n < 0) {
    line = format;
  } else if (static_cast<size_t>(n) < sizeof small) {
    line.assign(small, static_cast<size_t>(n));
  } else {
    line.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(line.data(), line.size(), format, again);
    line.resize(static_cast<size_t>(n));
  }
  va_end(again);
  std::lock_guard<std::mutex> guard(gMutex);
  if (gSink) {
    gSink(line);
    if (!gFile) return;
  }
  // Every call writes one whole line, whether or not its format ends in a line feed.
  if (line.empty() || line.back() != '\n') line += '\n';
  if (!gSink) std::fwrite(line.data(), 1, line.size(), stderr);
  if (gFile) {
    std::fwrite(line.data(), 1, line.size(), gFile);
    std::fflush(gFile);
  }
}

}  // namespace host
