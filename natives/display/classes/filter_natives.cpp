// The natives of the filter classes: script values in and out of each filter object's renderer record,
// clamped as they go. The drop-shadow family shares one set of conversions over its records; the gradient,
// colour-matrix, convolution, displacement-map and shader filters have their own.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "natives/display/bitmap_objects.h"
#include "natives/display/display_units.h"
#include "natives/display/filter_objects.h"
#include "player/core/avm/player_toplevel.h"
#include "render/soft/bitmap_core.h"
#include "scripts/platform/geom/geom_support.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/error_messages.h"
#include "vm/core/number_conversion.h"
#include "vm/core/toplevel.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace {

constexpr int32_t kFilterWrongType = 2005;
constexpr int32_t kFilterBitmapInvalid = 2015;
constexpr int32_t kFilterIndexOutOfBounds = 2006;
constexpr int32_t kFilterShaderWithoutCode = 2171;

PlayerToplevel* filterToplevel(korvex::ScriptObject* object) {
  return static_cast<PlayerToplevel*>(object->toplevel());
}

void refuseNull(korvex::ScriptObject* self, const void* value, const char* name) {
  if (!value) self->toplevel()->throwNullArgumentError(name);
}

// ---- the shared conversions

uint32_t withColour(uint32_t word, uint32_t rgb) {
  return (word & 0xFF000000u) | (rgb & 0xFFFFFFu);
}
uint32_t withAlpha(uint32_t word, double alpha) {
  const double a = std::isnan(alpha) ? 0 : std::clamp(alpha, 0.0, 1.0);
  return (word & 0xFFFFFFu) | uint32_t(int32_t(a * 255)) << 24;
}
double alphaOf(uint32_t word) {
  return double(word >> 24) / 255.0;
}
double clampedBlur(double v) {
  return std::isnan(v) ? v : std::clamp(v, 0.0, 255.0);
}
int32_t clampedQuality(int32_t v) {
  return std::clamp(v, 0, 15);
}
int32_t strengthFixed(double v) {
  return std::clamp(toWholeUnits(v * 256, Rounding::kTowardZero), 0, 65280);
}
double strengthValue(int32_t fixed) {
  return fixed * 0.00390625;
}
double angleRadians(double degrees) {
  return std::fmod(degrees, 360.0) * std::numbers::pi / 180.0;
}
double angleDegrees(double radians) {
  return radians * 180.0 / std::numbers::pi;
}

DropShadowFilterCore& shadowOf(BitmapFilterObject* self) {
  return static_cast<DropShadowFilterCore&>(*self->filterRecord());
}

korvex::String* typeName(BitmapFilterObject* self) {
  const DropShadowFilterCore& r = shadowOf(self);
  const char* name = r.inner && !r.full ? "inner" : (!r.inner && !r.full ? "outer" : "full");
  return self->core()->internConstantString(name);
}
void setTypeName(BitmapFilterObject* self, korvex::String* value) {
  refuseNull(self, value, "type");
  DropShadowFilterCore& r = shadowOf(self);
  if (value->equalsLatin1("inner")) {
    r.inner = true;
    r.full = false;
  } else if (value->equalsLatin1("outer")) {
    r.inner = false;
    r.full = false;
  } else {
    r.inner = false;
    r.full = true;
  }
}

korvex::ArrayObject* newArray(korvex::ScriptObject* self, uint32_t length) {
  return korvex::ArrayClass::of(self->toplevel())->newArray(length);
}

// The values of a script Array as single-precision numbers into `out` (0 beyond its length). Anything else
// than an Array is ArgumentError 2005.
template <class Store>
void copyNumbers(korvex::ScriptObject* self, korvex::ArrayObject* value, uint32_t count, Store&& store) {
  korvex::ClassClosure* arrays = korvex::ArrayClass::of(self->toplevel());
  if (!arrays->isType(value->toAtom())) {
    korvex::AvmCore* core = self->core();
    self->toplevel()->throwArgumentError(kFilterWrongType, core->newStringLatin1("0"),
                                         core->newStringLatin1("Array"));
  }
  const uint32_t length = value->getLength();
  for (uint32_t i = 0; i < count; i++)
    store(i, i < length ? float(korvex::AvmCore::toNumber(value->getUintProperty(i))) : 0.0f);
}

// A busy flag held for the length of a setter, cleared however it ends.
struct BusyScope {
  bool& flag;
  explicit BusyScope(bool& f) : flag(f) { flag = true; }
  ~BusyScope() { flag = false; }
};

}  // namespace

// Gradient filters share their array natives.
korvex::ArrayObject* gradientColors(GradientFilterObject* self) {
  korvex::ArrayObject* out = newArray(self, 0);
  for (uint32_t i = 0; i < self->record.stopCount; i++)
    out->setUintProperty(i, korvex::intToAtom(int32_t(self->record.colors[i] & 0xFFFFFFu)));
  return out;
}
void setGradientColors(GradientFilterObject* self, korvex::ArrayObject* value) {
  refuseNull(self, value, "colors Array");
  GradientFilterCore& r = self->record;
  r.stopCount = uint8_t(std::min<uint32_t>(value->getLength(), GradientFilterCore::kMaxStops));
  for (uint32_t i = 0; i < r.stopCount; i++) {
    const uint32_t rgb = uint32_t(korvex::AvmCore::toInt32(value->getUintProperty(i))) & 0xFFFFFFu;
    r.colors[i] = (r.colors[i] & 0xFF000000u) | rgb;
  }
  r.rebuildRamp();
}
korvex::ArrayObject* gradientRatios(GradientFilterObject* self) {
  korvex::ArrayObject* out = newArray(self, 0);
  for (uint32_t i = 0; i < self->record.stopCount; i++)
    out->setUintProperty(i, korvex::intToAtom(self->record.ratios[i]));
  return out;
}
void setGradientRatios(GradientFilterObject* self, korvex::ArrayObject* value) {
  refuseNull(self, value, "ratios");
  GradientFilterCore& r = self->record;
  r.stopCount = uint8_t(std::min<uint32_t>(value->getLength(), r.stopCount));
  for (uint32_t i = 0; i < r.stopCount; i++)
    r.ratios[i] = uint8_t(std::clamp(korvex::AvmCore::toInt32(value->getUintProperty(i)), 0, 255));
  r.rebuildRamp();
}
korvex::ArrayObject* gradientAlphas(GradientFilterObject* self) {
  korvex::ArrayObject* out = newArray(self, 0);
  for (uint32_t i = 0; i < self->record.stopCount; i++)
    out->setUintProperty(i, self->core()->doubleToAtom(alphaOf(self->record.colors[i])));
  return out;
}
void setGradientAlphas(GradientFilterObject* self, korvex::ArrayObject* value) {
  refuseNull(self, value, "alphas Array");
  GradientFilterCore& r = self->record;
  const uint32_t length = value->getLength();
  for (uint32_t i = 0; i < r.stopCount; i++) {
    uint32_t alpha = 255;
    if (i < length) {
      const double v = korvex::AvmCore::toNumber(value->getUintProperty(i)) * 255;
      alpha = std::isnan(v) ? 0 : uint32_t(std::clamp(v, 0.0, 255.0));
    }
    r.colors[i] = (r.colors[i] & 0xFFFFFFu) | alpha << 24;
  }
  r.rebuildRamp();
}

}  // namespace coreplayer

namespace scripts_platform::natives {

using namespace coreplayer;

// ---- the drop-shadow family, one set of conversions for each class that has the property

#define SHADOW_NUMBER(Class, name, get, set)                   \
  double Class##_get_##name(Class##Object* self) {             \
    DropShadowFilterCore& r = shadowOf(self);                  \
    return get;                                                \
  }                                                            \
  void Class##_set_##name(Class##Object* self, double value) { \
    DropShadowFilterCore& r = shadowOf(self);                  \
    set;                                                       \
  }
#define SHADOW_FLAG(Class, name, field)                      \
  bool Class##_get_##name(Class##Object* self) {             \
    return shadowOf(self).field;                             \
  }                                                          \
  void Class##_set_##name(Class##Object* self, bool value) { \
    shadowOf(self).field = value;                            \
  }
#define SHADOW_COMMON(Class)                                                                   \
  SHADOW_NUMBER(Class, blurX, r.blurX, r.blurX = clampedBlur(value))                           \
  SHADOW_NUMBER(Class, blurY, r.blurY, r.blurY = clampedBlur(value))                           \
  SHADOW_NUMBER(Class, strength, strengthValue(r.strength), r.strength = strengthFixed(value)) \
  int32_t Class##_get_quality(Class##Object* self) {                                           \
    return shadowOf(self).quality;                                                             \
  }                                                                                            \
  void Class##_set_quality(Class##Object* self, int32_t value) {                               \
    shadowOf(self).quality = clampedQuality(value);                                            \
  }                                                                                            \
  SHADOW_FLAG(Class, knockout, knockout)
#define SHADOW_PLACED(Class)                                     \
  SHADOW_NUMBER(Class, distance, r.distance, r.distance = value) \
  SHADOW_NUMBER(Class, angle, angleDegrees(r.angle), r.angle = angleRadians(value))
#define SHADOW_COLOUR(Class, colourName, alphaName, field)             \
  uint32_t Class##_get_##colourName(Class##Object* self) {             \
    return shadowOf(self).field & 0xFFFFFFu;                           \
  }                                                                    \
  void Class##_set_##colourName(Class##Object* self, uint32_t value) { \
    shadowOf(self).field = withColour(shadowOf(self).field, value);    \
  }                                                                    \
  SHADOW_NUMBER(Class, alphaName, alphaOf(r.field), r.field = withAlpha(r.field, value))
#define SHADOW_TYPE(Class)                                            \
  korvex::String* Class##_get_type(Class##Object* self) {             \
    return typeName(self);                                            \
  }                                                                   \
  void Class##_set_type(Class##Object* self, korvex::String* value) { \
    setTypeName(self, value);                                         \
  }

SHADOW_COMMON(DropShadowFilter)
SHADOW_PLACED(DropShadowFilter)
SHADOW_COLOUR(DropShadowFilter, color, alpha, color)
SHADOW_FLAG(DropShadowFilter, inner, inner)
bool DropShadowFilter_get_hideObject(DropShadowFilterObject* self) {
  return !shadowOf(self).compositeSource;
}
void DropShadowFilter_set_hideObject(DropShadowFilterObject* self, bool value) {
  shadowOf(self).compositeSource = !value;
}

SHADOW_COMMON(GlowFilter)
SHADOW_COLOUR(GlowFilter, color, alpha, color)
SHADOW_FLAG(GlowFilter, inner, inner)

SHADOW_COMMON(BevelFilter)
SHADOW_PLACED(BevelFilter)
SHADOW_COLOUR(BevelFilter, highlightColor, highlightAlpha, color)
SHADOW_COLOUR(BevelFilter, shadowColor, shadowAlpha, color2)
SHADOW_TYPE(BevelFilter)

#define GRADIENT_ARRAYS(Class)                                               \
  korvex::ArrayObject* Class##_get_colors(Class##Object* self) {             \
    return gradientColors(self);                                             \
  }                                                                          \
  void Class##_set_colors(Class##Object* self, korvex::ArrayObject* value) { \
    setGradientColors(self, value);                                          \
  }                                                                          \
  korvex::ArrayObject* Class##_get_ratios(Class##Object* self) {             \
    return gradientRatios(self);                                             \
  }                                                                          \
  void Class##_set_ratios(Class##Object* self, korvex::ArrayObject* value) { \
    setGradientRatios(self, value);                                          \
  }                                                                          \
  korvex::ArrayObject* Class##_get_alphas(Class##Object* self) {             \
    return gradientAlphas(self);                                             \
  }                                                                          \
  void Class##_set_alphas(Class##Object* self, korvex::ArrayObject* value) { \
    setGradientAlphas(self, value);                                          \
  }

SHADOW_COMMON(GradientBevelFilter)
SHADOW_PLACED(GradientBevelFilter)
SHADOW_TYPE(GradientBevelFilter)
GRADIENT_ARRAYS(GradientBevelFilter)

SHADOW_COMMON(GradientGlowFilter)
SHADOW_PLACED(GradientGlowFilter)
SHADOW_TYPE(GradientGlowFilter)
GRADIENT_ARRAYS(GradientGlowFilter)

// ---- blur

double BlurFilter_get_blurX(BlurFilterObject* self) {
  return self->record.blurX;
}
void BlurFilter_set_blurX(BlurFilterObject* self, double value) {
  self->record.blurX = clampedBlur(value);
}
double BlurFilter_get_blurY(BlurFilterObject* self) {
  return self->record.blurY;
}
void BlurFilter_set_blurY(BlurFilterObject* self, double value) {
  self->record.blurY = clampedBlur(value);
}
int32_t BlurFilter_get_quality(BlurFilterObject* self) {
  return self->record.quality;
}
void BlurFilter_set_quality(BlurFilterObject* self, int32_t value) {
  self->record.quality = clampedQuality(value);
}

// ---- colour matrix

korvex::ArrayObject* ColorMatrixFilter_get_matrix(ColorMatrixFilterObject* self) {
  korvex::ArrayObject* out = newArray(self, 0);
  for (uint32_t i = 0; i < 20; i++)
    out->setUintProperty(i, self->core()->doubleToAtom(self->record.matrix[i]));
  return out;
}
void ColorMatrixFilter_set_matrix(ColorMatrixFilterObject* self, korvex::ArrayObject* value) {
  refuseNull(self, value, "matrix");
  if (self->matrixBusy) return;
  BusyScope busy(self->matrixBusy);
  std::array<float, 20> entries{};
  copyNumbers(self, value, 20, [&](uint32_t i, float v) { entries[i] = v; });
  self->record.matrix = entries;
  self->record.prepareMatrix();
}

// ---- convolution

double ConvolutionFilter_get_matrixX(ConvolutionFilterObject* self) {
  return self->record.matrixX;
}
void ConvolutionFilter_set_matrixX(ConvolutionFilterObject* self, double value) {
  if (self->matrixBusy) return;
  self->record.resizeMatrix(std::clamp(toWholeUnits(value, Rounding::kTowardZero), 0, 15),
                            self->record.matrixY);
}
double ConvolutionFilter_get_matrixY(ConvolutionFilterObject* self) {
  return self->record.matrixY;
}
void ConvolutionFilter_set_matrixY(ConvolutionFilterObject* self, double value) {
  if (self->matrixBusy) return;
  self->record.resizeMatrix(self->record.matrixX,
                            std::clamp(toWholeUnits(value, Rounding::kTowardZero), 0, 15));
}
korvex::ArrayObject* ConvolutionFilter_get_matrix(ConvolutionFilterObject* self) {
  korvex::ArrayObject* out = newArray(self, 0);
  for (uint32_t i = 0; i < uint32_t(self->record.count()); i++)
    out->setUintProperty(i, self->core()->doubleToAtom(self->record.matrix[i]));
  return out;
}
void ConvolutionFilter_set_matrix(ConvolutionFilterObject* self, korvex::ArrayObject* value) {
  refuseNull(self, value, "matrix");
  if (self->matrixBusy) return;
  BusyScope busy(self->matrixBusy);
  std::vector<float> weights(self->record.matrix.size(), 0.0f);
  copyNumbers(self, value, uint32_t(weights.size()), [&](uint32_t i, float v) { weights[i] = v; });
  // A setter re-entered by a conversion may have grown the buffer meanwhile: only the counted values go.
  std::copy_n(weights.begin(), std::min(weights.size(), self->record.matrix.size()),
              self->record.matrix.begin());
}
double ConvolutionFilter_get_divisor(ConvolutionFilterObject* self) {
  return self->record.divisor;
}
void ConvolutionFilter_set_divisor(ConvolutionFilterObject* self, double value) {
  self->record.divisor = float(value);
}
double ConvolutionFilter_get_bias(ConvolutionFilterObject* self) {
  return self->record.bias;
}
void ConvolutionFilter_set_bias(ConvolutionFilterObject* self, double value) {
  self->record.bias = float(value);
}
bool ConvolutionFilter_get_preserveAlpha(ConvolutionFilterObject* self) {
  return self->record.preserveAlpha;
}
void ConvolutionFilter_set_preserveAlpha(ConvolutionFilterObject* self, bool value) {
  self->record.preserveAlpha = value;
}
bool ConvolutionFilter_get_clamp(ConvolutionFilterObject* self) {
  return self->record.clamp;
}
void ConvolutionFilter_set_clamp(ConvolutionFilterObject* self, bool value) {
  self->record.clamp = value;
}
uint32_t ConvolutionFilter_get_color(ConvolutionFilterObject* self) {
  return self->record.color & 0xFFFFFFu;
}
void ConvolutionFilter_set_color(ConvolutionFilterObject* self, uint32_t value) {
  self->record.color = withColour(self->record.color, value);
}
double ConvolutionFilter_get_alpha(ConvolutionFilterObject* self) {
  return alphaOf(self->record.color);
}
void ConvolutionFilter_set_alpha(ConvolutionFilterObject* self, double value) {
  self->record.color = withAlpha(self->record.color, value);
}

// ---- displacement map

BitmapDataObject* DisplacementMapFilter_get_mapBitmap(DisplacementMapFilterObject* self) {
  SBitmapCore* map = self->record.map();
  if (!map) return nullptr;
  if (BitmapDataObject* shown = self->mapObject()) {
    if (shown->bitmapCore() == map) return shown;
  }
  auto* cls = filterToplevel(self)->platformClass(scripts_platform_ids::kClass_BitmapData);
  map->addListener(nullptr);
  BitmapDataObject* wrapper = BitmapDataObject::wrapCore(cls, map);
  self->setMapObject(wrapper);
  return wrapper;
}
void DisplacementMapFilter_set_mapBitmap(DisplacementMapFilterObject* self, BitmapDataObject* value) {
  refuseNull(self, value, "mapBitmap");
  if (!value->bitmapCore()) self->toplevel()->throwArgumentError(kFilterBitmapInvalid);
  self->record.setMap(value->bitmapCore());
  self->setMapObject(value);
}
PointObject* DisplacementMapFilter_get_mapPoint(DisplacementMapFilterObject* self) {
  korvex::ClassClosure* cls = filterToplevel(self)->platformClass(scripts_platform_ids::kClass_Point);
  return static_cast<PointObject*>(scripts_platform::geom::newInstanceOf(
      cls, {double(self->record.mapPointX), double(self->record.mapPointY)}));
}
void DisplacementMapFilter_set_mapPoint(DisplacementMapFilterObject* self, PointObject* value) {
  refuseNull(self, value, "mapPoint");
  const double* p = scripts_platform::geom::fields(value);
  self->record.mapPointX = toWholeUnits(p[0], Rounding::kTowardZero);
  self->record.mapPointY = toWholeUnits(p[1], Rounding::kTowardZero);
}
uint32_t DisplacementMapFilter_get_componentX(DisplacementMapFilterObject* self) {
  return uint32_t(self->record.componentX);
}
void DisplacementMapFilter_set_componentX(DisplacementMapFilterObject* self, uint32_t value) {
  self->record.componentX = int32_t(value);
  self->record.scanned = false;
}
uint32_t DisplacementMapFilter_get_componentY(DisplacementMapFilterObject* self) {
  return uint32_t(self->record.componentY);
}
void DisplacementMapFilter_set_componentY(DisplacementMapFilterObject* self, uint32_t value) {
  self->record.componentY = int32_t(value);
  self->record.scanned = false;
}
double DisplacementMapFilter_get_scaleX(DisplacementMapFilterObject* self) {
  return self->record.scaleX;
}
void DisplacementMapFilter_set_scaleX(DisplacementMapFilterObject* self, double value) {
  self->record.scaleX = float(std::isnan(value) ? value : std::clamp(value, -65535.0, 65535.0));
}
double DisplacementMapFilter_get_scaleY(DisplacementMapFilterObject* self) {
  return self->record.scaleY;
}
void DisplacementMapFilter_set_scaleY(DisplacementMapFilterObject* self, double value) {
  self->record.scaleY = float(std::isnan(value) ? value : std::clamp(value, -65535.0, 65535.0));
}
korvex::String* DisplacementMapFilter_get_mode(DisplacementMapFilterObject* self) {
  const int32_t mode = self->record.mode;
  const char* name = mode == 1 ? "clamp" : mode == 2 ? "ignore" : mode == 3 ? "color" : "wrap";
  return self->core()->internConstantString(name);
}
void DisplacementMapFilter_set_mode(DisplacementMapFilterObject* self, korvex::String* value) {
  refuseNull(self, value, "mode");
  static constexpr const char* kModes[4] = {"wrap", "clamp", "ignore", "color"};
  for (int32_t mode = 0; mode < 4; mode++) {
    if (!value->equalsLatin1(kModes[mode])) continue;
    self->record.mode = mode;
    return;
  }
  self->toplevel()->throwArgumentErrorName(korvex::kInvalidEnumError, "mode");
}
uint32_t DisplacementMapFilter_get_color(DisplacementMapFilterObject* self) {
  return self->record.color & 0xFFFFFFu;
}
void DisplacementMapFilter_set_color(DisplacementMapFilterObject* self, uint32_t value) {
  self->record.color = withColour(self->record.color, value);
}
double DisplacementMapFilter_get_alpha(DisplacementMapFilterObject* self) {
  return alphaOf(self->record.color);
}
void DisplacementMapFilter_set_alpha(DisplacementMapFilterObject* self, double value) {
  self->record.color = withAlpha(self->record.color, value);
}

// ---- shader filter

ShaderObject* ShaderFilter_get_shader(ShaderFilterObject* self) {
  return static_cast<ShaderObject*>(self->shader.get());
}
void ShaderFilter_set_shader(ShaderFilterObject* self, ShaderObject* shader) {
  refuseNull(self, shader, "shader");
  if (!shaderHasData(shader)) self->toplevel()->throwArgumentError(kFilterShaderWithoutCode);
  self->shader = shader;
}
RectangleObject* ShaderFilter_private_get__extendBy(ShaderFilterObject* self) {
  const ShaderFilterCore& r = self->record;
  return static_cast<RectangleObject*>(filterToplevel(self)->newObjectFromFourInts(
      r.extendLeft, r.extendTop, r.extendRight - r.extendLeft, r.extendBottom - r.extendTop));
}
void ShaderFilter_private_set__extendBy(ShaderFilterObject* self, RectangleObject* extendBy) {
  ShaderFilterCore& r = self->record;
  if (!extendBy) {
    r.extendLeft = r.extendRight = r.extendTop = r.extendBottom = 0;
    return;
  }
  const double* f = scripts_platform::geom::fields(extendBy);
  const SRECT e = rectangleToIntRect(f[0], f[1], f[2], f[3]);
  if (e.xmin < 0 || e.xmax < 0 || e.ymin < 0 || e.ymax < 0)
    self->toplevel()->throwRangeError(kFilterIndexOutOfBounds);
  r.extendLeft = e.xmin;
  r.extendRight = e.xmax;
  r.extendTop = e.ymin;
  r.extendBottom = e.ymax;
}

}  // namespace scripts_platform::natives
