// Clip-action records from a PlaceObject tag: the first byte picks the version (below 6: 16-bit flags) and
// the event, the rest is the clip actions. Every event is dispatched and every record start is asked for;
// the walk must stay inside the bytes whatever the sizes say.
#include <cstddef>
#include <cstdint>

#include "player/core/legacy/clip_actions.h"

namespace {

class Sink : public coreplayer::ClipActionSink {
 public:
  Sink(const uint8_t* begin, const uint8_t* end) : begin_(begin), end_(end) {}
  bool queueClipActions(int32_t, const uint8_t* actions, int32_t, int32_t length) override {
    if (actions < begin_ || length < 0 || actions + length > end_) __builtin_trap();
    return true;
  }
  void requestQuit() override {}

 private:
  const uint8_t* begin_;
  const uint8_t* end_;
};

int owner;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 1 << 16) return 0;
  const int32_t version = data[0] & 0x80 ? 6 : 5;
  const uint8_t key = data[1];
  const uint8_t* body = data + 2;
  const auto length = static_cast<int32_t>(size - 2);
  coreplayer::ClipActions actions;
  actions.setMovie(&owner);
  actions.addFromTag(body, length, 0, version, nullptr);
  Sink sink(body, body + length);
  for (uint32_t event = 1; event <= coreplayer::kClipEventLoadStart; event <<= 1) {
    actions.dispatch(event, key, data[0] & 1, sink);
  }
  actions.ownsAction(body + (data[0] & 0x3F) % (length + 1), -1, sink);
  return 0;
}
