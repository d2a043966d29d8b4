#include "platform/host/ui/url_opening.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/host/log.h"

extern char** environ;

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

// The characters a URL may hold beyond a fragment's: the brackets of an IPv6 host.
bool urlAllowed(unsigned char c) {
  return fragmentAllowed(c) || c == '[' || c == ']';
}

bool hasOpenableScheme(const std::string& url) {
  const size_t colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::string scheme;
  for (size_t i = 0; i < colon; i++) {
    const auto c = static_cast<unsigned char>(url[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    scheme += char(std::tolower(c));
  }
  return scheme == "http" || scheme == "https" || scheme == "mailto";
}

}  // namespace

bool openURL(const std::string& text, bool keepValidText) {
  size_t start = 0;
  while (start < text.size() &&
         (text[start] == '\t' || text[start] == '\n' || text[start] == '\r' || text[start] == ' '))
    start++;
  const std::string trimmed = text.substr(start);
  std::string url;
  if (keepValidText && std::all_of(trimmed.begin(), trimmed.end(),
                                   [](char c) { return urlAllowed(static_cast<unsigned char>(c)); })) {
    url = trimmed;
  } else {
    for (const char ch : trimmed) {
      const auto c = static_cast<unsigned char>(ch);
      if (fragmentAllowed(c)) {
        url += char(c);
      } else {
        char escaped[4];
        std::snprintf(escaped, sizeof escaped, "%%%02X", c);
        url += escaped;
      }
    }
  }
  if (url.empty() || !hasOpenableScheme(url)) return false;
  std::function<bool(const std::string&)> opener;
  {
    std::lock_guard<std::mutex> hold(gOpenerMutex);
    opener = gOpener;
  }
  if (opener) return opener(url);
  logf(1, "open URL: %s", url.c_str());
  return true;
}

bool openWithDesktop(const std::string& url) {
  std::string program = "xdg-open";
  std::string argument = url;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t child = 0;
  if (posix_spawnp(&child, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
  // Reaped on a thread of its own, so that no zombie stays and nothing waits here.
  std::thread([child] {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

void setURLOpener(std::function<bool(const std::string& url)> opener) {
  std::lock_guard<std::mutex> hold(gOpenerMutex);
  gOpener = std::move(opener);
}

}  // namespace host::ui
