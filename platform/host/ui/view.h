// A view of the tree: geometry (frame, bounds, centre, transform, content scale), a tag, subviews owned by
// their superview, hit testing, point conversion between any two views of a tree, layout on request and the
// responder chain. Views draw nothing; each has a layer (layer.h) that holds its geometry. Views live in
// std::shared_ptr (make them with std::make_shared): a superview owns its subviews, and the layout pass and
// touches hold them weakly.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/host/ui/geometry.h"
#include "platform/host/ui/layer.h"
#include "platform/host/ui/responder.h"

namespace host::ui {

class ViewController;
class Window;

// How a subview follows a change of its superview's size (the flexible parts share the change).
enum AutoresizingMask : int {
  kAutoresizingNone = 0,
  kAutoresizingFlexibleLeftMargin = 1,
  kAutoresizingFlexibleWidth = 2,
  kAutoresizingFlexibleRightMargin = 4,
  kAutoresizingFlexibleTopMargin = 8,
  kAutoresizingFlexibleHeight = 16,
  kAutoresizingFlexibleBottomMargin = 32,
};

class View : public Responder, public std::enable_shared_from_this<View> {
 public:
  explicit View(const CGRect& frame = {});
  ~View() override;

  // Geometry. The frame is in the superview's coordinates: the bounding box of the bounds turned by the
  // transform about the centre. The bounds are the view's own coordinate space.
  CGRect frame() const { return layer_.frame(); }
  virtual void setFrame(const CGRect& frame);
  const CGRect& bounds() const { return layer_.bounds(); }
  virtual void setBounds(const CGRect& bounds);
  CGPoint center() const { return layer_.position(); }
  void setCenter(CGPoint center) { layer_.setPosition(center); }
  const CGAffineTransform& transform() const { return layer_.transform(); }
  void setTransform(const CGAffineTransform& transform) { layer_.setTransform(transform); }
  // Pixels per point of the view's layer (1 until set).
  double contentScaleFactor() const { return layer_.contentsScale(); }
  void setContentScaleFactor(double scale) { layer_.setContentsScale(scale); }

  long tag() const { return tag_; }
  void setTag(long tag) { tag_ = tag; }
  bool isHidden() const { return layer_.isHidden(); }
  void setHidden(bool hidden) { layer_.setHidden(hidden); }
  bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
  void setMultipleTouchEnabled(bool enabled) { multipleTouchEnabled_ = enabled; }
  int autoresizingMask() const { return autoresizingMask_; }
  void setAutoresizingMask(int mask) { autoresizingMask_ = mask; }
  // Kept for the code that sets them; nothing here draws, so neither changes a pixel.
  int contentMode() const { return contentMode_; }
  void setContentMode(int mode) { contentMode_ = mode; }
  const Color& backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(const Color& color) { backgroundColor_ = color; }

  Layer& layer() { return layer_; }
  const Layer& layer() const { return layer_; }
  void setNeedsDisplay() { layer_.setNeedsDisplay(); }

  // The tree. `addSubview` takes the view from its old superview and puts it on top of the others.
  View* superview() const { return superview_; }
  const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
  void addSubview(std::shared_ptr<View> view);
  // The same at `index` among the subviews (0 is below all the others; past the end is on top).
  void insertSubview(std::shared_ptr<View> view, size_t index);
  void removeFromSuperview();
  // The window at the root of this view's tree, or null.
  Window* window() const;
  bool isDescendantOfView(const View* view) const;

  // The deepest visible view under `point` (in this view's coordinates), later subviews first; null when
  // the point is outside this view or the view is hidden.
  virtual View* hitTest(CGPoint point, const Event* event);
  virtual bool pointInside(CGPoint point, const Event* event) const;
  // `point` of this view in `view`'s coordinates, and the reverse; null stands for the window (the root of
  // this view's tree).
  CGPoint convertPoint(CGPoint point, const View* toView) const;
  CGPoint convertPointFromView(CGPoint point, const View* fromView) const;

  // Layout: `setNeedsLayout` marks the view and runs `layoutIfNeeded` on a later turn of the calling
  // thread's run loop; a change of the bounds' size marks it too. `layoutIfNeeded` lays out this view,
  // then its subviews, each that is marked.
  void setNeedsLayout();
  bool needsLayout() const { return needsLayout_; }
  void layoutIfNeeded();
  virtual void layoutSubviews() {}

  Responder* nextResponder() const override;
  // The controller whose root view this is, or null.
  ViewController* viewController() const { return viewController_; }

 protected:
  // Called after the size of the bounds changed (from any setter of the view or its layer).
  virtual void boundsSizeChanged(const CGSize& oldSize);

 private:
  friend class Layer;
  friend class ViewController;
  // The transform from this view's coordinates to its superview's.
  CGAffineTransform toSuperview() const;
  // The transform from this view's coordinates to its root's.
  CGAffineTransform toRoot(const View** root) const;
  void resizeWithOldSuperviewSize(const CGSize& oldSize);

  Layer layer_;
  View* superview_ = nullptr;                 // maintained by the superview, which owns this view
  ViewController* viewController_ = nullptr;  // maintained by the controller, which owns this view
  std::vector<std::shared_ptr<View>> subviews_;
  long tag_ = 0;
  bool multipleTouchEnabled_ = false;
  int autoresizingMask_ = kAutoresizingNone;
  int contentMode_ = 0;
  Color backgroundColor_;
  bool needsLayout_ = false;
  bool layoutPosted_ = false;
};

}  // namespace host::ui
