// The native halves of the text engine's settings classes: ElementFormat (how an element's text looks),
// FontDescription (which font), the justifiers (how lines are spread) and TabStop. Each keeps its settings
// as small codes and numbers; the format and the description refuse changes once locked. A justifier makes
// its engine rules object once, on the first request, and keeps it for its life. Paragraph building reads
// these fields; the natives that check and store them are in this folder's .cpp files.
#pragma once

#include <cstdint>
#include <string>

#include "text/engine/fontengine/core/engine_allocator.h"
#include "vm/core/class_closure.h"
#include "vm/core/script_object.h"
#include "vm/gc/gc_member.h"

namespace fontengine {
struct LineComposerClient;
struct LocaleRecord;
}  // namespace fontengine

namespace coreplayer {

class FontDescriptionObject : public korvex::ScriptObject {
 public:
  FontDescriptionObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : korvex::ScriptObject(vtable, delegate) {}

  int32_t renderingMode = 0;  // 0 "cff", 1 "normal"
  bool fontLookup = false;    // true "embeddedCFF", false "device"
  std::u16string fontName;    // a comma-separated list of names
  bool fontPosture = false;   // italic
  bool fontWeight = false;    // bold
  int32_t cffHinting = 0;     // 1 "horizontalStem", 0 "none"
  bool locked = false;
};

class ElementFormatObject : public korvex::ScriptObject {
 public:
  ElementFormatObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : korvex::ScriptObject(vtable, delegate) {}

  // The locale's record of the locale table, made on first use: the "en" record when the locale is empty or
  // names no record.
  const fontengine::LocaleRecord* localeRecord();

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  int32_t alignmentBaseline = 0;
  double alpha = 0;
  double baselineShift = 0;
  uint32_t color = 0;
  int32_t dominantBaseline = 0;
  QZgc::RCMember<FontDescriptionObject> fontDescription;
  double fontSize = 0;
  std::u16string locale;
  double trackingRight = 0;
  double trackingLeft = 0;
  int32_t typographicCase = 0;
  int32_t breakOpportunity = 0;
  int32_t digitCase = 0;
  int32_t digitWidth = 0;
  int32_t ligatureLevel = 0;  // a mask of the ligature classes
  int32_t kerning = 0;
  int32_t textRotation = 0;
  const fontengine::LocaleRecord* localeRecord_ = nullptr;  // the cache of localeRecord()
  bool locked = false;
};

class TextJustifierObject : public korvex::ScriptObject {
 public:
  TextJustifierObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : korvex::ScriptObject(vtable, delegate) {}
  ~TextJustifierObject() override;

  // The engine's rules object of this justifier, made on the first call (under the engine gate, which the
  // caller holds) and then kept: later changes of the settings do not reach it. Engine errors become
  // script errors. The base class (which scripts cannot construct) has none.
  virtual fontengine::LineComposerClient* engineJustifier();
  // Whether the rules object exists (made by an earlier engineJustifier call).
  bool hasEngineJustifier() const { return rules_ != nullptr; }

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  QZgc::RCMember<korvex::String> locale;  // interned
  int32_t lineJustification = 0;          // 0 "unjustified" to 3 "allButMandatoryBreak"

 protected:
  // The locale's record (null when the locale names none).
  const fontengine::LocaleRecord* localeRecord();
  // The allocator the rules object comes from: a copy of the engine context's, kept here so that the rules
  // can be released when this object goes, whatever became of the context.
  fontengine::EngineAllocator allocator_{};
  fontengine::LineComposerClient* rules_ = nullptr;
  void (*destroyRules_)(fontengine::LineComposerClient* rules) = nullptr;
};

class SpaceJustifierObject : public TextJustifierObject {
 public:
  SpaceJustifierObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : TextJustifierObject(vtable, delegate) {}
  fontengine::LineComposerClient* engineJustifier() override;

  bool letterSpacing = false;
  double minimumSpacing = 0.5;
  double optimumSpacing = 1.0;
  double maximumSpacing = 1.5;
};

class EastAsianJustifierObject : public TextJustifierObject {
 public:
  EastAsianJustifierObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : TextJustifierObject(vtable, delegate) {}
  fontengine::LineComposerClient* engineJustifier() override;

  int32_t justificationStyle = 0;  // 0 "pushInKinsoku", 1 "pushOutOnly", 2 "prioritizeLeastAdjustment"
  bool composeTrailingIdeographicSpaces = false;
};

class TabStopObject : public korvex::ScriptObject {
 public:
  TabStopObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : korvex::ScriptObject(vtable, delegate) {}

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  int32_t alignment = 0;                                 // 0 "start", 1 "center", 2 "end", 3 "decimal"
  double position = 0;                                   // pixels
  QZgc::RCMember<korvex::String> decimalAlignmentToken;  // interned
};

}  // namespace coreplayer
