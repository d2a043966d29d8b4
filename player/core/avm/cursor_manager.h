// The cursor manager behind the static side of the script Mouse class: whether the pointer takes a cursor,
// the cursor's name and its setter, and the registered cursors. A toplevel keeps one for its Mouse class
// object, made on first use by its component factory (the toplevel's own, else the player's); the generic
// factory's comes from the display natives, whose definition replaces the core's weak maker (which makes
// none) whenever they are linked.
#pragma once

#include <memory>

namespace korvex {
class ClassClosure;
class String;
}  // namespace korvex

namespace coreplayer {

class MouseCursorDataObject;

class CursorManager {
 public:
  CursorManager() = default;
  virtual ~CursorManager() = default;
  CursorManager(const CursorManager&) = delete;
  CursorManager& operator=(const CursorManager&) = delete;

  virtual bool supportsCursor() const = 0;
  virtual bool supportsNativeCursor() const = 0;
  virtual void registerCursor(korvex::String* name, MouseCursorDataObject* cursor) = 0;
  virtual void unregisterCursor(korvex::String* name) = 0;
  virtual void setCursor(korvex::String* value) = 0;
  // The cursor's name; null without cursor support.
  virtual korvex::String* cursor() = 0;
};

// The cursor manager of the Mouse class object `owner`.
std::unique_ptr<CursorManager> createCursorManager(korvex::ClassClosure* owner);

}  // namespace coreplayer
