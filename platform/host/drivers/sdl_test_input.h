// Window events for the end-to-end tests of windowed runs: after frame K has been shown, the input script's
// events of frame K become the window system's own events (finger 1 as the left mouse button and mouse
// motion, keys by their usage codes, "terminate" as the window's close), pushed into its queue, so that they
// take the windowed driver's whole path. Only the main program's windowed path uses this, when the
// environment names a script (kSdlTestInputVariable); it is a test hook, not an input method.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "platform/host/drivers/input_script.h"

namespace host::drivers {

inline constexpr const char* kSdlTestInputVariable = "TARRO_TEST_SDL_INPUT";

class SdlTestInput {
 public:
  // `scale` is the window's pixels per view point (the script's coordinates are points).
  SdlTestInput(InputScript script, double scale) : script_(std::move(script)), scale_(scale) {}

  // Pushes the events of frame `index` (and any earlier ones not yet pushed); fingers other than 1 and the
  // system's events are skipped.
  void frameShown(uint64_t index);

 private:
  InputScript script_;
  double scale_;
  size_t next_ = 0;
};

}  // namespace host::drivers
