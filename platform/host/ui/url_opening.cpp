#include "platform/host/ui/url_opening.h"

#include <cstdio>
#include <mutex>
#include <utility>

#include "platform/host/log.h"

namespace host::ui {

namespace {

std::mutex gOpenerMutex;
std::function<bool(const std::string&)> gOpener;

// The characters a URL fragment may hold as they stand: the unreserved and sub-delimiter characters,
// ":", "@", "/", "?", and "%" and "#" of a text that is already a URL.
bool fragmentAllowed(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '-':
    case '.':
    case '_':
    case '~':
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
    case ':':
    case '@':
    case '/':
    case '?':
    case '%':
    case '#':
      return true;
    default:
      return false;
  }
}

}  // namespace

bool openURL(const std::string& text) {
  size_t start = 0;
  while (start < text.size() &&
         (text[start] == '\t' || text[start] == '\n' || text[start] == '\r' || text[start] == ' '))
    start++;
  std::string url;
  for (size_t i = start; i < text.size(); i++) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (fragmentAllowed(c)) {
      url += char(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      url += escaped;
    }
  }
  if (url.empty()) return false;
  std::function<bool(const std::string&)> opener;
  {
    std::lock_guard<std::mutex> hold(gOpenerMutex);
    opener = gOpener;
  }
  if (opener) return opener(url);
  logf(1, "open URL: %s", url.c_str());
  return true;
}

void setURLOpener(std::function<bool(const std::string& url)> opener) {
  std::lock_guard<std::mutex> hold(gOpenerMutex);
  gOpener = std::move(opener);
}

}  // namespace host::ui
