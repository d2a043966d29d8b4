// The class glue of the StageWebView instance object, as the platform library's generated tables see it:
// construction runs the web view's checks when its natives are linked (a program without them makes a
// plain, unusable instance).
#pragma once

#include "natives/events/events_glue.h"
#include "natives/instance_glue.h"
#include "platform/services/webview/stage_web_view_objects.h"
#include "vm/exec/class_glue.h"

namespace coreplayer {
// Only in a root player (IllegalOperationError 3731), and only for code holding the "html" permission.
[[gnu::weak]] korvex::ScriptObject* createStageWebViewInstance(korvex::ScriptObject* classObject);
}  // namespace coreplayer

namespace korvex {

template <>
inline ScriptObject* createNativeInstance<coreplayer::StageWebViewObject>(ScriptObject* classObject) {
  CreateInstanceProc real = &coreplayer::createStageWebViewInstance;
  return real ? real(classObject) : createInstanceOf<coreplayer::StageWebViewObject>(classObject);
}

}  // namespace korvex
