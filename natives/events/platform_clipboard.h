// PlatformClipboard: the platform's clipboard object behind a script Clipboard, over the process's
// pasteboards (platform/host/ui/pasteboard.h). The runtime knows one format on this platform, plain text,
// named "tarro:text"; every other format is absent: its getters answer null (an object reference
// undefined) and its setters change nothing. A private clipboard uses a pasteboard of its own, made with a
// unique name and removed with the clipboard, which never empties or removes the general one.
//
// A handler registered for "tarro:text" is run before the text is read, but only when the reading thread
// is outside the player (script calls of getString never run it): the player is entered for it and a
// script exception it throws is dropped. The clipboard holds the handler strongly while it is registered.
// Made, used and destroyed on the player thread.
#pragma once

#include <memory>

#include "player/core/player/clipboard_peer.h"

namespace host::ui {
class Pasteboard;
}

namespace coreplayer {

class HeldObject;

inline constexpr const char kClipboardTextFormat[] = "tarro:text";

class PlatformClipboard final : public ClipboardPeer {
 public:
  // The clipboard of the script object `owner`: the general pasteboard, or with `privateBoard` a new one.
  PlatformClipboard(korvex::ScriptObject* owner, bool privateBoard);
  ~PlatformClipboard() override;

  // A new Array holding "tarro:text" when the pasteboard holds text, else empty.
  korvex::ArrayObject* formats() override;
  // Sets the text of its own pasteboard to "" (a private clipboard leaves the general one alone).
  void clear() override;
  // Sets the text to "" for a format beginning with "tarro:text"; ignores any other.
  void clearData(korvex::String* format) override;

  // The text ("" when the pasteboard holds none), after the deferred handler where it may run.
  korvex::String* getString() override;
  // The caller refused a null text already.
  void putString(korvex::String* text) override;
  // Stores the handler for a format beginning with "tarro:text" (replacing an earlier one); ignores others.
  void setHandler(korvex::String* format, korvex::ScriptObject* handler) override;
  // Runs the deferred handler when there is one, the player is not closing and this thread is outside it.
  void runDeferredHandler();
  korvex::ScriptObject* handler() const { return handler_; }

  // The other formats are absent: the base class's getters answer nothing and its setters keep nothing.

  const std::shared_ptr<host::ui::Pasteboard>& pasteboard() const { return pasteboard_; }
  bool isPrivate() const { return private_; }

 private:
  korvex::ScriptObject* owner_;
  bool private_;
  std::shared_ptr<host::ui::Pasteboard> pasteboard_;
  korvex::ScriptObject* handler_ = nullptr;
  std::unique_ptr<HeldObject> heldHandler_;
};

}  // namespace coreplayer
