// The one place where the result code of an access or URL check becomes a script error: every native that
// asks a check hands a refusal here, so the codes, their SecurityError ids and the arguments of each message
// stay in one table. The checks themselves are the core player's (url_access.h) and the security layer's.
#include <string>

#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "player/core/player/url_access.h"
#include "player/core/util/c_string.h"
#include "vm/core/toplevel.h"

namespace coreplayer {

namespace {

// What fills a message's "%1".."%3", in order.
enum ViolationArgument : int32_t { kNone, kOperation, kCaller, kTarget, kNetworkingMode, kPort, kScheme };

struct Violation {
  int32_t result;
  int32_t errorId;
  ViolationArgument arguments[3];
};

// Results 2 to 4 are the access checks' refusals (no access, a policy file needed but not asked for, no
// policy file granted access); 5 to 11 are UrlCheck's.
constexpr Violation kViolations[] = {
    {2, 2193, {kOperation, kCaller, kTarget}},
    {3, 2122, {kOperation, kCaller, kTarget}},
    {4, 2123, {kOperation, kCaller, kTarget}},
    {kUrlFileAccessRefused, 2148, {kCaller, kTarget, kNone}},
    {kUrlSchemeRefused, 2028, {kCaller, kTarget, kNone}},
    {kUrlMalformedScheme, 2147, {kTarget, kNone, kNone}},
    {kUrlNetworkingOff, 2146, {kCaller, kOperation, kNetworkingMode}},
    {kUrlPortBlocked, 2156, {kPort, kScheme, kCaller}},
    {kUrlScriptRefused, 2169, {kOperation, kTarget, kCaller}},
    {kUrlNotPrivileged, 2176, {kNone, kNone, kNone}},
};

// The scheme a blocked port was asked with, as the message names it.
const char* schemeName(const UrlResolution* url) {
  if (url) {
    for (const char* known : {"https", "http", "ftp"})
      if (const char* rest = matchPrefixNoCaseSkipSpace(url->url.c_str(), known); rest && *rest == ':')
        return known;
  }
  return "<unknown>";
}

}  // namespace

void PlayerToplevel::throwSecurityViolation(int32_t result, const char* operation, const char* callerUrl,
                                            const char* targetUrl) {
  const Violation* violation = nullptr;
  for (const Violation& v : kViolations)
    if (v.result == result) violation = &v;
  if (!violation) return;  // 0 (no context), 1 (allowed) and codes of no refusal

  const char* caller = callerUrl ? callerUrl : "";
  const char* target = targetUrl ? targetUrl : "";
  // A relative target was checked against the caller's URL; its port and scheme are the resolved URL's.
  const UrlResolution parsed = resolveRequestUrl(target, caller);
  const bool resolved = isUsableUrl(parsed);
  korvex::String* args[3] = {};
  for (int32_t i = 0; i < 3; i++) {
    switch (violation->arguments[i]) {
      case kNone:
        break;
      case kOperation:
        args[i] = core_->newStringUTF8Cstr(operation ? operation : "");
        break;
      case kCaller:
        args[i] = core_->newStringUTF8Cstr(caller);
        break;
      case kTarget:
        args[i] = core_->newStringUTF8Cstr(target);
        break;
      case kNetworkingMode:
        args[i] = core_->newStringUTF8Cstr(core_->player()->allowNetworkingName());
        break;
      case kPort:
        args[i] = core_->intToString(resolved ? connectionPort(parsed) : 0);
        break;
      case kScheme:
        args[i] = core_->newStringUTF8Cstr(schemeName(resolved ? &parsed : nullptr));
        break;
    }
  }
  core_->throwErrorWithArgs(builtinClass(korvex::kSecurityErrorClassIndex), violation->errorId,
                            {args[0], args[1], args[2]});
}

}  // namespace coreplayer
