// Telemetry's class object: the class has static members only (its natives reach the player's telemetry
// through the core); instances, which play no part, are plain objects. Header-only: the platform library's
// tables size it in every executable.
#pragma once

#include "vm/core/class_closure.h"

namespace coreplayer {

class TelemetryClass : public korvex::ClassClosure {
 public:
  explicit TelemetryClass(korvex::VTable* cvtable) : korvex::ClassClosure(cvtable) {}
};

}  // namespace coreplayer
