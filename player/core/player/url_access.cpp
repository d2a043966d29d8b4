#include "player/core/player/url_access.h"

#include <cstring>
#include <vector>

#include "player/core/legacy/level_names.h"
#include "player/core/util/c_string.h"

namespace coreplayer {

namespace {

bool isAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}
char lowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}
bool startsNoCase(const char* text, const char* prefix) {
  return text && matchPrefixNoCaseSkipSpace(text, prefix) != nullptr;
}
bool endsWithNoCase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); i++) {
    if (lowerAscii(text[text.size() - suffix.size() + i]) != lowerAscii(suffix[i])) return false;
  }
  return true;
}

}  // namespace

const char* sandboxTypeName(int32_t type) {
  static const char* const kNames[] = {"remote",       "localWithFile", "localWithNetwork",
                                       "localTrusted", "runtime",       "application"};
  return type >= 0 && type <= 5 ? kNames[type] : "";
}

// ---- scheme predicates

bool isNetworkUrl(const char* url) {
  return startsNoCase(url, "http://") || startsNoCase(url, "https://") || startsNoCase(url, "ftp://") ||
         startsNoCase(url, "rtmp://");
}

namespace {

// The text after the prefixes that wrap another URL ("feed:", "jar:", "blob:" and the like).
const char* skipUrlWrappers(const char* url) {
  const char* p = url;
  for (bool stripped = true; stripped;) {
    stripped = false;
    for (const char* wrapper : {"pcast:", "feed:", "jar:", "mhtml:", "blob:"}) {
      if (const char* after = matchPrefixNoCaseSkipSpace(p, wrapper)) {
        p = after;
        stripped = true;
      }
    }
  }
  return p;
}

// The length of the scheme at the start of `text` (letters, then letters, digits, '+', '-' or '.', ended by
// ':'), after leading white space; 0 when there is none.
size_t urlSchemeLength(const char* text) {
  size_t length = 0;
  while (isAsciiLetter(text[length]) || (length > 0 && (isAsciiDigit(text[length]) || text[length] == '+' ||
                                                        text[length] == '-' || text[length] == '.')))
    length++;
  return text[length] == ':' ? length : 0;
}

const char* skipLeadingUrlSpace(const char* text) {
  while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r') text++;
  return text;
}

}  // namespace

bool isFileUrl(const UrlResolution& url) {
  if (url.kind != UrlResolution::kLocalFile && url.kind != UrlResolution::kServerPath) return false;
  const char* text = skipLeadingUrlSpace(skipUrlWrappers(url.url.c_str()));
  // A drive letter is no scheme; any other scheme than "file:" makes the URL another scheme's.
  return matchPrefixNoCaseSkipSpace(text, "file:") || urlSchemeLength(text) < 2;
}

bool isScriptUrl(const char* url) {
  if (!url) return false;
  const char* p = skipUrlWrappers(url);
  const char* colon = std::strchr(p, ':');
  if (!colon) return false;
  std::string scheme;
  for (const char* q = p; q < colon; q++) {
    if (isAsciiLetter(*q) || isAsciiDigit(*q)) scheme.push_back(lowerAscii(*q));
  }
  if (scheme.size() > 5 && scheme.compare(scheme.size() - 6, 6, "script") == 0) return true;
  return scheme.rfind("data", 0) == 0 || scheme.rfind("fscommand", 0) == 0;
}

// ---- resolution

UrlResolution resolveRequestUrl(std::string_view url, std::string_view base) {
  const std::string text(url);
  // A text with a scheme of its own (a ':' before any '/' or '?') is parsed as it stands, so that it never
  // takes the kind of the base.
  const size_t end = text.find_first_of("/?:");
  if (base.empty() || (end != std::string::npos && text[end] == ':'))
    return UrlResolution(text.c_str(), nullptr, false);
  const std::string baseText(base);
  const UrlResolution baseUrl(baseText.c_str(), nullptr, false);
  if (baseUrl.kind == UrlResolution::kApp || baseUrl.kind == UrlResolution::kAppStorage) {
    // The application's schemes resolve by path segments below their root, so that a relative URL of
    // application content names a file beside its movie (never above the root: surplus "../" stay there).
    const std::string scheme = baseUrl.kind == UrlResolution::kApp ? "app:" : "app-storage:";
    const std::string rooted = scheme + "///" + baseUrl.path.c_str();
    std::string joined = resolveRelativeUrl(rooted.c_str(), text.c_str(), true).c_str();
    if (joined.compare(0, scheme.size() + 3, scheme + "///") == 0)
      joined = scheme + "/" + joined.substr(scheme.size() + 3);
    return UrlResolution(joined.c_str(), &baseUrl, false);
  }
  return UrlResolution(text.c_str(), &baseUrl, true);
}

int32_t connectionPort(const UrlResolution& url) {
  if (url.kind != UrlResolution::kHttp && url.kind != UrlResolution::kFtp) return url.port;
  if (url.serverPort >= 0) return url.serverPort;
  return startsNoCase(url.url.c_str(), "https:") ? 443 : 80;
}

bool isUsableUrl(const UrlResolution& url) {
  if (urlSchemeLength(skipLeadingUrlSpace(url.url.c_str())) < 2) return false;
  switch (url.kind) {
    case UrlResolution::kHttp:
    case UrlResolution::kFtp:
    case UrlResolution::kRtmp: {
      if (url.getHost().length() == 0) return false;
      const int32_t port = connectionPort(url);
      return url.kind == UrlResolution::kRtmp && port == -1 ? true : port >= 1 && port <= 65535;
    }
    default:
      return true;
  }
}

bool isSocketUrl(const char* url) {
  return startsNoCase(url, "xmlsocket://") || startsNoCase(url, "tlssocket://");
}

namespace {

// A socket address with a host and a port from 1 to 65535.
bool isSocketAddress(const char* url) {
  const char* rest = matchPrefixNoCaseSkipSpace(url, "xmlsocket://");
  if (!rest) rest = matchPrefixNoCaseSkipSpace(url, "tlssocket://");
  if (!rest) return false;
  VexilString host;
  int32_t port = -1;
  const char* end = UrlResolution::splitHostPort(rest, &host, &port);
  return end && host.length() > 0 && port >= 1 && port <= 65535 && (*end == 0 || *end == '/');
}

}  // namespace

bool isSameWindowTarget(const char* target) {
  if (!target || !*target) return true;
  return equalsNoCase(target, "_self") || equalsNoCase(target, "_parent") || equalsNoCase(target, "_top");
}

bool isPortAllowed(int32_t port, int32_t urlKind) {
  if (urlKind >= 2) return true;
  static constexpr int32_t kBlocked[] = {
      1,   7,   9,   11,  13,  15,  17,  19,  20,  21,  22,  23,  25,  37,  42,  43,   53,   77,  79,  87,
      95,  101, 102, 103, 104, 109, 110, 111, 113, 115, 117, 119, 123, 135, 139, 143,  179,  389, 465, 512,
      513, 514, 515, 526, 530, 531, 532, 540, 556, 563, 587, 601, 636, 993, 995, 2049, 4045, 6000};
  if ((port == 20 || port == 21) && urlKind == 1) return true;
  for (int32_t blocked : kBlocked) {
    if (blocked == port) return false;
  }
  return true;
}

bool isPrivilegedContext(const UrlAccessHost& host, const UrlSecurityContext* context) {
  if (context && (context->sandboxType() == kSandboxApplication || context->runtimeDomain())) return true;
  return host.userInput || host.privilegedCallDepth != 0 || host.globalPrivilege;
}

// ---- the scheme and sandbox check

int32_t checkNavigateUrlScheme(const UrlAccessHost& host, const char* url, const UrlSecurityContext* context,
                               int32_t kind, bool checkPrivilege) {
  if (!url || !context || !context->hasDomain()) return kUrlNoContext;
  const std::string contextUrl = context->url();
  auto refuse = [&](int32_t result, int32_t reason) {
    if (host.reportRefusal) host.reportRefusal(url, contextUrl, reason);
    return result;
  };
  if (checkPrivilege && !isPrivilegedContext(host, context)) return refuse(kUrlNotPrivileged, 0);
  if (!context->trusted() && host.networkingMode == 2) return refuse(kUrlNetworkingOff, 0);

  // Scheme syntax: up to the first of ':', ' ', '#', '/', ';', '=' or '?'. (No mounted volumes here.)
  bool odd = false;
  for (const char* p = url; *p; p++) {
    char c = *p;
    if (c == ':') {
      if (odd) return refuse(kUrlMalformedScheme, 0);
      break;
    }
    if (c == ' ' || c == '#' || c == '/' || c == ';' || c == '=' || c == '?') break;
    if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != '-') odd = true;
  }
  const int32_t sandbox = context->sandboxType();
  if (sandbox == kSandboxLocalWithFile) {
    for (const char* scheme : {"telnet:", "news:", "gopher:", "imap:", "nntp:", "snews:", "wais:", "pop3:",
                               "rtsp:", "rlogin:", "mms:", "view-source:"}) {
      if (startsNoCase(url, scheme)) return refuse(kUrlSchemeRefused, 0);
    }
  }
  if (isScriptUrl(url) && kind != kWindowRequest) return refuse(kUrlScriptRefused, 95);

  // A URL that cannot be resolved to a usable absolute URL is refused: letting it through would let an
  // unchecked text reach the network layer.
  const UrlResolution parsed = resolveRequestUrl(url, context->rootUrl());
  if (!isUsableUrl(parsed)) return refuse(kUrlSchemeRefused, 0);
  if (sandbox != kSandboxLocalTrusted && sandbox != kSandboxApplication &&
      !isPortAllowed(connectionPort(parsed), parsed.kind))
    return refuse(kUrlPortBlocked, 0);

  int32_t custom = context->customCheck(parsed, kind);
  if (custom >= 0 && custom != 0) {
    if (custom == 1) return kUrlAllowed;
    if (custom == 5) return refuse(kUrlFileAccessRefused, 51);
    if (custom == 6) {
      if (host.securityViolation) host.securityViolation(context->rootUrl(), parsed.url.c_str());
      return refuse(kUrlSchemeRefused, 50);
    }
    return refuse(custom, 0);
  }

  const bool file = isFileUrl(parsed);
  switch (sandbox) {
    case kSandboxLocalTrusted:
      return kUrlAllowed;
    case kSandboxLocalWithFile: {
      if (!file) {
        if (host.securityViolation) host.securityViolation(context->rootUrl(), parsed.url.c_str());
        return refuse(kUrlSchemeRefused, 50);
      }
      std::string_view path = parsed.url.c_str();
      path = path.substr(0, path.find_first_of("?#"));
      if (endsWithNoCase(path, ".url")) return refuse(kUrlSchemeRefused, 50);
      return kUrlAllowed;
    }
    case kSandboxLocalWithNetwork:
      if (!file || kind == kMovieRequest || kind == kSoundRequest) return kUrlAllowed;
      if (kind == kDataRequest || kind == kWindowRequest) return refuse(kUrlFileAccessRefused, 0);
      return kUrlNoContext;
    default:
      if (file) return refuse(kUrlFileAccessRefused, 51);
      return kUrlAllowed;
  }
}

// ---- hosts

std::string hostOfUrl(const char* url, bool exact) {
  if (!url) return "";
  // A TLS socket address compares as a plain one does.
  const char* rest = matchPrefixNoCaseSkipSpace(url, "tlssocket://");
  std::string host = domainOfUrl(rest ? ("xmlsocket://" + std::string(rest)).c_str() : url, exact).c_str();
  if (isNetworkUrl(url) || isSocketUrl(url)) {
    for (char& c : host) c = lowerAscii(c);
  }
  return host;
}

bool sameHost(const char* a, const char* b, bool exact) {
  return equalsNoCase(hostOfUrl(a, exact).c_str(), hostOfUrl(b, exact).c_str());
}

bool sameHostAnyUrl(const char* a, const char* b, bool exact) {
  if (!isNetworkUrl(a) && !isSocketUrl(a)) return false;
  return sameHost(a, b, exact);
}

// ---- data access

int32_t checkDataAccess(const std::string& urlText, const UrlSecurityContext* context, int32_t mode) {
  if (!context) return kDataRefused;
  if (context->trusted()) return kDataAllowed;
  const UrlResolution url = resolveRequestUrl(urlText, context->rootUrl());
  const bool usable = isUsableUrl(url);
  if (usable) {
    int32_t custom = context->customDataCheck(url);
    if (custom == 1) return kDataAllowed;
    if (custom > 1) return kDataRefused;
  }
  const int32_t sandbox = context->sandboxType();
  if (sandbox == kSandboxLocalTrusted || sandbox == kSandboxLocalWithFile) return kDataAllowed;
  // A URL that does not resolve to an absolute one is refused rather than let through unchecked.
  if (!usable) return kDataRefused;
  const char* text = url.url.c_str();
  const bool network = isNetworkUrl(text);
  const bool socket = isSocketAddress(text);
  if (!network && !socket)
    return isFileUrl(url) && sandbox == kSandboxLocalWithNetwork ? kDataAllowed : kDataRefused;
  if (sandbox == kSandboxLocalWithNetwork) return kDataPolicyCheck;
  const std::string contextUrl = context->url();
  if ((mode == 1 || mode == 2) && startsNoCase(text, "https:")) {
    if (startsNoCase(contextUrl.c_str(), "https:") && !socket && sameHost(text, contextUrl.c_str(), true))
      return kDataAllowed;
    return kDataPolicyCheck;
  }
  if (!socket && sameHost(text, contextUrl.c_str(), mode != 0)) return kDataAllowed;
  return kDataPolicyCheck;
}

DataAccessVerdict resolveDataAccessSetting(bool playerClosing, const UrlSecurityContext& context,
                                           const std::string& url, int32_t mode, bool fallback,
                                           int32_t globalSetting, int32_t domainSetting) {
  DataAccessVerdict v;
  if (playerClosing) return v;
  const std::string contextUrl = context.url();
  const bool eligible = context.sandboxType() != kSandboxLocalWithNetwork && mode == 2 && fallback &&
                        sameHost(url.c_str(), contextUrl.c_str(), false);
  if (!eligible) return v;
  if (globalSetting == kSettingAllow) {
    v.result = 1;
    v.allowed = true;
    return v;
  }
  switch (domainSetting) {
    case kSettingAllow:
      v.result = 1;
      v.allowed = true;
      return v;
    case kSettingDeny:
      return v;
    case kSettingPending:
      v.result = 1;
      v.registerPending = true;
      return v;
    default:
      break;
  }
  v.result = 1;
  v.registerPending = true;
  v.openDialog = true;
  const bool urlHttps = startsNoCase(url.c_str(), "https:");
  const bool contextHttps = startsNoCase(contextUrl.c_str(), "https:");
  v.urlHost = (urlHttps && !contextHttps ? "https:" : "") + hostOfUrl(url.c_str(), true);
  std::string scheme = contextUrl.substr(0, contextUrl.find(':'));
  bool plain = !scheme.empty() && scheme.size() < contextUrl.size();
  for (char c : scheme) plain = plain && (isAsciiLetter(c) || c == '-' || c == '+');
  v.contextHost = (plain ? scheme + ":" : std::string("http:")) + hostOfUrl(contextUrl.c_str(), true);
  return v;
}

// ---- navigation

int32_t targetLevel(const char* target) {
  if (!target || !*target) return -1;
  return parseLevelName(target, false, false);
}

namespace {

// The file under `root` named by a URL path (escapes decoded first, so that an encoded ".." or '/' cannot
// slip past the component check; "." dropped, ".." climbing but never above the root); false for a path
// that leaves the root or holds a NUL.
bool pathUnderRoot(const std::string& root, const char* rest, std::string* out) {
  std::string decoded;
  for (const char* p = rest; *p && *p != '?' && *p != '#'; p++) {
    if (*p == '%' && isHexDigit(static_cast<unsigned char>(p[1])) &&
        isHexDigit(static_cast<unsigned char>(p[2]))) {
      decoded.push_back(static_cast<char>(hexDigitValue(p[1]) * 16 + hexDigitValue(p[2])));
      p += 2;
    } else {
      decoded.push_back(*p);
    }
  }
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= decoded.size()) {
    size_t end = decoded.find_first_of("/\\", i);
    if (end == std::string::npos) end = decoded.size();
    std::string part = decoded.substr(i, end - i);
    if (part.find('\0') != std::string::npos) return false;
    if (part == "..") {
      if (parts.empty()) return false;
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = end + 1;
  }
  std::string path = root;
  while (!path.empty() && path.back() == '/') path.pop_back();
  for (const std::string& part : parts) path += "/" + part;
  *out = path.empty() ? "/" : path;
  return true;
}

}  // namespace

bool appUrlToFile(const std::string& root, const char* resolved, std::string* out) {
  if (!resolved || !matchPrefix(resolved, "app:/") || root.empty()) return false;
  const UrlResolution url(resolved, nullptr, false);
  return url.kind == UrlResolution::kApp && pathUnderRoot(root, url.path.c_str(), out);
}

bool fileUrlToPath(const std::string& resolved, std::string* out) {
  // A path that names a network server is no local file.
  const UrlResolution url(resolved.c_str(), nullptr, false);
  const char* rest = matchPrefixNoCaseSkipSpace(resolved.c_str(), "file://");
  if (!rest || url.kind != UrlResolution::kLocalFile) return false;
  const char* slash = std::strchr(rest, '/');
  const std::string host(rest, slash ? static_cast<size_t>(slash - rest) : std::strlen(rest));
  if (!host.empty() && !equalsNoCase(host.c_str(), "localhost")) return false;
  return pathUnderRoot("/", slash ? slash : "", out);
}

}  // namespace coreplayer
