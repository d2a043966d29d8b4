#include "net/loader/http_headers.h"

#include <cstring>

#include "player/core/util/c_string.h"

namespace coreplayer {
namespace {

bool isLineBreak(char c) {
  return c == '\r' || c == '\n';
}

// An HTTP token character: ASCII letters and digits and ! # $ % & ' * + - . ^ _ ` | ~.
bool isTokenChar(unsigned char c) {
  if (c >= 128) return false;
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return c != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

// Whether a Content-Type value (from just after the ':') names one of the simple types; sets *isMultipart
// for form data in parts.
bool isSimpleContentType(const char* value, bool* isMultipart) {
  while (*value == ' ' || *value == '\t' || isLineBreak(*value)) ++value;
  static const char* const kTypes[] = {"application/x-www-form-urlencoded", "multipart/form-data",
                                       "text/plain"};
  for (const char* type : kTypes) {
    const char* after = matchPrefixNoCase(value, type);
    if (!after || isTokenChar(static_cast<unsigned char>(*after))) continue;
    if (type == kTypes[1]) *isMultipart = true;
    return true;
  }
  return false;
}

}  // namespace

HttpHeaders::HttpHeaders(const char* text, int32_t mode) {
  if (!text || !*text) return;
  std::string result;
  switch (mode) {
    case 0:
      result = text;
      break;
    case 1:
      result = std::string("Content-Type: ") + text;
      break;
    case 2: {
      const char* p = text;
      while (*p && !isLineBreak(*p)) ++p;
      while (isLineBreak(*p)) ++p;
      if (!*p) return;
      result = p;
      break;
    }
    default:
      return;
  }
  if (!isLineBreak(result.back())) result += "\r\n";
  text_ = std::move(result);
}

std::optional<std::vector<std::string>> HttpHeaders::parseLines() const {
  if (!text_) return std::nullopt;
  const std::string& text = *text_;
  std::vector<std::string> names;
  size_t start = 0;
  while (true) {
    // The scan for ':' runs on past line ends, as the names of folded lines do.
    const size_t colon = text.find(':', start);
    if (colon == std::string::npos) return std::nullopt;
    names.push_back(text.substr(start, colon - start));
    size_t next = colon;
    while (next < text.size() && !isLineBreak(text[next])) ++next;
    while (next < text.size() && isLineBreak(text[next])) ++next;
    if (next >= text.size()) return names;
    start = next;
  }
}

bool HttpHeaders::getValue(const char* name, std::string* out) const {
  out->clear();
  if (!text_ || !name) return false;
  const std::string pattern = std::string(name) + ":";
  const char* text = text_->c_str();
  for (const char* line = text; line && *line;) {
    if (const char* value = matchPrefixNoCase(line, pattern.c_str())) {
      while (*value == ' ' || *value == '\t' || isLineBreak(*value)) ++value;
      const char* end = value;
      while (*end && !isLineBreak(*end)) ++end;
      // A value that runs to the end without a line break is cut off, not known whole.
      if (*end) {
        if (!out->empty()) *out += ", ";
        out->append(value, static_cast<size_t>(end - value));
      }
    }
    line = std::strchr(line, '\n');
    if (line) ++line;
  }
  return !out->empty();
}

bool isSimpleHeaderSet(const char* headerText, bool* isMultipart) {
  *isMultipart = false;
  if (!headerText) return true;
  const char* line = headerText;
  while (true) {
    while (isLineBreak(*line)) ++line;
    if (!*line) return true;
    if (matchPrefixNoCase(line, "Accept:") || matchPrefixNoCase(line, "Accept-Language:") ||
        matchPrefixNoCase(line, "Content-Language:")) {
      // simple
    } else if (const char* value = matchPrefixNoCase(line, "Content-Type:")) {
      if (!isSimpleContentType(value, isMultipart)) return false;
    } else {
      return false;
    }
    while (*line && !isLineBreak(*line)) ++line;
  }
}

bool mayForwardReferer(const char* requestUrl, const char* refererUrl) {
  if (!refererUrl) return false;
  if (requestUrl && matchPrefixNoCase(requestUrl, "https:") && matchPrefixNoCase(refererUrl, "https:"))
    return true;
  return matchPrefixNoCase(refererUrl, "http:") || matchPrefixNoCase(refererUrl, "app:") ||
         matchPrefixNoCase(refererUrl, "app-storage:");
}

}  // namespace coreplayer
