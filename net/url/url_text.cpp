// The URL text operations. Each walks the NUL-terminated text once with size_t offsets and builds its
// result in a std::string, stored into the VexilString at the end.
#include "net/url/url_text.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "net/url/text_store.h"
#include "net/url/url_resolution.h"
#include "player/core/util/c_string.h"

namespace coreplayer {

namespace {

char lower(char c) {
  return static_cast<char>(foldLower(static_cast<uint8_t>(c)));
}

// "%2e"-style escapes: '%', then `digit`, then `letter` in either case.
bool isEscape(const char* p, char digit, char letter) {
  return p[0] == '%' && p[1] == digit && lower(p[2]) == letter;
}

// A dot of collapseDotDotSegments: '.' or %2e; answers its length, 0 for none.
size_t plainDot(std::string_view s, size_t i) {
  if (s[i] == '.') return 1;
  if (i + 2 < s.size() && s[i] == '%' && s[i + 1] == '2' && lower(s[i + 2]) == 'e') return 3;
  return 0;
}

bool isDotDot(std::string_view segment) {
  size_t i = 0;
  for (int dots = 0; dots < 2; dots++) {
    if (i >= segment.size()) return false;
    size_t n = plainDot(segment, i);
    if (!n) return false;
    i += n;
  }
  return i == segment.size();
}

// A dot of hasDotDotSegment: '.', %2e, %u002e or the overlong %c0%ae; its length, 0 for none.
size_t anyDot(const char* p) {
  if (*p == '.') return 1;
  if (isEscape(p, '2', 'e')) return 3;
  // Each comparison fails on the NUL before the next byte is read.
  if (p[0] == '%' && lower(p[1]) == 'u' && p[2] == '0' && p[3] == '0' && p[4] == '2' && lower(p[5]) == 'e')
    return 6;
  if (p[0] == '%' && lower(p[1]) == 'c' && p[2] == '0' && p[3] == '%' && lower(p[4]) == 'a' &&
      lower(p[5]) == 'e')
    return 6;
  return 0;
}

// A separator of hasDotDotSegment: '/', '\', %2F or %5C; its length, 0 for none.
size_t separator(const char* p) {
  if (*p == '/' || *p == '\\') return 1;
  if (isEscape(p, '2', 'f') || isEscape(p, '5', 'c')) return 3;
  return 0;
}

}  // namespace

bool collapseDotDotSegments(const char* urlText, VexilString* out) {
  if (!urlText) return false;
  std::string_view text(urlText);
  size_t scheme = text.find("://");
  if (scheme == std::string_view::npos) return false;
  std::string_view rest = text.substr(scheme + 3);
  // Segments end at '/' up to the first '?'; the last one runs to the end and keeps the query.
  size_t query = rest.find('?');
  std::vector<std::string_view> stack;
  size_t count = 0;
  size_t start = 0;
  for (;;) {
    size_t slash = rest.find('/', start);
    bool last = slash == std::string_view::npos || slash > query;
    std::string_view segment = last ? rest.substr(start) : rest.substr(start, slash - start);
    if (++count > 99) return false;
    if (isDotDot(segment)) {
      if (stack.size() < 2) return false;  // would climb over the authority
      stack.pop_back();
    } else {
      stack.push_back(segment);
    }
    if (last) break;
    start = slash + 1;
  }
  std::string result(text.substr(0, scheme + 3));
  for (size_t i = 0; i < stack.size(); i++) {
    if (i) result += '/';
    result.append(stack[i]);
  }
  storeText(out, result);
  return true;
}

void decodeDotAndSlashEscapes(const char* text, VexilString* out) {
  std::string result;
  for (const char* p = text ? text : ""; *p; p++) {
    if (isEscape(p, '2', 'e')) {
      result += '.';
      p += 2;
    } else if (isEscape(p, '2', 'f')) {
      result += '/';
      p += 2;
    } else {
      result += *p;
    }
  }
  storeText(out, result);
}

bool hasDotDotSegment(const char* text, bool strict) {
  if (!text) return false;
  int64_t realSegments = 0;
  const char* p = text;
  for (;;) {
    // One segment: count its dots and whether anything else is in it.
    int dots = 0;
    bool other = false;
    size_t n = 0;
    while (*p && !(strict && *p == '?') && !(n = separator(p))) {
      if (size_t d = anyDot(p)) {
        dots++;
        p += d;
      } else {
        other = true;
        p++;
      }
    }
    bool dotDot = !other && dots == 2;
    if (dotDot) {
      if (strict || realSegments < 2) return true;
      realSegments--;
    } else if (other || dots >= 3) {
      realSegments++;
    }
    if (!n) return false;  // the end, or the query of a strict scan
    p += n;
  }
}

void stripDefaultPort(const char* urlText, VexilString* out) {
  if (!urlText) {
    out->clear();
    return;
  }
  UrlResolution url(urlText, nullptr, false);
  const char* scheme = nullptr;
  if (matchPrefixNoCaseSkipSpace(urlText, "http:") && url.port == 80 && findSubstring(urlText, ":80")) {
    scheme = "http://";
  } else if (matchPrefixNoCaseSkipSpace(urlText, "https:") && url.port == 443 &&
             findSubstring(urlText, ":443")) {
    scheme = "https://";
  }
  if (!scheme) {
    storeText(out, urlText);
    return;
  }
  std::string result = scheme;
  result.append(url.host.c_str(), static_cast<size_t>(url.host.length()));
  result.append(url.path.c_str(), static_cast<size_t>(url.path.length()));
  storeText(out, result);
}

bool hasNonAsciiBeforeQuery(const char* text) {
  for (const char* p = text ? text : ""; *p && *p != '?'; p++) {
    if (static_cast<uint8_t>(*p) >= 0x80) return true;
  }
  return false;
}

bool toComparisonForm(const char* urlText, VexilString* out) {
  if (!urlText) return false;
  std::string text(urlText, std::strcspn(urlText, "?#"));
  size_t prefix = 0;
  const char first = lower(text.empty() ? 0 : text[0]);
  bool drive = text.size() >= 2 && first >= 'a' && first <= 'z' && (text[1] == ':' || text[1] == '|');
  if (drive) {
    prefix = 0;
  } else if (text.size() >= 2 && text[0] == '\\' && text[1] == '\\') {
    prefix = 2;
  } else {
    for (char& c : text) {
      if (c == '\\') c = '/';
    }
    for (const char* p : {"file:////", "file:///", "file://"}) {
      if (matchPrefixNoCase(text.c_str(), p)) {
        prefix = std::strlen(p);
        break;
      }
    }
    if (!prefix) {
      size_t scheme = text.find("://");
      if (scheme != std::string::npos) prefix = scheme + 3;
    }
  }
  std::string result;
  for (size_t i = 0; i < prefix; i++) result += lower(text[i]);
  bool inRun = false;
  for (const char* p = text.c_str() + prefix; *p; p++) {
    char c = *p;
    if (isEscape(p, '2', 'f')) {
      c = '/';
      p += 2;
    } else if (isEscape(p, '5', 'c')) {
      c = '\\';
      p += 2;
    }
    bool sep = c == '/' || c == '\\';
    if (!sep || !inRun) result += c;
    inRun = sep;
  }
  storeText(out, result);
  return true;
}

VexilString escapeSpacesAndTrim(const char* text) {
  VexilString out;
  if (!text) return out;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  std::string_view s(text);
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  std::string result;
  for (char c : s) {
    if (c == ' ') {
      result += "%20";
    } else {
      result += c;
    }
  }
  storeText(&out, result);
  return out;
}

}  // namespace coreplayer
