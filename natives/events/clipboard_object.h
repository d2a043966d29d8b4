// A script Clipboard: an event dispatcher over its platform clipboard (player/core/player/clipboard_peer.h),
// made through the player's component factory when the object is made. A Clipboard of a script is
// private (exempt from the access rules); the general clipboard's object gets the general platform
// clipboard in place of its own (clipboard_natives.cpp).
#pragma once

#include <memory>

#include "natives/events/event_dispatcher_object.h"
#include "player/core/player/clipboard_peer.h"

namespace coreplayer {

class CorePlayer;

class ClipboardObject : public EventDispatcherObject {
 public:
  ClipboardObject(korvex::VTable* vtable, korvex::ScriptObject* delegate);
  // Lets the platform clipboard release its deferred data first (unless the player is going).
  ~ClipboardObject() override;

  ClipboardPeer* peer() const { return peer_.get(); }
  void setPeer(std::unique_ptr<ClipboardPeer> peer) { peer_ = std::move(peer); }
  // Set by the script half while a data handler stores its data: writes are then allowed.
  bool handlerStoresData = false;

 private:
  CorePlayer* player_;  // the player outlives its objects
  std::unique_ptr<ClipboardPeer> peer_;
};

}  // namespace coreplayer
