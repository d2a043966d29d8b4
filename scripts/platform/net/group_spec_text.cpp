#include "scripts/platform/net/group_spec_text.h"

#include <cmath>
#include <vector>

#include "vm/core/number_conversion.h"

namespace scripts_platform::net::groupspec {

namespace {

const char kDigits[] = "0123456789abcdef";

Encoded fail(Failure failure, const char* message = "") {
  Encoded e;
  e.failure = failure;
  e.message = message;
  return e;
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

bool isHexDigit(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

double numberOf(std::string_view text) {
  return korvex::stringToNumber(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

// The end of the run of digits that begins at p (p itself when none does).
size_t digitsEnd(std::string_view s, size_t p) {
  while (p < s.size() && isDigit(s[p])) ++p;
  return p;
}

// Appends hexByte of the value's integer part over 256 and of its low byte: the port in network order.
bool appendPort(std::string* hex, double port, Encoded* failed) {
  Encoded high = hexByte(korvex::doubleToUint32(port / 256));
  if (!high.ok()) {
    *failed = high;
    return false;
  }
  *hex += high.hex;
  *hex += hexByte(uint32_t(korvex::doubleToInt32(port) & 0xff)).hex;
  return true;
}

// Four runs of digits joined by dots from p (each run as long as it goes); the end, or npos.
size_t dottedQuad(std::string_view s, size_t p, std::string_view octets[4]) {
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      if (p >= s.size() || s[p] != '.') return std::string_view::npos;
      ++p;
    }
    size_t end = digitsEnd(s, p);
    if (end == p) return std::string_view::npos;
    octets[i] = s.substr(p, end - p);
    p = end;
  }
  return p;
}

// The leftmost match of [a.b.c.d] (bracketed) or a.b.c.d, followed, withPort, by ":" and digits.
bool findQuad(std::string_view s, bool bracketed, bool withPort, std::string_view octets[4],
              std::string_view* port) {
  for (size_t start = 0; start < s.size(); ++start) {
    size_t p = start;
    if (bracketed) {
      if (s[p] != '[') continue;
      ++p;
    } else if (!isDigit(s[p]) || (start > 0 && isDigit(s[start - 1]))) {
      // A start inside a run of digits has the same continuation as the run's own start.
      continue;
    }
    p = dottedQuad(s, p, octets);
    if (p == std::string_view::npos) continue;
    if (bracketed) {
      if (p >= s.size() || s[p] != ']') continue;
      ++p;
    }
    if (withPort) {
      if (p >= s.size() || s[p] != ':') continue;
      size_t end = digitsEnd(s, p + 1);
      if (end == p + 1) continue;
      *port = s.substr(p + 1, end - p - 1);
    }
    return true;
  }
  return false;
}

// The tokens of an IPv6 address text: "::", one of ":[]", a dotted quad, a run of hex digits; any other
// character is passed over.
std::vector<std::string_view> ipv6Tokens(std::string_view s) {
  std::vector<std::string_view> tokens;
  size_t p = 0;
  while (p < s.size()) {
    if (s.compare(p, 2, "::") == 0) {
      tokens.push_back(s.substr(p, 2));
      p += 2;
      continue;
    }
    char c = s[p];
    if (c == ':' || c == '[' || c == ']') {
      tokens.push_back(s.substr(p, 1));
      ++p;
      continue;
    }
    std::string_view octets[4];
    size_t end = isDigit(c) ? dottedQuad(s, p, octets) : std::string_view::npos;
    if (end == std::string_view::npos) {
      end = p;
      while (end < s.size() && isHexDigit(s[end])) ++end;
    }
    if (end == p) {
      ++p;
      continue;
    }
    tokens.push_back(s.substr(p, end - p));
    p = end;
  }
  return tokens;
}

bool isQuad(std::string_view token) {
  return token.find('.') != std::string_view::npos;
}

}  // namespace

Encoded hexByte(uint32_t value) {
  if (value >= 256) return fail(Failure::kRange);
  Encoded e;
  e.hex = {kDigits[value >> 4], kDigits[value & 15]};
  return e;
}

std::string vlu(uint32_t value) {
  std::string text;
  do {
    uint32_t byte = value & 0x7f;
    if (!text.empty()) byte |= 0x80;
    text.insert(0, hexByte(byte).hex);
    value >>= 7;
  } while (value != 0);
  return text;
}

std::string option(uint32_t type, std::string_view valueHex) {
  std::string body = vlu(type);
  body += valueHex;
  return vlu(uint32_t(body.size() / 2)) + body;
}

std::string bytesToHex(std::string_view bytes) {
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) hex += hexByte(b).hex;
  return hex;
}

Encoded ipv4ToHex(std::string_view address, const Port& port) {
  std::string_view octets[4];
  std::string_view portText;
  bool found = port.given ? (findQuad(address, true, false, octets, nullptr) ||
                             findQuad(address, false, false, octets, nullptr))
                          : (findQuad(address, true, true, octets, &portText) ||
                             findQuad(address, false, true, octets, &portText));
  if (!found) return fail(Failure::kArgument, kInvalidAddress);
  Encoded result;
  for (std::string_view octet : octets) {
    Encoded byte = hexByte(korvex::doubleToUint32(numberOf(octet)));
    if (!byte.ok()) return byte;
    result.hex += byte.hex;
  }
  double portNumber = port.given ? double(korvex::doubleToInt32(port.number)) : numberOf(portText);
  Encoded failed;
  if (!appendPort(&result.hex, portNumber, &failed)) return failed;
  return result;
}

Encoded ipv6ToHex(std::string_view address, const Port& givenPort) {
  std::vector<std::string_view> tokens = ipv6Tokens(address);
  if (tokens.empty()) return fail(Failure::kArgument);
  std::string head;
  std::string tail;
  bool colon = false;
  bool doubleColon = false;
  bool portNext = false;
  Port port = givenPort;
  for (std::string_view token : tokens) {
    if (token == "]") {
      portNext = true;
    } else if (token == "::") {
      if (doubleColon) return fail(Failure::kRange);
      doubleColon = colon = true;
    } else if (token == ":") {
      colon = true;
    } else if (token == "[") {
    } else if (portNext) {
      if (port.truthy) return fail(Failure::kArgument);
      port = {true, true, numberOf(token)};
    } else if (isQuad(token)) {
      if (!colon || (!doubleColon && head.size() != 24)) return fail(Failure::kArgument);
      std::string_view octets[4];
      dottedQuad(token, 0, octets);
      for (std::string_view octet : octets) {
        Encoded byte = hexByte(korvex::doubleToUint32(numberOf(octet)));
        if (!byte.ok()) return byte;
        tail += byte.hex;
      }
      portNext = true;
    } else {
      double parsed = korvex::parseIntegerRadix(reinterpret_cast<const uint8_t*>(token.data()),
                                                int32_t(token.size()), 16, false);
      int32_t value = korvex::doubleToInt32(parsed);
      if (value > 65535) return fail(Failure::kRange);
      std::string group;
      Encoded failed;
      if (!appendPort(&group, double(value), &failed)) return failed;
      (doubleColon ? tail : head) += group;
      portNext = false;
    }
  }
  if (!colon) return fail(Failure::kArgument);
  if (head.size() + tail.size() > 32) return fail(Failure::kRange);
  head.append(32 - head.size() - tail.size(), '0');
  if (!port.given) return fail(Failure::kArgument);
  int32_t portValue = korvex::doubleToInt32(port.number);
  if (portValue < 0 || portValue >= 65536) return fail(Failure::kRange);
  Encoded result;
  result.hex = head + tail;
  appendPort(&result.hex, double(portValue), &result);
  return result;
}

}  // namespace scripts_platform::net::groupspec
