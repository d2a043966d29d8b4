// Strong definitions of the text engine's natives that the engine classes' compiled members call,
// replacing the weak fallbacks in the test binaries only. The state is the one of engine_fakes.h.
#include "tests/scripts/platform/fakes_engine/engine_fakes.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "scripts/platform/platform_types.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/exceptions.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform {

namespace fakes {

EngineFakes& engineFakes() {
  static EngineFakes state;
  return state;
}

void resetEngineFakes() {
  EngineFakes& f = engineFakes();
  f.objects.clear();
  f.calls.clear();
  for (void*& p : f.pinned) p = nullptr;
  f.pins = 0;
}

}  // namespace fakes

namespace {

using fakes::EngineObject;
using fakes::FormatValue;
using korvex::Atom;
using korvex::String;

constexpr int32_t kInvalidParameter = 2004;
constexpr int32_t kNullParameter = 2007;
constexpr int32_t kNotAcceptedValue = 2008;
constexpr int32_t kElementFormatLocked = 2184;
constexpr int32_t kFontDescriptionLocked = 2185;

EngineObject& state(const void* self) {
  fakes::EngineFakes& f = fakes::engineFakes();
  auto found = f.objects.find(self);
  if (found != f.objects.end()) return found->second;
  if (f.pins == fakes::EngineFakes::kPins) abort();  // a test that keeps this many objects is broken
  f.pinned[f.pins++] = const_cast<void*>(self);
  return f.objects[self];
}

std::u16string units(String* s) {
  std::u16string out;
  for (int32_t i = 0; i < s->length(); i++) out.push_back(char16_t(s->charAt(i)));
  return out;
}

// The call's record; a setter of a locked object is refused first.
void enter(korvex::ScriptObject* self, const char* cls, const char* property, int32_t lockedError) {
  fakes::engineFakes().calls.push_back(std::string(cls) + "." + property);
  if (lockedError && state(self).locked) self->toplevel()->throwIllegalOperationError(lockedError);
}

void storeString(korvex::ScriptObject* self, const char* cls, const char* property, String* value,
                 std::initializer_list<const char*> accepted, int32_t lockedError) {
  enter(self, cls, property, lockedError);
  korvex::AvmCore* core = self->core();
  if (!value)
    self->toplevel()->throwError(korvex::kTypeErrorClass, kNullParameter, core->internStringLatin1(property));
  bool ok = accepted.size() == 0;
  for (const char* a : accepted) ok = ok || value->equalsLatin1(a);
  if (!ok)
    self->toplevel()->throwError(korvex::kArgumentErrorClass, kNotAcceptedValue,
                                 core->internStringLatin1(property));
  FormatValue v;
  v.kind = FormatValue::kString;
  v.string = units(value);
  state(self).properties[property] = v;
}

void putNumber(korvex::ScriptObject* self, const char* property, double value) {
  FormatValue v;
  v.kind = FormatValue::kNumber;
  v.number = value;
  state(self).properties[property] = v;
}

void storeNumber(korvex::ScriptObject* self, const char* cls, const char* property, double value,
                 int32_t lockedError) {
  enter(self, cls, property, lockedError);
  putNumber(self, property, value);
}

String* loadString(korvex::ScriptObject* self, const char* property) {
  auto& p = state(self).properties;
  auto found = p.find(property);
  if (found == p.end()) return nullptr;
  return self->core()->newStringUTF16(found->second.string.data(), int32_t(found->second.string.size()));
}

double loadNumber(korvex::ScriptObject* self, const char* property) {
  auto& p = state(self).properties;
  auto found = p.find(property);
  return found == p.end() ? 0 : found->second.number;
}

double finiteOrZero(double d) {
  return std::isnan(d) ? 0 : d;
}

#define BASELINES "roman", "ascent", "descent", "ideographicTop", "ideographicCenter", "ideographicBottom"

}  // namespace

namespace natives {

#define ENGINE_STRING(C, property, lockedError, ...)                     \
  String* C##_get_##property(coreplayer::C##Object* self) {              \
    return loadString(self, #property);                                  \
  }                                                                      \
  void C##_set_##property(coreplayer::C##Object* self, String* value) {  \
    storeString(self, #C, #property, value, {__VA_ARGS__}, lockedError); \
  }

ENGINE_STRING(ElementFormat, alignmentBaseline, kElementFormatLocked, BASELINES, "useDominantBaseline")
ENGINE_STRING(ElementFormat, dominantBaseline, kElementFormatLocked, BASELINES)
ENGINE_STRING(ElementFormat, breakOpportunity, kElementFormatLocked, "auto", "any", "none", "all")
ENGINE_STRING(ElementFormat, digitCase, kElementFormatLocked, "default", "lining", "oldStyle")
ENGINE_STRING(ElementFormat, digitWidth, kElementFormatLocked, "default", "proportional", "tabular")
ENGINE_STRING(ElementFormat, ligatureLevel, kElementFormatLocked, "none", "minimum", "common", "uncommon",
              "exotic")
ENGINE_STRING(ElementFormat, kerning, kElementFormatLocked, "on", "off", "auto")
ENGINE_STRING(ElementFormat, locale, kElementFormatLocked)
ENGINE_STRING(ElementFormat, textRotation, kElementFormatLocked, "rotate0", "rotate90", "rotate180",
              "rotate270", "auto")
ENGINE_STRING(ElementFormat, typographicCase, kElementFormatLocked, "default", "title", "caps", "smallCaps",
              "uppercase", "lowercase", "capsAndSmallCaps")
ENGINE_STRING(FontDescription, renderingMode, kFontDescriptionLocked, "cff", "normal")
ENGINE_STRING(FontDescription, fontLookup, kFontDescriptionLocked, "device", "embeddedCFF")
ENGINE_STRING(FontDescription, fontName, kFontDescriptionLocked)
ENGINE_STRING(FontDescription, fontPosture, kFontDescriptionLocked, "normal", "italic")
ENGINE_STRING(FontDescription, fontWeight, kFontDescriptionLocked, "normal", "bold")
ENGINE_STRING(FontDescription, cffHinting, kFontDescriptionLocked, "horizontalStem", "none")
ENGINE_STRING(TabStop, alignment, 0, "start", "center", "end", "decimal")
ENGINE_STRING(TabStop, decimalAlignmentToken, 0)

#undef ENGINE_STRING

double ElementFormat_get_alpha(coreplayer::ElementFormatObject* self) {
  return loadNumber(self, "alpha");
}
void ElementFormat_set_alpha(coreplayer::ElementFormatObject* self, double value) {
  storeNumber(self, "ElementFormat", "alpha", std::isnan(value) ? 0 : std::fmin(1, std::fmax(0, value)),
              kElementFormatLocked);
}
double ElementFormat_get_baselineShift(coreplayer::ElementFormatObject* self) {
  return loadNumber(self, "baselineShift");
}
void ElementFormat_set_baselineShift(coreplayer::ElementFormatObject* self, double value) {
  storeNumber(self, "ElementFormat", "baselineShift", value, kElementFormatLocked);
}
uint32_t ElementFormat_get_color(coreplayer::ElementFormatObject* self) {
  return uint32_t(loadNumber(self, "color"));
}
void ElementFormat_set_color(coreplayer::ElementFormatObject* self, uint32_t value) {
  storeNumber(self, "ElementFormat", "color", value, kElementFormatLocked);
}
double ElementFormat_get_fontSize(coreplayer::ElementFormatObject* self) {
  return loadNumber(self, "fontSize");
}
void ElementFormat_set_fontSize(coreplayer::ElementFormatObject* self, double value) {
  enter(self, "ElementFormat", "fontSize", kElementFormatLocked);
  if (value < 0) self->toplevel()->throwError(korvex::kArgumentErrorClass, kInvalidParameter);
  putNumber(self, "fontSize", finiteOrZero(value));
}
double ElementFormat_get_trackingRight(coreplayer::ElementFormatObject* self) {
  return loadNumber(self, "trackingRight");
}
void ElementFormat_set_trackingRight(coreplayer::ElementFormatObject* self, double value) {
  storeNumber(self, "ElementFormat", "trackingRight", finiteOrZero(value), kElementFormatLocked);
}
double ElementFormat_get_trackingLeft(coreplayer::ElementFormatObject* self) {
  return loadNumber(self, "trackingLeft");
}
void ElementFormat_set_trackingLeft(coreplayer::ElementFormatObject* self, double value) {
  storeNumber(self, "ElementFormat", "trackingLeft", finiteOrZero(value), kElementFormatLocked);
}
coreplayer::FontDescriptionObject* ElementFormat_get_fontDescription(coreplayer::ElementFormatObject* self) {
  auto& p = state(self).properties;
  auto found = p.find("fontDescription");
  return found == p.end() ? nullptr
                          : reinterpret_cast<coreplayer::FontDescriptionObject*>(
                                korvex::atomPointer(found->second.object));
}
void ElementFormat_set_fontDescription(coreplayer::ElementFormatObject* self,
                                       coreplayer::FontDescriptionObject* value) {
  enter(self, "ElementFormat", "fontDescription", kElementFormatLocked);
  if (!value)
    self->toplevel()->throwError(korvex::kTypeErrorClass, kNullParameter,
                                 self->core()->internStringLatin1("fontDescription"));
  state(value).locked = true;
  FormatValue v;
  v.kind = FormatValue::kObject;
  v.object = value->toAtom();
  state(self).properties["fontDescription"] = v;
}
bool ElementFormat_get_locked(coreplayer::ElementFormatObject* self) {
  return state(self).locked;
}
void ElementFormat_set_locked(coreplayer::ElementFormatObject* self, bool value) {
  enter(self, "ElementFormat", "locked", kElementFormatLocked);
  state(self).locked = value;
}
bool FontDescription_get_locked(coreplayer::FontDescriptionObject* self) {
  return state(self).locked;
}
void FontDescription_set_locked(coreplayer::FontDescriptionObject* self, bool value) {
  enter(self, "FontDescription", "locked", kFontDescriptionLocked);
  state(self).locked = value;
}
double TabStop_get_position(coreplayer::TabStopObject* self) {
  return loadNumber(self, "position");
}
void TabStop_set_position(coreplayer::TabStopObject* self, double value) {
  enter(self, "TabStop", "position", 0);
  if (value < 0) self->toplevel()->throwError(korvex::kArgumentErrorClass, kInvalidParameter);
  putNumber(self, "position", value);
}

}  // namespace natives

}  // namespace scripts_platform
