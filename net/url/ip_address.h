// IpAddress: an IP address literal as the URL model and the security checks read it: parsed from URL text
// by the grammar below (not the C library's, which also takes octal, hexadecimal and shortened forms), its
// canonical text, and the classification the sandbox rules ask for (loopback, private, link-local).
//   IPv4: exactly four decimal parts below 256 joined by '.', leading zeros allowed (010 is 10).
//   IPv6: hexadecimal groups of one to four digits joined by ':', at most eight; one "::" stands for a run
//   of zero groups; a dotted IPv4 may end it (counting as two groups) after one to seven groups.
#pragma once

#include <cstdint>
#include <string_view>

#include "player/core/util/vexil_string.h"

struct sockaddr;

namespace coreplayer {

struct IpAddress {
  enum Family : int32_t { kIPv4 = 1, kIPv6 = 2, kNone = 3 };

  uint8_t bytes[16] = {};  // network order; IPv4 in the first four
  int32_t family = kNone;

  // Resets, then reads the text as IPv6 and then IPv4. With requireBrackets an IPv6 literal must be written
  // in '[' ']', without it brackets are refused; IPv4 never takes them. False leaves the reset record.
  bool parse(std::string_view text, bool requireBrackets);
  // The address of an IPv4 or IPv6 socket address; false for other families.
  bool fromSocketAddress(const sockaddr* address);
  // Dotted IPv4; IPv6 always in brackets: "[::]", "[::1]", "[::ffff:a.b.c.d]" for IPv4-mapped, "[::a.b.c.d]"
  // for IPv4-compatible, else all eight groups in lower-case hexadecimal. Unset for kNone.
  VexilString toString() const;

  bool isLoopback() const;  // 127.0.0.1 exactly, ::1
  bool isUnspecified() const;
  bool isV4Compatible() const;  // ::a.b.c.d, neither loopback nor unspecified
  bool isLinkLocal() const;     // 169.254/16, fe80::/10
  bool isPrivate() const;       // link-local, 10/8, 172.16/12, 192.168/16, fec0::/10
};

}  // namespace coreplayer
