// Paths to file URLs and back. Escapes are upper-case %XX per UTF-8 byte; a leading "~" stands for the home.
#include <cctype>
#include <string>
#include <string_view>

#include "platform/host/files/file_manager.h"
#include "platform/host/files/path_component.h"

namespace host {
namespace {

enum class Allowed {
  kUrl,    // printable ASCII except space and the characters URLs reserve or never keep as they are
  kPath,   // the characters a URL path keeps
  kQuery,  // the characters a URL query keeps
};

bool isAllowed(unsigned char c, Allowed set) {
  if (c <= 0x20 || c >= 0x7F) return false;
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (set) {
    case Allowed::kUrl:
      return std::string_view("%<>\\^`\"{}|[];?:@&=+$,#").find(static_cast<char>(c)) ==
             std::string_view::npos;
    case Allowed::kPath:
      return std::string_view("-._~!$&'()*+,;=:@/").find(static_cast<char>(c)) != std::string_view::npos;
    case Allowed::kQuery:
      return std::string_view("-._~!$&'()*+,;=:@/?").find(static_cast<char>(c)) != std::string_view::npos;
  }
  return false;
}

std::string escape(const std::string& text, Allowed set) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (isAllowed(c, set)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes %XX escapes; a '%' without two hexadecimal digits stays as it is.
std::string unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    int high = -1;
    int low = -1;
    if (text[i] == '%' && i + 2 < text.size() && (high = hexValue(text[i + 1])) >= 0 &&
        (low = hexValue(text[i + 2])) >= 0) {
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

void replaceAll(std::string* text, const std::string& from, const std::string& to) {
  for (size_t at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size())) {
    text->replace(at, from.size(), to);
  }
}

// The decoded path of an escaped URL text: after "scheme://authority" when there is one, else the text.
std::string pathOfEscapedUrl(const std::string& text) {
  size_t at = 0;
  while (at < text.size() && (std::isalnum(static_cast<unsigned char>(text[at])) || text[at] == '+' ||
                              text[at] == '-' || text[at] == '.')) {
    ++at;
  }
  std::string path = text;
  if (at > 0 && text.compare(at, 3, "://") == 0) {
    const size_t slash = text.find('/', at + 3);
    path = slash == std::string::npos ? std::string() : text.substr(slash);
  }
  const size_t end = path.find_first_of("?#");
  return unescape(path.substr(0, end));
}

}  // namespace

std::string escapeUrlPath(const std::string& path) {
  return escape(path, Allowed::kPath);
}

bool CTFileManager::pathToUrl(const std::string& path, std::string* url) {
  std::string expanded = path;
  std::string home;
  if (!expanded.empty() && expanded[0] == '~' && getHomeDirectory(&home)) expanded.replace(0, 1, home);
  *url = "file://" + escape(expanded, Allowed::kUrl);
  return true;
}

bool CTFileManager::pathToFileUrl(const std::string& path, std::string* url) {
  std::string expanded = path;
  std::string home;
  if (!expanded.empty() && expanded[0] == '~' && getHomeDirectory(&home)) expanded.replace(0, 1, home);
  if (expanded.empty() || expanded[0] != '/') {
    std::string current;
    if (!getCurrentDirectory(&current)) return false;
    expanded = current + "/" + expanded;
  }
  while (expanded.size() > 1 && expanded.back() == '/') expanded.pop_back();
  *url = "file://" + escape(expanded, Allowed::kPath);
  return true;
}

bool CTFileManager::urlToPath(const std::string& url, std::string* path) {
  std::string text = url.find('%') != std::string::npos ? unescape(url) : url;
  text = escape(text, Allowed::kUrl);
  replaceAll(&text, "%3A//", "://");
  *path = pathOfEscapedUrl(text);
  return true;
}

bool CTFileManager::urlToPathLenient(const std::string& url, std::string* path) {
  std::string text = url.find('%') != std::string::npos ? unescape(url) : url;
  text = escape(text, Allowed::kQuery);
  replaceAll(&text, "?", "%3F");
  *path = pathOfEscapedUrl(text);
  return true;
}

bool isSafePathComponent(const std::string& text) {
  return !text.empty() && text[0] != '.' && text.find('/') == std::string::npos &&
         text.find("..") == std::string::npos && text.find('\0') == std::string::npos;
}

}  // namespace host
