// The headless driver: the script's events wait for the frame they name; each shown frame posts the events
// that became due, so they reach the program on the loop's next turn, outside the frame path and before the
// virtual clock moves on.
#include "platform/host/drivers/headless_driver.h"

#include <algorithm>

#include "platform/host/clock.h"

namespace host::drivers {

HeadlessDriver::HeadlessDriver(RunLoop& loop, bool virtualClock) : Driver(loop) {
  if (virtualClock && !VirtualClock::enabled()) {
    VirtualClock::enable(0);
    ownsClock_ = true;
  }
}

HeadlessDriver::~HeadlessDriver() {
  if (ownsClock_) VirtualClock::disable();
}

void HeadlessDriver::setScript(InputScript script) {
  script_ = std::move(script);
  next_ = 0;
}

void HeadlessDriver::frameShown(uint64_t index) {
  if (ending()) return;
  deliverDue(index);
  Driver::frameShown(index);
}

void HeadlessDriver::deliverDue(uint64_t index) {
  const std::vector<ScriptEvent>& all = script_.events();
  size_t end = next_;
  while (end < all.size() && all[end].frame <= index) ++end;
  if (end == next_) return;
  std::vector<ScriptEvent> due(all.begin() + static_cast<ptrdiff_t>(next_),
                               all.begin() + static_cast<ptrdiff_t>(end));
  next_ = end;
  loop().post([this, due = std::move(due)] {
    std::vector<PointerEvent> batch;
    uint64_t batchFrame = 0;
    auto flush = [&] {
      if (!batch.empty()) deliverPointers(std::move(batch));
      batch.clear();
    };
    for (const ScriptEvent& event : due) {
      if (event.kind == ScriptEvent::Kind::kPointer) {
        // One batch holds one frame's lines of one phase, each finger once.
        bool sameFinger = std::any_of(batch.begin(), batch.end(),
                                      [&](const PointerEvent& p) { return p.finger == event.finger; });
        if (!batch.empty() &&
            (batch.front().phase != event.phase || sameFinger || batchFrame != event.frame)) {
          flush();
        }
        batchFrame = event.frame;
        PointerEvent pointer;
        pointer.finger = event.finger;
        pointer.phase = event.phase;
        pointer.x = event.x;
        pointer.y = event.y;
        batch.push_back(pointer);
        continue;
      }
      flush();
      if (event.kind == ScriptEvent::Kind::kKey) {
        KeyEvent key;
        key.down = event.keyDown;
        key.code = event.keyCode;
        deliverKey(key);
      } else if (event.kind == ScriptEvent::Kind::kSystem) {
        deliverSystem(event);
      } else {
        endRun(EndReason::kTerminate);
        return;
      }
    }
    flush();
  });
}

EndReason HeadlessDriver::run() {
  beginRun();
  loop().run();
  return finishRun();
}

}  // namespace host::drivers
