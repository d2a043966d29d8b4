// The native objects of the stage text classes as the platform library's tables size them. Header-only:
// every executable that runs the platform library sizes them.
// StageTextInitOptionsObject: the settings a stage text is made with (one flag, multi-line input).
// StageTextObject: a StageText: its sprite in the display list (`impl`, a StageTextImpl), the platform text
// behind it (`native`; none before `init` and after `dispose`, which every native but three takes as
// disposed), the last accepted viewport's edges in stage pixels (134217727 each while unset) and its
// multi-line flag. A StageText is made only in the primordial player (IllegalOperationError 3731).
// StageTextImplObject: the sprite that stands for a StageText in the display list (only native code makes
// one), with its way back to the StageText (none once that was disposed). It follows the stage's view (the
// platform text is laid out again at the same viewport) and its StageText reports the pointer taking the
// focus away.
#pragma once

#include <memory>

#include "natives/display/sprite_object.h"
#include "natives/events/event_dispatcher_object.h"
#include "vm/core/script_object.h"
#include "vm/gc/gc_member.h"

namespace coreplayer {

class StageTextInitOptionsObject : public korvex::ScriptObject {
 public:
  StageTextInitOptionsObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : ScriptObject(vtable, delegate) {}

  bool multiline = false;
};

// The platform half a StageText owns (stage_text_natives.cpp).
class StageTextNative {
 public:
  virtual ~StageTextNative() = default;
  // The stage's view was recomputed: the platform text is laid out again at the same viewport.
  virtual void followStageView() {}
};

class StageTextObject;

class StageTextImplObject : public SpriteObject {
 public:
  StageTextImplObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : SpriteObject(vtable, delegate) {
    setFlag(kFollowsStageView, true);
  }
  ~StageTextImplObject() override;
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;
  void followStageView() override;
  EventDispatcherObject* focusChangeReporter() override;

  QZgc::RCMember<StageTextObject> stageText;
};

class StageTextObject : public EventDispatcherObject {
 public:
  static constexpr double kNotSet = 134217727.0;

  StageTextObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : EventDispatcherObject(vtable, delegate) {}
  ~StageTextObject() override {
    native.reset();
    impl = nullptr;
  }
  bool gcTrace(QZgc::GC* gc, size_t cursor) override {
    EventDispatcherObject::gcTrace(gc, cursor);
    impl.trace(gc);
    return false;
  }

  QZgc::RCMember<StageTextImplObject> impl;
  std::unique_ptr<StageTextNative> native;
  double viewLeft = kNotSet, viewTop = kNotSet, viewRight = kNotSet, viewBottom = kNotSet;
  bool multiline = false;
};

inline StageTextImplObject::~StageTextImplObject() {
  stageText = nullptr;
}

inline void StageTextImplObject::followStageView() {
  if (StageTextObject* owner = stageText; owner && owner->native) owner->native->followStageView();
}

inline EventDispatcherObject* StageTextImplObject::focusChangeReporter() {
  if (StageTextObject* owner = stageText) return owner;
  return this;
}

inline bool StageTextImplObject::gcTrace(QZgc::GC* gc, size_t cursor) {
  SpriteObject::gcTrace(gc, cursor);
  stageText.trace(gc);
  return false;
}

}  // namespace coreplayer
