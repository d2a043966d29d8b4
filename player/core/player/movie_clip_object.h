// MovieClipScriptObject: the legacy script object a timeline owns. Every movie gets one when it is attached
// to its player (`ScriptPlayer::attachToCorePlayer`), and every clip timeline of legacy content when it is
// placed; the timeline keeps it alive (its tracer hands it to the player). The object is a legacy
// `ScriptObject` whose display node and movie are the timeline's at the moment they are asked for, so it
// follows the timeline as its node is placed and replaced. It refers to the timeline weakly: once the
// timeline is gone the object answers neither, like a detached clip object.
#pragma once

#include "legacy/object/script_object.h"
#include "vm/gc/gc_member.h"

namespace coreplayer {

class ScriptThread;

class MovieClipScriptObject final : public ScriptObject {
 public:
  static MovieClipScriptObject* make(QZgc::GC* gc, ScriptThread* timeline);
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  SObject* getDisplayObject() const override;
  // The timeline, and its root movie (the movie itself for a movie's own object).
  ScriptThread* clipTimeline() const override { return timeline_.get(); }
  ScriptPlayer* clipMovie() const override;
  // The timeline, null once it went away.
  ScriptThread* timeline() const { return timeline_.get(); }

 private:
  MovieClipScriptObject() = default;
  QZgc::GCWeak<ScriptThread> timeline_;
};

}  // namespace coreplayer
