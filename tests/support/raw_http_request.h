// Reads one HTTP request off a connected socket, as a loopback peer of a test gets it: the header block and
// the body its Content-Length announces (waiting at most five seconds for each read). Header-only.
#pragma once

#include <poll.h>
#include <sys/socket.h>

#include <string>

namespace tarro::testing {

inline std::string readHttpRequest(int fd) {
  std::string request;
  char buffer[4096];
  size_t need = std::string::npos;
  while (need == std::string::npos || request.size() < need) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 5000) != 1) break;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    request.append(buffer, size_t(n));
    const size_t end = request.find("\r\n\r\n");
    if (need == std::string::npos && end != std::string::npos) {
      const size_t at = request.find("Content-Length: ");
      need = end + 4 + (at != std::string::npos && at < end ? std::stoul(request.substr(at + 16)) : 0);
    }
  }
  return request;
}

}  // namespace tarro::testing
