// A movie clip's frame scripts and seeks over its node's timeline. The frame loop asks whether the current
// frame has a script and runs it; a seek made while one of the clip's frame scripts runs is only recorded
// and carried out once the script returned (runPendingGoto), so the script finishes on the frame it began.
// From version 10 on, the frame scripts that a seek queued run at once.
#include "natives/display/sprite_object.h"
#include "natives/events/event_dispatch.h"
#include "player/core/avm/player_avm_core.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/script_player.h"
#include "player/movie/timeline/script_thread.h"
#include "vm/core/exceptions.h"

namespace coreplayer {

namespace {

// The version from which a seek runs the frame scripts it queued before it returns.
constexpr uint32_t kImmediateScriptsVersion = 10;

}  // namespace

MovieClipObject::~MovieClipObject() {
  frameScripts_ = nullptr;
}

korvex::Atom MovieClipObject::frameScriptAt(int32_t frame) {
  if (frame < 0 || !frameScripts_) return korvex::kUndefinedAtom;
  return frameScripts_->get(korvex::intToAtom(frame));
}

bool MovieClipObject::hasFrameScript(int32_t frame) {
  const korvex::Atom script = frameScriptAt(frame);
  return korvex::isObject(script) && !korvex::isNull(script);
}

bool MovieClipObject::hasFrameScriptForCurrentFrame() {
  ScriptThread* t = node() ? node()->timeline() : nullptr;
  return t && hasFrameScript(t->currentFrame);
}

void MovieClipObject::setFrameScript(int32_t frame, korvex::Atom function) {
  if (!frameScripts_) frameScripts_ = korvex::HeapHashtable::create(core()->gc(), 2);
  frameScripts_->add(korvex::intToAtom(frame), function, toplevel());
}

void MovieClipObject::runFrameScript(int32_t frame) {
  const korvex::Atom script = frameScriptAt(frame);
  if (!korvex::isObject(script) || korvex::isNull(script)) return;
  auto* core = static_cast<PlayerAvmCore*>(this->core());
  inFrameScripts_ = true;
  korvex::ExceptionFrame guard(core, korvex::ExceptionFrame::kReportUncaught);
  try {
    korvex::Atom argv[1] = {toAtom()};
    reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(script))->call(0, argv);
    guard.endTry();
    inFrameScripts_ = false;
  } catch (const korvex::ScriptThrow& thrown) {
    guard.beginCatch();
    inFrameScripts_ = false;
    if (ScriptThread* t = node() ? node()->timeline() : nullptr) t->stopPlaying();
    playing_ = false;
    core->reportUncaughtExceptionFrom(thrown.exception, this);
  }
}

void MovieClipObject::seek(int32_t frame, bool play) {
  ScriptThread* t = node() ? node()->timeline() : nullptr;
  if (!t) return;
  if (inFrameScripts_) {
    // A later seek of the same script replaces an earlier one.
    pendingFrame_ = frame;
    playAfterPendingFrame_ = play;
    return;
  }
  const int32_t before = t->currentFrame;
  t->gotoFrameAndStop(frame);
  if (play) {
    t->play(false);
    playing_ = true;
  } else {
    playing_ = false;
  }
  // The seek entered its frame without the timeline's frame notice: the frame's script is queued here. A
  // seek to the frame the clip shows enters nothing (so a script that seeks to its own frame runs once).
  auto* core = static_cast<PlayerAvmCore*>(this->core());
  if (t->currentFrame == before) return;
  if (hasFrameScriptForCurrentFrame()) core->queueForFrameScript(node());
  ScriptPlayer* movie = t->rootMovie.get();
  if (movie && movie->getSwfVersion() >= kImmediateScriptsVersion) core->executeQueued();
}

void MovieClipObject::runPendingGoto() {
  if (pendingFrame_ == -1) return;
  const int32_t frame = pendingFrame_;
  pendingFrame_ = -1;
  seek(frame, playAfterPendingFrame_);
}

}  // namespace coreplayer
