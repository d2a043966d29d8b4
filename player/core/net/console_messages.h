// Console messages: numbered messages that security and loading code report. A message's text comes from
// the player's lookup (a format for VexilString's formatter); the line goes, by the routing rules below, to
// a connected debugger, to the platform's error report (standard error or the trace log) and, for the
// policy-file checks, to the log file "policyfiles.txt". The player and the platform globals are seen
// through ConsoleMessageHost; HostConsoleOutput binds its output half to the platform layer.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "player/core/util/vexil_string.h"

namespace host {
class CTFileManager;
class TraceOutput;
struct PlayerSettings;
}  // namespace host

namespace coreplayer {

// Message types of the policy-file report (1 and others are not reported).
enum ConsoleMessageType : int32_t {
  kConsoleOk = 0,
  kConsoleWarning = 2,
  kConsoleError = 3,
};

// The prefixes of the three reported types.
enum ConsolePrefixId : int32_t {
  kConsolePrefixOk = 57,
  kConsolePrefixWarning = 58,
  kConsolePrefixError = 59,
};

class ConsoleMessageHost {
 public:
  virtual ~ConsoleMessageHost() = default;
  // The player's message lookup. The core player knows no texts (empty); the platform player answers
  // the identifier names of the platform's message table (consoleMessageIdentifierName).
  virtual const char* messageText(int32_t id) const { return ""; }
  virtual bool isDebuggerConnected() const = 0;
  // A trace message to the connected debugger.
  virtual void debuggerTrace(const char* text) = 0;
  // The "ErrorReportingEnable" switch and the platform's error report.
  virtual bool errorReportingEnabled() const = 0;
  virtual void reportError(const char* line) = 0;
  // Appends to "policyfiles.txt" through the player's file manager.
  virtual void appendPolicyLog(const char* line) = 0;
};

// The platform message table: the names of identifiers 1 to 101, "IDS_<?>" for any other (and for 79,
// which has no name).
const char* consoleMessageIdentifierName(int32_t id);

// The identifier's text formatted with the arguments.
VexilString formatConsoleMessage(const ConsoleMessageHost& host, int32_t id, va_list args);

// The policy-file report; answers whether a debugger is connected. The policy-file manager passes the
// "PolicyFileLog" switch as logToFile; other callers pass false and type kConsoleError. Nothing is
// formatted unless the line goes somewhere: an ok line (type 0) only ever goes to the file. logToFile is an
// int because the argument before "..." must not change under argument promotion.
bool reportPolicyMessage(ConsoleMessageHost& host, int32_t type, int32_t id, int logToFile, ...);
bool reportPolicyMessageV(ConsoleMessageHost& host, int32_t type, int32_t id, int logToFile, va_list args);

// To a connected debugger only: the message formatted with up to four texts (absent ones format as "").
void traceConsoleMessage(ConsoleMessageHost& host, int32_t id, const char* text1 = nullptr,
                         const char* text2 = nullptr, const char* text3 = nullptr,
                         const char* text4 = nullptr);

// The output half of ConsoleMessageHost over the platform layer: the switch from the settings, the error
// report into the trace output with "%s", the policy log appended in the log directory.
class HostConsoleOutput : public ConsoleMessageHost {
 public:
  HostConsoleOutput(const host::PlayerSettings& settings, host::TraceOutput& trace,
                    host::CTFileManager& files)
      : settings_(settings), trace_(trace), files_(files) {}
  bool errorReportingEnabled() const override;
  void reportError(const char* line) override;
  void appendPolicyLog(const char* line) override;

 private:
  const host::PlayerSettings& settings_;
  host::TraceOutput& trace_;
  host::CTFileManager& files_;
};

}  // namespace coreplayer
