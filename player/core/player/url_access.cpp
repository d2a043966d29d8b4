#include "player/core/player/url_access.h"

#include <arpa/inet.h>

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
std::string lowerText(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lowerAscii(c);
  return out;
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

// ---- parsing

bool parseAbsoluteUrl(std::string_view text, ParsedUrl* out) {
  size_t start = 0;
  while (start < text.size() &&
         (text[start] == ' ' || text[start] == '\t' || text[start] == '\n' || text[start] == '\r'))
    start++;
  text.remove_prefix(start);
  size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  for (size_t i = 0; i < colon; i++) {
    char c = text[i];
    if (!isAsciiLetter(c) && !(i > 0 && (isAsciiDigit(c) || c == '+' || c == '-' || c == '.'))) return false;
  }
  ParsedUrl url;
  url.text = std::string(text);
  url.scheme = lowerText(text.substr(0, colon));
  std::string_view rest = text.substr(colon + 1);
  const std::string& s = url.scheme;
  bool hierarchical = rest.size() >= 2 && rest[0] == '/' && rest[1] == '/';
  if (s == "file") {
    url.kind = ParsedUrl::kFile;
    url.path = std::string(hierarchical ? rest.substr(2) : rest);
    size_t slash = url.path.find('/');
    if (hierarchical && slash != std::string::npos) {
      url.host = lowerText(std::string_view(url.path).substr(0, slash));
      url.path = url.path.substr(slash);
    }
    url.port = 0;
    *out = std::move(url);
    return true;
  }
  if (s == "app" || s == "app-storage") {
    url.kind = s == "app" ? ParsedUrl::kApp : ParsedUrl::kAppStorage;
    url.path = std::string(rest);
    url.port = 0;
    *out = std::move(url);
    return true;
  }
  if (s == "http" || s == "https") {
    url.kind = ParsedUrl::kHttp;
  } else if (s == "rtmp" || s == "rtmpt" || s == "rtmps" || s == "rtmpe" || s == "rtmpte" || s == "rtmfp") {
    url.kind = ParsedUrl::kRtmp;
  } else if (s == "xmlsocket" || s == "tlssocket") {
    url.kind = ParsedUrl::kSocket;
  } else if (s == "ad") {
    url.kind = ParsedUrl::kAd;
  } else {
    url.kind = ParsedUrl::kNetwork;
  }
  url.port = s == "https" ? 443 : 80;
  if (!hierarchical) {
    // "mailto:", "javascript:" and the like: no authority.
    if (url.kind != ParsedUrl::kNetwork) return false;
    url.path = std::string(rest);
    *out = std::move(url);
    return true;
  }
  std::string_view authority = rest.substr(2);
  size_t end = authority.find_first_of("/?#");
  std::string_view pathPart = end == std::string_view::npos ? std::string_view() : authority.substr(end);
  authority = authority.substr(0, end);
  size_t at = authority.rfind('@');
  if (at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority;
  std::string_view portText;
  if (!authority.empty() && authority[0] == '[') {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    host = authority.substr(0, close + 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return false;
      portText = after.substr(1);
    }
  } else if (size_t c = authority.rfind(':'); c != std::string_view::npos) {
    host = authority.substr(0, c);
    portText = authority.substr(c + 1);
  }
  if (host.empty()) return false;
  if (!portText.empty()) {
    if (portText.size() > 5) return false;
    int32_t port = 0;
    for (char c : portText) {
      if (!isAsciiDigit(c)) return false;
      port = port * 10 + (c - '0');
    }
    if (port < 1 || port > 65535) return false;
    url.port = port;
  } else if (url.kind == ParsedUrl::kSocket) {
    return false;  // a socket address needs its port
  }
  url.host = lowerText(host);
  url.path = pathPart.empty() ? "/" : std::string(pathPart);
  *out = std::move(url);
  return true;
}

bool resolveUrl(std::string_view url, std::string_view base, ParsedUrl* out) {
  size_t colon = url.find(':');
  size_t bracket = url.find('[');
  size_t slash = url.find('/');
  bool hasScheme = colon != std::string_view::npos &&
                   (bracket == std::string_view::npos || colon < bracket) &&
                   (slash == std::string_view::npos || colon < slash);
  if (hasScheme) return parseAbsoluteUrl(url, out);
  ParsedUrl b;
  if (!parseAbsoluteUrl(base, &b)) return false;
  std::string prefix;  // scheme and authority of the base
  std::string basePath;
  size_t schemeEnd = b.text.find(':') + 1;
  if (b.text.compare(schemeEnd, 2, "//") == 0) {
    size_t pathStart = b.text.find_first_of("/?#", schemeEnd + 2);
    if (pathStart == std::string::npos) pathStart = b.text.size();
    prefix = b.text.substr(0, pathStart);
    basePath = b.text.substr(pathStart);
  } else {
    prefix = b.text.substr(0, schemeEnd);
    basePath = b.text.substr(schemeEnd);
  }
  basePath = basePath.substr(0, basePath.find_first_of("?#"));
  std::string joined;
  if (url.size() >= 2 && url[0] == '/' && url[1] == '/') {
    return parseAbsoluteUrl(b.scheme + ":" + std::string(url), out);
  } else if (!url.empty() && url[0] == '/') {
    joined = prefix + std::string(url);
  } else {
    size_t last = basePath.rfind('/');
    std::string dir = last == std::string::npos ? "/" : basePath.substr(0, last + 1);
    joined = prefix + dir + std::string(url);
  }
  return parseAbsoluteUrl(joined, out);
}

// ---- scheme predicates

bool isNetworkUrl(const char* url) {
  return startsNoCase(url, "http://") || startsNoCase(url, "https://") || startsNoCase(url, "ftp://") ||
         startsNoCase(url, "rtmp://");
}

bool isScriptUrl(const char* url) {
  if (!url) return false;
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
  const char* colon = std::strchr(p, ':');
  if (!colon) return false;
  std::string scheme;
  for (const char* q = p; q < colon; q++) {
    if (isAsciiLetter(*q) || isAsciiDigit(*q)) scheme.push_back(lowerAscii(*q));
  }
  if (scheme.size() > 5 && scheme.compare(scheme.size() - 6, 6, "script") == 0) return true;
  return scheme.rfind("data", 0) == 0 || scheme.rfind("fscommand", 0) == 0;
}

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
  ParsedUrl parsed;
  if (!resolveUrl(url, context->rootUrl(), &parsed)) return refuse(kUrlSchemeRefused, 0);
  if (sandbox != kSandboxLocalTrusted && sandbox != kSandboxApplication &&
      !isPortAllowed(parsed.port, parsed.kind))
    return refuse(kUrlPortBlocked, 0);

  int32_t custom = context->customCheck(parsed, kind);
  if (custom >= 0 && custom != 0) {
    if (custom == 1) return kUrlAllowed;
    if (custom == 5) return refuse(kUrlFileAccessRefused, 51);
    if (custom == 6) {
      if (host.securityViolation) host.securityViolation(context->rootUrl(), parsed.text);
      return refuse(kUrlSchemeRefused, 50);
    }
    return refuse(custom, 0);
  }

  const bool file = parsed.kind == ParsedUrl::kFile;
  switch (sandbox) {
    case kSandboxLocalTrusted:
      return kUrlAllowed;
    case kSandboxLocalWithFile: {
      if (!file) {
        if (host.securityViolation) host.securityViolation(context->rootUrl(), parsed.text);
        return refuse(kUrlSchemeRefused, 50);
      }
      std::string_view path = parsed.text;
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

namespace {

std::string comparableHost(const std::string& hostIn, bool exact) {
  std::string host = hostIn;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  unsigned char buffer[16];
  char text[INET6_ADDRSTRLEN];
  if (inet_pton(AF_INET, host.c_str(), buffer) == 1 && inet_ntop(AF_INET, buffer, text, sizeof text))
    return text;
  if (inet_pton(AF_INET6, host.c_str(), buffer) == 1 && inet_ntop(AF_INET6, buffer, text, sizeof text))
    return text;
  if (exact || host.find('%') != std::string::npos) return host;
  size_t end = host.size();
  while (end > 0 && host[end - 1] == '.') end--;
  size_t dots = 0;
  for (size_t i = 0; i < end; i++) dots += host[i] == '.';
  if (dots < 2) return host;
  return host.substr(host.find('.') + 1);
}

bool isSocketAddress(const char* url, ParsedUrl* parsed) {
  return url && parseAbsoluteUrl(url, parsed) && parsed->kind == ParsedUrl::kSocket;
}

}  // namespace

std::string hostOfUrl(const char* url, bool exact) {
  if (!url) return "";
  ParsedUrl parsed;
  if (isNetworkUrl(url)) {
    if (!parseAbsoluteUrl(url, &parsed)) return url;
    return comparableHost(parsed.host, exact);
  }
  if (isSocketAddress(url, &parsed)) return comparableHost(parsed.host, exact);
  return url;
}

bool sameHost(const char* a, const char* b, bool exact) {
  return equalsNoCase(hostOfUrl(a, exact).c_str(), hostOfUrl(b, exact).c_str());
}

bool sameHostAnyUrl(const char* a, const char* b, bool exact) {
  ParsedUrl parsed;
  if (!isNetworkUrl(a) && !isSocketAddress(a, &parsed)) return false;
  return sameHost(a, b, exact);
}

// ---- data access

int32_t checkDataAccess(const std::string& urlText, const UrlSecurityContext* context, int32_t mode) {
  if (!context) return kDataRefused;
  if (context->trusted()) return kDataAllowed;
  ParsedUrl url;
  const bool usable = resolveUrl(urlText, context->rootUrl(), &url);
  if (usable) {
    int32_t custom = context->customDataCheck(url);
    if (custom == 1) return kDataAllowed;
    if (custom > 1) return kDataRefused;
  }
  const int32_t sandbox = context->sandboxType();
  if (sandbox == kSandboxLocalTrusted || sandbox == kSandboxLocalWithFile) return kDataAllowed;
  // A URL that does not resolve to an absolute one is refused rather than let through unchecked.
  if (!usable) return kDataRefused;
  const bool network = isNetworkUrl(url.text.c_str());
  const bool socket = url.kind == ParsedUrl::kSocket;
  if (!network && !socket)
    return url.kind == ParsedUrl::kFile && sandbox == kSandboxLocalWithNetwork ? kDataAllowed : kDataRefused;
  if (sandbox == kSandboxLocalWithNetwork) return kDataPolicyCheck;
  const std::string contextUrl = context->url();
  if ((mode == 1 || mode == 2) && startsNoCase(url.text.c_str(), "https:")) {
    if (startsNoCase(contextUrl.c_str(), "https:") && !socket &&
        sameHost(url.text.c_str(), contextUrl.c_str(), true))
      return kDataAllowed;
    return kDataPolicyCheck;
  }
  if (!socket && sameHost(url.text.c_str(), contextUrl.c_str(), mode != 0)) return kDataAllowed;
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
  const char* rest = matchPrefix(resolved, "app:/");
  if (!rest || root.empty()) return false;
  return pathUnderRoot(root, rest, out);
}

bool fileUrlToPath(const std::string& resolved, std::string* out) {
  ParsedUrl url;
  if (!parseAbsoluteUrl(resolved, &url) || url.kind != ParsedUrl::kFile) return false;
  if (!url.host.empty() && url.host != "localhost") return false;
  return pathUnderRoot("/", url.path.c_str(), out);
}

}  // namespace coreplayer
