#include "platform/ios/runtime/root_swf_version.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "platform/ios/app/app_file_loader.h"

namespace ios {

std::optional<int> swfHeaderVersion(const uint8_t* bytes, size_t length) {
  if (length < 4) return std::nullopt;
  if ((bytes[0] != 'F' && bytes[0] != 'C' && bytes[0] != 'Z') || bytes[1] != 'W' || bytes[2] != 'S')
    return std::nullopt;
  if (bytes[3] == 0) return std::nullopt;
  return bytes[3];
}

std::optional<int> readRootSwfVersion(const std::string& bundleRoot, const std::string& url) {
  if (url.compare(0, 4, "app:") != 0) return std::nullopt;
  std::string file;
  if (!appFileOfUrl(bundleRoot, url, &file)) return std::nullopt;
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(file.c_str(), "rb"), std::fclose);
  if (!f) return std::nullopt;
  uint8_t header[4];
  const size_t n = std::fread(header, 1, sizeof header, f.get());
  return swfHeaderVersion(header, n);
}

int movieApiLevel(int v) {
  if (v <= 9) return 1;
  if (v <= 43) return 2 * v - 11;
  return 77;
}

bool checkRootSwfVersion(std::optional<int> version, int maxSWFMajorVersion, int descriptorApiVersion,
                         int* apiVersion) {
  const int v = version.value_or(maxSWFMajorVersion);
  if (v != kAnySwfVersion && v > maxSWFMajorVersion) return false;
  const int api = std::min(movieApiLevel(v), descriptorApiVersion);
  if (api < *apiVersion) *apiVersion = api;
  return true;
}

}  // namespace ios
