// InteractiveObject: the native half of display objects that take input: the tab order and focus settings,
// the soft keyboard, the legacy flags that sprites, clips and buttons keep on their timeline's legacy
// object, and the bridge through which the platform's text input reaches a script IME client (an IIMEClient
// that an "imeStartComposition" listener handed the View). The flag bits it reads (mouseEnabled,
// doubleClickEnabled, needsSoftKeyboard) are DisplayObject's. The natives are interactive_natives.cpp's, the
// bridge ime_bridge.cpp's.
#pragma once

#include <cstdint>
#include <string>

#include "natives/display/display_object.h"
#include "player/movie/geom/srect.h"
#include "player/movie/node/sobject.h"
#include "vm/core/inline_hashtable.h"

namespace coreplayer {

class View;

class InteractiveObject : public DisplayObject {
 public:
  InteractiveObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : DisplayObject(vtable, delegate) {}

  // ---- virtual operations, in slot order after DisplayObject's: the text input, then the IME bridge. Each
  // works through the window and View of the object (the main display list's when it has none of its own)
  // and answers as for a failure without them or without a script client; an exception the client throws
  // is dropped and also answers as a failure.
  // A "textInput" TextEvent (bubbling, cancelable) with the text; false while another one of these runs.
  virtual bool dispatchTextInput(korvex::String* text);
  // Nothing while the platform holds the composition. Without a client, "imeStartComposition" asks for one
  // first; still without one, the platform's IME is switched off.
  virtual void imeUpdateComposition(korvex::String* text, int32_t start, int32_t end);
  // The client confirms, then "textInput" carries the text; the View forgets the client afterwards.
  virtual void imeConfirmComposition(korvex::String* text, bool preserveSelection);
  virtual bool imeGetTextBounds(int32_t start, int32_t end, SRECT* bounds);
  // 0 <= start < end; -1 and -1 after an exception.
  virtual bool imeGetCompositionRange(int32_t* start, int32_t* end);
  virtual bool imeIsVerticalLayout();
  // low and high are the smaller and the larger of the anchor and the active index; true when
  // high >= low >= 0. `hasClient` tells whether a client answered.
  virtual bool imeGetSelection(int32_t* low, int32_t* high, bool* hasClient);
  virtual void imeSelectRange(int32_t anchor, int32_t active);
  // True with a non-empty text; otherwise the View forgets the client.
  virtual bool imeGetTextInRange(int32_t start, int32_t end, std::u16string* text);
  virtual bool imeHasStartListener();
  // Whether the object is in the tab order while no script set its "tabEnabled" (a text field answers by
  // its type).
  virtual bool defaultTabEnabled() { return false; }

  // ---- for other natives
  // The legacy flags of Sprite, SimpleButton and MovieClip: 0 "useHandCursor", 1 "enabled", 2 "trackAsMenu",
  // 3 "tabEnabled", stored as legacy Booleans on the legacy object of the node's timeline (made when it has
  // none). Nothing is stored for a node without a timeline.
  enum LegacyFlag : int32_t { kUseHandCursor = 0, kEnabled = 1, kTrackAsMenu = 2, kTabEnabled = 3 };
  static void setLegacyFlag(InteractiveObject* object, LegacyFlag which, bool value);
  // The View of the object's window (else of the main display list); null without one.
  View* view();

  korvex::ScriptObject* accessibilityImplementation() const { return accessibilityImplementation_.get(); }
  void setAccessibilityImplementation(korvex::ScriptObject* value) { accessibilityImplementation_ = value; }

  bool gcTrace(QZgc::GC* gc, size_t cursor) override {
    DisplayObject::gcTrace(gc, cursor);
    accessibilityImplementation_.trace(gc);
    graphics_.trace(gc);
    frameScripts_.trace(gc);
    for (auto& s : buttonStates_) s.trace(gc);
    shownState_.trace(gc);
    return false;
  }

 protected:
  // The members of the subclasses (a sprite's Graphics, a movie clip's frame scripts and deferred seek, a
  // button's states). InteractiveObject's script slots follow its native part, so a native subclass can add
  // no member of its own (it would lie over those slots): each keeps its state here.
  QZgc::RCMember<korvex::ScriptObject> graphics_;
  QZgc::GCMember<korvex::HeapHashtable> frameScripts_;
  int32_t pendingFrame_ = -1;
  bool playAfterPendingFrame_ = false;
  bool inFrameScripts_ = false;
  bool playing_ = false;
  QZgc::RCMember<korvex::ScriptObject> buttonStates_[4];
  QZgc::GCMember<SObject> shownState_;

 private:
  QZgc::RCMember<korvex::ScriptObject> accessibilityImplementation_;
};

class InteractiveObjectClass : public korvex::ClassClosure {
 public:
  explicit InteractiveObjectClass(korvex::VTable* cvtable) : korvex::ClassClosure(cvtable) {}
};

}  // namespace coreplayer
