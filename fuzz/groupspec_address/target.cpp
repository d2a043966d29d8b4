// Arbitrary multicast addresses through GroupSpecifier's IPv4 and IPv6 encoders. The first byte chooses the
// port: absent, a number from the next two bytes (as a signed value, so negative ports come too), or a
// truthy or falsy value of NaN; the rest (at most 512 bytes) is the address text. An encoding is 12 (IPv4)
// or 36 (IPv6) lower-case hex digits; anything else must be the ArgumentError or RangeError of the encoder.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "scripts/platform/net/group_spec_text.h"

namespace {

namespace spec = scripts_platform::net::groupspec;

void check(const spec::Encoded& e, size_t digits) {
  if (e.ok()) {
    if (e.hex.size() != digits || e.hex.find_first_not_of("0123456789abcdef") != std::string::npos)
      std::abort();
  } else if (e.failure != spec::Failure::kArgument && e.failure != spec::Failure::kRange) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  spec::Port port;
  switch (data[0] & 3) {
    case 0:
      break;
    case 1: {
      int32_t value = int16_t(uint16_t(data[1] << 8 | data[2]));
      if (data[0] & 4) value *= 4;  // past 65535 as well
      port = {true, value != 0, double(value)};
      break;
    }
    default:
      port = {true, (data[0] & 3) == 2, std::nan("")};
      break;
  }
  std::string_view address(reinterpret_cast<const char*>(data + 3), std::min<size_t>(size - 3, 512));
  check(spec::ipv4ToHex(address, port), 12);
  check(spec::ipv6ToHex(address, port), 36);
  return 0;
}
