// Names of the pointer phases, for logs and test messages.
#include "platform/host/drivers/pointer_event.h"

namespace host::drivers {

const char* pointerPhaseName(PointerPhase phase) {
  switch (phase) {
    case PointerPhase::kBegan:
      return "began";
    case PointerPhase::kMoved:
      return "moved";
    case PointerPhase::kEnded:
      return "ended";
    case PointerPhase::kCancelled:
      return "cancelled";
  }
  return "?";
}

}  // namespace host::drivers
