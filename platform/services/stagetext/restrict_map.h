// The character filter of a stage text input: a bit per UTF-16 code unit (8192 bytes), built from the
// script's restrict pattern. A caret at the start allows everything but what follows; later carets switch
// between adding and removing; a hyphen makes a range from the last single unit; a backslash escapes the
// next unit. An empty pattern builds no map and so allows nothing; a map whose allocation failed allows
// nothing either. Holding no RestrictMap at all is how a field says "no pattern, everything passes".
#pragma once

#include <cstdint>
#include <memory>

namespace coreplayer {
class VexilString16;
}

namespace stagetext {

class RestrictMap {
 public:
  static constexpr uint32_t kMapSize = 8192;

  // `units` up to `length` units or the first zero unit, whichever comes first.
  RestrictMap(const char16_t* units, uint32_t length, bool enabled);
  RestrictMap(const coreplayer::VexilString16& pattern, bool enabled);

  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  bool hasMap() const { return map_ != nullptr; }

  // Every unit passes a disabled filter; with `ignoreCase` an ASCII letter is retried in its other case.
  bool isCharAvailable(char16_t unit, bool ignoreCase) const;
  void setCode(char16_t unit, bool on);
  void setAll(bool on);

  // While one lives, building a map fails as if memory had run out.
  class FailAllocationsForTesting {
   public:
    FailAllocationsForTesting();
    ~FailAllocationsForTesting();
    FailAllocationsForTesting(const FailAllocationsForTesting&) = delete;
    FailAllocationsForTesting& operator=(const FailAllocationsForTesting&) = delete;
  };

 private:
  std::unique_ptr<uint8_t[]> map_;
  bool enabled_;
};

}  // namespace stagetext
