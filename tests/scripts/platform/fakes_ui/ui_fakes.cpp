// Strong definitions of the generated native prototypes and class creation procedures that the menus,
// shaders and filters use, replacing the weak fallbacks in the test binary only.
//
// The native instance types are still aliases of the generic ScriptObject, so the state is kept here,
// keyed by the object's address. Every collected pointer the state holds, the key object included, sits in
// a rooted slot, so nothing it names is collected (and no address is reused) until resetUiFakes. Values
// are kept as given apart from the checks and clamps the script code meets: blur and quality ranges, the
// 24-bit colours, the bevel type, the displacement mode, the null checks, the shader without byte code and
// the shader filter's extension edges.
#include "tests/scripts/platform/fakes_ui/ui_fakes.h"

#include <array>
#include <cfenv>
#include <cmath>
#include <memory>
#include <unordered_map>

#include "natives/events/events_glue.h"
#include "player/core/avm/player_toplevel.h"
#include "scripts/platform/geom/geom_support.h"
#include "scripts/platform/platform_types.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/error_messages.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/exec/class_glue.h"
#include "vm/gc/gc_root.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform {

namespace {

using korvex::Atom;
using korvex::ScriptObject;

constexpr int32_t kIllegalOperation = 3731;
constexpr int32_t kOutOfBounds = 2006;
constexpr int32_t kNoByteCode = 2171;
constexpr double kEdgeLimit = 1073741823;

// Rooted pointer slots that never move once handed out.
class RootedSlots {
 public:
  ScriptObject** add(QZgc::GC* gc, ScriptObject* value) {
    if (chunks_.empty() || used_ == kChunkSlots) {
      chunks_.push_back(std::make_unique<Chunk>(gc));
      used_ = 0;
    }
    ScriptObject** slot = &chunks_.back()->slots[used_++];
    *slot = value;
    return slot;
  }

 private:
  static constexpr size_t kChunkSlots = 256;
  struct Chunk {
    explicit Chunk(QZgc::GC* gc) : root(gc, slots.data(), sizeof slots) {}
    std::array<ScriptObject*, kChunkSlots> slots{};
    QZgc::GCRoot root;
  };
  std::vector<std::unique_ptr<Chunk>> chunks_;
  size_t used_ = 0;
};

// One native property's value, in the form its kind keeps.
struct Stored {
  double number = 0;
  std::vector<double> numbers;
  std::string text;
  ScriptObject** object = nullptr;      // rooted
  Atom atom = korvex::kNullObjectAtom;  // a value that is no object (ShaderJob's target)
};

struct UiFakes {
  RootedSlots roots;
  bool playerHasParent = false;
  int checks = 0;
  int byteCodes = 0;
  std::vector<std::string> log;
  std::unordered_map<const ScriptObject*, std::unordered_map<std::string, Stored>> objects;
};

UiFakes& state() {
  static UiFakes fakes;
  return fakes;
}

QZgc::GC* gcOf(ScriptObject* o) {
  return o->core()->gc();
}

// The properties of an object, made (and the object rooted) on first use.
std::unordered_map<std::string, Stored>& propertiesOf(ScriptObject* self) {
  auto [it, added] = state().objects.try_emplace(self);
  if (added) state().roots.add(gcOf(self), self);
  return it->second;
}

const Stored* find(ScriptObject* self, const char* name) {
  auto& props = propertiesOf(self);
  auto it = props.find(name);
  return it == props.end() ? nullptr : &it->second;
}

Stored& store(ScriptObject* self, const char* name) {
  state().log.push_back(name);
  return propertiesOf(self)[name];
}

double numberOf(ScriptObject* self, const char* name) {
  const Stored* s = find(self, name);
  return s ? s->number : 0;
}

void storeNumber(ScriptObject* self, const char* name, double value) {
  store(self, name).number = value;
}

double same(double v) {
  return v;
}
double clampTo(double v, double low, double high) {
  return std::isnan(v) ? low : std::fmin(std::fmax(v, low), high);
}
double blur(double v) {
  return clampTo(v, 0, 255);
}
double quality(double v) {
  return clampTo(v, 0, 15);
}
double matrixSize(double v) {
  return quality(std::trunc(v));
}
double colour(double v) {
  return double(uint32_t(v) & 0xFFFFFF);
}

korvex::ArrayObject* arrayOf(ScriptObject* self, const char* name) {
  std::vector<Atom> values;
  if (const Stored* s = find(self, name))
    for (double d : s->numbers) values.push_back(self->core()->doubleToAtom(d));
  return korvex::ArrayClass::of(self->toplevel())->newArrayFromValues(values.data(), uint32_t(values.size()));
}

// Reads the numbers of an array; null is TypeError 2007 naming nullName. Colours keep 16 of 24 bits each.
void storeArray(ScriptObject* self, const char* name, korvex::ArrayObject* value, const char* nullName,
                bool colours = false) {
  if (!value) self->toplevel()->throwNullArgumentError(nullName);
  std::vector<double> numbers;
  uint32_t n = value->getLengthProperty();
  if (colours && n > 16) n = 16;
  for (uint32_t i = 0; i < n; i++) {
    double d = korvex::AvmCore::toNumber(value->getUintProperty(i));
    numbers.push_back(colours ? colour(d) : d);
  }
  store(self, name).numbers = std::move(numbers);
}

korvex::String* textOf(ScriptObject* self, const char* name, const char* unset) {
  const Stored* s = find(self, name);
  return self->core()->newStringUTF8Cstr(s ? s->text.c_str() : unset);
}

std::string utf8(korvex::String* s) {
  korvex::StringUtf8Buffer b(s);
  return std::string(b.c_str(), size_t(b.length()));
}

// A bevel or gradient type: "inner" and "outer" select themselves, any other text full.
void storeType(ScriptObject* self, korvex::String* value) {
  if (!value) self->toplevel()->throwNullArgumentError("type");
  std::string t = utf8(value);
  store(self, "type").text = t == "inner" || t == "outer" ? t : "full";
}

void storeMode(ScriptObject* self, korvex::String* value) {
  if (!value) self->toplevel()->throwNullArgumentError("mode");
  std::string m = utf8(value);
  if (m != "wrap" && m != "clamp" && m != "ignore" && m != "color")
    self->toplevel()->throwArgumentErrorName(korvex::kInvalidEnumError, "mode");
  store(self, "mode").text = m;
}

ScriptObject* objectOf(ScriptObject* self, const char* name) {
  const Stored* s = find(self, name);
  return s && s->object ? *s->object : nullptr;
}

void storeObject(ScriptObject* self, const char* name, ScriptObject* value) {
  ScriptObject** slot = state().roots.add(gcOf(self), value);
  store(self, name).object = slot;
}

coreplayer::PlayerToplevel* playerToplevel(ScriptObject* self) {
  return static_cast<coreplayer::PlayerToplevel*>(self->toplevel());
}

// The construction check of the menu classes: only the top-level player makes their instances.
template <class I>
ScriptObject* checkedInstance(ScriptObject* classObject) {
  state().checks++;
  if (state().playerHasParent) classObject->toplevel()->throwIllegalOperationError(kIllegalOperation);
  // Without the event natives the weak instance procedure of the dispatcher type is missing: a plain
  // instance, as the generic glue then makes.
  korvex::CreateInstanceProc make = &korvex::createNativeInstance<I>;
  return make ? make(classObject) : korvex::createNativeInstance<ScriptObject>(classObject);
}

}  // namespace

namespace fakes {

void setPlayerHasParent(bool hasParent) {
  state().playerHasParent = hasParent;
}
int menuConstructionChecks() {
  return state().checks;
}
const std::vector<std::string>& assignments() {
  return state().log;
}
void clearAssignments() {
  state().log.clear();
}
int shaderByteCodes() {
  return state().byteCodes;
}
void resetUiFakes() {
  state().objects.clear();
  state().log.clear();
  state().roots = RootedSlots();
  state().playerHasParent = false;
  state().checks = 0;
  state().byteCodes = 0;
}

}  // namespace fakes

namespace glue {

korvex::ClassClosure* create_NativeMenu(korvex::VTable* classVTable) {
  return korvex::createNativeClass<coreplayer::MenuClass, checkedInstance<coreplayer::MenuObject>>(
      classVTable);
}
korvex::ClassClosure* create_ContextMenu(korvex::VTable* classVTable) {
  return korvex::createNativeClass<coreplayer::ContextMenuClass,
                                   checkedInstance<coreplayer::ContextMenuObject>>(classVTable);
}
korvex::ClassClosure* create_ContextMenuItem(korvex::VTable* classVTable) {
  return korvex::createNativeClass<coreplayer::ContextMenuItemClass,
                                   checkedInstance<coreplayer::ContextMenuItemObject>>(classVTable);
}

}  // namespace glue

namespace natives {

// ---- shaders

coreplayer::ShaderDataObject* Shader_get_data(coreplayer::ShaderObject* self) {
  return static_cast<coreplayer::ShaderDataObject*>(objectOf(self, "data"));
}
void Shader_set_data(coreplayer::ShaderObject* self, coreplayer::ShaderDataObject* p) {
  storeObject(self, "data", p);
}

void ShaderData_private__setByteCode(coreplayer::ShaderDataObject* self, korvex::ByteArrayObject* byteCode) {
  if (!byteCode) self->toplevel()->throwNullArgumentError("byteCode");
  state().byteCodes++;
}

coreplayer::ShaderObject* ShaderJob_get_shader(coreplayer::ShaderJobObject* self) {
  return static_cast<coreplayer::ShaderObject*>(objectOf(self, "shader"));
}
void ShaderJob_set_shader(coreplayer::ShaderJobObject* self, coreplayer::ShaderObject* s) {
  storeObject(self, "shader", s);
}
Atom ShaderJob_get_target(coreplayer::ShaderJobObject* self) {
  const Stored* s = find(self, "target");
  if (!s) return korvex::kNullObjectAtom;
  return s->object && *s->object ? (*s->object)->toAtom() : s->atom;
}
void ShaderJob_set_target(coreplayer::ShaderJobObject* self, Atom s) {
  bool object = korvex::isObject(s) && !korvex::isNull(s);
  ScriptObject** slot = state().roots.add(
      gcOf(self), object ? reinterpret_cast<ScriptObject*>(korvex::atomPointer(s)) : nullptr);
  Stored& stored = store(self, "target");
  stored.object = slot;
  stored.atom = object ? korvex::kNullObjectAtom : s;
}
int32_t ShaderJob_get_width(coreplayer::ShaderJobObject* self) {
  return int32_t(numberOf(self, "width"));
}
void ShaderJob_set_width(coreplayer::ShaderJobObject* self, int32_t v) {
  storeNumber(self, "width", v);
}
int32_t ShaderJob_get_height(coreplayer::ShaderJobObject* self) {
  return int32_t(numberOf(self, "height"));
}
void ShaderJob_set_height(coreplayer::ShaderJobObject* self, int32_t v) {
  storeNumber(self, "height", v);
}

// ---- filters

#define UI_FAKE_NUMBER(cls, prop, type, convert)                     \
  type cls##_get_##prop(coreplayer::cls##Object* self) {             \
    return type(numberOf(self, #prop));                              \
  }                                                                  \
  void cls##_set_##prop(coreplayer::cls##Object* self, type value) { \
    storeNumber(self, #prop, convert(double(value)));                \
  }
#define UI_FAKE_ARRAY(cls, prop, nullName, colours)                                  \
  korvex::ArrayObject* cls##_get_##prop(coreplayer::cls##Object* self) {             \
    return arrayOf(self, #prop);                                                     \
  }                                                                                  \
  void cls##_set_##prop(coreplayer::cls##Object* self, korvex::ArrayObject* value) { \
    storeArray(self, #prop, value, nullName, colours);                               \
  }
#define UI_FAKE_TYPE(cls)                                                     \
  korvex::String* cls##_get_type(coreplayer::cls##Object* self) {             \
    return textOf(self, "type", "inner");                                     \
  }                                                                           \
  void cls##_set_type(coreplayer::cls##Object* self, korvex::String* value) { \
    storeType(self, value);                                                   \
  }
// The properties every glow and bevel has.
#define UI_FAKE_BLURRED(cls)                     \
  UI_FAKE_NUMBER(cls, blurX, double, blur)       \
  UI_FAKE_NUMBER(cls, blurY, double, blur)       \
  UI_FAKE_NUMBER(cls, quality, int32_t, quality) \
  UI_FAKE_NUMBER(cls, strength, double, same)    \
  UI_FAKE_NUMBER(cls, knockout, bool, same)
#define UI_FAKE_GRADIENT(cls)                       \
  UI_FAKE_BLURRED(cls)                              \
  UI_FAKE_NUMBER(cls, distance, double, same)       \
  UI_FAKE_NUMBER(cls, angle, double, same)          \
  UI_FAKE_ARRAY(cls, colors, "colors Array", true)  \
  UI_FAKE_ARRAY(cls, alphas, "alphas Array", false) \
  UI_FAKE_ARRAY(cls, ratios, "ratios", false)       \
  UI_FAKE_TYPE(cls)

UI_FAKE_NUMBER(BlurFilter, blurX, double, blur)
UI_FAKE_NUMBER(BlurFilter, blurY, double, blur)
UI_FAKE_NUMBER(BlurFilter, quality, int32_t, quality)

UI_FAKE_BLURRED(BevelFilter)
UI_FAKE_NUMBER(BevelFilter, distance, double, same)
UI_FAKE_NUMBER(BevelFilter, angle, double, same)
UI_FAKE_NUMBER(BevelFilter, highlightColor, uint32_t, colour)
UI_FAKE_NUMBER(BevelFilter, highlightAlpha, double, same)
UI_FAKE_NUMBER(BevelFilter, shadowColor, uint32_t, colour)
UI_FAKE_NUMBER(BevelFilter, shadowAlpha, double, same)
UI_FAKE_TYPE(BevelFilter)

UI_FAKE_BLURRED(DropShadowFilter)
UI_FAKE_NUMBER(DropShadowFilter, distance, double, same)
UI_FAKE_NUMBER(DropShadowFilter, angle, double, same)
UI_FAKE_NUMBER(DropShadowFilter, color, uint32_t, colour)
UI_FAKE_NUMBER(DropShadowFilter, alpha, double, same)
UI_FAKE_NUMBER(DropShadowFilter, inner, bool, same)
UI_FAKE_NUMBER(DropShadowFilter, hideObject, bool, same)

UI_FAKE_BLURRED(GlowFilter)
UI_FAKE_NUMBER(GlowFilter, color, uint32_t, colour)
UI_FAKE_NUMBER(GlowFilter, alpha, double, same)
UI_FAKE_NUMBER(GlowFilter, inner, bool, same)

UI_FAKE_GRADIENT(GradientBevelFilter)
UI_FAKE_GRADIENT(GradientGlowFilter)

UI_FAKE_ARRAY(ColorMatrixFilter, matrix, "matrix", false)

UI_FAKE_ARRAY(ConvolutionFilter, matrix, "matrix", false)
UI_FAKE_NUMBER(ConvolutionFilter, matrixX, double, matrixSize)
UI_FAKE_NUMBER(ConvolutionFilter, matrixY, double, matrixSize)
UI_FAKE_NUMBER(ConvolutionFilter, divisor, double, same)
UI_FAKE_NUMBER(ConvolutionFilter, bias, double, same)
UI_FAKE_NUMBER(ConvolutionFilter, preserveAlpha, bool, same)
UI_FAKE_NUMBER(ConvolutionFilter, clamp, bool, same)
UI_FAKE_NUMBER(ConvolutionFilter, color, uint32_t, colour)
UI_FAKE_NUMBER(ConvolutionFilter, alpha, double, same)

UI_FAKE_NUMBER(DisplacementMapFilter, componentX, uint32_t, same)
UI_FAKE_NUMBER(DisplacementMapFilter, componentY, uint32_t, same)
UI_FAKE_NUMBER(DisplacementMapFilter, scaleX, double, same)
UI_FAKE_NUMBER(DisplacementMapFilter, scaleY, double, same)
UI_FAKE_NUMBER(DisplacementMapFilter, color, uint32_t, colour)
UI_FAKE_NUMBER(DisplacementMapFilter, alpha, double, same)

coreplayer::BitmapDataObject* DisplacementMapFilter_get_mapBitmap(
    coreplayer::DisplacementMapFilterObject* self) {
  return static_cast<coreplayer::BitmapDataObject*>(objectOf(self, "mapBitmap"));
}
void DisplacementMapFilter_set_mapBitmap(coreplayer::DisplacementMapFilterObject* self,
                                         coreplayer::BitmapDataObject* value) {
  if (!value) self->toplevel()->throwNullArgumentError("mapBitmap");
  storeObject(self, "mapBitmap", value);
}
// The point is kept as two truncated integers; every read is a new Point.
coreplayer::PointObject* DisplacementMapFilter_get_mapPoint(coreplayer::DisplacementMapFilterObject* self) {
  const Stored* s = find(self, "mapPoint");
  if (!s) return nullptr;
  return static_cast<coreplayer::PointObject*>(playerToplevel(self)->newPoint(s->numbers[0], s->numbers[1]));
}
void DisplacementMapFilter_set_mapPoint(coreplayer::DisplacementMapFilterObject* self,
                                        coreplayer::PointObject* value) {
  if (!value) self->toplevel()->throwNullArgumentError("mapPoint");
  double* xy = geom::fields(value);
  store(self, "mapPoint").numbers = {std::trunc(xy[0]), std::trunc(xy[1])};
}
korvex::String* DisplacementMapFilter_get_mode(coreplayer::DisplacementMapFilterObject* self) {
  return textOf(self, "mode", "wrap");
}
void DisplacementMapFilter_set_mode(coreplayer::DisplacementMapFilterObject* self, korvex::String* value) {
  storeMode(self, value);
}

coreplayer::ShaderObject* ShaderFilter_get_shader(coreplayer::ShaderFilterObject* self) {
  return static_cast<coreplayer::ShaderObject*>(objectOf(self, "shader"));
}
void ShaderFilter_set_shader(coreplayer::ShaderFilterObject* self, coreplayer::ShaderObject* shader) {
  if (!shader) self->toplevel()->throwNullArgumentError("shader");
  if (!objectOf(shader, "data")) self->toplevel()->throwArgumentError(kNoByteCode);
  storeObject(self, "shader", shader);
}

// The four edges (left, top, right, bottom) as integers; every read is a new Rectangle.
coreplayer::RectangleObject* ShaderFilter_private_get__extendBy(coreplayer::ShaderFilterObject* self) {
  const Stored* s = find(self, "_extendBy");
  std::vector<double> e = s ? s->numbers : std::vector<double>{0, 0, 0, 0};
  return static_cast<coreplayer::RectangleObject*>(playerToplevel(self)->newObjectFromFourInts(
      int32_t(e[0]), int32_t(e[1]), int32_t(e[2] - e[0]), int32_t(e[3] - e[1])));
}
void ShaderFilter_private_set__extendBy(coreplayer::ShaderFilterObject* self,
                                        coreplayer::RectangleObject* extendBy) {
  std::vector<double> edges{0, 0, 0, 0};
  if (extendBy) {
    double* r = geom::fields(extendBy);
    edges = {r[0], r[1], r[0] + r[2], r[1] + r[3]};
    for (double& e : edges) {
      e = std::nearbyint(clampTo(e, -kEdgeLimit, kEdgeLimit));  // ties to even in the default mode
      if (e < 0) self->toplevel()->throwRangeError(kOutOfBounds);
    }
  }
  store(self, "_extendBy").numbers = edges;
}

#undef UI_FAKE_GRADIENT
#undef UI_FAKE_BLURRED
#undef UI_FAKE_TYPE
#undef UI_FAKE_ARRAY
#undef UI_FAKE_NUMBER

}  // namespace natives

}  // namespace scripts_platform
