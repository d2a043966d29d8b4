// TextField's natives of type, Boolean options, colours, autoSize, the glyph rendering settings and the
// static font test. Enumerated strings are compared exactly; only type and autoSize refuse a string outside
// their list, and every argument test runs before any store.
#include <algorithm>
#include <cmath>

#include "natives/events/view/view.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/script_player.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "text/classic/natives/text_natives.h"

namespace {

using coreplayer::TextFieldObject;
using textclassic::RichEdit;
namespace tn = coreplayer::text_natives;

constexpr const char* kAutoSizeNames[] = {"none", "left", "center", "right"};

korvex::String* constant(TextFieldObject* self, const char* text) {
  return tn::coreOf(self)->internConstantString(text);
}

float clampedSetting(double value, double limit) {
  if (std::isnan(value)) return 0;
  return static_cast<float>(std::clamp(value, -limit, limit));
}

}  // namespace

namespace scripts_platform::natives {

korvex::String* TextField_get_type(TextFieldObject* self) {
  return constant(self, self->field()->isReadOnly() ? "dynamic" : "input");
}

void TextField_set_type(TextFieldObject* self, korvex::String* value) {
  tn::requireNonNull(self, value, "type");
  const bool input = value->equalsLatin1("input");
  if (!input && !value->equalsLatin1("dynamic")) tn::throwNotAccepted(self, "type");
  RichEdit* f = self->field();
  self->DisplayObject::setFlag(coreplayer::DisplayObject::kAcceptsTextInput, input);
  // The platform's text input of a focused field follows its type (a password field keeps its own state).
  if (self->isFocused() && !(f->flags & RichEdit::kPassword)) {
    if (coreplayer::View* view = self->view(); view && view->isIMEEnabled() != input)
      view->setIMEEnabled(input);
  }
  f->flags = input ? f->flags & ~RichEdit::kReadOnly : f->flags | RichEdit::kReadOnly;
  self->markChanged();
}

bool TextField_get_background(TextFieldObject* self) {
  return self->getFlag(RichEdit::kBackground);
}
void TextField_set_background(TextFieldObject* self, bool value) {
  self->setFlag(RichEdit::kBackground, value);
}
bool TextField_get_border(TextFieldObject* self) {
  return self->getFlag(RichEdit::kBorder);
}
void TextField_set_border(TextFieldObject* self, bool value) {
  self->setFlag(RichEdit::kBorder, value);
}
bool TextField_get_embedFonts(TextFieldObject* self) {
  return self->getFlag(RichEdit::kEmbedFonts);
}
void TextField_set_embedFonts(TextFieldObject* self, bool value) {
  self->setFlag(RichEdit::kEmbedFonts, value);
}
bool TextField_get_multiline(TextFieldObject* self) {
  return self->getFlag(RichEdit::kMultiline);
}
void TextField_set_multiline(TextFieldObject* self, bool value) {
  self->setFlag(RichEdit::kMultiline, value);
}
bool TextField_get_displayAsPassword(TextFieldObject* self) {
  return self->getFlag(RichEdit::kPassword);
}
void TextField_set_displayAsPassword(TextFieldObject* self, bool value) {
  self->setFlag(RichEdit::kPassword, value);
}
bool TextField_get_wordWrap(TextFieldObject* self) {
  return self->getFlag(RichEdit::kWordWrap);
}
void TextField_set_wordWrap(TextFieldObject* self, bool value) {
  self->setFlag(RichEdit::kWordWrap, value);
}
bool TextField_get_selectable(TextFieldObject* self) {
  return !self->getFlag(RichEdit::kNotSelectable);
}
void TextField_set_selectable(TextFieldObject* self, bool value) {
  self->setFlag(RichEdit::kNotSelectable, !value);
}

uint32_t TextField_get_textColor(TextFieldObject* self) {
  return self->field()->charFormat.color & 0xFFFFFF;
}

void TextField_set_textColor(TextFieldObject* self, uint32_t value) {
  self->field()->setTextColor(value | 0xFF000000);
  self->markChanged();
}

uint32_t TextField_get_borderColor(TextFieldObject* self) {
  return self->field()->borderColor & 0xFFFFFF;
}

void TextField_set_borderColor(TextFieldObject* self, uint32_t value) {
  self->field()->borderColor = value | 0xFF000000;
  self->markChanged();
}

uint32_t TextField_get_backgroundColor(TextFieldObject* self) {
  return self->field()->backgroundColor & 0xFFFFFF;
}

void TextField_set_backgroundColor(TextFieldObject* self, uint32_t value) {
  self->field()->backgroundColor = value | 0xFF000000;
  self->markChanged();
}

korvex::String* TextField_get_autoSize(TextFieldObject* self) {
  const int32_t code = self->field()->autoSize;
  return constant(self, kAutoSizeNames[code >= 1 && code <= 3 ? code : 0]);
}

void TextField_set_autoSize(TextFieldObject* self, korvex::String* value) {
  tn::requireNonNull(self, value, "autoSize");
  int32_t code = -1;
  for (int32_t i = 0; i < 4 && code < 0; i++)
    if (value->equalsLatin1(kAutoSizeNames[i])) code = i;
  if (code < 0) tn::throwNotAccepted(self, "autoSize");
  RichEdit* f = self->field();
  if (code == f->autoSize) return;
  f->setAutoSize(code);
  self->markChanged();
}

korvex::String* TextField_get_gridFitType(TextFieldObject* self) {
  int32_t code = self->field()->renderSettings().gridFitType;
  if (code == RichEdit::kGridFitUnset) code = 1;  // unset fits to pixels
  return constant(self, code == 1 ? "pixel" : code == 2 ? "subpixel" : "none");
}

void TextField_set_gridFitType(TextFieldObject* self, korvex::String* value) {
  tn::requireNonNull(self, value, "gridFitType");
  RichEdit* f = self->field();
  coreplayer::TextRenderSettings s = f->renderSettings();
  s.gridFitType = value->equalsLatin1("pixel") ? 1 : value->equalsLatin1("subpixel") ? 2 : 0;
  f->setRenderSettings(s);
  self->markChanged();
}

korvex::String* TextField_get_antiAliasType(TextFieldObject* self) {
  return constant(self, self->field()->renderSettings().antiAliasType == 1 ? "advanced" : "normal");
}

void TextField_set_antiAliasType(TextFieldObject* self, korvex::String* value) {
  tn::requireNonNull(self, value, "antiAliasType");
  RichEdit* f = self->field();
  coreplayer::TextRenderSettings s = f->renderSettings();
  s.antiAliasType = value->equalsLatin1("advanced") ? 1 : 0;
  f->setRenderSettings(s);
  self->markChanged();
}

double TextField_get_thickness(TextFieldObject* self) {
  return self->field()->renderSettings().thickness;
}

void TextField_set_thickness(TextFieldObject* self, double value) {
  RichEdit* f = self->field();
  coreplayer::TextRenderSettings s = f->renderSettings();
  s.thickness = clampedSetting(value, 200);
  f->setRenderSettings(s);
  self->markChanged();
}

double TextField_get_sharpness(TextFieldObject* self) {
  return self->field()->renderSettings().sharpness;
}

void TextField_set_sharpness(TextFieldObject* self, double value) {
  RichEdit* f = self->field();
  coreplayer::TextRenderSettings s = f->renderSettings();
  s.sharpness = clampedSetting(value, 400);
  f->setRenderSettings(s);
  self->markChanged();
}

bool TextField_get_mouseWheelEnabled(TextFieldObject*) {
  return false;
}

void TextField_set_mouseWheelEnabled(TextFieldObject*, bool) {}

bool TextField_static_isFontCompatible(coreplayer::TextFieldClass* self, korvex::String* fontName,
                                       korvex::String* fontStyle) {
  if (!fontName || fontName->length() == 0) return false;
  uint32_t style = 0;
  if (fontStyle && fontStyle->length() > 0) {
    if (fontStyle->equalsLatin1("bold")) style = 1;
    if (fontStyle->equalsLatin1("italic")) style = 2;
    if (fontStyle->equalsLatin1("boldItalic")) style = 3;
  }
  coreplayer::ScriptPlayer* movie = tn::toplevelOf(self)->currentScriptPlayerOrThrow();
  if (!movie) return false;
  korvex::StringUtf8Buffer name(fontName);
  // The classic font table holds no DefineFont4 font, whose outlines only the text engine serves.
  const coreplayer::CharacterDef* font = movie->findFontByName(name.c_str(), style, false, true);
  return font != nullptr;
}

}  // namespace scripts_platform::natives
