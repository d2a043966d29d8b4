// What the security-context table reads of the player and the application: the local-security settings of
// the player configuration, the settings-manager URL, the application-directory URL prefix, the player's
// state bytes that the policies consult, and the application descriptor's identifiers. The player fills it
// from its configuration, the application descriptor and the bundle; tests set the values they need.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace coreplayer {

class UrlResolution;

struct SecuritySettings {
  // Local-security enforcement: on unless the configuration turns it off. Off, every local file is trusted.
  bool localSecurityEnforced = true;
  // Set by every sandbox query (the record the settings dialog reads).
  uint8_t enforcementQueried[2] = {0, 0};
  // The configured default local sandbox: 3 makes old local content trusted; 0 asks the platform (0 here).
  int32_t defaultLocalSandbox = 0;
  // Whether the platform's own trust rating is asked (it rates nothing trusted on this platform).
  bool platformTrustCheck = false;
  // The player's own trusted byte, the answer when no rating trusts a local path.
  bool trusted = false;
  // The player configuration's trust rating of a local URL (3 trusted); unset rates nothing trusted.
  std::function<int32_t(const UrlResolution& url)> trustRating;

  // The privileged settings manager's URL; empty: there is none.
  std::string settingsManagerUrl;
  // The base of the settings-manager pages that "open the local-security settings" shows.
  std::string settingsBaseUrl;
  // The player's violation-report switch (reports reach an attached debugger only while it is on), its
  // local-security-prompt switch, and whether the configuration allows the local-security dialog for
  // content above version 7 (which also picks the author's settings page over the user's).
  bool reportViolations = true;
  bool localSecurityPrompt = true;
  bool localSecurityDialogAllowed = false;
  // URLs under this prefix are the application's own and are looked up as "app:/" URLs; empty: none.
  std::string applicationDirectoryPrefix;
  // The port of every host's master socket policy file.
  int32_t masterSocketPolicyPort = 843;

  // The two blocking state bytes of the player: while either is set the application policy gives no
  // permission answers and the platform is not asked about trust.
  uint8_t blockingState[2] = {0, 0};
  // Set, security-context scopes treat clones like every other context.
  bool scopeTreatsClonesPlainly = false;

  // The application descriptor: its identifiers, the connection-domain text of application content, the
  // application's "Local Store" directory, and the script VM's switch that appends the application id to
  // the shared-object prefix.
  std::string applicationId;
  std::string publisherId;
  std::string connectionDomain;
  std::string localStoreDirectory;
  bool sharedObjectPrefixWithAppId = false;

  bool permissionsBlocked() const { return blockingState[0] || blockingState[1]; }
};

}  // namespace coreplayer
