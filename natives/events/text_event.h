// TextEventObject: the native half of TextEvent and of the subclasses that have none of their own (DataEvent,
// ErrorEvent, IMEEvent, IOErrorEvent, UncaughtErrorEvent, SecurityErrorEvent, AsyncErrorEvent,
// SQLErrorEvent). Beyond the event it carries an owned copy of the key record of the key press that produced
// a text input; the text itself is a script slot of the class. The text builders attach the record
// (typed_event_builders).
#pragma once

#include "natives/events/event_object.h"
#include "player/core/player/key_codes.h"

namespace coreplayer {

class TextEventObject : public EventObject {
 public:
  TextEventObject(korvex::VTable* vtable, korvex::ScriptObject* delegate) : EventObject(vtable, delegate) {}
  ~TextEventObject() override;

  // Replaces the carried record with a copy of `key` (null: none). The copy never keeps the security
  // context: the record is the player's, the context held by the player that holds the key.
  void copyNativeData(const VexilKey* key);
  const VexilKey* keyRecord() const { return key_; }

 private:
  VexilKey* key_ = nullptr;  // owned, from the system allocator
};

}  // namespace coreplayer
