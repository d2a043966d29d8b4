// The stage web view's URL kinds and escaping.
#include "platform/ios/view/web_view_urls.h"

#include <array>
#include <cstdint>
#include <vector>

#include "player/core/util/host_to_ascii.h"
#include "player/core/util/utf16.h"

namespace ios {

namespace {

constexpr std::array<std::string_view, 10> kSchemes = {"http",  "https", "file", "data", "javascript",
                                                       "about", "tel",   "sms",  "app",  "app-storage"};
// The colon must be among the first 31 characters.
constexpr size_t kMaxSchemeColon = 30;

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool isHex(char c) {
  return (c >= '0' && c <= '9') || (lower(c) >= 'a' && lower(c) <= 'f');
}

int hexValue(char c) {
  return c <= '9' ? c - '0' : lower(c) - 'a' + 10;
}

bool isAlnum(char c) {
  return (c >= '0' && c <= '9') || (lower(c) >= 'a' && lower(c) <= 'z');
}

// The characters a URL query may hold unescaped.
bool isQueryCharacter(char c) {
  return isAlnum(c) || std::string_view("!$&'()*+,-./:;=?@_~").find(c) != std::string_view::npos;
}

// Every character a URL may hold, "%" and "#" included (checked apart).
bool isUrlCharacter(char c) {
  return isQueryCharacter(c) || c == '%' || c == '#' || c == '[' || c == ']';
}

std::string hostAscii(std::string_view host) {
  if (host.empty() || host.size() > size_t(coreplayer::kHostAsciiMaxUnits) * 4) return std::string(host);
  std::vector<char16_t> units(host.size() + 1);
  const int32_t count =
      coreplayer::utf8ToUtf16Into(host.data(), int32_t(host.size()), units.data(), int32_t(units.size()));
  if (count <= 0) return std::string(host);
  std::vector<char> out(4096);
  int32_t length = int32_t(out.size()), error = 0;
  if (coreplayer::hostToAscii(units.data(), count, out.data(), &length, &error) != coreplayer::kHostAsciiOk)
    return std::string(host);
  return std::string(out.data(), size_t(length));
}

std::string percentEscaped(std::string_view text, std::string_view extra) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (isQueryCharacter(c) || extra.find(c) != std::string_view::npos) {
      out += c;
      continue;
    }
    const auto byte = uint8_t(c);
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
  }
  return out;
}

}  // namespace

WebViewUrlKind webViewUrlKind(std::optional<std::string_view> url) {
  if (!url) return kUrlUnknown;
  if (!url->empty() && url->front() == '/') return kUrlFile;
  const size_t colon = url->find(':');
  if (colon == std::string_view::npos || colon > kMaxSchemeColon) return kUrlUnknown;
  const std::string_view scheme = url->substr(0, colon);
  for (size_t i = 0; i < kSchemes.size(); i++) {
    if (kSchemes[i].size() != scheme.size()) continue;
    bool same = true;
    for (size_t k = 0; k < scheme.size() && same; k++) same = lower(scheme[k]) == kSchemes[i][k];
    if (same) return WebViewUrlKind(i);
  }
  return kUrlUnknown;
}

bool isUrlText(std::string_view text) {
  if (text.empty()) return false;
  bool fragment = false;
  for (size_t i = 0; i < text.size(); i++) {
    const char c = text[i];
    if (!isUrlCharacter(c)) return false;
    if (c == '#') {
      if (fragment) return false;
      fragment = true;
    }
    if (c == '%' && (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2]))) return false;
  }
  return true;
}

std::string escapeUrlText(std::string_view text, std::string_view extra) {
  std::string_view scheme;
  if (const size_t mark = text.find("://"); mark != std::string_view::npos) {
    scheme = text.substr(0, mark + 3);
    text.remove_prefix(mark + 3);
  }
  std::string_view rest;
  if (const size_t cut = text.find_first_of("/?#"); cut != std::string_view::npos) {
    rest = text.substr(cut);
    text = text.substr(0, cut);
  }
  std::string_view user;
  if (const size_t at = text.rfind('@'); at != std::string_view::npos) {
    user = text.substr(0, at + 1);
    text.remove_prefix(at + 1);
  }
  std::string_view port;
  if (const size_t colon = text.rfind(':'); colon != std::string_view::npos) {
    port = text.substr(colon);
    text = text.substr(0, colon);
  }
  std::string out(scheme);
  out += user;
  out += hostAscii(text);
  out += port;
  out += percentEscaped(rest, extra);
  return out;
}

std::optional<std::string> makeWebViewUrl(std::string_view text) {
  if (isUrlText(text)) return std::string(text);
  for (std::string_view extra : {std::string_view("%#"), std::string_view("#")}) {
    std::string escaped = escapeUrlText(text, extra);
    if (isUrlText(escaped)) return escaped;
  }
  return std::nullopt;
}

std::string replacePercentEscapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == '%' && i + 2 < text.size() && isHex(text[i + 1]) && isHex(text[i + 2])) {
      out += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
      continue;
    }
    out += text[i];
  }
  return out;
}

}  // namespace ios
