// LegacyCompanion: the companion object of a legacy script object, made on first use and kept by the
// object. It refers to its object only weakly (the object may die while others hold the companion) and keeps
// a copy of the object's target path when the object has a name.
#pragma once

#include <string>

#include "legacy/object/script_object.h"
#include "vm/gc/gc_member.h"

namespace coreplayer {

class LegacyCompanion : public QZgc::GCObject {
 public:
  // The object's companion; made with targetPath (empty for an unnamed object) when it has none yet.
  static LegacyCompanion* of(ScriptObject* object, const std::string& targetPath = {});
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  // Null once the object died.
  ScriptObject* object() const { return object_.get(); }
  const std::string& targetPath() const { return targetPath_; }

 private:
  LegacyCompanion(ScriptObject* object, const std::string& targetPath);
  QZgc::GCWeak<ScriptObject> object_;
  std::string targetPath_;
};

}  // namespace coreplayer
