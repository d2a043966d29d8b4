// SecurityHost: what the access checks ask of the player that owns a security-context table: its debugger
// connection (violation reports by message number), the platform player's local-security dialog, the
// settings store and window opening behind "open the local-security settings", the root movie's context,
// the player's resource check, the submission of security-check requests and the security-error path. The
// defaults are a player without a debugger, without a dialog and without a policy-file manager: every
// question that would need one of those is refused. The table answers its host (security_context_table.h).
#pragma once

#include <cstdint>
#include <string>

namespace coreplayer {

class SecurityCheckRequest;
class SecurityContext;
class UrlResolution;

class SecurityHost {
 public:
  virtual ~SecurityHost() = default;

  // The debugger connection: whether one is attached, and a message of its table by number with up to two
  // texts (null when the message has none).
  virtual bool debuggerConnected() { return false; }
  virtual void sendDebuggerMessage(int32_t number, const char* first, const char* second) {}

  // The platform player's local-security dialog; its answer 2 means the user chose the settings.
  virtual bool offersLocalSecurityDialog() { return false; }
  virtual int32_t showLocalSecurityDialog(const std::string& accessor, const std::string& target,
                                          bool targetIsLocal) {
    return 0;
  }
  // A nested player leaves the prompt to its root player.
  virtual bool isRootPlayer() { return true; }
  // The player's settings store and a window opened on a URL.
  virtual void storeSettingString(const char* key, const std::string& value) {}
  virtual void storeSettingNumber(const char* key, double value) {}
  virtual void openWindow(const std::string& url, const char* window) {}
  // Milliseconds since 1970.
  virtual double currentTimeMs();

  // The root movie's security context, null before there is one.
  virtual SecurityContext* rootContext() { return nullptr; }
  // The player's access code for a resource context loaded from `url` (1 allowed). Without a policy-file
  // manager nothing answers for another domain: refused.
  virtual int32_t checkResourceAccess(SecurityContext* accessor, const UrlResolution& url) { return 2; }
  // Takes a check and completes it, at once or later. The default decides by the player's own rules
  // (decideByOwnRules) and completes everything else as refused, the fallback of a player without
  // policy files.
  virtual void submitSecurityCheck(SecurityCheckRequest* request);
  // A refused request's security error or event, with the requester's root URL and the target URL.
  virtual void reportSecurityError(const std::string& rootUrl, const std::string& targetUrl) {}
  // loadPolicyFile: hands the URL to the policy-file manager; false when there is none.
  virtual bool loadPolicyFile(const UrlResolution& url, SecurityContext* context) { return false; }
};

}  // namespace coreplayer
