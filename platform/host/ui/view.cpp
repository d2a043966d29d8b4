// The view tree: ownership of subviews, coordinate conversion through every transform up to the root, hit
// testing top-most first, autoresizing and the deferred layout pass.
#include "platform/host/ui/view.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/host/runloop/run_loop.h"
#include "platform/host/ui/view_controller.h"
#include "platform/host/ui/window.h"

namespace host::ui {

View::View(const CGRect& frame) : layer_(this) {
  // The bounds first, so that the frame's size is not taken through a notice to a half-made view.
  layer_.setBounds(CGRect{{}, {frame.width(), frame.height()}});
  layer_.setPosition({frame.midX(), frame.midY()});
}

View::~View() {
  for (const std::shared_ptr<View>& child : subviews_) child->superview_ = nullptr;
}

void View::setFrame(const CGRect& frame) {
  layer_.setFrame(frame);
}

void View::setBounds(const CGRect& bounds) {
  layer_.setBounds(bounds);
}

void View::addSubview(std::shared_ptr<View> view) {
  insertSubview(std::move(view), SIZE_MAX);
}

void View::insertSubview(std::shared_ptr<View> view, size_t index) {
  // A view cannot hold itself or one of its ancestors: the tree would own itself.
  if (!view || isDescendantOfView(view.get())) return;
  if (view->superview_) view->removeFromSuperview();
  view->superview_ = this;
  subviews_.insert(subviews_.begin() + std::ptrdiff_t(std::min(index, subviews_.size())), view);
  // A view laid out once it is in a tree, as on the platform.
  view->setNeedsLayout();
}

void View::removeFromSuperview() {
  View* parent = superview_;
  if (!parent) return;
  auto it = std::find_if(parent->subviews_.begin(), parent->subviews_.end(),
                         [this](const std::shared_ptr<View>& v) { return v.get() == this; });
  // Held until the end of the call: the superview's reference may be the last one.
  std::shared_ptr<View> keep;
  if (it != parent->subviews_.end()) {
    keep = std::move(*it);
    parent->subviews_.erase(it);
  }
  superview_ = nullptr;
}

Window* View::window() const {
  const View* v = this;
  while (v->superview_) v = v->superview_;
  return dynamic_cast<Window*>(const_cast<View*>(v));
}

bool View::isDescendantOfView(const View* view) const {
  for (const View* v = this; v; v = v->superview_) {
    if (v == view) return true;
  }
  return false;
}

CGAffineTransform View::toSuperview() const {
  // Bounds coordinates are taken about the bounds' centre, turned by the transform and placed at the centre
  // point in the superview.
  const CGRect& b = bounds();
  CGPoint c = center();
  return CGAffineTransform::concat(
      CGAffineTransform::concat(CGAffineTransform::makeTranslation(-b.midX(), -b.midY()), transform()),
      CGAffineTransform::makeTranslation(c.x, c.y));
}

CGAffineTransform View::toRoot(const View** root) const {
  CGAffineTransform m;
  const View* v = this;
  for (; v->superview_; v = v->superview_) m = CGAffineTransform::concat(m, v->toSuperview());
  *root = v;
  return m;
}

CGPoint View::convertPoint(CGPoint point, const View* toView) const {
  const View* root = nullptr;
  CGAffineTransform mine = toRoot(&root);
  if (!toView) return mine.apply(point);
  const View* otherRoot = nullptr;
  CGAffineTransform theirs = toView->toRoot(&otherRoot);
  if (root != otherRoot) {
    // Two trees meet in the coordinates their roots are placed in (the screen, for two windows).
    mine = CGAffineTransform::concat(mine, root->toSuperview());
    theirs = CGAffineTransform::concat(theirs, otherRoot->toSuperview());
  }
  return theirs.inverted().apply(mine.apply(point));
}

CGPoint View::convertPointFromView(CGPoint point, const View* fromView) const {
  if (fromView) return fromView->convertPoint(point, this);
  const View* root = nullptr;
  return toRoot(&root).inverted().apply(point);
}

bool View::pointInside(CGPoint point, const Event*) const {
  return bounds().contains(point);
}

View* View::hitTest(CGPoint point, const Event* event) {
  if (isHidden() || !pointInside(point, event)) return nullptr;
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
    View* child = it->get();
    // A view scaled to nothing covers no point (the inverse of its transform does not exist).
    const CGAffineTransform& t = child->transform();
    if (t.a * t.d - t.b * t.c == 0) continue;
    if (View* hit = child->hitTest(child->toSuperview().inverted().apply(point), event)) return hit;
  }
  return this;
}

void View::setNeedsLayout() {
  needsLayout_ = true;
  if (layoutPosted_) return;
  std::weak_ptr<View> weak = weak_from_this();
  // A view that no shared_ptr holds is laid out only by an explicit layoutIfNeeded.
  if (weak.expired()) return;
  layoutPosted_ = true;
  RunLoop::current().post([weak] {
    if (std::shared_ptr<View> view = weak.lock()) {
      view->layoutPosted_ = false;
      view->layoutIfNeeded();
    }
  });
}

void View::layoutIfNeeded() {
  if (needsLayout_) {
    needsLayout_ = false;
    layoutSubviews();
  }
  // A copy: layout may add or remove subviews.
  std::vector<std::shared_ptr<View>> children = subviews_;
  for (const std::shared_ptr<View>& child : children) child->layoutIfNeeded();
}

void View::boundsSizeChanged(const CGSize& oldSize) {
  setNeedsLayout();
  std::vector<std::shared_ptr<View>> children = subviews_;
  for (const std::shared_ptr<View>& child : children) child->resizeWithOldSuperviewSize(oldSize);
}

namespace {

// Shares `delta` among the flexible parts of one axis in proportion to their sizes (evenly when they are
// all zero); `parts` and `flexible` have three entries: leading margin, size, trailing margin.
void shareChange(double delta, const double parts[3], const bool flexible[3], double out[3]) {
  double total = 0;
  int count = 0;
  for (int i = 0; i < 3; ++i) {
    out[i] = 0;
    if (flexible[i]) {
      total += parts[i];
      ++count;
    }
  }
  if (count == 0) return;
  for (int i = 0; i < 3; ++i) {
    if (flexible[i]) out[i] = total > 0 ? delta * parts[i] / total : delta / count;
  }
}

}  // namespace

void View::resizeWithOldSuperviewSize(const CGSize& oldSize) {
  if (autoresizingMask_ == kAutoresizingNone || !superview_) return;
  CGSize now = superview_->bounds().size;
  CGRect f = frame();
  double h[3] = {f.minX(), f.width(), oldSize.width - f.maxX()};
  bool hf[3] = {(autoresizingMask_ & kAutoresizingFlexibleLeftMargin) != 0,
                (autoresizingMask_ & kAutoresizingFlexibleWidth) != 0,
                (autoresizingMask_ & kAutoresizingFlexibleRightMargin) != 0};
  double v[3] = {f.minY(), f.height(), oldSize.height - f.maxY()};
  bool vf[3] = {(autoresizingMask_ & kAutoresizingFlexibleTopMargin) != 0,
                (autoresizingMask_ & kAutoresizingFlexibleHeight) != 0,
                (autoresizingMask_ & kAutoresizingFlexibleBottomMargin) != 0};
  double dh[3], dv[3];
  shareChange(now.width - oldSize.width, h, hf, dh);
  shareChange(now.height - oldSize.height, v, vf, dv);
  CGRect r = CGRect::make(f.minX() + dh[0], f.minY() + dv[0], f.width() + dh[1], f.height() + dv[1]);
  if (!(r == f)) setFrame(r);
}

Responder* View::nextResponder() const {
  if (viewController_) return viewController_;
  return superview_;
}

}  // namespace host::ui
