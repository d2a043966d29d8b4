// Strong definitions of the text engine's natives that the engine classes' compiled members call,
// replacing the weak fallbacks in the test binaries only. The state is the one of engine_fakes.h.
#include "tests/scripts/platform/fakes_engine/engine_fakes.h"

#include <cstdlib>
#include <initializer_list>

#include "natives/display/display_glue.h"
#include "player/core/avm/player_toplevel.h"
#include "scripts/platform/platform_types.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/exceptions.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/lib/vector_object.h"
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
  f.lines = LineRequest{};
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

void pinAtom(Atom a) {
  fakes::EngineFakes& f = fakes::engineFakes();
  if (!korvex::isObject(a) || korvex::isNull(a)) return;
  if (f.pins == fakes::EngineFakes::kPins) abort();
  f.pinned[f.pins++] = reinterpret_cast<void*>(korvex::atomPointer(a));
}

void storeAtom(korvex::ScriptObject* self, const char* cls, const char* property, Atom value,
               int32_t lockedError) {
  enter(self, cls, property, lockedError);
  FormatValue v;
  v.kind = FormatValue::kObject;
  v.object = value;
  pinAtom(value);
  state(self).properties[property] = v;
}

Atom loadAtom(korvex::ScriptObject* self, const char* property) {
  auto& p = state(self).properties;
  auto found = p.find(property);
  return found == p.end() ? korvex::kNullObjectAtom : found->second.object;
}

template <class T>
T* loadObject(korvex::ScriptObject* self, const char* property) {
  Atom a = loadAtom(self, property);
  return korvex::isObject(a) && !korvex::isNull(a) ? reinterpret_cast<T*>(korvex::atomPointer(a)) : nullptr;
}

Atom atomOf(korvex::ScriptObject* o) {
  return o ? o->toAtom() : korvex::kNullObjectAtom;
}

void refuseNull(korvex::ScriptObject* self, const void* value, const char* property) {
  if (!value)
    self->toplevel()->throwError(korvex::kTypeErrorClass, kNullParameter,
                                 self->core()->internStringLatin1(property));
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

ENGINE_STRING(TextBlock, lineRotation, 0, "rotate0", "rotate90", "rotate180", "rotate270")
ENGINE_STRING(TextBlock, baselineZero, 0, BASELINES)
ENGINE_STRING(TextLine, validity, 0, "valid", "possiblyInvalid", "invalid", "static")

coreplayer::ContentElementObject* TextBlock_get_content(coreplayer::TextBlockObject* self) {
  return loadObject<coreplayer::ContentElementObject>(self, "content");
}
// The elements' tree learns which block it belongs to, as the real setter tells it.
void TextBlock_set_content(coreplayer::TextBlockObject* self, coreplayer::ContentElementObject* value) {
  if (auto* old = loadObject<coreplayer::ContentElementObject>(self, "content")) old->setTextBlock(nullptr);
  storeAtom(self, "TextBlock", "content", atomOf(value), 0);
  if (value) value->setTextBlock(self);
}
coreplayer::TextJustifierObject* TextBlock_private_getTextJustifier(coreplayer::TextBlockObject* self) {
  return loadObject<coreplayer::TextJustifierObject>(self, "textJustifier");
}
void TextBlock_private_setTextJustifier(coreplayer::TextBlockObject* self,
                                        coreplayer::TextJustifierObject* value) {
  refuseNull(self, value, "textJustifier");
  storeAtom(self, "TextBlock", "textJustifier", atomOf(value), 0);
}
korvex::ObjectVectorObject* TextBlock_private_getTabStops(coreplayer::TextBlockObject* self) {
  return loadObject<korvex::ObjectVectorObject>(self, "tabStops");
}
void TextBlock_private_setTabStops(coreplayer::TextBlockObject* self, korvex::ObjectVectorObject* value) {
  storeAtom(self, "TextBlock", "tabStops", atomOf(value), 0);
}
void TextBlock_set_bidiLevel(coreplayer::TextBlockObject* self, int32_t value) {
  enter(self, "TextBlock", "bidiLevel", 0);
  if (value < 0) self->toplevel()->throwError(korvex::kArgumentErrorClass, kInvalidParameter);
  putNumber(self, "bidiLevel", value);
}
void TextBlock_set_applyNonLinearFontScaling(coreplayer::TextBlockObject* self, bool value) {
  storeNumber(self, "TextBlock", "applyNonLinearFontScaling", value ? 1 : 0, 0);
}
void TextBlock_set_baselineFontDescription(coreplayer::TextBlockObject* self,
                                           coreplayer::FontDescriptionObject* value) {
  storeAtom(self, "TextBlock", "baselineFontDescription", atomOf(value), 0);
}
void TextBlock_set_baselineFontSize(coreplayer::TextBlockObject* self, double value) {
  storeNumber(self, "TextBlock", "baselineFontSize", value, 0);
}
coreplayer::TextLineObject* TextBlock_private_DoCreateTextLine(coreplayer::TextBlockObject* self,
                                                               coreplayer::TextLineObject* previousLine,
                                                               double width, double lineOffset,
                                                               bool fitSomething,
                                                               coreplayer::TextLineObject* textLine) {
  enter(self, "TextBlock", "DoCreateTextLine", 0);
  fakes::LineRequest& request = fakes::engineFakes().lines;
  request.width = width;
  request.fitSomething = fitSomething;
  request.reused = textLine;
  request.count++;
  korvex::ScriptObject* line = textLine;
  if (!line) {
    korvex::ClassClosure* cls = static_cast<coreplayer::PlayerToplevel*>(self->toplevel())
                                    ->platformClasses()
                                    ->lazyGetClass(scripts_platform_ids::kClass_TextLine);
    line = korvex::createNativeInstance<coreplayer::ContainerObject>(cls);
  }
  FormatValue block;
  block.kind = FormatValue::kObject;
  block.object = self->toAtom();
  state(line).properties["textBlock"] = block;
  FormatValue valid;
  valid.kind = FormatValue::kString;
  valid.string = u"valid";
  state(line).properties["validity"] = valid;
  return static_cast<coreplayer::TextLineObject*>(line);
}
coreplayer::TextBlockObject* TextLine_get_textBlock(coreplayer::TextLineObject* self) {
  return loadObject<coreplayer::TextBlockObject>(self, "textBlock");
}

#undef ENGINE_STRING

}  // namespace natives

}  // namespace scripts_platform
