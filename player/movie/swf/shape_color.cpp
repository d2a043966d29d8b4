// Colour records of shapes: kind changes, the premultiplied solid colour, lists, and the colour transform of
// four-component colours that every reader of colours shares.
#include "player/movie/swf/shape_color.h"

#include <algorithm>

#include "player/movie/node/node_neighbours.h"

namespace coreplayer {

namespace {

uint16_t transformed(int32_t c, int32_t mul, int32_t add, bool multiply) {
  int32_t v = multiply ? ((c * mul) >> 8) + add : c + add;
  return static_cast<uint16_t>(std::clamp(v, 0, 255));
}

}  // namespace

void applyColorTransform(const ColorTransform& t, Color16* colors, int count) {
  if (t.flags == 0) return;
  bool multiply = t.flags & ColorTransform::kHasMultiply;
  for (int i = 0; i < count; i++) {
    Color16& c = colors[i];
    c.blue = transformed(c.blue, t.blueMul, t.blueAdd, multiply);
    c.green = transformed(c.green, t.greenMul, t.greenAdd, multiply);
    c.red = transformed(c.red, t.redMul, t.redAdd, multiply);
    c.alpha = transformed(c.alpha, t.alphaMul, t.alphaAdd, multiply);
  }
}

ShapeColor::~ShapeColor() {
  if (renderData) renderData->release();
}

void ShapeColor::setKind(uint8_t newKind) {
  kind = newKind;
  bitmap.reset();
  gradient.reset();
  triangle.reset();
  if (newKind == kBitmap || newKind == kTriangleBitmap) bitmap = std::make_unique<BitmapFillData>();
  if (newKind == kTriangleBitmap) triangle = std::make_unique<TriangleTextureData>();
  if (newKind == kGradient) gradient = std::make_unique<GradientFillData>();
}

void ShapeColor::setSolid(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha,
                          const ColorTransform* transform) {
  color = {static_cast<uint16_t>(blue & 0xFF), static_cast<uint16_t>(green & 0xFF),
           static_cast<uint16_t>(red & 0xFF), static_cast<uint16_t>(alpha & 0xFF)};
  if (transform) applyColorTransform(*transform, &color, 1);
  hasAlpha = false;
  if (color.alpha <= 254) {
    uint32_t f = color.alpha + 1u;
    color.blue = static_cast<uint16_t>((color.blue * f) >> 8);
    color.green = static_cast<uint16_t>((color.green * f) >> 8);
    color.red = static_cast<uint16_t>((color.red * f) >> 8);
    hasAlpha = true;
  }
}

ShapeColor* ShapeColor::push(ShapeColor** list) {
  auto* c = new ShapeColor;
  c->next = *list;
  *list = c;
  return c;
}

void ShapeColor::destroyAll(ShapeColor** list) {
  for (ShapeColor* c = *list; c;) {
    ShapeColor* next = c->next;
    delete c;
    c = next;
  }
  *list = nullptr;
}

}  // namespace coreplayer
