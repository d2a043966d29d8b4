// The native record of a legacy bitmap object (kind 27): the renderer's bitmap core, one reference of which
// a collected holder keeps as the object's traced native pointer, released when the object goes.
#pragma once

#include "legacy/object/script_object.h"
#include "render/soft/bitmap_core.h"
#include "vm/gc/gc.h"

namespace coreplayer {

class LegacyBitmapRecord : public QZgc::GCObject {
 public:
  // A holder of the core's reference (charged to the collector while held); null when the collector has no
  // memory for it.
  static LegacyBitmapRecord* make(QZgc::GC* gc, SBitmapCore* core);
  ~LegacyBitmapRecord() override { release(); }
  bool gcTrace(QZgc::GC*, size_t) override { return false; }
  // Lets the core's reference go; the record holds none afterwards.
  void release();

  SBitmapCore* core = nullptr;
};

// The core of a bitmap object, null for any other value or once the object let it go.
SBitmapCore* bitmapCoreOf(ScriptAtom value);
// Makes o a bitmap object holding the core's reference (an earlier core of o released); false, with the
// core released, when no holder could be made.
bool attachBitmapCore(ScriptObject* o, SBitmapCore* core);

}  // namespace coreplayer
