// Fuzzes the tunnel against scripted replies: the input, cut at every byte 0xFF, is the ident reply, the
// open reply, its header, then the replies (interval byte and server bytes) of the requests that follow;
// the first byte chooses HTTPS and how many bytes a read of a reply gives at a time. The tunnel opens,
// sends, polls and reads until the replies end (the idle poll the reader asks for aborts it), then closes.
// Every input ends with a session id of allowed bytes, at most the limit and one more replies outstanding,
// and no fault.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "net/rtmp/connection/rtmpt_tunnel.h"
#include "tests/net/rtmp/connection/scripted_tunnel_request.h"
#include "tests/net/rtmp/rtmp_test_support.h"

using namespace coreplayer;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t options = data[0];
  std::vector<std::string> parts(1);
  for (size_t i = 1; i < size && parts.size() < 40; i++) {
    if (data[i] == 0xFF) {
      parts.emplace_back();
    } else {
      parts.back().push_back(char(data[i]));
    }
  }
  tarro::testing::TunnelScript script;
  script.piece = 1 + (options >> 4);
  const bool secure = options & 1;
  size_t next = 0;
  if (!secure) script.add(parts[next++ % parts.size()]);
  const std::string id = parts[next++ % parts.size()];
  const std::string header = parts[next++ % parts.size()];
  script.add(id, header);
  for (; next < parts.size(); next++) script.add(parts[next]);

  rtmptest::FakeClock clock;
  // Every reading passes any poll interval (at most 127 × 32 ms), so the reader asks for its poll at once.
  clock.step = 1 << 13;
  RtmptTunnel tunnel(&clock, tarro::testing::scriptedRequests(script));
  tunnel.setIdlePollRequest([&] { tunnel.abort(); });
  if (tunnel.open("example.test", 80, secure)) {
    const std::string session = tunnel.session();
    check(!session.empty() && session.size() <= size_t(RtmptTunnel::kMaxSessionId));
    for (char c : session)
      check(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-');
    const uint8_t body[4] = {1, 2, 3, 4};
    for (int i = 0; i < 8 && !script.replies.empty(); i++) {
      if (size_t(tunnel.maxPipelined()) < tunnel.pendingReplies()) break;
      tunnel.sendRequest((options & 2) ? "/idle" : "/send", body, 4);
      check(tunnel.pendingReplies() <= size_t(tunnel.maxPipelined()) + 1);
    }
    uint8_t buffer[64];
    for (int i = 0; i < 256; i++) {
      const int32_t n = tunnel.read(buffer, sizeof buffer);
      check(n <= int32_t(sizeof buffer));
      if (n <= 0) break;
    }
  }
  tunnel.close();
  check(!tunnel.isOpen());
  return 0;
}
