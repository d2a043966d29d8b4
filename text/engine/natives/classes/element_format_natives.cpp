// ElementFormat's natives: the settings' accessors with their checks and the lock, the locale record that
// paragraph building reads, and getFontMetrics over the face of the format's font.
#include <cmath>

#include "player/core/avm/player_toplevel.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "text/engine/fontengine/face/font_face.h"
#include "text/engine/fontengine/face/locale_table.h"
#include "text/engine/natives/classes/engine_natives.h"
#include "text/engine/natives/classes/font_resolution.h"
#include "text/engine/natives/classes/format_objects.h"
#include "text/engine/natives/engine_context.h"
#include "vm/core/avm_core.h"
#include "vm/core/toplevel.h"

namespace coreplayer {

const fontengine::LocaleRecord* ElementFormatObject::localeRecord() {
  if (localeRecord_) return localeRecord_;
  const fontengine::LocaleRecord* record = engine_natives::localeOfUnits(this, locale);
  if (!record || record == fontengine::localeRow(0)) record = fontengine::localeForTag("en", 2);
  localeRecord_ = record;
  return record;
}

bool ElementFormatObject::gcTrace(QZgc::GC* gc, size_t cursor) {
  korvex::ScriptObject::gcTrace(gc, cursor);
  fontDescription.trace(gc);
  return false;
}

}  // namespace coreplayer

namespace {

using coreplayer::ElementFormatObject;
using coreplayer::engine_natives::CodeTable;
namespace en = coreplayer::engine_natives;

constexpr CodeTable<7> kAlignmentBaselines{{{"ideographicTop", 0},
                                            {"ideographicCenter", 1},
                                            {"ideographicBottom", 2},
                                            {"roman", 3},
                                            {"ascent", 4},
                                            {"descent", 5},
                                            {"useDominantBaseline", 6}}};
constexpr CodeTable<4> kBreakOpportunities{{{"auto", 0}, {"none", 1}, {"any", 2}, {"all", 3}}};
constexpr CodeTable<3> kDigitCases{{{"default", 0}, {"lining", 1}, {"oldStyle", 2}}};
constexpr CodeTable<3> kDigitWidths{{{"default", 0}, {"proportional", 1}, {"tabular", 2}}};
constexpr CodeTable<3> kKernings{{{"off", 0}, {"on", 1}, {"auto", 2}}};
constexpr CodeTable<5> kLigatureLevels{
    {{"none", 0}, {"minimum", 1}, {"common", 3}, {"uncommon", 7}, {"exotic", 15}}};
constexpr CodeTable<5> kFormatRotations{
    {{"rotate0", 0}, {"rotate270", 1}, {"rotate180", 2}, {"rotate90", 3}, {"auto", 4}}};
constexpr CodeTable<7> kTypographicCases{{{"default", 0},
                                          {"title", 1},
                                          {"caps", 2},
                                          {"smallCaps", 3},
                                          {"uppercase", 4},
                                          {"lowercase", 5},
                                          {"capsAndSmallCaps", 6}}};

// Every setter refuses a locked format first.
void refuseLockedFormat(ElementFormatObject* self) {
  if (self->locked) self->toplevel()->throwIllegalOperationError(en::kElementFormatLocked);
}

double numberOrZero(double value) {
  return std::isnan(value) ? 0 : value;
}

// The face values getFontMetrics reads, in font units.
struct FaceMetrics {
  double unitsPerEm = 1;
  int32_t boxLeft = 0, boxBottom = 0, boxRight = 0, boxTop = 0;
  int32_t strikeoutPosition = 0, strikeoutSize = 0;
  int32_t underlinePosition = 0, underlineThickness = 0;
  int32_t subscriptYSize = 0, subscriptYOffset = 0;
  int32_t superscriptYSize = 0, superscriptYOffset = 0;
  int32_t lineGap = 0;
};

// Read under the gate; the first engine error becomes a script error once the gate is free again.
FaceMetrics readFaceMetrics(ElementFormatObject* self) {
  textengine::TextEngineContext* context = en::contextOf(self);
  fontengine::EngineError status = 0;
  FaceMetrics m;
  {
    textengine::TextEngineGateScope gate(en::gateOf(self));
    fontengine::FontFace* face = nullptr;
    if (self->fontDescription)
      face = coreplayer::resolveFont(self->fontDescription, context, &status).face;
    else
      face = context->defaultFont(&status);
    if (face && !fontengine::failed(&status)) {
      using fontengine::FontFace;
      const uint32_t units = FontFace::unitsPerEm(&status, face);
      m.unitsPerEm = units ? units : 1;
      FontFace::ideographicBoxes(&status, face, &m.boxLeft, &m.boxBottom, &m.boxRight, &m.boxTop);
      FontFace::strikeoutMetrics(&status, face, &m.strikeoutPosition, &m.strikeoutSize);
      FontFace::underlineMetrics(&status, face, &m.underlinePosition, &m.underlineThickness);
      int32_t xSize = 0, xOffset = 0;
      FontFace::subscriptMetrics(&status, face, &xSize, &m.subscriptYSize, &xOffset, &m.subscriptYOffset);
      FontFace::superscriptMetrics(&status, face, &xSize, &m.superscriptYSize, &xOffset,
                                   &m.superscriptYOffset);
      int32_t ascender = 0, descender = 0;
      FontFace::lineMetrics(&status, face, &ascender, &descender, &m.lineGap);
    }
  }
  textengine::throwIfEngineError(status, self->toplevel());
  return m;
}

korvex::Atom constructPlatform(korvex::ScriptObject* self, int32_t classIndex, korvex::Atom* argv,
                               int32_t argc) {
  korvex::ClassClosure* cls =
      static_cast<coreplayer::PlayerToplevel*>(self->toplevel())->platformClass(classIndex);
  argv[0] = cls->toAtom();
  return cls->construct(argc, argv);
}

}  // namespace

namespace scripts_platform::natives {

korvex::ScriptObject* ElementFormat_getFontMetrics(ElementFormatObject* self) {
  const FaceMetrics m = readFaceMetrics(self);
  const double s = self->fontSize;
  const double u = m.unitsPerEm;
  korvex::AvmCore* core = self->core();
  korvex::Atom box[5] = {0, core->doubleToAtom(s * m.boxLeft / u), core->doubleToAtom(s * -m.boxTop / u),
                         core->doubleToAtom(s * (m.boxRight - m.boxLeft) / u),
                         core->doubleToAtom(s * (m.boxTop - m.boxBottom) / u)};
  korvex::Atom emBox = constructPlatform(self, scripts_platform_ids::kClass_Rectangle, box, 4);
  const double values[9] = {
      s * -m.strikeoutPosition / u, s * m.strikeoutSize / u, s * -m.underlinePosition / u,
      s * m.underlineThickness / u, m.subscriptYOffset / u,  m.subscriptYSize / u,
      -m.superscriptYOffset / u,    m.superscriptYSize / u,  s * m.lineGap / u};
  korvex::Atom argv[11] = {0, emBox};
  for (int i = 0; i < 9; i++) argv[2 + i] = core->doubleToAtom(values[i]);
  korvex::Atom made = constructPlatform(self, scripts_platform_ids::kClass_FontMetrics, argv, 10);
  return reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(made));
}

#define FORMAT_CODE(property, table)                                                    \
  korvex::String* ElementFormat_get_##property(ElementFormatObject* self) {             \
    return en::nameOfCode(self, self->property, table);                                 \
  }                                                                                     \
  void ElementFormat_set_##property(ElementFormatObject* self, korvex::String* value) { \
    refuseLockedFormat(self);                                                           \
    self->property = en::codeOfName(self, value, table, #property);                     \
  }

FORMAT_CODE(alignmentBaseline, kAlignmentBaselines)
FORMAT_CODE(dominantBaseline, en::kBaselineNames)
FORMAT_CODE(breakOpportunity, kBreakOpportunities)
FORMAT_CODE(digitCase, kDigitCases)
FORMAT_CODE(digitWidth, kDigitWidths)
FORMAT_CODE(kerning, kKernings)
FORMAT_CODE(ligatureLevel, kLigatureLevels)
FORMAT_CODE(textRotation, kFormatRotations)
FORMAT_CODE(typographicCase, kTypographicCases)

#undef FORMAT_CODE

double ElementFormat_get_alpha(ElementFormatObject* self) {
  return self->alpha;
}
void ElementFormat_set_alpha(ElementFormatObject* self, double value) {
  refuseLockedFormat(self);
  self->alpha = std::fmin(1, std::fmax(0, numberOrZero(value)));
}
double ElementFormat_get_baselineShift(ElementFormatObject* self) {
  return self->baselineShift;
}
void ElementFormat_set_baselineShift(ElementFormatObject* self, double value) {
  refuseLockedFormat(self);
  self->baselineShift = value;
}
uint32_t ElementFormat_get_color(ElementFormatObject* self) {
  return self->color;
}
void ElementFormat_set_color(ElementFormatObject* self, uint32_t value) {
  refuseLockedFormat(self);
  self->color = value;
}
coreplayer::FontDescriptionObject* ElementFormat_get_fontDescription(ElementFormatObject* self) {
  return self->fontDescription;
}
void ElementFormat_set_fontDescription(ElementFormatObject* self, coreplayer::FontDescriptionObject* value) {
  refuseLockedFormat(self);
  en::requireValue(self, value, "fontDescription");
  self->fontDescription = value;
  value->locked = true;
}
double ElementFormat_get_fontSize(ElementFormatObject* self) {
  return self->fontSize;
}
void ElementFormat_set_fontSize(ElementFormatObject* self, double value) {
  refuseLockedFormat(self);
  value = numberOrZero(value);
  if (value < 0) en::throwInvalidParameter(self);
  self->fontSize = value;
}
korvex::String* ElementFormat_get_locale(ElementFormatObject* self) {
  return en::stringOfUnits(self, self->locale);
}
void ElementFormat_set_locale(ElementFormatObject* self, korvex::String* value) {
  refuseLockedFormat(self);
  en::requireValue(self, value, "locale");
  self->locale = en::unitsOf(value);
  self->localeRecord_ = nullptr;
}
double ElementFormat_get_trackingRight(ElementFormatObject* self) {
  return self->trackingRight;
}
void ElementFormat_set_trackingRight(ElementFormatObject* self, double value) {
  refuseLockedFormat(self);
  self->trackingRight = numberOrZero(value);
}
double ElementFormat_get_trackingLeft(ElementFormatObject* self) {
  return self->trackingLeft;
}
void ElementFormat_set_trackingLeft(ElementFormatObject* self, double value) {
  refuseLockedFormat(self);
  self->trackingLeft = numberOrZero(value);
}
bool ElementFormat_get_locked(ElementFormatObject* self) {
  return self->locked;
}
void ElementFormat_set_locked(ElementFormatObject* self, bool value) {
  refuseLockedFormat(self);
  self->locked = value;
}

}  // namespace scripts_platform::natives
