// The justifiers' and TabStop's natives: their settings with the checks between the three spacings, and the
// engine rules object each justifier makes once (the font engine's East Asian or space rules) for the line
// breaker.
#include "scripts_platform/scripts_platform_natives.h"
#include "text/engine/fontengine/face/locale_table.h"
#include "text/engine/fontengine/platform/justifier_rules.h"
#include "text/engine/layout/composer_client.h"
#include "text/engine/natives/classes/engine_natives.h"
#include "text/engine/natives/classes/format_objects.h"
#include "text/engine/natives/engine_context.h"
#include "vm/core/toplevel.h"

namespace coreplayer {

namespace {

// Spacings are fractions of the space's natural width in 1/2048 units.
int32_t spacingUnits(double fraction) {
  return int32_t(fraction * 2048 + 0.5);
}

void destroyEastAsianRules(fontengine::LineComposerClient* rules) {
  fontengine::EastAsianJustifierRules::destroy(reinterpret_cast<fontengine::EastAsianJustifierRules*>(rules));
}

void destroySpaceRules(fontengine::LineComposerClient* rules) {
  fontengine::SpaceJustifierRules::destroy(reinterpret_cast<fontengine::SpaceJustifierRules*>(rules));
}

}  // namespace

// The rules go back to the copied allocator without the gate: a finalizer may run while this thread is
// inside the engine, and releasing a block touches no engine state.
TextJustifierObject::~TextJustifierObject() {
  if (rules_ && destroyRules_) destroyRules_(rules_);
}

fontengine::LineComposerClient* TextJustifierObject::engineJustifier() {
  return nullptr;
}

const fontengine::LocaleRecord* TextJustifierObject::localeRecord() {
  return engine_natives::localeOfString(locale);
}

bool TextJustifierObject::gcTrace(QZgc::GC* gc, size_t cursor) {
  korvex::ScriptObject::gcTrace(gc, cursor);
  locale.trace(gc);
  return false;
}

fontengine::LineComposerClient* EastAsianJustifierObject::engineJustifier() {
  if (rules_) return rules_;
  allocator_ = engine_natives::contextOf(this)->allocator;
  fontengine::EngineError status = 0;
  fontengine::EastAsianJustifierRules* made =
      fontengine::EastAsianJustifierRules::create(&allocator_, &status, localeRecord());
  if (!made) textengine::throwIfEngineError(status, toplevel());
  if (!made) return nullptr;
  fontengine::EastAsianJustifierRules::setJustificationStyle(made, uint8_t(justificationStyle));
  fontengine::EastAsianJustifierRules::setTrailingSpaceFlag(made, !composeTrailingIdeographicSpaces);
  fontengine::LineComposerClient::setLineJustification(&made->base, lineJustification);
  rules_ = &made->base;
  destroyRules_ = destroyEastAsianRules;
  return rules_;
}

fontengine::LineComposerClient* SpaceJustifierObject::engineJustifier() {
  if (rules_) return rules_;
  allocator_ = engine_natives::contextOf(this)->allocator;
  fontengine::EngineError status = 0;
  fontengine::SpaceJustifierRules* made =
      fontengine::SpaceJustifierRules::create(&allocator_, &status, localeRecord());
  if (!made) textengine::throwIfEngineError(status, toplevel());
  if (!made) return nullptr;
  fontengine::SpaceJustifierRules::setSpacing(made, 1, spacingUnits(minimumSpacing),
                                              spacingUnits(optimumSpacing), spacingUnits(maximumSpacing));
  if (letterSpacing) fontengine::SpaceJustifierRules::setLetterSpacing(made, 0, 0, 2048);
  fontengine::LineComposerClient::setLineJustification(&made->base, lineJustification);
  rules_ = &made->base;
  destroyRules_ = destroySpaceRules;
  return rules_;
}

bool TabStopObject::gcTrace(QZgc::GC* gc, size_t cursor) {
  korvex::ScriptObject::gcTrace(gc, cursor);
  decimalAlignmentToken.trace(gc);
  return false;
}

}  // namespace coreplayer

namespace {

using coreplayer::engine_natives::CodeTable;
namespace en = coreplayer::engine_natives;

constexpr CodeTable<4> kLineJustifications{
    {{"unjustified", 0}, {"allButLast", 1}, {"allIncludingLast", 2}, {"allButMandatoryBreak", 3}}};
constexpr CodeTable<3> kJustificationStyles{
    {{"pushInKinsoku", 0}, {"pushOutOnly", 1}, {"prioritizeLeastAdjustment", 2}}};
constexpr CodeTable<4> kTabAlignments{{{"start", 0}, {"center", 1}, {"end", 2}, {"decimal", 3}}};

korvex::String* internedCopy(korvex::ScriptObject* self, korvex::String* value) {
  return self->core()->internString(value);
}

}  // namespace

namespace scripts_platform::natives {

using coreplayer::EastAsianJustifierObject;
using coreplayer::SpaceJustifierObject;
using coreplayer::TabStopObject;
using coreplayer::TextJustifierObject;

korvex::String* TextJustifier_get_locale(TextJustifierObject* self) {
  return self->locale;
}
void TextJustifier_private_setLocale(TextJustifierObject* self, korvex::String* value) {
  en::requireValue(self, value, "locale");
  if (value->length() < 2) en::throwInvalidParameter(self);
  self->locale = internedCopy(self, value);
}
korvex::String* TextJustifier_get_lineJustification(TextJustifierObject* self) {
  return en::nameOfCode(self, self->lineJustification, kLineJustifications);
}
void TextJustifier_set_lineJustification(TextJustifierObject* self, korvex::String* value) {
  self->lineJustification = en::codeOfName(self, value, kLineJustifications, "lineJustification");
}

korvex::String* EastAsianJustifier_get_justificationStyle(EastAsianJustifierObject* self) {
  return en::nameOfCode(self, self->justificationStyle, kJustificationStyles);
}
void EastAsianJustifier_set_justificationStyle(EastAsianJustifierObject* self, korvex::String* value) {
  self->justificationStyle = en::codeOfName(self, value, kJustificationStyles, "justificationStyle");
}
bool EastAsianJustifier_get_composeTrailingIdeographicSpaces(EastAsianJustifierObject* self) {
  return self->composeTrailingIdeographicSpaces;
}
void EastAsianJustifier_set_composeTrailingIdeographicSpaces(EastAsianJustifierObject* self, bool value) {
  self->composeTrailingIdeographicSpaces = value;
}

bool SpaceJustifier_get_letterSpacing(SpaceJustifierObject* self) {
  return self->letterSpacing;
}
void SpaceJustifier_set_letterSpacing(SpaceJustifierObject* self, bool value) {
  self->letterSpacing = value;
}
double SpaceJustifier_get_minimumSpacing(SpaceJustifierObject* self) {
  return self->minimumSpacing;
}
void SpaceJustifier_set_minimumSpacing(SpaceJustifierObject* self, double value) {
  if (value < 0 || value > self->optimumSpacing) en::throwInvalidParameter(self);
  self->minimumSpacing = value;
}
double SpaceJustifier_get_optimumSpacing(SpaceJustifierObject* self) {
  return self->optimumSpacing;
}
void SpaceJustifier_set_optimumSpacing(SpaceJustifierObject* self, double value) {
  if (value < self->minimumSpacing || value > self->maximumSpacing) en::throwInvalidParameter(self);
  self->optimumSpacing = value;
}
double SpaceJustifier_get_maximumSpacing(SpaceJustifierObject* self) {
  return self->maximumSpacing;
}
void SpaceJustifier_set_maximumSpacing(SpaceJustifierObject* self, double value) {
  if (value < self->optimumSpacing) en::throwInvalidParameter(self);
  self->maximumSpacing = value;
}
void SpaceJustifier_private_cloneSpacing(SpaceJustifierObject* self, SpaceJustifierObject* justifier) {
  if (!justifier) return;
  self->minimumSpacing = justifier->minimumSpacing;
  self->optimumSpacing = justifier->optimumSpacing;
  self->maximumSpacing = justifier->maximumSpacing;
}

korvex::String* TabStop_get_alignment(TabStopObject* self) {
  return en::nameOfCode(self, self->alignment, kTabAlignments);
}
void TabStop_set_alignment(TabStopObject* self, korvex::String* value) {
  self->alignment = en::codeOfName(self, value, kTabAlignments, "alignment");
}
double TabStop_get_position(TabStopObject* self) {
  return self->position;
}
void TabStop_set_position(TabStopObject* self, double value) {
  if (value < 0) en::throwInvalidParameter(self);
  self->position = value;
}
korvex::String* TabStop_get_decimalAlignmentToken(TabStopObject* self) {
  return self->decimalAlignmentToken;
}
void TabStop_set_decimalAlignmentToken(TabStopObject* self, korvex::String* value) {
  en::requireValue(self, value, "decimalAlignmentToken");
  self->decimalAlignmentToken = internedCopy(self, value);
}

}  // namespace scripts_platform::natives
