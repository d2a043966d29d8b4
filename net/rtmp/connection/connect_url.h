// The URL side of NetConnection.connect: the protocol index a connect URL's scheme selects, the default port
// of each index, and the normalisation of a connect URL against the URL of the movie that runs the script
// (relative forms such as "rtmp:/app" or "rtmp::1936/app" get the movie's host). Parsing the normalised URL
// into host, port and path is UrlResolution's; the security checks are the caller's.
#pragma once

#include <atomic>
#include <cstdint>

#include "net/url/url_resolution.h"
#include "player/core/util/vexil_string.h"

namespace coreplayer {

// Chosen from the connect URL's scheme; the values are stored and compared as numbers.
enum ProtocolIndex : int32_t {
  kProtocolRtmp = 1,
  kProtocolRemoting = 2,  // any other scheme: remoting over HTTP, never a socket of its own
  kProtocolRtmpt = 3,
  kProtocolRtmps = 4,
  kProtocolRtmfp = 7,
};

// The index of the scheme at the start of the text, without case and after leading white space; 2 for a
// null text or any other scheme.
int32_t connectProtocolIndex(const char* url);

// The ports an attempt takes when the URL names none, and the fallbacks of an rtmp URL without a port: one
// table, which tests point at loopback ports (any thread reads it).
struct ConnectPorts {
  std::atomic<int32_t> rtmp{1935};
  std::atomic<int32_t> rtmps{443};
  std::atomic<int32_t> http{80};
};
ConnectPorts& connectPorts();

// The table's rtmp port for rtmp and rtmfp (1935), its http port for rtmpt (80), its rtmps port for rtmps
// (443); -1 for the indexes that never connect a socket.
int32_t defaultConnectPort(int32_t protocolIndex);

// The URL that connect uses. A text without one of the connect schemes is taken as "http:" followed by
// it; a "//" form is kept as it is; a relative form ("rtmp:/app", "rtmp::1936/app") gets the movie's host,
// or "localhost" for a movie loaded from a local file; a form with no "/" after the scheme (and port) is
// resolved against the movie's folder, for http and https from a network movie only. False, with *out
// untouched, when the text has nothing after its scheme or the form is not allowed.
bool normalizeConnectUrl(const char* url, const UrlResolution& movieUrl, VexilString* out);

}  // namespace coreplayer
