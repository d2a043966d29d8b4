// Fuzzes the HTTP client's reading of a reply's header block as the platform keeps it (status lines,
// interim 1xx blocks, header lines of any shape) into the connection's status, header text and Location,
// over a connection that never sends anything. No fault; the status is what three digits can make, the
// header text is whole "name: value" lines, and the Location is one of its values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/platform/http_connection.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  coreplayer::HttpConnection connection;
  connection.readReplyHeader(std::string(reinterpret_cast<const char*>(data), size));
  check(connection.getStatus() >= 0 && connection.getStatus() <= 999);
  const std::string& headers = connection.responseHeaders();
  check(headers.empty() || (headers.size() >= 4 && headers.compare(headers.size() - 2, 2, "\r\n") == 0));
  check(headers.find(": ") != std::string::npos || headers.empty());
  const std::string& location = connection.location();
  check(location.empty() || headers.find(location) != std::string::npos);
  return 0;
}
