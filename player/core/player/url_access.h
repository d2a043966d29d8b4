// URL access checks: every URL that content asks for (to navigate a window, load a movie or variables, open
// a socket) passes these before it reaches the network layer. The scheme and sandbox check with its result
// codes, the blocked ports, the script-like schemes, host comparison for the same-host rule, the data-access
// decision, and the window-target and "app:/" rules of navigation.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "net/url/url_resolution.h"
#include "player/movie/stream/sandbox_type.h"

namespace coreplayer {

const char* sandboxTypeName(int32_t type);

// Results of the scheme and sandbox check.
enum UrlCheck : int32_t {
  kUrlNoContext = 0,
  kUrlAllowed = 1,
  kUrlFileAccessRefused = 5,
  kUrlSchemeRefused = 6,
  kUrlMalformedScheme = 7,
  kUrlNetworkingOff = 8,
  kUrlPortBlocked = 9,
  kUrlScriptRefused = 10,
  kUrlNotPrivileged = 11,
};

// Request kinds of the scheme check.
enum UrlRequestKind : int32_t { kDataRequest = 1, kMovieRequest = 2, kSoundRequest = 3, kWindowRequest = 5 };

// A URL a movie asks for, set against the URL of its context: the base's kind first, a relative text resolved
// against it (the URL resolution's common entry); without a base the text is taken as it stands.
UrlResolution resolveRequestUrl(std::string_view url, std::string_view base);
// Whether a resolved URL may reach the network layer: an absolute URL (a scheme of two or more letters,
// digits,
// '+', '-' or '.', ending at the text's first ':', so a drive letter is none), and for the http, ftp and rtmp
// kinds a server host and a port from 1 to 65535 (the port the connection would use: after any user
// information, else the scheme's default).
bool isUsableUrl(const UrlResolution& url);
// The port a connection to a resolved URL uses: for the http and ftp kinds the one after any user information
// (else 443 for "https:", 80 otherwise), for the others the record's port.
int32_t connectionPort(const UrlResolution& url);
// A file URL: of the local-file or server-path kind, and "file:" or a local path rather than another scheme
// (which the URL kinds also count as local-file).
bool isFileUrl(const UrlResolution& url);
// "xmlsocket://" and "tlssocket://" addresses.
bool isSocketUrl(const char* url);

// The security context of the requesting movie, as the checks see it.
class SettingsProvider;

class UrlSecurityContext {
 public:
  virtual ~UrlSecurityContext() = default;
  virtual bool hasDomain() const { return true; }
  virtual int32_t sandboxType() const = 0;
  // The domain's trusted mark and the runtime's own domain.
  virtual bool trusted() const { return false; }
  virtual bool runtimeDomain() const { return false; }
  // The domain's custom URL checker: -1 when it has none.
  virtual int32_t customCheck(const UrlResolution& url, int32_t kind) const { return -1; }
  // The custom checker of data access: -1 none, 0 continue, 1 allow, other values refuse.
  virtual int32_t customDataCheck(const UrlResolution& url) const { return -1; }
  // The context refuses to run script URLs.
  virtual bool refusesScriptUrls() const { return false; }
  virtual std::string url() const = 0;
  virtual std::string rootUrl() const { return url(); }
  // The cross-domain check of this (the current) context against another object's context; refused unless
  // the security layer says otherwise.
  virtual bool checkDomainAccess(const UrlSecurityContext* other, int32_t flag) const { return false; }
  // The context keeps its settings under its exact host (not the superdomain).
  virtual bool usesExactDomains() const { return false; }
  // The security domain's platform settings provider, asked before the player's own settings.
  virtual SettingsProvider* settingsProvider() const { return nullptr; }
};

// The player's side of the checks: its networking mode, the privilege sources, the refusal reports and the
// security-violation notice.
struct UrlAccessHost {
  int32_t networkingMode = 0;  // 0 "all", 1 "internal", 2 "none"
  bool userInput = false;
  int32_t privilegedCallDepth = 0;
  bool globalPrivilege = false;
  std::function<void(const std::string& url, const std::string& contextUrl, int32_t reason)> reportRefusal;
  std::function<void(const std::string& rootUrl, const std::string& url)> securityViolation;
};

bool isNetworkUrl(const char* url);
bool isScriptUrl(const char* url);
bool isSameWindowTarget(const char* target);
bool isPortAllowed(int32_t port, int32_t urlKind);
bool isPrivilegedContext(const UrlAccessHost& host, const UrlSecurityContext* context);

// The scheme and sandbox check; a UrlCheck code (or a custom checker's own value).
int32_t checkNavigateUrlScheme(const UrlAccessHost& host, const char* url, const UrlSecurityContext* context,
                               int32_t kind, bool checkPrivilege);

// The host of a URL for comparisons: the normalised IP address, or the host, shortened by its first label
// unless `exact` when it has at least two dots (apart from trailing ones) and no '%'. Other URLs unchanged.
std::string hostOfUrl(const char* url, bool exact);
bool sameHost(const char* a, const char* b, bool exact);
bool sameHostAnyUrl(const char* a, const char* b, bool exact);

// Data access. Matching modes: 0 shortened hosts (old content), 1 exact, 2 exact with the user setting as a
// fallback. The answer: 1 allowed, 4 refused, 3 a cross-domain policy check is needed.
enum DataAccess : int32_t { kDataAllowed = 1, kDataPolicyCheck = 3, kDataRefused = 4 };
int32_t checkDataAccess(const std::string& url, const UrlSecurityContext* context, int32_t mode);

// The user's data-access settings after a policy check refused or could not decide: 0 ask, 1 pending, 2 deny,
// 3 allow. Only a same-host (shortened) request of matching mode 2 with its fallback flag, from outside the
// localWithNetwork sandbox, may fall back to them; every other request is refused.
enum DataAccessSetting : int32_t {
  kSettingAsk = 0,
  kSettingPending = 1,
  kSettingDeny = 2,
  kSettingAllow = 3
};
struct DataAccessVerdict {
  int32_t result = 0;    // 1 allowed or pending, 0 refused
  bool allowed = false;  // decided at once
  bool registerPending = false;
  bool openDialog = false;  // the settings dialog, naming the two hosts below
  std::string urlHost;
  std::string contextHost;
};
DataAccessVerdict resolveDataAccessSetting(bool playerClosing, const UrlSecurityContext& context,
                                           const std::string& url, int32_t mode, bool fallback,
                                           int32_t globalSetting, int32_t domainSetting);

// Navigation: the target of a getURL (a level number, or -1 for a window or target name).
int32_t targetLevel(const char* target);
// Maps a resolved "app:/" URL to the file under `root` that its path names ("app:/x", "app:///x" and
// "app://localhost/x" name x; another host is the path's first component). Percent escapes are decoded first;
// "." components are dropped and ".." climbs, but never above the root: false when the path leaves the root,
// holds a NUL or is not an "app:/" URL.
bool appUrlToFile(const std::string& root, const char* resolved, std::string* out);
// The local path of a resolved "file:" URL (no host, or "localhost"), decoded and resolved the same way with
// "/" as the root; false for another host, a NUL or a URL of another scheme.
bool fileUrlToPath(const std::string& resolved, std::string* out);

}  // namespace coreplayer
