#include "platform/ios/app/shell_trace.h"

#include <cstdio>

namespace ios {

namespace {
FILE* gTraceFile = nullptr;
}

bool ShellTrace::open(const std::string& path) {
  close();
  gTraceFile = std::fopen(path.c_str(), "w");
  return gTraceFile != nullptr;
}

void ShellTrace::close() {
  if (gTraceFile) std::fclose(gTraceFile);
  gTraceFile = nullptr;
}

bool ShellTrace::enabled() {
  return gTraceFile != nullptr;
}

void ShellTrace::line(const std::string& text) {
  if (!gTraceFile) return;
  std::fwrite(text.data(), 1, text.size(), gTraceFile);
  std::fputc('\n', gTraceFile);
  std::fflush(gTraceFile);
}

}  // namespace ios
