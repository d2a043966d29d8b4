// The native half of vexil.net::FileFilter: one entry of a file dialog's list of types, its description,
// extension list and Macintosh type list kept as the scripts set them (each may be null). Header only apart
// from the natives' library, so that the platform library's generated tables see the complete type.
#pragma once

#include "vm/core/script_object.h"
#include "vm/gc/gc_member.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

class FileFilterObject final : public korvex::ScriptObject {
 public:
  FileFilterObject(korvex::VTable* vtable, korvex::ScriptObject* delegate) : ScriptObject(vtable, delegate) {}
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  QZgc::RCMember<korvex::String> description;
  QZgc::RCMember<korvex::String> extension;
  QZgc::RCMember<korvex::String> macType;
};

// Weak, so that an executable without the file natives still links and its filters are plain objects.
[[gnu::weak]] korvex::ScriptObject* createFileFilterInstance(korvex::ScriptObject* classObject);

}  // namespace coreplayer
