// UrlResolution: set and parse, the split into kind, host, port and path, relative resolution, local paths
// as "file:" URLs, IP-host canonicalisation, the domain name and the page domain. Texts are walked as
// NUL-terminated bytes with size_t offsets; results are built in std::string and stored once.
#include "net/url/url_resolution.h"

#include <cstring>
#include <string>
#include <string_view>

#include "net/url/ip_address.h"
#include "net/url/text_store.h"
#include "player/core/net/pattern_ops.h"
#include "player/core/util/c_string.h"
#include "player/core/util/code_page.h"
#include "player/core/util/utf16.h"
#include "vm/core/utf.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

namespace {

bool isLetter(uint8_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(uint8_t c) {
  return c >= '0' && c <= '9';
}
bool isSlash(char c) {
  return c == '/' || c == '\\';
}

// The position just after `prefix` (white space skipped, ASCII case-insensitive), or null.
const char* after(const char* text, const char* prefix) {
  return matchPrefixNoCaseSkipSpace(text, prefix);
}

// Prefixes that wrap another URL; they are stripped before classification (the stored url keeps them).
const char* stripWrappers(const char* text) {
  static const char* const kWrappers[] = {"pcast:", "feed:", "jar:", "mhtml:"};
  for (bool stripped = true; stripped;) {
    stripped = false;
    for (const char* w : kWrappers) {
      if (const char* p = after(text, w)) {
        text = p;
        stripped = true;
      }
    }
  }
  return text;
}

// A double-byte character of the system code page starts at p (never true for single-byte code pages).
bool isDoubleBytePair(const char* p) {
  return isDoubleByteLeadByte(static_cast<uint8_t>(p[0])) && static_cast<uint8_t>(p[1]) >= 0x40;
}

const char* const kPassThroughPrefixes[] = {
    "app:/",  "http://", "https://",       "ftp://", "file://",  "mk:@MSITStore:", "Ms-its:",
    "mhtml:", "wmhtml:", "vnd.ms.wmhtml:", "etc:",   "ms-help:", "hcp:",           "msencdata:"};

// Digits after a port ':' accumulate into the port; a run too long for 32 bits stays at the largest value
// (never wrapping round into a small port).
const char* readPort(const char* p, int32_t* port) {
  int64_t value = 0;
  for (; isDigit(static_cast<uint8_t>(*p)); p++) {
    if (value <= INT32_MAX) value = value * 10 + (*p - '0');
  }
  *port = value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
  return p;
}

// The host of a URL text as the player compares it: IP literals canonical, else the exact host or, unless
// `exact` (or a '%' in it), the superdomain that drops the first label of a host with two or more dots.
std::string comparableHost(std::string_view host, bool exact) {
  IpAddress ip;
  if (ip.parse(host, true)) return ip.toString().c_str();
  if (exact || host.find('%') != std::string_view::npos) return std::string(host);
  size_t end = host.size();
  while (end > 0 && host[end - 1] == '.') end--;
  size_t dots = 0;
  for (size_t i = 0; i < end; i++) dots += host[i] == '.';
  if (dots < 2) return std::string(host);
  return std::string(host.substr(host.find('.') + 1));
}

// Text that reads as UTF-8 stays as it is; other text is taken to be in the system code page.
bool isUtf8(const std::string& text) {
  if (text.size() > INT32_MAX) return true;
  return korvex::utf8ToUtf16(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()),
                             nullptr, 0, true) >= 0;
}

}  // namespace

// ---- the player's domain of a URL

VexilString domainOfUrl(const char* urlText, bool exact) {
  if (!urlText) return {};
  const char* text = urlText;
  std::string asHttp;
  if (const char* rest = after(text, "xmlsocket://")) {
    asHttp = std::string("http://") + rest;
    text = asHttp.c_str();
  }
  if (after(text, "http://") || after(text, "https://") || after(text, "ftp://") || after(text, "rtmp://")) {
    UrlResolution url(text, nullptr, false);
    const VexilString& host = url.getHost();
    return storedText(comparableHost(std::string_view(host.c_str(), host.length()), exact));
  }
  UrlResolution url(text, nullptr, false);
  if (url.kind == UrlResolution::kServerPath) {
    return storedText(comparableHost(std::string_view(url.host.c_str(), url.host.length()), exact));
  }
  return storedText(urlText);
}

// ---- construction

UrlResolution::UrlResolution(const char* text, const UrlResolution* base, bool resolveRelative) {
  set(text, base, resolveRelative);
}

void UrlResolution::clear() {
  url.clear();
  kind = kLocalFile;
  encodingChanged = false;
  clearParts();
}

void UrlResolution::clearParts() {
  host.clear();
  serverHost.clear();
  path.clear();
  port = 80;
  serverPort = 80;
  hostAssigned_ = false;
}

void UrlResolution::parse(const char* text, int32_t encodingFlag, bool keepQueryChars) {
  VexilString converted = pathToUrl(text, encodingFlag, keepQueryChars);
  clear();
  url = std::move(converted);
  split();
}

void UrlResolution::set(const char* text, const UrlResolution* base, bool resolveRelative) {
  // The base (or the text) may be this record's own, which clear frees.
  UrlResolution ownBase;
  if (base == this) {
    ownBase = *this;
    base = &ownBase;
  }
  VexilString ownText;
  for (const VexilString* field : {&url, &host, &serverHost, &path}) {
    if (text && !field->isUnset() && text >= field->data() && text <= field->data() + field->length()) {
      storeText(&ownText, text);
      text = ownText.c_str();
      break;
    }
  }
  clear();
  if (base) kind = base->kind;
  if (base && resolveRelative) {
    url = resolveRelativeUrl(base->url.c_str(), text, base->isHierarchical());
  } else if (text) {
    storeText(&url, text);
  }
  canonicalizeIpHost(&url);
  split();
}

// ---- split

void UrlResolution::split() {
  clearParts();  // kind stays: a text without a known scheme keeps the base's

  const char* text = stripWrappers(url.c_str());
  bool blob = false;
  if (const char* p = after(text, "blob:")) {
    text = stripWrappers(p);
    blob = true;
  }

  if (const char* rest = after(text, "file://")) {
    kind = kLocalFile;
    splitFilePath(rest);
  } else {
    splitSchemeAndAuthority(skipWhitespace(text), blob);
  }
  splitServerPath();
}

void UrlResolution::splitFilePath(const char* rest) {
  // A host (never stored) runs to the first '/'; a ':', '|' or '\' before it means there is none, except
  // the ':'s of a bracketed IPv6 host, which must close right before the '/'.
  const char* start = rest;
  bool bracketed = *rest == '[';
  const char* p = rest;
  bool hasHost = true;
  for (; *p && *p != '/'; p++) {
    if (*p == '|' || *p == '\\' || (*p == ':' && !bracketed)) {
      hasHost = false;
      break;
    }
  }
  if (hasHost && bracketed && (*p != '/' || p == rest || p[-1] != ']')) hasHost = false;
  const char* s = hasHost ? p : start;
  if (*s == '/' && s[1] != '/') s++;

  // Decoded into the colon form: '/' becomes ':', the first raw '|' a ':', %XX its byte; a '%' without two
  // hexadecimal digits ends the path there.
  std::string decoded;
  bool barSeen = false;
  while (*s) {
    if (s[1] && isDoubleBytePair(s)) {
      decoded.append(s, 2);
      s += 2;
      continue;
    }
    char c = *s;
    if (c == '|' && !barSeen) {
      barSeen = true;
      decoded += ':';
    } else if (c == '%') {
      uint8_t byte = 0;
      if (decodeHexPair(s[1], s[1] ? s[2] : 0, &byte) != 2) break;
      decoded += static_cast<char>(byte);
      s += 2;
    } else if (c == '/') {
      decoded += ':';
    } else {
      decoded += c;
    }
    s++;
  }
  storeText(&path, decoded);
}

void UrlResolution::splitSchemeAndAuthority(const char* text, bool blob) {
  const char* rest = nullptr;
  if ((rest = matchPrefixNoCase(text, "http:")) || (blob && (rest = matchPrefixNoCase(text, "http%3a")))) {
    kind = kHttp;
  } else if ((rest = matchPrefixNoCase(text, "https:")) ||
             (blob && (rest = matchPrefixNoCase(text, "https%3a")))) {
    kind = kHttp;
    port = serverPort = 443;
  } else if ((rest = matchPrefixNoCase(text, "ftp:"))) {
    kind = kFtp;
  }
  if (rest) {
    const char* authority = skipLeadingSlashes(rest);
    splitServerHostPort(authority);
    splitAuthority(authority);
    return;
  }
  for (const char* scheme : {"rtmp:", "rtmpt:", "rtmps:", "rtmfp:"}) {
    if ((rest = matchPrefixNoCase(text, scheme))) break;
  }
  if (rest) {
    kind = kRtmp;
    port = serverPort = -1;
    splitAuthority(skipLeadingSlashes(rest));
    return;
  }
  bool app = (rest = matchPrefixNoCase(text, "app:/")) != nullptr;
  if (app || (rest = matchPrefixNoCase(text, "app-storage:/"))) {
    kind = app ? kApp : kAppStorage;
    port = -1;
    if (*rest != '/') {
      storeText(&path, rest);
    } else {
      splitAuthority(rest + 1);
      host.clear();
      hostAssigned_ = false;
    }
    return;
  }
  if ((rest = matchPrefixNoCase(text, "ad://"))) {
    kind = kAd;
    port = -1;
    splitAuthority(rest);
    return;
  }
  // No known scheme: the whole (prefix-stripped) text is the path and kind stays as it was.
  storeText(&path, text);
}

void UrlResolution::splitServerHostPort(const char* authority) {
  // The host after user information: an '@' with text after it, before the first '/' and '#' and not
  // after the first '?'.
  const char* at = std::strchr(authority, '@');
  if (at && at[1]) {
    size_t offset = static_cast<size_t>(at - authority);
    size_t slash = std::strcspn(authority, "/");
    size_t hash = std::strcspn(authority, "#");
    size_t query = std::strcspn(authority, "?");
    if (offset < slash && offset < hash && offset <= query) authority = at + 1;
  }
  splitHostPort(authority, &serverHost, &serverPort);
}

void UrlResolution::splitAuthority(const char* authority) {
  int32_t explicitPort = -1;
  const char* end = splitHostPort(authority, &host, &explicitPort);
  hostAssigned_ = true;
  if (explicitPort >= 0) port = explicitPort;
  if (kind == kApp || kind == kAppStorage) {
    const char* p = end ? end : authority;
    if (*p == '/') p++;
    const bool localhost = host.length() > 0 && VexilString::equalsCString(host, "localhost");
    storeText(&path, localhost ? p : authority);
    return;
  }
  storeText(&path, end ? end : authority);
}

void UrlResolution::splitServerPath() {
  // A path that starts with two separators names a server: a dotted name or a public address makes the
  // URL one for that server; a single-label name or a private address stays a local path.
  if (kind == kHttp) return;
  const char* p = path.c_str();
  if (!isSlash(p[0]) || !isSlash(p[1])) return;
  p += 2;
  while (isSlash(*p)) p++;
  const char* start = p;
  bool dotted = false, allDigits = true, notOnlyDots = false;
  while (*p && !isSlash(*p)) {
    if (p[1] && isDoubleBytePair(p)) {
      allDigits = false;
      notOnlyDots = true;
      p += 2;
      continue;
    }
    if (*p == '.') {
      dotted = true;
    } else {
      notOnlyDots = true;
      if (!isDigit(static_cast<uint8_t>(*p))) allDigits = false;
    }
    p++;
  }
  std::string_view server(start, static_cast<size_t>(p - start));
  if (server.empty() || !notOnlyDots || !(dotted || allDigits)) return;
  IpAddress ip;
  if (ip.parse(server, true) && ip.isPrivate()) return;
  kind = kServerPath;
  hostAssigned_ = true;
  storeText(&host, server);
  std::string rest(p);
  storeText(&path, rest);
}

// ---- questions

bool UrlResolution::isHierarchical() const {
  if (kind != kLocalFile) return hostAssigned_;
  const char* u = url.c_str();
  if (matchPrefixNoCase(u, "file://")) return true;
  if (isLetter(static_cast<uint8_t>(u[0])) && (u[1] == ':' || u[1] == '|')) return true;
  return u[0] == '\\' && u[1] == '\\';
}

const VexilString& UrlResolution::getHost() const {
  return kind == kHttp || kind == kFtp ? serverHost : host;
}

void UrlResolution::getDomainName(VexilString* out, bool exact) const {
  if (kind == kLocalFile) {
    out->assignCString("local");
    return;
  }
  if (url.isUnset()) {
    out->clear();
    return;
  }
  if (kind > kFtp) {
    *out = domainOfUrl(url.c_str(), exact);
    return;
  }
  VexilString asUrl = hostToHttpUrl(serverHost.c_str());
  *out = domainOfUrl(asUrl.c_str(), exact);
}

bool UrlResolution::extractPageDomain(UrlResolution* out) const {
  if (kind != kHttp) return false;
  korvex::CompiledPattern pattern;
  PatternMatch match;
  if (patternMatch(url.c_str(), static_cast<size_t>(url.length()), " ^ [A-Za-z0-9]+ :// [^/?#]+ ", "x",
                   &pattern, &match) <= 0)
    return false;
  size_t start = 0, end = 0;
  if (!match.group(0, &start, &end)) return false;
  std::string page(url.c_str(), end);
  page += '/';
  out->set(page.c_str(), nullptr, false);
  return true;
}

// ---- encodings

namespace {

// Replaces the field with the converter's result unless that is empty; answers whether it did.
bool replaceField(VexilString* field, char* converted, void (*release)(void*)) {
  bool replaced = converted && *converted;
  if (replaced) storeText(field, converted);
  release(converted);
  return replaced;
}

}  // namespace

void UrlResolution::convertToUtf8(bool markChanged) {
  for (VexilString* field : {&url, &host, &path}) {
    if (field->isUnset()) continue;
    char* converted = convertTextToUtf8(field->c_str(), kTextSystemCodePage, 0);
    if (replaceField(field, converted, ::qzFree) && markChanged) encodingChanged = true;
  }
}

void UrlResolution::convertToSystemCodePage(bool markChanged) {
  for (VexilString* field : {&url, &host, &path}) {
    if (field->isUnset()) continue;
    char* converted = utf8ToSystemCodePage(field->c_str());
    if (replaceField(field, converted, QZgc::systemFree) && markChanged) encodingChanged = true;
  }
}

// ---- texts

VexilString UrlResolution::pathToUrl(const char* text, int32_t encodingFlag, bool keepQueryChars) {
  if (!text) return {};
  for (const char* prefix : kPassThroughPrefixes) {
    if (after(text, prefix)) return storedText(text);
  }
  if (!std::strchr(text, ':') && text[0] != '\\') return storedText(std::string("file://") + text);

  std::string out = "file:///";
  const char* p = text;
  if (p[0] == '\\' && p[1] == '\\') {
    const char* server = p + 2;
    size_t length = std::strcspn(server, "/\\");
    IpAddress ip;
    if (ip.parse(std::string_view(server, length), true) && ip.family == IpAddress::kIPv6) {
      out.append(server, length);
      p = server + length;
    } else {
      p = text + 1;
    }
  }
  while (*p) {
    uint8_t c = static_cast<uint8_t>(*p);
    if (encodingFlag == 1 && c >= 0xC0) {
      // The sequence is copied whole, but never past the terminating NUL.
      size_t n = static_cast<size_t>(utf8SequenceLength(c));
      size_t i = 0;
      for (; i < n && p[i]; i++) out += p[i];
      p += i;
      continue;
    }
    if (encodingFlag != 1 && p[1] && isDoubleBytePair(p)) {
      out.append(p, 2);
      p += 2;
      continue;
    }
    if (c == ':') {
      out += '/';
    } else if (isLetter(c) || isDigit(c) || c == '.' || c >= 0x80 ||
               (keepQueryChars && (c == '&' || c == '=' || c == '?'))) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hexDigitUpper(c >> 4);
      out += hexDigitUpper(c & 15);
    }
    p++;
  }
  return storedText(out);
}

VexilString resolveRelativeUrl(const char* baseText, const char* relativeText, bool hierarchical) {
  const char* base = baseText;
  std::string_view rel = relativeText ? relativeText : "";

  // A network-path reference takes the base's scheme.
  if (rel.size() >= 2 && isSlash(rel[0]) && isSlash(rel[1]) && base && *base &&
      !matchPrefixNoCase(base, "file:")) {
    size_t n = 0;
    while (isLetter(static_cast<uint8_t>(base[n])) || isDigit(static_cast<uint8_t>(base[n])) ||
           base[n] == '+' || base[n] == '-' || base[n] == '.')
      n++;
    if (n > 0 && base[n] == ':') return storedText(std::string(base, n + 1) + std::string(rel));
  }
  if (rel.size() >= 2 && rel[0] == '\\' && rel[1] == '\\') return storedText(rel);
  size_t stop = rel.find_first_of("/?:");
  if (stop != std::string_view::npos && rel[stop] == ':') return storedText(rel);

  std::string result = base ? base : "";
  size_t pathStart = 0;
  size_t authority = result.find("//");
  if (authority != std::string::npos) {
    size_t slash = result.find('/', authority + 2);
    if (slash == std::string::npos) {
      result += '/';
      pathStart = result.size();
    } else {
      pathStart = slash + 1;
    }
  }

  if (!rel.empty() && rel[0] == '/') {
    result.resize(pathStart);
    if (authority != std::string::npos) rel.remove_prefix(1);
  } else {
    size_t query = result.find('?');
    if (query != std::string::npos) result.resize(query);
    if (pathStart > result.size()) pathStart = result.size();
    if (hierarchical) {
      // Drops the last segment, then one more for each leading "../" (never above the path start).
      auto dropSegment = [&] {
        size_t slash = result.rfind('/');
        result.resize(slash != std::string::npos && slash >= pathStart ? slash + 1 : pathStart);
      };
      dropSegment();
      while (rel.size() >= 3 && rel.substr(0, 3) == "../") {
        rel.remove_prefix(3);
        if (result.size() > pathStart) {
          result.pop_back();  // the '/' that ends the remaining path
          dropSegment();
        }
      }
    }
  }
  if (!hierarchical && !result.empty() && !rel.empty() && result.back() != '/' && rel.back() != '/') {
    result += '/';
  }
  result.append(rel);
  return storedText(result);
}

bool UrlResolution::canonicalizeIpHost(VexilString* urlText) {
  const char* text = urlText->c_str();
  const char* rest = nullptr;
  for (const char* scheme : {"http://", "https://", "ftp://", "xmlsocket://"}) {
    if ((rest = after(text, scheme))) break;
  }
  if (!rest) return false;
  VexilString hostText;
  int32_t hostPort = -1;
  const char* end = splitHostPort(rest, &hostText, &hostPort);
  if (!end) return false;
  IpAddress ip;
  if (!ip.parse(std::string_view(hostText.c_str(), hostText.length()), true)) return false;
  std::string rebuilt(text, static_cast<size_t>(rest - text));
  rebuilt += ip.toString().c_str();
  if (hostPort >= 0 && hostPort < 65536) {
    rebuilt += ':';
    rebuilt += std::to_string(hostPort);
  } else if (hostPort >= 65536) {
    // A port out of range stays as written: dropping it would send the request to the default port, or
    // let a ':' after the digits read as a new port.
    const char* portText = rest + hostText.length();
    rebuilt.append(portText, static_cast<size_t>(end - portText));
  }
  rebuilt += end;
  storeText(urlText, rebuilt);
  return true;
}

const char* UrlResolution::splitHostPort(const char* text, VexilString* outHost, int32_t* outPort) {
  *outPort = -1;
  outHost->clear();
  const char* p = text;
  if (*p == '[') {
    p = std::strchr(p, ']');
    if (!p) return nullptr;
  }
  p += std::strcspn(p, "/:");
  storeText(outHost, std::string_view(text, static_cast<size_t>(p - text)));
  if (*p == ':') {
    *outPort = 0;
    p = readPort(p + 1, outPort);
  }
  return p;
}

VexilString UrlResolution::hostToHttpUrl(const char* hostText) {
  if (!hostText) return {};
  if (hasColonOutsideBrackets(hostText)) return storedText(hostText);
  IpAddress ip;
  std::string_view h(hostText);
  std::string out = "http://";
  if (ip.parse(h, false) || ip.parse(h, true)) {
    out += ip.toString().c_str();
  } else {
    out += hostText;
  }
  return storedText(out);
}

bool UrlResolution::hasColonOutsideBrackets(const char* text) {
  if (!text) return false;
  size_t colon = std::strcspn(text, ":");
  if (!text[colon]) return false;
  return std::memchr(text, '[', colon) == nullptr;
}

bool UrlResolution::toLocalPath(const char* urlText, VexilString* out, bool lowerCase, bool decode) {
  if (!urlText || !*urlText) {
    out->clear();
    return false;
  }
  std::string text = urlText;
  auto lower = [](std::string* s) {
    for (char& c : *s) c = static_cast<char>(foldLower(static_cast<uint8_t>(c)));
  };
  if (lowerCase) lower(&text);
  std::string result;
  if (const char* rest = after(text.c_str(), "file://")) {
    const char* slash = std::strchr(rest, '/');
    for (const char* p = slash ? slash : ""; *p; p++) {
      uint8_t byte = 0;
      if (decode && *p == '%' && decodeHexPair(p[1], p[1] ? p[2] : 0, &byte) == 2) {
        result += static_cast<char>(byte);
        p += 2;
      } else {
        result += *p;
      }
    }
  } else if (text.find(':') != std::string::npos) {
    // The colon form of a file URL's path: ':' separates the components of an absolute path.
    result = '/';
    for (char c : text) result += c == ':' ? '/' : c;
    if (!isUtf8(result)) {
      char* utf8 = convertTextToUtf8(result.c_str(), kTextSystemCodePage, 0);
      result = utf8 ? utf8 : "";
      ::qzFree(utf8);
    }
    if (lowerCase) lower(&result);
  } else {
    result = text;
  }
  if (!result.empty() && result.back() == '/') result.pop_back();
  storeText(out, result);
  return true;
}

}  // namespace coreplayer
