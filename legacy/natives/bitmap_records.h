// The native record of a legacy bitmap object (kind 27): the renderer's bitmap core, one reference of which
// a collected holder keeps as the object's traced native pointer, released when the object goes. And the
// bitmap arguments of the natives: the bitmap an argument gives, new objects of the content's bitmap class
// over a core, and the source triple of the bitmap copy methods.
#pragma once

#include "legacy/object/script_object.h"
#include "player/movie/geom/srect.h"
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

// The bitmap of an argument: a bitmap object's core, or the core a clip (a reference or a target path from
// the calling clip) shows when its node is a script bitmap's; null otherwise. With preparePixels a core that
// still shares a library image first makes pixels of its own. No reference is taken.
SBitmapCore* bitmapOfArgument(NativeCallInfo& call, ScriptAtom value, bool preparePixels);
// A new object of the content's "vexil.display.BitmapData" class (its "prototype" as the prototype, the
// class as "__constructor__") over the core, whose reference it takes over; undefined, with the reference
// released, when the class is missing or no holder could be made.
ScriptAtom wrapBitmapData(NativeCallInfo& call, SBitmapCore* core);
// The source triple of the copy methods, arguments 0 to 2: the source bitmap with its own pixels (-2 when
// there is none, -3 when it is disposed or has no pixels), the source rectangle (-4 when it does not
// convert) and the destination point ((0, 0) when it does not convert). 0 on success; *bitmap is written in
// every case.
int32_t checkCopyArguments(NativeCallInfo& call, SBitmapCore** bitmap, SRECT* rect, SPOINT* point);
// The methods of class 1100 that take a source bitmap, a filter or a drawable (bitmap_source_natives.cpp),
// run on the core of `this` once the arguments are prepared; false for any other method index.
bool runBitmapSourceMethod(NativeCallInfo& call, SBitmapCore& core);
// Prepares the arguments of those methods in place (numbers, snapshots of rectangles, points and
// matrices, clips named by a target path); false for any other method index.
bool prepareBitmapSourceArguments(NativeCallInfo& call);

}  // namespace coreplayer
