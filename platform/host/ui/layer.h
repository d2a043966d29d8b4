// The layer behind every view. A view's bounds, centre and transform are its layer's bounds, position and
// transform, as on the platform, so code that sets the layer (the stage view sizes its layer to the stage)
// sees the view change with it. Layers draw nothing here: the only pixels come from the GL drawable that the
// stage view's layer carries, and the pictures a layer's picture source hands out (a video view's current
// picture), which the stage's software surface shows below the stage. Changes apply at once; there are no
// implicit animations, so a transaction that turns actions off needs no counterpart here.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/host/gfx/eagl_layer.h"
#include "platform/host/ui/geometry.h"

namespace host::ui {

class View;

class Layer {
 public:
  explicit Layer(View* delegate = nullptr) : delegate_(delegate) {}
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;

  // The view this layer belongs to (not owned); null for a free layer.
  View* delegate() const { return delegate_; }

  const CGRect& bounds() const { return bounds_; }
  void setBounds(const CGRect& bounds);
  // In the superlayer's coordinates: where the centre of the bounds lies.
  CGPoint position() const { return position_; }
  void setPosition(CGPoint position) { position_ = position; }
  // Applied about the centre of the bounds. (The platform's 3-D layer transform reduces to this where only
  // x and y are scaled, rotated or moved, which is all the views here do.)
  const CGAffineTransform& transform() const { return transform_; }
  void setTransform(const CGAffineTransform& transform) { transform_ = transform; }
  // The bounding box of the transformed bounds, in the superlayer's coordinates. Setting it moves the
  // position and sizes the bounds; with a transform other than the identity the size is taken as is.
  CGRect frame() const;
  void setFrame(const CGRect& frame);

  double contentsScale() const { return contentsScale_; }
  void setContentsScale(double scale);
  bool isOpaque() const { return opaque_; }
  void setOpaque(bool opaque);
  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden) { hidden_ = hidden; }
  // Kept for the code that sets them (a text input's border, a clipping view).
  double borderWidth() const { return borderWidth_; }
  void setBorderWidth(double width) { borderWidth_ = width; }
  const Color& borderColor() const { return borderColor_; }
  void setBorderColor(const Color& color) { borderColor_ = color; }
  bool masksToBounds() const { return masksToBounds_; }
  void setMasksToBounds(bool masks) { masksToBounds_ = masks; }

  // The GL drawable this layer is (the stage view's layer; null for every other view). While one is
  // attached, the layer keeps the drawable's bounds size, contents scale and opaque flag equal to its own, so
  // a renderbuffer made from the drawable has the layer's pixel size.
  const std::shared_ptr<gfx::EAGLLayer>& drawable() const { return drawable_; }
  void setDrawable(std::shared_ptr<gfx::EAGLLayer> drawable);

  // A picture the layer shows: 32-bit BGRA pixels, top row first, rows `bytesPerRow` apart.
  struct Picture {
    const uint8_t* bgra = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bytesPerRow = 0;
  };
  // Where the layer's picture comes from; without a source (the default) it has none.
  void setPictureSource(std::function<bool(Picture*)> source) { pictureSource_ = std::move(source); }
  // The picture shown now; false when there is none.
  bool picture(Picture* out) const { return pictureSource_ && pictureSource_(out); }

  // Asks for new contents. Nothing draws layers here, so this only counts the requests.
  void setNeedsDisplay() { ++displayRequests_; }
  int displayRequests() const { return displayRequests_; }

 private:
  View* delegate_;
  CGRect bounds_;
  CGPoint position_;
  CGAffineTransform transform_;
  double contentsScale_ = 1;
  bool opaque_ = false;
  bool hidden_ = false;
  double borderWidth_ = 0;
  Color borderColor_;
  bool masksToBounds_ = false;
  std::shared_ptr<gfx::EAGLLayer> drawable_;
  int displayRequests_ = 0;
  std::function<bool(Picture*)> pictureSource_;
};

}  // namespace host::ui
