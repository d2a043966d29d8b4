// System version comparisons; see system_version.h.
#include "platform/ios/view/system_version.h"

#include <cctype>
#include <cstdlib>
#include <string>

#include "platform/host/ui/device.h"

namespace ios {

namespace {

bool isDigit(char c) {
  return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

int compareVersions(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (isDigit(a[i]) && isDigit(b[j])) {
      // Runs of digits by value: skip leading zeros, then the longer run is larger, else the first digit
      // that differs decides.
      while (i < a.size() && a[i] == '0') ++i;
      while (j < b.size() && b[j] == '0') ++j;
      size_t ei = i, ej = j;
      while (ei < a.size() && isDigit(a[ei])) ++ei;
      while (ej < b.size() && isDigit(b[ej])) ++ej;
      if (ei - i != ej - j) return ei - i < ej - j ? -1 : 1;
      const int c = a.substr(i, ei - i).compare(b.substr(j, ej - j));
      if (c != 0) return c < 0 ? -1 : 1;
      i = ei;
      j = ej;
      continue;
    }
    if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

float versionFloatValue(std::string_view version) {
  const std::string text(version);
  return std::strtof(text.c_str(), nullptr);
}

int compareSystemVersion(std::string_view version) {
  return compareVersions(host::ui::Device::currentDevice().systemVersion(), version);
}

float systemVersionFloat() {
  return versionFloatValue(host::ui::Device::currentDevice().systemVersion());
}

}  // namespace ios
