// The IP literal grammar, the canonical text and the classification. The grammar is our own: the C
// library's readers take forms (octal parts, fewer than four parts, zone suffixes) that URL text must not.
#include "net/url/ip_address.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace coreplayer {

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Four decimal parts below 256; leading zeros are decimal too (010 is 10).
bool parseIPv4(std::string_view text, uint8_t out[4]) {
  size_t i = 0;
  for (int part = 0; part < 4; part++) {
    if (part > 0) {
      if (i >= text.size() || text[i] != '.') return false;
      i++;
    }
    if (i >= text.size() || !isDigit(text[i])) return false;
    uint32_t value = 0;
    for (; i < text.size() && isDigit(text[i]); i++) {
      value = value * 10 + static_cast<uint32_t>(text[i] - '0');
      if (value > 255) return false;  // also keeps the sum from overflowing on long digit runs
    }
    out[part] = static_cast<uint8_t>(value);
  }
  return i == text.size();
}

// Colon-separated hexadecimal groups (no "::" inside), the last of which may be a dotted IPv4 when
// `allowIPv4`. Fills up to `room` 16-bit groups into out; answers the count, or -1.
int parseGroups(std::string_view text, bool allowIPv4, uint16_t* out, int room, bool* endedWithIPv4) {
  *endedWithIPv4 = false;
  if (text.empty()) return 0;
  int count = 0;
  size_t i = 0;
  for (;;) {
    size_t end = text.find(':', i);
    std::string_view group = text.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i);
    if (end == std::string_view::npos && allowIPv4 && group.find('.') != std::string_view::npos) {
      uint8_t v4[4];
      if (count + 2 > room || !parseIPv4(group, v4)) return -1;
      out[count++] = static_cast<uint16_t>(v4[0] << 8 | v4[1]);
      out[count++] = static_cast<uint16_t>(v4[2] << 8 | v4[3]);
      *endedWithIPv4 = true;
      return count;
    }
    if (group.empty() || group.size() > 4 || count >= room) return -1;
    uint32_t value = 0;
    for (char c : group) {
      int h = hexValue(c);
      if (h < 0) return -1;
      value = value << 4 | static_cast<uint32_t>(h);
    }
    out[count++] = static_cast<uint16_t>(value);
    if (end == std::string_view::npos) return count;
    i = end + 1;
  }
}

bool parseIPv6(std::string_view text, uint8_t out[16]) {
  uint16_t head[8], tail[8];
  bool headIPv4 = false, tailIPv4 = false;  // where the embedded IPv4 was
  size_t gap = text.find("::");
  int headCount = 0, tailCount = 0;
  if (gap == std::string_view::npos) {
    headCount = parseGroups(text, true, head, 8, &headIPv4);
    // Without "::" the groups fill all 16 bytes.
    if (headCount != 8) return false;
  } else {
    std::string_view left = text.substr(0, gap), right = text.substr(gap + 2);
    if (right.find("::") != std::string_view::npos) return false;
    headCount = parseGroups(left, false, head, 7, &headIPv4);
    if (headCount < 0) return false;
    tailCount = parseGroups(right, true, tail, 7 - headCount, &tailIPv4);
    if (tailCount < 0) return false;
    // The zero run stands for at least one group, so it is also the group that an embedded IPv4 needs
    // before it ("::1.2.3.4", the text an IPv4-compatible address prints as).
    if (headCount + tailCount > 7) return false;
  }
  uint16_t groups[8] = {};
  for (int g = 0; g < headCount; g++) groups[g] = head[g];
  for (int g = 0; g < tailCount; g++) groups[8 - tailCount + g] = tail[g];
  for (int g = 0; g < 8; g++) {
    out[2 * g] = static_cast<uint8_t>(groups[g] >> 8);
    out[2 * g + 1] = static_cast<uint8_t>(groups[g]);
  }
  return true;
}

bool allZero(const uint8_t* bytes, int n) {
  for (int i = 0; i < n; i++) {
    if (bytes[i]) return false;
  }
  return true;
}

void appendDotted(VexilString* out, const uint8_t* v4) {
  for (int i = 0; i < 4; i++) {
    if (i) out->appendChar('.');
    out->appendInteger(v4[i], 10);
  }
}

}  // namespace

bool IpAddress::parse(std::string_view text, bool requireBrackets) {
  *this = IpAddress();
  if (text.empty()) return false;
  std::string_view v6 = text;
  bool bracketed = text.size() >= 2 && text.front() == '[' && text.back() == ']';
  if (bracketed) v6 = text.substr(1, text.size() - 2);
  if (bracketed == requireBrackets && parseIPv6(v6, bytes)) {
    family = kIPv6;
    return true;
  }
  std::memset(bytes, 0, sizeof bytes);
  if (parseIPv4(text, bytes)) {
    family = kIPv4;
    return true;
  }
  std::memset(bytes, 0, sizeof bytes);
  return false;
}

bool IpAddress::fromSocketAddress(const sockaddr* address) {
  *this = IpAddress();
  if (!address) return false;
  if (address->sa_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(address);
    std::memcpy(bytes, &in->sin_addr, 4);
    family = kIPv4;
    return true;
  }
  if (address->sa_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
    std::memcpy(bytes, &in6->sin6_addr, 16);
    family = kIPv6;
    return true;
  }
  return false;
}

VexilString IpAddress::toString() const {
  VexilString out;
  if (family == kIPv4) {
    appendDotted(&out, bytes);
    return out;
  }
  if (family != kIPv6) return out;
  out.appendChar('[');
  if (isUnspecified()) {
    out.appendCString("::");
  } else if (isLoopback()) {
    out.appendCString("::1");
  } else if (allZero(bytes, 10) && bytes[10] == 0xFF && bytes[11] == 0xFF) {
    out.appendCString("::ffff:");
    appendDotted(&out, bytes + 12);
  } else if (isV4Compatible()) {
    out.appendCString("::");
    appendDotted(&out, bytes + 12);
  } else {
    for (int g = 0; g < 8; g++) {
      if (g) out.appendChar(':');
      out.appendInteger(bytes[2 * g] << 8 | bytes[2 * g + 1], 16);
    }
  }
  out.appendChar(']');
  return out;
}

bool IpAddress::isLoopback() const {
  if (family == kIPv4) return bytes[0] == 127 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 1;
  return family == kIPv6 && allZero(bytes, 15) && bytes[15] == 1;
}

bool IpAddress::isUnspecified() const {
  if (family == kIPv4) return allZero(bytes, 4);
  return family == kIPv6 && allZero(bytes, 16);
}

bool IpAddress::isV4Compatible() const {
  return family == kIPv6 && allZero(bytes, 12) && !isLoopback() && !isUnspecified();
}

bool IpAddress::isLinkLocal() const {
  if (family == kIPv4) return bytes[0] == 169 && bytes[1] == 254;
  return family == kIPv6 && bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80;
}

bool IpAddress::isPrivate() const {
  if (isLinkLocal()) return true;
  if (family == kIPv4) {
    return bytes[0] == 10 || (bytes[0] == 172 && (bytes[1] & 0xF0) == 16) ||
           (bytes[0] == 192 && bytes[1] == 168);
  }
  return family == kIPv6 && bytes[0] == 0xFE && bytes[1] >= 0xC0;
}

}  // namespace coreplayer
