// BitmapData and Bitmap: the script objects over the renderer's bitmap core (render/soft/bitmap_core.h).
// A BitmapData owns one reference of its core; a Bitmap's node has a placed-bitmap character (kind 12) of
// its own whose image is the reference the renderer draws through and that listens to the core's changes.
#pragma once

#include <cstdint>
#include <memory>

#include "natives/display/display_object.h"
#include "natives/events/event_dispatcher_object.h"
#include "player/movie/geom/srect.h"
#include "render/soft/bitmap_core.h"
#include "vm/core/class_closure.h"
#include "vm/gc/gc_member.h"

namespace coreplayer {

class BitmapBits;
class BitmapCoreHost;
class FillBitmap;
class PlayerAvmCore;
class PlayerToplevel;
class SharedBitmapImage;

class BitmapDataObject : public EventDispatcherObject {
 public:
  BitmapDataObject(korvex::VTable* vtable, korvex::ScriptObject* delegate);
  // Detaches the core and releases this object's reference of it.
  ~BitmapDataObject() override;

  SBitmapCore* bitmapCore() const { return core_; }
  // ArgumentError 2015 "Invalid BitmapData." without a core or without pixels (sync: a core whose pixels
  // are held elsewhere brings them back first; nothing here holds them elsewhere).
  static void checkValid(BitmapDataObject* object, bool sync) {
    SBitmapCore* c = object ? object->core_ : nullptr;
    if (c && sync) c->ensureOwnPixels();
    if (!c || !c->isValid() || (sync && !c->pixels())) throwInvalid(object);
  }
  // Replaces the core (the old one's reference is released); this object now owns one reference of it.
  void attachCore(SBitmapCore* core);
  // A new BitmapData of cls wrapping core (its reference handed over).
  static BitmapDataObject* wrapCore(korvex::ClassClosure* cls, SBitmapCore* core);

  // A new BitmapData holding a copy of source's pixels; null when the copy could not be made.
  static BitmapDataObject* cloneOf(PlayerToplevel* toplevel, SBitmapCore& source);
  // A new BitmapData(1, 1) whose core shares a movie bitmap's pixels until its first write; the core is
  // invalid (every use raises 2015) when the pixels do not decode.
  static BitmapDataObject* ofMovieBitmap(PlayerToplevel* toplevel, std::shared_ptr<FillBitmap> pixels);

  // The rectangle of the whole bitmap, edges ordered.
  SRECT boundsRect() const;

  size_t bytesUsed() const override;

  // The number telemetry gave this bitmap data when it was made while a session was active (0 otherwise);
  // the spans of its operations carry it.
  uint32_t telemetryId = 0;

 private:
  [[noreturn]] static void throwInvalid(BitmapDataObject* object);
  SBitmapCore* core_ = nullptr;
};

class BitmapObject : public DisplayObject {
 public:
  // A Bitmap the timeline placed adopts its node; a script-made one gets its node from setBitmapData.
  BitmapObject(korvex::VTable* vtable, korvex::ScriptObject* delegate);
  ~BitmapObject() override;

  BitmapDataObject* bitmapData() const { return static_cast<BitmapDataObject*>(bitmapData_.get()); }
  // Shows value (null: an empty core). ArgumentError 2015 for a BitmapData without a core. A node made
  // earlier gets a new reference: pixel snapping back to "auto", smoothing off.
  void setBitmapData(BitmapDataObject* value);
  // True once a bitmap data was set during construction.
  bool constructedWithData() const { return constructedWithData_; }
  // Of a Bitmap the timeline placed: its bitmap data, an instance of the class linked to the placed
  // definition (constructed with (1, 1)) or a BitmapData sharing the definition's pixels; the node shows
  // that bitmap data from now on.
  void adoptPlacedBitmap();

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 private:
  QZgc::RCMember<korvex::ScriptObject> bitmapData_;
  bool constructedWithData_ = false;
};

// The image bits a Bitmap shows while its BitmapData still shares a bitmap definition's pixels; else null.
BitmapBits* movieImageBits(BitmapObject* bitmap);

// The bitmap host of a player: its content version, the main view's canvases and the collector's account
// of pixel memory. One per player, for the process's life.
BitmapCoreHost* bitmapHostOf(PlayerAvmCore* core);

}  // namespace coreplayer
