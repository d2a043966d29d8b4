// DisplayObject: the native half of every script display object, bound to one display-list node (SObject)
// for the node's life. The binding is made at construction from the core's pending-node slot (a timeline
// object) or later by a subclass that makes its own node (setSObject), and undone at destruction. This file
// declares the object, its flag word and its virtual operations; the natives of the script class are in
// display_*.cpp beside it.
#pragma once

#include <cstdint>

#include "natives/events/event_dispatcher_object.h"
#include "player/movie/geom/matrix.h"
#include "vm/core/class_closure.h"
#include "vm/gc/gc_member.h"

namespace coreplayer {

class CachedSurface;
class NodeRenderer3D;
class NodeResource;
class SObject;

class DisplayObject : public EventDispatcherObject {
 public:
  // The bits of `flags`.
  enum Flag : uint32_t {
    kMouseEnabled = 0x1,
    kMouseChildren = 0x2,
    kButtonMode = 0x4,
    kChildrenConstructed = 0x8,
    kIsMovieClip = 0x10,
    kTimelinePlaced = 0x20,
    kDoubleClickEnabled = 0x40,
    kNeedsSoftKeyboard = 0x80,
    // Kept out of script view: a container's child array stops at such a child, propagation ends at it and
    // the stage's focus does not report it.
    kHiddenFromScript = 0x100,
    // A text field of type "input": the platform's text input may be switched on while it has the focus.
    kAcceptsTextInput = 0x200,
    // A child of the stage whose native counterpart follows the stage's view (`followStageView`).
    kFollowsStageView = 0x400,
  };

  // Binds the node of the core's pending-node slot when it holds one that has no script object yet (the
  // display list fills the slot while it makes a timeline object); raises error 2000 without a code context.
  DisplayObject(korvex::VTable* vtable, korvex::ScriptObject* delegate);
  // Unbinds the node and releases the members.
  ~DisplayObject() override;

  // ---- virtual operations, in slot order after the dispatcher's
  // The registries of the display list that shows the node; null while it is not displayed or unbound.
  StageListeners* getWindow() override;
  // The window's registries, or, for a node in the main display list's tree before the list first shows it
  // (the root movie's first frame, its document class), the main window's: the list's first showing counts
  // no listeners of its tree.
  StageListeners* touchCountWindow() override;
  virtual bool hasFrameScriptForCurrentFrame() { return false; }
  virtual bool hasFrameScript(int32_t frame) { return false; }
  virtual void runFrameScript(int32_t frame) {}
  virtual void runPendingGoto() {}
  virtual DisplayObject* asDisplayObject() { return this; }
  // The stage's view was recomputed (for a child of the stage with kFollowsStageView).
  virtual void followStageView() {}
  // The dispatcher that reports the pointer moving the focus away from this object ("mouseFocusChange").
  virtual EventDispatcherObject* focusChangeReporter() { return this; }

  // ---- the binding
  SObject* node() const { return node_.get(); }
  // Binds `node` both ways (a subclass that made a node of its own).
  void setSObject(SObject* node);
  // The node member alone (the bridge's side of SObject::bindScriptObject and of the node's teardown).
  void setNodeLink(SObject* node) { node_ = node; }

  // ---- plain state
  uint32_t flags = 0;
  bool hasFlag(uint32_t bit) const { return (flags & bit) != 0; }
  void setFlag(uint32_t bit, bool on) { flags = on ? flags | bit : flags & ~bit; }

  // The security context of the code that created the object; a loaded movie's loader gives its root the
  // movie's own.
  QZgc::GCObject* securityContext() const { return securityContext_.get(); }
  void setSecurityContext(QZgc::GCObject* context) { securityContext_ = context; }

  // The stored members (their natives are the script class's and the later classes').
  korvex::ScriptObject* hitArea() const { return hitArea_.get(); }
  korvex::ScriptObject* rootLoaderInfo() const { return rootLoaderInfo_.get(); }
  korvex::ScriptObject* accessibilityProperties() const { return accessibilityProperties_.get(); }
  korvex::ScriptObject* blendShaderObject() const { return blendShader_.get(); }
  korvex::ScriptObject* softKeyboardInputAreaOfInterest() const { return softKeyboardArea_.get(); }
  korvex::ScriptObject* metaData() const { return metaData_.get(); }
  void setHitAreaMember(korvex::ScriptObject* sprite) { hitArea_ = sprite; }
  void setRootLoaderInfo(korvex::ScriptObject* info) { rootLoaderInfo_ = info; }
  void setAccessibilityProperties(korvex::ScriptObject* value) { accessibilityProperties_ = value; }
  void setSoftKeyboardInputAreaOfInterest(korvex::ScriptObject* rect) { softKeyboardArea_ = rect; }
  void setMetaData(korvex::ScriptObject* value) { metaData_ = value; }
  // The blend shader and its native instance (the instance is counted: the old one is released).
  void setBlendShaderObject(korvex::ScriptObject* shader) { blendShader_ = shader; }
  NodeResource* blendShaderInstance() const { return blendShaderInstance_; }
  void setBlendShaderInstance(NodeResource* instance);
  // Drops the blend shader and its instance and destroys the node's blend program.
  static void clearBlendShader(DisplayObject* object);

  // The LoaderInfo of the object's root (display_links.cpp): a Loader's for a movie a Loader loaded, else
  // the root's own, made on first use (a loader context of `loader` attached when one is given); null off
  // every root, or when none could be made.
  static korvex::ScriptObject* getLoaderInfo(DisplayObject* object, korvex::ScriptObject* loader = nullptr);

  // ---- the transform properties by index (display_transform.cpp): 0, 1 x and y, 2, 3 the scales, 6 alpha,
  // 7 visible, 8, 9 width and height, 10 rotation, 20, 21 the pointer, 22 z, 23 to 25 the 3D rotations, 26
  // scaleZ; lengths in pixels, scales and alpha as fractions, angles in degrees
  static double getTransformProperty(DisplayObject* object, int32_t index);
  static void setTransformProperty(DisplayObject* object, int32_t index, double value);
  static double getScaleProperty(DisplayObject* object, int32_t index);
  static void setScaleProperty(DisplayObject* object, int32_t index, double value);
  static bool getFlagProperty(DisplayObject* object, int32_t index);
  static void setFlagProperty(DisplayObject* object, int32_t index, bool value);
  // Switches the node to 3D form when it is not (its 3D record made from its 2D matrix, the node marked
  // script-owned and, with `invalidate`, changed); the record, null without a node.
  static NodeRenderer3D* ensure3DTransform(DisplayObject* object, bool invalidate);
  // The node's render record (its cached surface), made when missing; null without a node.
  static CachedSurface* ensureRenderRecord(DisplayObject* object);

  size_t bytesUsed() const override;
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 private:
  // A collected reference that no display native reads.
  QZgc::GCMember<QZgc::GCObject> reserved_;
  QZgc::GCMember<SObject> node_;
  QZgc::GCMember<QZgc::GCObject> securityContext_;
  QZgc::RCMember<korvex::ScriptObject> hitArea_;
  QZgc::RCMember<korvex::ScriptObject> rootLoaderInfo_;
  QZgc::RCMember<korvex::ScriptObject> accessibilityProperties_;
  QZgc::RCMember<korvex::ScriptObject> blendShader_;
  QZgc::RCMember<korvex::ScriptObject> softKeyboardArea_;
  QZgc::RCMember<korvex::ScriptObject> metaData_;
  NodeResource* blendShaderInstance_ = nullptr;
};

// The node-side matrix of a script Matrix: a, b, c, d as they are, tx and ty in twips (truncated, NaN 0).
void scriptMatrixToMATRIX(korvex::ScriptObject* matrix, MATRIX* out);

// DisplayObject's class object: plain class glue (the class itself is never constructed by a script).
class DisplayObjectClass : public korvex::ClassClosure {
 public:
  explicit DisplayObjectClass(korvex::VTable* cvtable) : korvex::ClassClosure(cvtable) {}
};

}  // namespace coreplayer
