// Input script parser on arbitrary bytes: a script parses within its caps (frames in order, fingers and
// numbers in range) or fails with a line-numbered message; never a crash, a hang or unbounded memory.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/host/drivers/input_script.h"

using host::drivers::InputScript;
using host::drivers::ScriptEvent;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InputScript script;
  std::string error;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!script.parse(text, &error)) {
    if (error.rfind("input script line ", 0) != 0 || !script.empty()) std::abort();
    return 0;
  }
  if (script.events().size() > InputScript::kMaxEvents) std::abort();
  uint64_t frame = 0;
  for (const ScriptEvent& e : script.events()) {
    if (e.frame < frame || e.frame > InputScript::kMaxFrame || e.line < 1) std::abort();
    frame = e.frame;
    if (e.kind == ScriptEvent::Kind::kPointer && (e.finger < 1 || e.finger > InputScript::kMaxFinger ||
                                                  !(std::fabs(e.x) <= InputScript::kMaxCoordinate) ||
                                                  !(std::fabs(e.y) <= InputScript::kMaxCoordinate))) {
      std::abort();
    }
    if (e.kind == ScriptEvent::Kind::kKey && (e.keyCode < 0 || e.keyCode > InputScript::kMaxKeyCode))
      std::abort();
  }
  return 0;
}
