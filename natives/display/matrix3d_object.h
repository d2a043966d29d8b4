// The native halves of Matrix3D and PerspectiveProjection. A Matrix3DObject holds a single-precision 4x4
// matrix (column-major, translation in pixels at 12..14) and may be bound to a display-list node, whose 3D
// record then follows every change (translation in twips there). A PerspectiveProjectionObject keeps a
// projection record of its own and, when bound to a node that has one, works on that node's record. The
// virtual members are inline: the platform library's tables size and build these types in every executable;
// the binding operations are in matrix3d_object.cpp and the natives in classes/matrix3d_natives.cpp.
#pragma once

#include "player/movie/geom3d/matrix3d.h"
#include "player/movie/geom3d/projection3d.h"
#include "player/movie/node/sobject.h"
#include "vm/core/script_object.h"
#include "vm/gc/gc_member.h"

namespace coreplayer {

class NodeRenderer3D;

class Matrix3DObject : public korvex::ScriptObject {
 public:
  Matrix3DObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : korvex::ScriptObject(vtable, delegate) {}
  ~Matrix3DObject() override { owner_ = nullptr; }

  MATRIX3D matrix;

  SObject* owner() const { return owner_.get(); }
  // Binds to node (nothing for the current owner); null first takes the node's values, then unbinds.
  void setOwner(SObject* node);
  // The node's 3D record takes the values (translation x 20); a node without a 3D matrix unbinds.
  void pushToOwner();
  // The values come from the node's 3D record (translation x 0.05); a node without one unbinds.
  void pullFromOwner();

  bool gcTrace(QZgc::GC* gc, size_t cursor) override {
    korvex::ScriptObject::gcTrace(gc, cursor);
    owner_.trace(gc);
    return false;
  }

 private:
  // The owner's 3D record; an owner without one is let go (null).
  NodeRenderer3D* ownerRecord();

  QZgc::GCMember<SObject> owner_;
};

class PerspectiveProjectionObject : public korvex::ScriptObject {
 public:
  PerspectiveProjectionObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : korvex::ScriptObject(vtable, delegate) {}
  ~PerspectiveProjectionObject() override { owner_ = nullptr; }

  // The object's own record, set to the defaults (55 degrees, centre 250, 250, 500 x 500 pixels, scale 4).
  void resetOwnRecord();
  // The owner node's projection record when it has one, else the own record. With `markChanged`, the
  // owner node is marked changed first.
  PROJECTION3D* recordInUse(bool markChanged);
  // Brings the record in use up to date with the owner's viewport, scale and concatenated matrix; the own
  // record follows the owner's.
  void recompute();
  SObject* owner() const { return owner_.get(); }
  void setOwner(SObject* node);

  PROJECTION3D own;

  bool gcTrace(QZgc::GC* gc, size_t cursor) override {
    korvex::ScriptObject::gcTrace(gc, cursor);
    owner_.trace(gc);
    return false;
  }

 private:
  QZgc::GCMember<SObject> owner_;
};

// A new instance of the platform class as `new C()` makes it (null when the platform library lacks it):
// `newMatrix3DObject` the identity, unbound; `newPerspectiveProjectionObject` the default projection.
Matrix3DObject* newMatrix3DObject(korvex::ScriptObject* self);
PerspectiveProjectionObject* newPerspectiveProjectionObject(korvex::ScriptObject* self);

}  // namespace coreplayer
