// The native objects of the stage web view classes as the platform library's tables size them.
// Header-only: every executable that runs the platform library sizes them.
// StageWebViewObject: a StageWebView: the client through which its platform web view reports (made by
// `init`), the platform web view (none before `init`, when the platform cannot make one, and after
// teardown; it deletes itself when closed), the sprite that stands for it on the stage, the pending teardown
// timer after `dispose` (a one-shot callback timer of the player's timer list) and the disposed flag.
// StageWebViewImplObject: that sprite (only native code makes one), with its way back to the StageWebView
// while the StageWebView has it on a stage; it follows the stage's view.
#pragma once

#include <memory>

#include "natives/display/sprite_object.h"
#include "natives/events/event_dispatcher_object.h"
#include "platform/ios/glue/platform_web_view.h"
#include "platform/ios/glue/player_callback_timer.h"
#include "vm/gc/gc_member.h"

namespace coreplayer {

class StageWebViewObject;

class StageWebViewImplObject : public SpriteObject {
 public:
  StageWebViewImplObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : SpriteObject(vtable, delegate) {}
  ~StageWebViewImplObject() override { webView = nullptr; }
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;
  // The web view keeps its place over the stage when the stage's view changes (size, scale, rotation).
  void followStageView() override;

  QZgc::RCMember<StageWebViewObject> webView;
};

class StageWebViewObject : public EventDispatcherObject {
 public:
  StageWebViewObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : EventDispatcherObject(vtable, delegate) {}
  ~StageWebViewObject() override {
    if (PlayerCallbackTimer* timer = disposeTimer) {
      timer->function = nullptr;
      timer->argument = 0;
      timer->holder = nullptr;
      disposeTimer = nullptr;
    }
    // Closing stops the reports before anything else, so nothing reaches this dying object.
    if (PlatformWebView* view = platformView) {
      platformView = nullptr;
      view->close();
    }
    impl = nullptr;
    client.reset();
  }
  bool gcTrace(QZgc::GC* gc, size_t cursor) override {
    EventDispatcherObject::gcTrace(gc, cursor);
    impl.trace(gc);
    return false;
  }

  std::unique_ptr<CoreWebViewClient> client;
  PlatformWebView* platformView = nullptr;
  QZgc::RCMember<StageWebViewImplObject> impl;
  // The pending teardown after `dispose` (the player's timer list owns it), none when there is none.
  PlayerCallbackTimer* disposeTimer = nullptr;
  int32_t disposeTimerId = 0;
  bool disposed = false;
};

inline void StageWebViewImplObject::followStageView() {
  if (StageWebViewObject* owner = webView; owner && owner->platformView) owner->platformView->updateFrame();
}

inline bool StageWebViewImplObject::gcTrace(QZgc::GC* gc, size_t cursor) {
  SpriteObject::gcTrace(gc, cursor);
  webView.trace(gc);
  return false;
}

}  // namespace coreplayer
