// Layer geometry: the frame as the bounding box of the transformed bounds about the position, and the view's
// notice of a change of the bounds' size.
#include "platform/host/ui/layer.h"

#include "platform/host/ui/view.h"

namespace host::ui {

void Layer::setBounds(const CGRect& bounds) {
  CGSize old = bounds_.size;
  bounds_ = bounds;
  if (old == bounds.size) return;
  if (drawable_) drawable_->setBounds(bounds.size.width, bounds.size.height);
  if (delegate_) delegate_->boundsSizeChanged(old);
}

void Layer::setContentsScale(double scale) {
  contentsScale_ = scale;
  if (drawable_) drawable_->setContentsScale(scale);
}

void Layer::setOpaque(bool opaque) {
  opaque_ = opaque;
  if (drawable_) drawable_->setOpaque(opaque);
}

void Layer::setDrawable(std::shared_ptr<gfx::EAGLLayer> drawable) {
  drawable_ = std::move(drawable);
  if (!drawable_) return;
  drawable_->setBounds(bounds_.size.width, bounds_.size.height);
  drawable_->setContentsScale(contentsScale_);
  drawable_->setOpaque(opaque_);
}

CGRect Layer::frame() const {
  CGRect centred = CGRect::make(-bounds_.size.width / 2, -bounds_.size.height / 2, bounds_.size.width,
                                bounds_.size.height);
  CGRect box = transform_.apply(centred);
  box.origin.x += position_.x;
  box.origin.y += position_.y;
  return box;
}

void Layer::setFrame(const CGRect& frame) {
  position_ = {frame.midX(), frame.midY()};
  setBounds({bounds_.origin, {frame.width(), frame.height()}});
}

}  // namespace host::ui
