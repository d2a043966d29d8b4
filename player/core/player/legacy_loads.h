// What the first engine's loads carry through the URL request queue and the loader: the data object a
// variables or XML load answers to (`LegacyLoadTarget`), and the movie-clip loader's record of one load
// (`LoadListenerRecord`), which tells the loader's listeners how the load goes. Both hold their script
// objects for the collector for as long as the request or its load lives. Player thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "legacy/object/script_object.h"
#include "player/core/player/url_request.h"
#include "vm/gc/gc_root.h"

namespace coreplayer {

class CorePlayer;

// A LoadVars or XML object that a request loads into or sends from. One holder per object and player: two
// requests for the same object name the same target, so the queue collapses them.
class LegacyLoadTarget final : public UrlTargetObject, public QZgc::GCRoot {
 public:
  // The holder of `object` (made on first use); null without an object.
  static std::shared_ptr<LegacyLoadTarget> of(CorePlayer* player, ScriptObject* object);
  ~LegacyLoadTarget() override;
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;
  bool isDataObject() const override { return true; }
  ScriptObject* object() const { return object_; }

 private:
  LegacyLoadTarget(CorePlayer* player, ScriptObject* object);
  CorePlayer* player_;
  ScriptObject* object_;
};

// A movie-clip loader's record of one load: the target path (or the level), the loader whose listeners
// hear the events, and whether the load has started or completed.
class LoadListenerRecord final : public UrlLoadListener, public QZgc::GCRoot {
 public:
  explicit LoadListenerRecord(QZgc::GC* gc) : QZgc::GCRoot(gc, true) {}
  ~LoadListenerRecord() override;
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;
  void release() override { delete this; }

  void setLoader(ScriptObject* loader) { loader_ = loader; }
  ScriptObject* loader() const { return loader_; }

  uint16_t state = 0;  // bit 0 started, bit 1 completed
  std::string targetPath;
  int32_t level = 0;
  static constexpr uint16_t kStarted = 1;
  static constexpr uint16_t kCompleted = 2;

 private:
  ScriptObject* loader_ = nullptr;
};

// Calls the object's method `name` with one argument (undefined for none), runs an entered script body to
// its end and gives the player its after-call step when a body ran. False when no body ran.
bool callLegacyMethod(CorePlayer* player, ScriptObject* object, const char* name, ScriptAtom argument);

}  // namespace coreplayer
