// The script filter objects: each carries one renderer filter record (render/soft/filter_*.h), which the
// script properties read and write and which display lists and bitmap operations copy. A record read back
// from a display list becomes a new script object of its class with the record's parameters.
#pragma once

#include <cstdint>
#include <memory>

#include "natives/display/bitmap_objects.h"
#include "render/soft/filter_blur.h"
#include "render/soft/filter_colour_matrix.h"
#include "render/soft/filter_convolution.h"
#include "render/soft/filter_displacement.h"
#include "render/soft/filter_gradient.h"
#include "render/soft/filter_shader.h"
#include "render/soft/filter_shadow.h"
#include "vm/core/class_closure.h"
#include "vm/core/script_object.h"
#include "vm/gc/gc_member.h"

namespace coreplayer {

class BitmapDataObject;
class PlayerToplevel;

class BitmapFilterObject : public korvex::ScriptObject {
 public:
  BitmapFilterObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : korvex::ScriptObject(vtable, delegate) {}

  // The record that represents the filter; null for an object of a script subclass of BitmapFilter itself.
  virtual BitmapFilterCore* filterRecord() { return nullptr; }
  // The filter's kind code (the record's type).
  int32_t filterKind() { return filterRecord() ? filterRecord()->filterType() : -1; }
  // Readies the record before a display list or a bitmap operation takes it.
  virtual void prepareFilter() {}

  // A new script filter object of the record's class with the record's parameters; null when the class is
  // missing.
  static BitmapFilterObject* fromRecord(PlayerToplevel* toplevel, const BitmapFilterCore& record);
};

template <class Record>
class FilterObjectOf : public BitmapFilterObject {
 public:
  FilterObjectOf(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : BitmapFilterObject(vtable, delegate) {}
  BitmapFilterCore* filterRecord() override { return &record; }
  Record record;
};

class BlurFilterObject : public FilterObjectOf<BlurFilterCore> {
 public:
  using FilterObjectOf::FilterObjectOf;
};
class DropShadowFilterObject : public FilterObjectOf<DropShadowFilterCore> {
 public:
  using FilterObjectOf::FilterObjectOf;
};
class GlowFilterObject : public FilterObjectOf<GlowFilterCore> {
 public:
  using FilterObjectOf::FilterObjectOf;
};
class BevelFilterObject : public FilterObjectOf<BevelFilterCore> {
 public:
  using FilterObjectOf::FilterObjectOf;
};
// The two matrix filters ignore a set of their matrix that a conversion of the set before re-entered.
class ColorMatrixFilterObject : public FilterObjectOf<ColorMatrixFilterCore> {
 public:
  using FilterObjectOf::FilterObjectOf;
  bool matrixBusy = false;
};
class ConvolutionFilterObject : public FilterObjectOf<ConvolutionFilterCore> {
 public:
  using FilterObjectOf::FilterObjectOf;
  bool matrixBusy = false;
};
class DisplacementMapFilterObject : public FilterObjectOf<DisplacementMapFilterCore> {
 public:
  using FilterObjectOf::FilterObjectOf;
  ~DisplacementMapFilterObject() override { map_ = nullptr; }
  // The script object last given or handed out for the map (its wrapper is reused while it shows it).
  BitmapDataObject* mapObject() const { return static_cast<BitmapDataObject*>(map_.get()); }
  void setMapObject(BitmapDataObject* object) { map_ = object; }
  bool gcTrace(QZgc::GC* gc, size_t cursor) override {
    BitmapFilterObject::gcTrace(gc, cursor);
    map_.trace(gc);
    return false;
  }

 private:
  QZgc::RCMember<korvex::ScriptObject> map_;
};

class GradientFilterObject : public BitmapFilterObject {
 public:
  GradientFilterObject(korvex::VTable* vtable, korvex::ScriptObject* delegate, bool bevel)
      : BitmapFilterObject(vtable, delegate), record(bevel) {}
  BitmapFilterCore* filterRecord() override { return &record; }
  GradientFilterCore record;
};
class GradientBevelFilterObject : public GradientFilterObject {
 public:
  GradientBevelFilterObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : GradientFilterObject(vtable, delegate, true) {}
};
class GradientGlowFilterObject : public GradientFilterObject {
 public:
  GradientGlowFilterObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : GradientFilterObject(vtable, delegate, false) {}
};

class ShaderFilterObject : public FilterObjectOf<ShaderFilterCore> {
 public:
  using FilterObjectOf::FilterObjectOf;
  ~ShaderFilterObject() override { shader = nullptr; }
  // ArgumentError 2171 without a shader with data; the program factory never yields one, so a shader with
  // data ends in ArgumentError 2004.
  void prepareFilter() override;
  bool gcTrace(QZgc::GC* gc, size_t cursor) override {
    BitmapFilterObject::gcTrace(gc, cursor);
    shader.trace(gc);
    return false;
  }
  QZgc::RCMember<korvex::ScriptObject> shader;
};

// True when the Shader object's `data` is not null.
bool shaderHasData(korvex::ScriptObject* shader);

}  // namespace coreplayer
