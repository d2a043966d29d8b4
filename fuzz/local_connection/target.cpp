// Treats arbitrary bytes as a local-connection segment written by another process: the first byte picks
// where they land (the message header and slot, or the name table), and every operation of the protocol
// then runs over it. Checks that nothing reads or writes outside the segment and that pointers handed out
// stay inside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "player/core/net/local_connection_segment.h"
#include "vm/gc/fixed_malloc.h"

namespace {

class Platform : public coreplayer::LocalConnectionPlatform {
 public:
  bool lock() override { return true; }
  void unlock() override {}
  int32_t clock() override { return now; }
  int32_t timeout() override { return 300; }
  int32_t now = 1000;
};

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using coreplayer::LocalConnectionSegment;
  if (size < 1) return 0;
  std::vector<uint8_t> memory(LocalConnectionSegment::kSegmentSize, 0);
  size_t at = (data[0] & 1) ? LocalConnectionSegment::kTableOffset : 0;
  size_t n = std::min(size - 1, memory.size() - at);
  std::memcpy(memory.data() + at, data + 1, n);
  if (data[0] & 2)
    std::memset(memory.data() + at + n, 'A', memory.size() - at - n);  // no NUL after the bytes
  Platform platform;
  LocalConnectionSegment segment(&platform);
  segment.attach(memory.data(), false);
  const uint8_t* begin = memory.data();
  const uint8_t* end = begin + memory.size();

  segment.isReady();
  int32_t count = 0;
  const char** names =
      segment.listNames(&count, (data[0] & 4) ? "a" : nullptr, (data[0] & 8) ? "b" : nullptr);
  for (int32_t i = 0; i < count; i++) {
    auto* p = reinterpret_cast<const uint8_t*>(names[i]);
    check(p >= begin && p < end);
  }
  QZgc::systemFree(names);
  char target[1024];
  if (segment.readTargetName(target, sizeof target)) check(std::strlen(target) < sizeof target);
  const uint8_t* message = nullptr;
  uint32_t length = 0;
  if (segment.peekMessage(&message, &length)) check(message >= begin && message + length <= end);
  for (int32_t kind = 0; kind < 6; kind++) {
    segment.registrationVersion("a", kind);
    segment.findRegistration(target, kind);
  }
  segment.addName("new:name", 1, 2, '3');
  segment.removeName("a", 3);
  const uint8_t msg[] = {2, 0, 1, 'a', 'x'};
  segment.sendMessage(msg, sizeof msg, 10, 3, 1);
  platform.now += 100000;
  segment.expireMessage();
  // After the table is well formed again, a new registration must be found.
  segment.attach(memory.data(), true);
  check(segment.addName("a", 1, 1, '3') && segment.registrationVersion("a", 3) == 3);
  return 0;
}
