// The shell trace: one line per milestone of the application's life ("heap", "runtime.launch", "activate",
// "touch", "gesture", ...), written to the file given with --trace so that end-to-end runs can check the
// order of the launch and of the input. Off (every call a no-op) until a file is opened. Main thread only.
#pragma once

#include <string>

namespace ios {

class ShellTrace {
 public:
  // Opens (truncates) the trace file; false when it cannot be written.
  static bool open(const std::string& path);
  static void close();
  static bool enabled();
  // Appends one line (a newline is added) and flushes it, so a killed run keeps what it traced.
  static void line(const std::string& text);
};

}  // namespace ios
