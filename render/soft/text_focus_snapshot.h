// The window's snapshot of the focused text field, taken while a timeline seeks: a text field that the seek
// recreates at the focused node's depth under the same variable name takes over the field's selection,
// scroll positions and state, so that seeking does not reset what the user was typing into. The window
// takes and empties the snapshot (Window::saveTextFocus, Window::clearTextFocus); the text field restores
// from it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace coreplayer {

struct TextFocusSnapshot {
  std::optional<std::string> variableName;  // none: the snapshot is empty and restores nothing
  int32_t depth = 0;
  int32_t selectionStart = 0;  // the field's 64-bit positions truncated to 32 bits
  int32_t selectionEnd = 0;
  int32_t horizontalScroll = 0;
  int32_t verticalScroll = 0;
  uint8_t state = 0;

  bool empty() const { return !variableName; }
  // A field at `depth` named `name` takes the snapshot over: the same depth and the same variable name,
  // letters compared without regard to ASCII case.
  bool matches(int32_t fieldDepth, const char* name) const;
};

}  // namespace coreplayer
