// Class 110, the legacy TextFormat: the constructor that fills a format record from up to fifteen
// arguments, a getter and a setter per attribute (absent attributes read null) and getTextExtent, which lays
// a text out in the format, in a field of its own, and measures it.
#include <cmath>
#include <limits>
#include <vector>

#include "legacy/natives/native_call.h"
#include "legacy/natives/text_records.h"
#include "player/core/legacy/native_classes.h"
#include "player/core/util/utf16.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/font_tags.h"
#include "player/movie/timeline/script_player.h"
#include "player/movie/timeline/script_thread.h"
#include "text/classic/model/char_format.h"
#include "text/classic/model/rich_edit.h"
#include "text/classic/player_text_fields.h"

namespace coreplayer {

// Named: the unity build joins the class files, and their constants would meet.
namespace text_format_natives {

using textclassic::RichEdit;
using textclassic::TextFormatRecord;

constexpr uint64_t kFormatConstructor = 0;
constexpr uint64_t kFormatLastAccessor = 38;
constexpr uint64_t kFormatTextExtent = 43;

// The attributes in accessor order (k: getter 2k + 1, setter 2k + 2).
enum Attribute : int32_t {
  kFont,
  kSize,
  kColor,
  kUrl,
  kTarget,
  kBold,
  kItalic,
  kUnderline,
  kAlign,
  kLeftMargin,
  kRightMargin,
  kIndent,
  kLeading,
  kBlockIndent,
  kTabStops,
  kBullet,
  kDisplay,
  kKerning,
  kLetterSpacing,
};

enum class Form { kText, kInteger, kBoolean, kNumber, kTabs, kAlign, kDisplay };

struct AttributeRule {
  Form form;
  uint32_t bit;
  int32_t TextFormatRecord::*integer;
  bool TextFormatRecord::*boolean;
  std::u16string TextFormatRecord::*text;
  // Negative values store 0: below version 8, or in every version.
  bool nonNegativeBefore8;
  bool nonNegative;
};

using R = TextFormatRecord;
const AttributeRule kRules[] = {
    {Form::kText, R::kFont, nullptr, nullptr, &R::font, false, false},
    {Form::kInteger, R::kSize, &R::size, nullptr, nullptr, false, false},
    {Form::kInteger, R::kColor, nullptr, nullptr, nullptr, false, false},
    {Form::kText, R::kUrl, nullptr, nullptr, &R::url, false, false},
    {Form::kText, R::kTarget, nullptr, nullptr, &R::target, false, false},
    {Form::kBoolean, R::kBold, nullptr, &R::bold, nullptr, false, false},
    {Form::kBoolean, R::kItalic, nullptr, &R::italic, nullptr, false, false},
    {Form::kBoolean, R::kUnderline, nullptr, &R::underline, nullptr, false, false},
    {Form::kAlign, R::kAlign, nullptr, nullptr, nullptr, false, false},
    {Form::kInteger, R::kLeftMargin, &R::leftMargin, nullptr, nullptr, true, true},
    {Form::kInteger, R::kRightMargin, &R::rightMargin, nullptr, nullptr, true, true},
    {Form::kInteger, R::kIndent, &R::indent, nullptr, nullptr, true, false},
    {Form::kInteger, R::kLeading, &R::leading, nullptr, nullptr, true, false},
    {Form::kInteger, R::kBlockIndent, &R::blockIndent, nullptr, nullptr, true, false},
    {Form::kTabs, R::kTabStops, nullptr, nullptr, nullptr, false, false},
    {Form::kBoolean, R::kBullet, nullptr, &R::bullet, nullptr, false, false},
    {Form::kDisplay, 0, nullptr, nullptr, nullptr, false, false},
    {Form::kBoolean, R::kKerning, nullptr, &R::kerning, nullptr, false, false},
    {Form::kNumber, R::kLetterSpacing, nullptr, nullptr, nullptr, false, false},
};

// The most tab stops a record takes from a list.
constexpr int32_t kMostTabStops = 65536;

constexpr const char* kAlignNames[] = {"left", "right", "center", "justify"};
constexpr const char* kDisplayNames[] = {"block", "inline", "none"};

// The number rounded to the nearest integer, halves to the even neighbour, within 32 bits (NaN 0).
int32_t nearestInteger(double d) {
  if (std::isnan(d)) return 0;
  const double r = std::nearbyint(d);
  if (r >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (r <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return int32_t(r);
}

// The integer a setter stores: the integer conversion below version 8, else the rounded number.
int32_t storedInteger(LegacyBridge& bridge, int32_t version, ScriptAtom value, const AttributeRule& rule) {
  if (version < 8) {
    const int32_t i = bridge.atomToInt(value);
    return (rule.nonNegativeBefore8 && i < 0) ? 0 : i;
  }
  double d = bridge.toNumber(value, false);
  if (rule.nonNegative && d < 0) d = 0;
  return nearestInteger(d);
}

std::u16string unitsOf(LegacyBridge& bridge, ScriptAtom value) {
  const VexilString16 s = bridge.coerceToString16(value);
  return std::u16string(s.chars(), s.length());
}

ScriptAtom unitsValue(CorePlayer* player, const std::u16string& units) {
  StringRep16* rep = VexilString16::fromUtf16WithLength(*player, units.data(), int32_t(units.size()),
                                                        player->contentVersion())
                         .rep();
  return stringAtom(rep ? rep : player->emptyString16());
}

bool isNullish(ScriptAtom a) {
  const uint32_t kind = atomKind(a);
  return kind == kKindNull || kind == kKindUndefined;
}

ScriptAtom readAttribute(LegacyBridge& bridge, CorePlayer* player, const TextFormatRecord& r, int32_t k) {
  const AttributeRule& rule = kRules[k];
  if (rule.form == Form::kDisplay) {
    const int32_t d = r.display >= 0 && r.display <= 2 ? r.display : 0;
    return textValue(bridge, player, kDisplayNames[d]);
  }
  if (!r.has(rule.bit)) return kNullValue;
  switch (rule.form) {
    case Form::kText:
      return unitsValue(player, r.*rule.text);
    case Form::kInteger:
      return bridge.numberToAtom(k == kColor ? double(r.color) : double(r.*rule.integer));
    case Form::kBoolean:
      return boolAtom(r.*rule.boolean);
    case Form::kNumber:
      return bridge.numberToAtom(r.letterSpacing);
    case Form::kAlign:
      return r.align >= 0 && r.align <= 3 ? textValue(bridge, player, kAlignNames[r.align]) : kNullValue;
    case Form::kTabs: {
      ScriptObject* a = bridge.newArray(0);
      if (!a) return kNullValue;
      for (size_t i = 0; i < r.tabStops.size(); i++) bridge.setElement(a, int32_t(i), intAtom(r.tabStops[i]));
      return objectAtom(a);
    }
    default:
      return kNullValue;
  }
}

void writeTabStops(LegacyBridge& bridge, int32_t version, TextFormatRecord& r, ScriptAtom value) {
  ScriptObject* list = atomKind(value) == kKindObject ? atomObject(value) : nullptr;
  if (!list) return;
  ScriptAtom lengthValue = kUndefinedValue;
  bridge.getPropertyByName(list, "length", &lengthValue, 0, nullptr);
  const int32_t n = bridge.atomToInt(lengthValue);
  if (n < 1) {
    r.tabStops.clear();
    return;
  }
  // The record refuses a list longer than it keeps (the old bound of 0x3FFFFFFF would let a length set by
  // script walk a billion elements).
  if (n > kMostTabStops) return;
  std::vector<int32_t> stops;
  const AttributeRule plain{Form::kInteger, 0, nullptr, nullptr, nullptr, false, false};
  for (int32_t i = 0; i < n; i++) {
    ScriptAtom element = kUndefinedValue;
    list->getElement(i, &element);
    stops.push_back(storedInteger(bridge, version, element, plain));
  }
  r.setTabStops(stops.data(), int32_t(stops.size()));
  r.set(R::kTabStops, true);
}

void writeAttribute(LegacyBridge& bridge, CorePlayer* player, TextFormatRecord& r, int32_t k,
                    ScriptAtom value) {
  const AttributeRule& rule = kRules[k];
  const int32_t version = player->contentVersion();
  if (rule.form == Form::kDisplay) {
    const std::u16string name = isNullish(value) ? u"" : unitsOf(bridge, value);
    r.display = name == u"inline" ? R::kInline : name == u"none" ? R::kNone : R::kBlock;
    return;
  }
  if (isNullish(value)) {
    r.set(rule.bit, false);
    return;
  }
  switch (rule.form) {
    case Form::kText: {
      const std::u16string units = unitsOf(bridge, value);
      if (k == kFont) {
        r.setFontName(units.data(), units.size());
        break;
      }
      r.*rule.text = units;
      break;
    }
    case Form::kInteger:
      if (k == kColor)
        r.color = uint32_t(bridge.atomToInt(value));
      else
        r.*rule.integer = storedInteger(bridge, version, value, rule);
      break;
    case Form::kBoolean:
      r.*rule.boolean = bridge.atomToBoolean(value);
      break;
    case Form::kNumber:
      r.letterSpacing = bridge.toNumber(value, false);
      break;
    case Form::kAlign:
      r.setAlignByName(unitsOf(bridge, value));
      return;  // the name sets the bit only when it is one of the four
    case Form::kTabs:
      writeTabStops(bridge, version, r, value);
      return;
    default:
      return;
  }
  r.set(rule.bit, true);
}

// The constructor's arguments in their order: the attribute each one sets.
constexpr int32_t kConstructorArguments[] = {kFont,        kSize,   kColor,   kBold,          kItalic,
                                             kUnderline,   kUrl,    kTarget,  kAlign,         kLeftMargin,
                                             kRightMargin, kIndent, kLeading, kLetterSpacing, kKerning};

void construct(LegacyBridge& bridge, NativeCallInfo& call, ScriptObject* self) {
  CorePlayer* player = call.player;
  if (!call.constructing || !isPlainObject(self)) return;
  bindTextFormatObject(bridge, player, self);
  LegacyTextFormatRecord* holder = LegacyTextFormatRecord::make(player->collector());
  if (!holder) return;
  TextFormatRecord& r = holder->record;
  const int32_t n = std::min<int32_t>(call.argc, int32_t(std::size(kConstructorArguments)));
  for (int32_t i = 0; i < n; i++) {
    const ScriptAtom value = call.args[i];
    if (isNullish(value)) continue;
    const int32_t k = kConstructorArguments[i];
    const AttributeRule& rule = kRules[k];
    // The constructor takes integers by the integer conversion in every version.
    if (rule.form == Form::kInteger && k != kColor) {
      r.*rule.integer = bridge.atomToInt(value);
      r.set(rule.bit, true);
      continue;
    }
    writeAttribute(bridge, player, r, k, value);
  }
  self->setNativePointer(holder);
}

// Whether argument positions of the method take strings or numbers: the conversions made before it runs.
bool takesText(uint64_t index, int32_t i) {
  if (index == kFormatConstructor) return i == 0 || i == 6 || i == 7 || i == 8;
  if (index == kFormatTextExtent) return i == 0;
  if (i != 0 || index % 2 != 0) return false;
  const int32_t k = int32_t(index / 2 - 1);
  return k == kFont || k == kUrl || k == kTarget || k == kAlign || k == kDisplay;
}

bool takesNumber(uint64_t index, int32_t i) {
  if (index == kFormatConstructor) return i == 1 || i == 2 || (i >= 9 && i <= 12);
  if (index == kFormatTextExtent) return i == 1;
  if (i != 0 || index % 2 != 0) return false;
  const int32_t k = int32_t(index / 2 - 1);
  return k == kSize || k == kColor || k == kLeftMargin || k == kRightMargin || k == kIndent ||
         k == kLeading || k == kBlockIndent || k == kLetterSpacing;
}

void prepareArguments(LegacyBridge& bridge, NativeCallInfo& call) {
  ScriptAtom* args = callArguments(call);
  for (int32_t i = 0; i < call.argc; i++) {
    if (atomKind(args[i]) != kKindObject) continue;
    if (takesText(call.index, i))
      bridge.objectToNameAtom(&args[i]);
    else if (takesNumber(call.index, i))
      args[i] = bridge.numberToAtom(bridge.toNumber(args[i], false));
  }
}

struct Extent {
  double width = 0, height = 0, ascent = 0, descent = 0;
};

// The root movie defines a font of the name: by name alone, else by name and style when it has glyphs.
bool rootDefinesFont(CorePlayer* player, const TextFormatRecord& r) {
  ScriptPlayer* root = player->rootMovie();
  if (!root || !r.has(R::kFont) || r.font.empty()) return false;
  std::string name(size_t(utf16ToUtf8Into(r.font.data(), int32_t(r.font.size()), nullptr, 0)), '\0');
  utf16ToUtf8Into(r.font.data(), int32_t(r.font.size()), name.data(), int32_t(name.size()) + 1);
  if (root->findFontByName(name.c_str(), 0, false, false)) return true;
  const uint32_t style = (r.bold ? 1u : 0u) | (r.italic ? 2u : 0u);
  CharacterDef* def = root->findFontByName(name.c_str(), style, false, false);
  return def && def->kindData.font.record && def->kindData.font.record->glyphCount > 0;
}

// The measures of the text in a field of the clip's movie ("tempMetrics", placed and removed again).
Extent measureInClip(NativeCallInfo& call, const TextFormatRecord& r, const std::string& text, int32_t w) {
  CorePlayer* player = call.player;
  Extent e;
  SObject* clipNode = call.target ? call.target->getDisplayObject() : nullptr;
  ScriptThread* clip = clipNode ? clipNode->timeline() : nullptr;
  ScriptPlayer* movie = call.target ? call.target->clipMovie() : nullptr;
  CharacterDef* def = clip ? scriptTextCharacter(player, movie ? movie : clip->rootMovie) : nullptr;
  if (!def) return e;
  const ScriptAtom name = player->internName("tempMetrics");
  SObject* node = ScriptThread::attachCharacter(clip, def, kMetricsFieldDepth, name);
  RichEdit* field = nodeTextField(node);
  if (field) {
    if (rootDefinesFont(player, r)) field->flags |= RichEdit::kEmbedFonts;
    SRECT bounds;
    bounds.xmin = 0;
    bounds.xmax = w >= 1 ? int32_t(std::min<int64_t>(int64_t{w} * 20, INT32_MAX)) : 20;
    bounds.ymin = 0;
    bounds.ymax = 2000;
    field->setBounds(bounds);
    field->layoutDirty = true;
    const bool limit = limitsTextSize(player);
    r.applyToDefaults(*field, limit);
    if (w > 0) field->flags |= RichEdit::kWordWrap;
    field->setText(text.c_str());
    r.applyToRange(*field, 0, field->length, limit);
    field->updateTextMatrix();
    e.width = field->toPixels(field->textWidth());
    e.height = field->toPixels(field->textHeight());
    e.ascent = field->toPixels(field->charFormat.ascent < 0 ? 0 : field->charFormat.ascent);
    e.descent = field->toPixels(field->charFormat.descent < 0 ? 0 : field->charFormat.descent);
  }
  removeAtDepth(player, clip, kMetricsFieldDepth);
  return e;
}

void getTextExtent(LegacyBridge& bridge, NativeCallInfo& call, const TextFormatRecord& r) {
  CorePlayer* player = call.player;
  if (call.argc < 1 || isNullish(call.args[0])) return;
  const int32_t w = given(call, 1) ? bridge.atomToInt(call.args[1]) : 0;
  const std::string text = argumentText(bridge, call, 0);
  const int32_t version = player->contentVersion();
  Extent e;
  if (!text.empty()) {
    if (version < 7) {
      ScriptPlayer* movie = call.target ? call.target->clipMovie() : nullptr;
      RichEdit* field = textclassic::createDetachedField(player, movie ? movie : player->rootMovie());
      if (field) {
        r.applyToDefaults(*field, limitsTextSize(player));
        field->setText(text.c_str());
        e.width = field->toPixels(field->textWidth());
        e.height = field->toPixels(field->textHeight());
      }
    } else {
      e = measureInClip(call, r, text, w);
    }
  }
  auto measure = [&](double v) { return bridge.numberToAtom(version < 8 ? std::trunc(v) : v); };
  ScriptObject* o = bridge.createScriptObject();
  if (!o) return;
  o->setSlot(player->internName("width"), measure(e.width), 0);
  o->setSlot(player->internName("height"), measure(e.height), 0);
  call.result = objectAtom(o);
  if (version < 7) return;
  const double width = version < 8 ? std::trunc(e.width) : e.width;
  const double height = version < 8 ? std::trunc(e.height) : e.height;
  o->setSlot(player->internName("textFieldWidth"),
             bridge.numberToAtom(width == 0 ? 0
                                 : w != 0   ? double(w)
                                            : width + 4),
             0);
  o->setSlot(player->internName("textFieldHeight"), bridge.numberToAtom(height == 0 ? 0 : height + 4), 0);
  o->setSlot(player->internName("ascent"), measure(e.ascent), 0);
  o->setSlot(player->internName("descent"), measure(e.descent), 0);
}

}  // namespace text_format_natives

void legacyTextFormatNative(NativeCallInfo& call) {
  using namespace text_format_natives;
  LegacyBridge* bridge = callBridge(call);
  if (!bridge) return;
  ScriptObject* self = atomKind(call.thisValue) == kKindObject ? atomObject(call.thisValue) : nullptr;
  if (!self) return;
  prepareArguments(*bridge, call);
  if (call.index == kFormatConstructor) {
    construct(*bridge, call, self);
    return;
  }
  TextFormatRecord* r = textFormatRecordOf(self);
  if (!r) return;
  if (call.index == kFormatTextExtent) {
    getTextExtent(*bridge, call, *r);
    return;
  }
  if (call.index < 1 || call.index > kFormatLastAccessor) return;
  const int32_t k = int32_t((call.index - 1) / 2);
  if (call.index % 2 == 1) {
    call.result = readAttribute(*bridge, call.player, *r, k);
    return;
  }
  if (call.argc > 0) writeAttribute(*bridge, call.player, *r, k, call.args[0]);
}

namespace {
const bool textFormatRegistered = registerLegacyNativeClass(kLegacyTextFormatClass, &legacyTextFormatNative);
}  // namespace

}  // namespace coreplayer
