#include "media/video/ios/platform_url.h"

#include <strings.h>

#include "platform/host/files/file_manager.h"

namespace VexilVideo {

namespace {

size_t firstNonBlank(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  return i;
}

bool startsWithNoCase(const std::string& text, size_t at, const char* prefix) {
  const size_t n = strlen(prefix);
  return text.size() - at >= n && strncasecmp(text.c_str() + at, prefix, n) == 0;
}

}  // namespace

bool isApplicationUrl(const std::string& text) {
  const size_t at = firstNonBlank(text);
  return startsWithNoCase(text, at, "app:/") || startsWithNoCase(text, at, "app-storage:/");
}

std::optional<std::string> platformMediaUrl(const std::string& text, host::CTFileManager& files,
                                            const ApplicationPathResolver& resolve) {
  if (isApplicationUrl(text)) {
    const std::string path = resolve ? resolve(text) : std::string();
    if (path.empty() || path[0] != '/' || !files.exists(path) || files.isDirectory(path)) return std::nullopt;
    std::string url;
    if (!files.pathToUrl(path, &url)) return std::nullopt;
    return url;
  }
  if (text.empty()) return std::nullopt;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F) return std::nullopt;
  }
  return text;
}

}  // namespace VexilVideo
