// MouseClassImpl: this platform's cursor manager (cursor_manager.h), behind the static side of Mouse. Whether
// the pointer takes a cursor is the platform player's answer (CorePlayer::supportsCursor: no on the shell's
// player and a worker's, so every cursor request is ignored there); with cursor support the cursor setter
// checks its value against the five names and the chosen kind lives in the core player, where the views read
// it. Native cursors are never supported, and registered cursors are not kept.
#pragma once

#include <cstdint>

#include "player/core/avm/cursor_manager.h"

namespace korvex {
class ScriptObject;
}  // namespace korvex

namespace coreplayer {

class CorePlayer;

class MouseClassImpl final : public CursorManager {
 public:
  // The cursor names by kind: 0 "auto" (the player chooses; kept as -1 in the core player), then the kinds
  // 1 to 4 the views show.
  static constexpr const char* kCursorNames[] = {"auto", "arrow", "button", "hand", "ibeam"};
  static constexpr int32_t kCursorKinds = 5;

  // The support of the Mouse class object `owner` (its player's; none without a player).
  explicit MouseClassImpl(korvex::ScriptObject* owner);

  bool supportsCursor() const override;
  bool supportsNativeCursor() const override { return false; }
  void registerCursor(korvex::String*, MouseCursorDataObject*) override {}
  void unregisterCursor(korvex::String*) override {}
  // Without cursor support nothing changes and nothing is raised. Otherwise null raises TypeError 2007 and
  // a value other than the five names (compared exactly, letter case included) ArgumentError 2008, both
  // naming "cursor", and the kind stays; a name becomes the player's kind and its views show it at once.
  void setCursor(korvex::String* value) override;
  // A kind outside the names is reset to "auto".
  korvex::String* cursor() override;

 private:
  korvex::ScriptObject* owner_;
  CorePlayer* player_;
};

}  // namespace coreplayer
