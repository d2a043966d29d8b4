// The platform's own answers among the static getters of the script Capabilities class: printing and the
// kind of touch screen. A toplevel keeps one for its Capabilities class object, made on first use by its
// component factory (the toplevel's own, else the player's); the generic factory's comes from the event
// natives, whose definition replaces the core's weak maker (which makes none) whenever they are linked.
#pragma once

#include <memory>

namespace korvex {
class ClassClosure;
class String;
}  // namespace korvex

namespace coreplayer {

class PlatformCapabilities {
 public:
  PlatformCapabilities() = default;
  virtual ~PlatformCapabilities() = default;
  PlatformCapabilities(const PlatformCapabilities&) = delete;
  PlatformCapabilities& operator=(const PlatformCapabilities&) = delete;

  virtual bool hasPrinting() = 0;
  // "stylus", "finger" or "none".
  virtual korvex::String* touchscreenType() = 0;
};

// The platform capabilities of the Capabilities class object `owner`.
std::unique_ptr<PlatformCapabilities> createPlatformCapabilities(korvex::ClassClosure* owner);

}  // namespace coreplayer
