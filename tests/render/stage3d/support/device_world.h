// The device tests' world: the booted player of ScriptWorld, a recording device over a log, and `raised`,
// which runs a device call with the toplevel and answers the errorID it threw (-1 nothing) with the class.
#pragma once

#include <functional>
#include <memory>

#include "tests/render/stage3d/support/recording_device.h"
#include "tests/render/stage3d/support/script_world.h"

namespace stage3d_testing {

enum class Raised { kNothing, kError, kRangeError, kArgumentError };

struct RaisedError {
  int32_t id = -1;
  Raised cls = Raised::kNothing;
};

class DeviceWorld : public ScriptWorld {
 protected:
  // The id and class of what `call` raised through the toplevel.
  RaisedError raised(const std::function<void(korvex::Toplevel*)>& call) {
    RaisedError r;
    player->enter([&] {
      r.id = errorOf([&] { call(toplevel); });
      if (r.id < 0 || !korvex::isObject(thrown)) return;
      auto is = [&](int32_t index) { return toplevel->builtinClass(index)->isType(thrown); };
      r.cls = is(korvex::kRangeErrorClassIndex)      ? Raised::kRangeError
              : is(korvex::kArgumentErrorClassIndex) ? Raised::kArgumentError
                                                     : Raised::kError;
    });
    return r;
  }
  int32_t raisedId(const std::function<void(korvex::Toplevel*)>& call) { return raised(call).id; }
  // Runs inside the player's entry.
  void inPlayer(const std::function<void()>& f) { player->enter(f); }

  Log log;
};

}  // namespace stage3d_testing
