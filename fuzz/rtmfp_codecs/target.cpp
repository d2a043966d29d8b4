// Fuzzes the RTMFP support layer's decoders and the range walks: the input is read as a VLU and option list,
// as RFC 7016 addresses at every offset (each decoded address is written as text and encoded again), as hex
// text, and as a program of range-set and range-count operations whose results are checked against the sets'
// invariants. Everything must end in a result, never a crash, a hang or unbounded memory.
#include <sys/socket.h>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "net/p2p/rtmfp/byte_buffer.h"
#include "net/p2p/rtmfp/handle_list.h"
#include "net/p2p/rtmfp/range_set.h"
#include "net/p2p/rtmfp/socket_address.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void fuzzVlus(const uint8_t* data, size_t size) {
  const uint8_t* end = data + size;
  // As an option list: length VLU, then a type VLU inside the option's bytes.
  for (const uint8_t* at = data; at < end;) {
    uint32_t length = 0;
    int n = rtmfp::decodeVluLength(at, &length, end);
    if (n == 0) break;
    const uint8_t* body = at + n;
    uint64_t type = 0;
    if (length > 0) {
      int t = rtmfp::decodeVlu(body, &type, body + length);
      if (t > 0) {
        rtmfp::ByteBuffer again;
        check(rtmfp::appendOption(type, body + t, length - static_cast<uint32_t>(t), &again));
        uint64_t back = 0;
        int m = rtmfp::decodeVlu(again.data(), &back, again.data() + again.length());
        check(m > 0);
        uint64_t retype = 0;
        check(rtmfp::decodeVlu(again.data() + m, &retype, again.data() + again.length()) > 0 &&
              retype == type);
      }
    }
    at = body + length;
  }
  // As plain VLUs: what decodes encodes again to the same value.
  for (const uint8_t* at = data; at < end;) {
    uint64_t v = 0;
    int n = rtmfp::decodeVlu(at, &v, end);
    if (n == 0) break;
    uint8_t bytes[10];
    int m = rtmfp::encodeVlu(v, bytes);
    uint64_t back = 0;
    check(rtmfp::decodeVlu(bytes, &back, bytes + m) == m && back == v);
    at += n;
  }
}

void fuzzAddresses(const uint8_t* data, size_t size) {
  for (size_t offset = 0; offset < size && offset < 64; ++offset) {
    rtmfp::SocketAddress address;
    int n = address.decode(data + offset, data + size);
    if (n == 0) continue;
    char text[rtmfp::SocketAddress::kTextSize];
    check(address.toText(text, false) < sizeof text);
    check(address.toText(text, true) < sizeof text);
    uint8_t wire[19];
    check(address.encode(wire) == n);
    rtmfp::SocketAddress back;
    check(back.decode(wire, wire + n) == n && back.equals(&address) && back.hash() == address.hash());
    check(address.setFamily(address.canConvertTo(AF_INET) ? AF_INET : AF_INET6, true));
  }
}

void fuzzHexText(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  rtmfp::ByteBuffer buffer("\x01", 1);
  bool ok = buffer.appendHexText(text.c_str());
  check(ok ? buffer.length() == 1 + std::strlen(text.c_str()) / 2 : buffer.length() == 1);
  rtmfp::ByteBuffer hex;
  check(hex.appendHexOf(&buffer));
  rtmfp::ByteBuffer back;
  std::string digits(reinterpret_cast<const char*>(hex.data()), hex.length());
  check(back.appendHexText(digits.c_str()) && back.equals(&buffer));
}

uint64_t read64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = v << 8 | p[i];
  return v;
}

bool disjointAndApart(const rtmfp::RangeSet& set) {
  struct Walk {
    bool first = true;
    uint64_t previousHigh = 0;
    bool ok = true;
  } walk;
  set.forEachRange(
      [](uint64_t low, uint64_t high, void* data) {
        auto* w = static_cast<Walk*>(data);
        if (low > high || (!w->first && (w->previousHigh == UINT64_MAX || low <= w->previousHigh + 1)))
          w->ok = false;
        w->first = false;
        w->previousHigh = high;
        return w->ok;
      },
      &walk);
  return walk.ok;
}

void fuzzRanges(const uint8_t* data, size_t size) {
  rtmfp::RangeSet set, other;
  rtmfp::RangeCountSet counts;
  // Commands of 10 bytes: operation, span, and a 64-bit low end.
  for (size_t at = 0; at + 10 <= size && at < 10 * 200; at += 10) {
    uint64_t low = read64(data + at + 2);
    uint64_t span = data[at + 1];
    uint64_t high = low > UINT64_MAX - span ? UINT64_MAX : low + span;
    switch (data[at] % 8) {
      case 0:
        set.addRange(low, high);
        break;
      case 1:
        set.removeRange(low, high);
        break;
      case 2:
        other.addRange(low, high);
        break;
      case 3:
        set.addAll(&other);
        break;
      case 4:
        set.intersectWith(&other);
        break;
      case 5:
        other.clear();
        other.addComplementOf(&set);
        break;
      case 6:
        counts.addRange(low, high);
        break;
      case 7:
        set.removeAll(&other);
        break;
    }
    check(disjointAndApart(set) && disjointAndApart(other));
    check(set.isEmpty() || set.contains(set.lowest()));
    set.valueCount();
  }
  if (set.rangeCount() > 64) return;
  rtmfp::HandleList pieces(rtmfp::retainRef, rtmfp::releaseObject);
  check(counts.countsOver(&set, &pieces));
  check(counts.addAll(&set));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  fuzzVlus(data, size);
  fuzzAddresses(data, size);
  fuzzHexText(data, size);
  fuzzRanges(data, size);
  return 0;
}
