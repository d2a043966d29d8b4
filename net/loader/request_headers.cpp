#include "net/loader/request_headers.h"

#include <strings.h>

#include <cstring>

namespace coreplayer {

namespace {

constexpr const char* kReservedNames[] = {"Accept-Ranges",
                                          "Age",
                                          "Allow",
                                          "Allowed",
                                          "Connection",
                                          "Content-Length",
                                          "Content-Location",
                                          "Content-Range",
                                          "ETag",
                                          "Host",
                                          "Last-Modified",
                                          "Location",
                                          "Max-Forwards",
                                          "Proxy-Authenticate",
                                          "Proxy-Authorization",
                                          "Public",
                                          "Range",
                                          "Retry-After",
                                          "Server",
                                          "TE",
                                          "Trailer",
                                          "Transfer-Encoding",
                                          "Upgrade",
                                          "URI",
                                          "Vary",
                                          "Via",
                                          "Warning",
                                          "WWW-Authenticate",
                                          "Referer",
                                          "GET",
                                          "POST",
                                          "PUT",
                                          "DELETE",
                                          "OPTIONS",
                                          "TRACE",
                                          "x-vexil-version",
                                          "Accept-Charset",
                                          "Accept-Encoding",
                                          "Date",
                                          "Expect",
                                          "Keep-Alive",
                                          "User-Agent",
                                          "CONNECT",
                                          "Cookie",
                                          "HEAD",
                                          "Request-Range",
                                          "Proxy-Connection",
                                          "Origin",
                                          "If-Modified-Since"};

bool isPrintable(const std::string& s) {
  for (unsigned char c : s)
    if (c < 32 || c > 126) return false;
  return true;
}

bool isValidName(const std::string& s) {
  for (unsigned char c : s)
    if (c <= 32 || c == ':' || c >= 127) return false;
  return true;
}

bool isReserved(const std::string& name) {
  if (strncasecmp(name.c_str(), "Sec-", 4) == 0) return true;
  for (const char* reserved : kReservedNames)
    if (strcasecmp(name.c_str(), reserved) == 0) return true;
  return false;
}

}  // namespace

RequestHeaderText buildHttpHeaders(const std::optional<std::string>& contentType,
                                   const std::vector<std::pair<std::string, std::string>>& pairs,
                                   const HeaderRefusal& refuse, const HeaderFilter& filter) {
  RequestHeaderText result;
  std::string type = "application/x-www-form-urlencoded";
  if (contentType) {
    if (!isPrintable(*contentType)) {
      if (refuse) refuse(*contentType);
    } else {
      type = *contentType;
      result.contentTypeGiven = true;
    }
  }
  std::vector<std::pair<std::string, std::string>> kept;
  for (const auto& [rawName, value] : pairs) {
    if (rawName.empty() || value.empty()) continue;
    std::string name = rawName;
    for (char& c : name)
      if (c == '_') c = '-';
    const bool refused = !isPrintable(value) || !isValidName(name) || (filter ? false : isReserved(name));
    if (refused) {
      if (refuse) refuse(!isPrintable(value) ? value : name);
      continue;
    }
    if (filter && filter(name)) continue;
    if (strcasecmp(name.c_str(), "Content-Type") == 0) {
      type = value;
      result.contentTypeGiven = true;
      continue;
    }
    bool replaced = false;
    for (auto& [keptName, keptValue] : kept)
      if (keptName == name) {
        keptValue = value;
        replaced = true;
      }
    if (!replaced) kept.emplace_back(name, value);
  }
  result.text = type + "\r\n";
  for (const auto& [name, value] : kept) result.text += name + ": " + value + "\r\n";
  return result;
}

}  // namespace coreplayer
