// The hexadecimal encoders behind GroupSpecifier: bytes as two lower-case digits each, the big-endian
// base-128 lengths and types, options (length, type, value), and the IPv4 and IPv6 forms of a multicast
// address with its port. Plain text in and out, so they run without a VM; the compiled members turn a
// failure into the script error it names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace scripts_platform::net::groupspec {

// The error an encoder ends in: none, ArgumentError or RangeError (each with id 0).
enum class Failure { kNone, kArgument, kRange };

struct Encoded {
  std::string hex;
  Failure failure = Failure::kNone;
  const char* message = "";  // the error's message
  bool ok() const { return failure == Failure::kNone; }
};

// A port argument as the encoders see it: absent (null or undefined), else its truth and its Number.
struct Port {
  bool given = false;
  bool truthy = false;
  double number = 0;
};

// The address message of the IPv4 encoder's failure.
inline constexpr const char kInvalidAddress[] = "Invalid address";

// Two digits for a value below 256; RangeError for any other.
Encoded hexByte(uint32_t value);
// Big-endian base-128, bit 7 set on every byte but the last: 0 is 00, 128 is 8100.
std::string vlu(uint32_t value);
// The length (of type and value, in bytes: half the text, truncated), the type, the value.
std::string option(uint32_t type, std::string_view valueHex);
// Each byte as two digits.
std::string bytesToHex(std::string_view bytes);

// The four octets and the port (12 digits). Without a port the text must carry it after a colon.
Encoded ipv4ToHex(std::string_view address, const Port& port);
// The sixteen address bytes and the port (36 digits); the port may follow a bracketed address.
Encoded ipv6ToHex(std::string_view address, const Port& port);

}  // namespace scripts_platform::net::groupspec
