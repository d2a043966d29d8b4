// Layer geometry: the frame as the bounding box of the transformed bounds about the position, and the view's
// notice of a change of the bounds' size.
#include "platform/host/ui/layer.h"

#include "platform/host/ui/view.h"

namespace host::ui {

void Layer::setBounds(const CGRect& bounds) {
  CGSize old = bounds_.size;
  bounds_ = bounds;
  if (delegate_ && !(old == bounds.size)) delegate_->boundsSizeChanged(old);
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
