// Connect URL schemes and their normalisation against the running movie's URL.
#include "net/rtmp/connection/connect_url.h"

#include "player/core/util/c_string.h"

namespace coreplayer {

int32_t connectProtocolIndex(const char* url) {
  if (matchPrefixNoCaseSkipSpace(url, "rtmp:")) return kProtocolRtmp;
  if (matchPrefixNoCaseSkipSpace(url, "rtmfp:")) return kProtocolRtmfp;
  if (matchPrefixNoCaseSkipSpace(url, "rtmpt:")) return kProtocolRtmpt;
  if (matchPrefixNoCaseSkipSpace(url, "rtmps:")) return kProtocolRtmps;
  return kProtocolRemoting;
}

ConnectPorts& connectPorts() {
  static ConnectPorts ports;
  return ports;
}

int32_t defaultConnectPort(int32_t protocolIndex) {
  const ConnectPorts& ports = connectPorts();
  switch (protocolIndex) {
    case kProtocolRtmp:
    case kProtocolRtmfp:
      return ports.rtmp;
    case kProtocolRtmpt:
      return ports.http;
    case kProtocolRtmps:
      return ports.rtmps;
    default:
      return -1;
  }
}

bool normalizeConnectUrl(const char* url, const UrlResolution& movieUrl, VexilString* out) {
  if (url == nullptr) return false;
  // The order matters only for readability: no scheme of the list is a prefix of another (they all end in
  // ':'), so at most one matches.
  static constexpr const char* kSchemes[] = {"http:", "https:", "rtmp:", "rtmpt:", "rtmps:", "rtmfp:"};
  VexilString text;  // the URL with "http:" in front, when it had none of the schemes
  const char* start = skipWhitespace(url);
  const char* rest = nullptr;
  for (const char* scheme : kSchemes) {
    if ((rest = matchPrefixNoCase(start, scheme)) != nullptr) break;
  }
  if (rest == nullptr) {
    text.assignCString("http:");
    text.appendCString(url);
    start = text.c_str();
    rest = start + 5;
  }
  if (*rest == '\0') return false;
  if (rest[0] == '/' && rest[1] == '/') {
    out->assignCString(text.isUnset() ? url : text.c_str());
    return true;
  }
  VexilString scheme;
  scheme.assign(start, static_cast<int32_t>(rest - start));
  const bool webScheme = matchPrefixNoCase(scheme.c_str(), "http") != nullptr;
  const bool localMovie = movieUrl.kind == UrlResolution::kLocalFile;
  // An optional port (':' and its digits) is set aside and written after whatever host the form gets.
  const char* portStart = rest;
  if (*rest == ':') {
    rest++;
    while (*rest >= '0' && *rest <= '9') rest++;
  }
  VexilString port;
  port.assign(portStart, static_cast<int32_t>(rest - portStart));
  VexilString result;
  if (*rest == '/') {
    result.assignString(scheme);
    result.appendCString("//");
    result.appendCString(localMovie ? "localhost" : movieUrl.getHost().c_str());
    result.appendCString(port.c_str());
    result.appendCString(rest);
  } else {
    if (!webScheme || localMovie) return false;
    const char* movie = movieUrl.url.c_str();
    const char* lastSlash = findLastChar(movie, '/');
    if (lastSlash == nullptr) return false;
    result.assign(movie, static_cast<int32_t>(lastSlash - movie));
    result.appendCString(port.c_str());
    result.appendChar('/');
    result.appendCString(rest);
  }
  *out = std::move(result);
  return true;
}

}  // namespace coreplayer
