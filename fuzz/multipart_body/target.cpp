// Fuzzes the multipart body check: the input up to the first line feed is the content type, the rest the
// body (with its own length, so it may hold NUL bytes). The check and its steps must answer without faults
// or runaway matching; a verdict is always a refusal or a pass, and a missing boundary never passes a body.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "player/core/net/multipart_check.h"

using namespace coreplayer;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  const void* nl = std::memchr(bytes, '\n', size);
  const size_t typeLength = nl ? static_cast<size_t>(static_cast<const char*>(nl) - bytes) : size;
  std::string contentType(bytes, typeLength);
  std::string body = typeLength < size ? std::string(bytes + typeLength + 1, size - typeLength - 1) : "";

  const bool refused = isRefusedMultipartBody(contentType.c_str(), body.data(), body.size());
  std::string boundary;
  const int32_t hasBoundary = parseMultipartBoundary(contentType.c_str(), &boundary);
  if (!refused && !body.empty() && hasBoundary != 1) {
    // Passing without a boundary is only possible for a content type that is not multipart at all.
    std::string seen(contentType.c_str());
    for (char& c : seen) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    check(seen.find("multipart") == std::string::npos);
  }
  checkMultipartPart(body.data(), body.size());
  checkCrlfLineEnds(body.data(), body.size());
  return 0;
}
