// The routing of console messages. The text is formatted only once the line is known to go somewhere,
// because formatting can be the costly part and most reports reach no one.
#include "player/core/net/console_messages.h"

#include "platform/host/globals/log_files.h"
#include "platform/host/globals/player_settings.h"

namespace coreplayer {

namespace {

// Identifiers 1..101 in order.
const char* const kIdentifierNames[] = {
    "IDS_CONSOLE_CASE",
    "IDS_CONSOLE_SANDBOX",
    "IDS_CONSOLE_NOT_PERMITTED",
    "IDS_CONSOLE_TITLE",
    "IDS_CONSOLE_FSCOMMAND_HALTED",
    "IDS_CONSOLE_URL_HALTED",
    "IDS_CONSOLE_SECURITY_CONTEXT",
    "IDS_CONSOLE_SECURITY_NULL",
    "IDS_CONSOLE_SECURITY_PLAYER",
    "IDS_CONSOLE_WARN_NO_PROP",
    "IDS_CONSOLE_WARN_NOT_A_FUNC",
    "IDS_CONSOLE_WARN_NOT_DEFINED",
    "IDS_CONSOLE_WARN_400",
    "IDS_CONSOLE_WARN_401",
    "IDS_CONSOLE_WARN_402",
    "IDS_CONSOLE_WARN_403",
    "IDS_CONSOLE_WARN_404",
    "IDS_CONSOLE_WARN_405",
    "IDS_CONSOLE_WARN_406",
    "IDS_CONSOLE_WARN_500",
    "IDS_CONSOLE_WARN_501",
    "IDS_CONSOLE_WARN_502",
    "IDS_CONSOLE_WARN_503",
    "IDS_CONSOLE_WARN_504",
    "IDS_CONSOLE_WARN_505",
    "IDS_CONSOLE_WARN_NO_CONNECT",
    "IDS_CONSOLE_WARN_FAIL_ALLOCATE_URL",
    "IDS_CONSOLE_WARN_CORRUPT_DATA",
    "IDS_CONSOLE_WARN_FAIL_PLACE",
    "IDS_CONSOLE_WARN_FAIL_PLACE_MISSING_CHAR",
    "IDS_CONSOLE_WARN_FTP_FILE",
    "IDS_CONSOLE_WARN_HTTP_REQUEST",
    "IDS_CONSOLE_WARN_HTTP_QUERY",
    "IDS_CONSOLE_WARN_HTTP_SEND",
    "IDS_CONSOLE_WARN_NET_CONNECT",
    "IDS_CONSOLE_WARN_NET_OPEN",
    "IDS_CONSOLE_WARN_UNKNOWN_DOWNLOAD_TYPE",
    "IDS_CONSOLE_WARN_BAD_PORT",
    "IDS_CONSOLE_WARN_WARNING_LIMIT",
    "IDS_CONSOLE_WARN_UNDECLARED_PROP",
    "IDS_CONSOLE_WARN_UNDECLARED_VAR",
    "IDS_CONSOLE_WARN_SOCKET_ERROR",
    "IDS_CONSOLE_WARN_STACK",
    "IDS_CONSOLE_WARN_HOST",
    "IDS_CONSOLE_WARN_GENERIC_HOST",
    "IDS_CONSOLE_WARN_EXCEPTION",
    "IDS_CONSOLE_WARN_HTTP_STATUS",
    "IDS_CONSOLE_WARN_NO_URL",
    "IDS_CONSOLE_SECURITY_DIALOG",
    "IDS_CONSOLE_LOCAL_OUTBOUND",
    "IDS_CONSOLE_LOCAL_INBOUND",
    "IDS_CONSOLE_WARN_AVM1_LOADED_AVM2",
    "IDS_CONSOLE_WINDOW_HALTED",
    "IDS_CONSOLE_ALLOW_NETWORK",
    "IDS_CONSOLE_NO_POLICY_FILE",
    "IDS_CONSOLE_BAD_POLICY_FILE",
    "IDS_CONSOLE_PREFIX_OK",
    "IDS_CONSOLE_PREFIX_WARNING",
    "IDS_CONSOLE_PREFIX_ERROR",
    "IDS_CONSOLE_GOOD_POLICY_FILE",
    "IDS_CONSOLE_BAD_POLICY_FILE_TYPE",
    "IDS_CONSOLE_NO_POLICY_FILE_TYPE",
    "IDS_CONSOLE_POLICY_FILE_NO_HEADERS",
    "IDS_CONSOLE_POLICY_FILE_REDIRECT",
    "IDS_CONSOLE_POLICY_FILE_CROSS_DOMAIN",
    "IDS_CONSOLE_TOP_URL",
    "IDS_CONSOLE_META_POLICY_HDR_UNKNOWN",
    "IDS_CONSOLE_META_POLICY_HDR_FTP",
    "IDS_CONSOLE_META_POLICY_HDR_CONFLICT",
    "IDS_CONSOLE_META_POLICY_HDR_PREV",
    "IDS_CONSOLE_POLICY_FILE_NONE_THIS_RSP",
    "IDS_CONSOLE_POLICY_FILE_SITE_NONMASTER",
    "IDS_CONSOLE_META_POLICY_BAD_BY_TYPE",
    "IDS_CONSOLE_META_POLICY_BAD_BY_FTP",
    "IDS_CONSOLE_META_POLICY_BAD_THIS_RESPONSE",
    "IDS_CONSOLE_META_POLICY_FILE_UNKNOWN",
    "IDS_CONSOLE_META_POLICY_FILE_PREV",
    "IDS_CONSOLE_META_POLICY_DEFAULT",
    "IDS_<?>",
    "IDS_CONSOLE_POLICY_FILE_SOCK_TIMEOUT",
    "IDS_CONSOLE_META_POLICY_IMPLICIT",
    "IDS_CONSOLE_META_POLICY_REJECT",
    "IDS_CONSOLE_POLICY_FILE_TOO_BIG",
    "IDS_CONSOLE_MASTER_SELF_INVALIDATED",
    "IDS_CONSOLE_POLICY_FILE_BAD_PORT_SPEC",
    "IDS_CONSOLE_POLICY_FILE_BAD_ALLOW",
    "IDS_CONSOLE_REQUEST_ALLOWED_BY_POLICY",
    "IDS_CONSOLE_REQUEST_DENIED_NO_POLICY",
    "IDS_CONSOLE_SOCKET_UNAVAILABLE",
    "IDS_CONSOLE_NO_ASFUNCTION",
    "IDS_CONSOLE_POLICY_BAD_SECURE_ATTR",
    "IDS_CONSOLE_POLICY_SOCK_SECURE_ATTR",
    "IDS_CONSOLE_POLICY_REASON_DATA",
    "IDS_CONSOLE_POLICY_REASON_HEADERS",
    "IDS_CONSOLE_QUESTIONABLE_SCRIPTING",
    "IDS_CONSOLE_WARN_ALLOW_NEVER",
    "IDS_CONSOLE_WARN_ALLOW_SAMEDOM",
    "IDS_CONSOLE_WARN_3D_SURFACE_TOO_BIG",
    "IDS_CONSOLE_WARN_FILTER_TOO_BIG",
    "IDS_CONSOLE_FORCE_DOWNLOAD_WAS_SET",
    "IDS_CONSOLE_USER_ACTION_REQUIRED",
};

constexpr int32_t kIdentifierCount =
    static_cast<int32_t>(sizeof(kIdentifierNames) / sizeof(kIdentifierNames[0]));

}  // namespace

const char* consoleMessageIdentifierName(int32_t id) {
  if (id < 1 || id > kIdentifierCount) return "IDS_<?>";
  return kIdentifierNames[id - 1];
}

VexilString formatConsoleMessage(const ConsoleMessageHost& host, int32_t id, va_list args) {
  VexilString text;
  text.appendFormatV(host.messageText(id), args);
  return text;
}

bool reportPolicyMessage(ConsoleMessageHost& host, int32_t type, int32_t id, int logToFile, ...) {
  va_list args;
  va_start(args, logToFile);
  bool connected = reportPolicyMessageV(host, type, id, logToFile, args);
  va_end(args);
  return connected;
}

bool reportPolicyMessageV(ConsoleMessageHost& host, int32_t type, int32_t id, int logToFile, va_list args) {
  const bool connected = host.isDebuggerConnected();
  const bool errorReporting = host.errorReportingEnabled();
  if (!(type != kConsoleOk && (connected || errorReporting)) && !logToFile) return connected;
  int32_t prefixId;
  switch (type) {
    case kConsoleOk:
      prefixId = kConsolePrefixOk;
      break;
    case kConsoleWarning:
      prefixId = kConsolePrefixWarning;
      break;
    case kConsoleError:
      prefixId = kConsolePrefixError;
      break;
    default:
      return connected;
  }
  const char* prefix = host.messageText(prefixId);
  if (!prefix || !*prefix) return connected;
  VexilString body = formatConsoleMessage(host, id, args);
  if (body.length() == 0) return connected;
  VexilString line(prefix);
  line.appendCString(body.c_str());
  line.appendChar('\n');
  if (errorReporting && type != kConsoleOk) host.reportError(line.c_str());
  if (logToFile) host.appendPolicyLog(line.c_str());
  if (connected && type != kConsoleOk) host.debuggerTrace(line.c_str());
  return connected;
}

void traceConsoleMessage(ConsoleMessageHost& host, int32_t id, const char* text1, const char* text2,
                         const char* text3, const char* text4) {
  if (!host.isDebuggerConnected()) return;
  // Absent texts are passed as null, which the formatter writes as nothing: a message whose text has more
  // directives than the caller gave texts never reads past the arguments.
  VexilString text;
  text.appendFormat(host.messageText(id), text1, text2, text3, text4);
  host.debuggerTrace(text.c_str());
}

bool HostConsoleOutput::errorReportingEnabled() const {
  return settings_.errorReportingEnable;
}

void HostConsoleOutput::reportError(const char* line) {
  trace_.write("%s", line);
}

void HostConsoleOutput::appendPolicyLog(const char* line) {
  host::appendToLogFile(files_, host::kPolicyFileLogName, line, 0);
}

}  // namespace coreplayer
