// Class 104, the legacy TextField: thirty property accessors installed by the constructor, the field
// methods (the selection replaced, formats read and applied, removal, depth, a range replaced), the clip's
// createTextField, the font list and the anti-aliasing settings. Every method works on the RichEdit behind
// the field's node; a field bound to a variable is brought up to date first.
#include <algorithm>
#include <cmath>
#include <string>

#include "legacy/natives/native_call.h"
#include "legacy/natives/text_records.h"
#include "net/security/security_context_url_view.h"
#include "platform/host/gfx/cg_font.h"
#include "player/core/legacy/native_classes.h"
#include "player/movie/node/sobject.h"
#include "player/movie/node/text_render_settings.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/script_player.h"
#include "player/movie/timeline/script_thread.h"
#include "text/classic/model/rich_edit.h"

namespace coreplayer {

// Named: the unity build joins the class files, and their constants would meet.
namespace text_field_natives {

using textclassic::RichEdit;
using textclassic::TextFormatRecord;

constexpr uint64_t kFieldConstructor = 0;
constexpr uint64_t kFieldLastAccessor = 60;

enum FieldProperty : int32_t {
  kScroll,
  kMaxScroll,
  kBorderColor,
  kBackgroundColor,
  kTextColor,
  kTabIndex,
  kAutoSize,
  kText,
  kType,
  kHtmlText,
  kVariable,
  kHScroll,
  kMaxHScroll,
  kMaxChars,
  kEmbedFonts,
  kHtml,
  kBorder,
  kBackground,
  kWordWrap,
  kPassword,
  kMultiline,
  kSelectable,
  kLength,
  kBottomScroll,
  kTextWidth,
  kTextHeight,
  kRestrict,
  kCondenseWhite,
  kMouseWheelEnabled,
  kStyleSheet,
};

constexpr const char* kFieldAccessors[] = {"scroll",
                                           "maxscroll",
                                           "borderColor",
                                           "backgroundColor",
                                           "textColor",
                                           "tabIndex",
                                           "autoSize",
                                           "text",
                                           "type",
                                           "htmlText",
                                           "variable",
                                           "hscroll",
                                           "maxhscroll",
                                           "maxChars",
                                           "embedFonts",
                                           "html",
                                           "border",
                                           "background",
                                           "wordWrap",
                                           "password",
                                           "multiline",
                                           "selectable",
                                           "length",
                                           "bottomScroll",
                                           "textWidth",
                                           "textHeight",
                                           "restrict",
                                           "condenseWhite",
                                           "mouseWheelEnabled",
                                           "styleSheet",
                                           ""};

// The Boolean properties' bits of the field's flag word (k from kEmbedFonts to kSelectable).
constexpr uint32_t kFlagBits[] = {RichEdit::kEmbedFonts, RichEdit::kHtml,         RichEdit::kBorder,
                                  RichEdit::kBackground, RichEdit::kWordWrap,     RichEdit::kPassword,
                                  RichEdit::kMultiline,  RichEdit::kNotSelectable};

enum FieldMethod : uint64_t {
  kReplaceSel = 100,
  kGetTextFormat = 101,
  kSetTextFormat = 102,
  kRemoveTextField = 103,
  kGetNewTextFormat = 104,
  kSetNewTextFormat = 105,
  kGetDepth = 106,
  kReplaceText = 107,
  kCreateTextField = 200,
  kGetFontList = 201,
  kGetGridFitType = 300,
  kSetGridFitType = 301,
  kGetAntiAliasType = 302,
  kSetAntiAliasType = 303,
  kGetThickness = 304,
  kSetThickness = 305,
  kGetSharpness = 306,
  kSetSharpness = 307,
  kGetFilters = 308,
  kSetFilters = 309,
};

constexpr const char* kAutoSizeNames[] = {"none", "left", "center", "right"};
constexpr const char* kGridFitNames[] = {"none", "pixel", "subpixel"};
constexpr const char* kAntiAliasNames[] = {"normal", "advanced"};
constexpr int32_t kScriptDepthBase = 16384;
constexpr int32_t kScriptDepthEndBefore9 = 0x104000;
constexpr int32_t kScriptDepthEnd = 0x7EFFFFF0;

bool isNullish(ScriptAtom a) {
  const uint32_t kind = atomKind(a);
  return kind == kKindNull || kind == kKindUndefined;
}

bool sameAscii(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; i++)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return i == a.size() && !b[i];
}

void markDirty(SObject* node) {
  node->setDirty(SObject::kChanged);
}

// A measure of layout units as content of version 9 reads it: in pixels through the field's scale.
double pixelMeasure(RichEdit& f, int32_t value, int32_t version) {
  if (version < 9) return value;
  f.updateTextMatrix();
  return std::floor(f.toPixels(value));
}

// The argument conversions made before a method runs: numbers for the numeric setters, the ranges of
// 101, 102, 105 and 107 and the numbers of 305 and 307; strings for the text setters, the texts of 100
// and 107 and the names of 301 and 303.
void prepareArguments(LegacyBridge& bridge, NativeCallInfo& call) {
  ScriptAtom* args = callArguments(call);
  auto number = [&](int32_t i) {
    if (i < call.argc && atomKind(args[i]) == kKindObject)
      args[i] = bridge.numberToAtom(bridge.toNumber(args[i], false));
  };
  auto text = [&](int32_t i) {
    if (i < call.argc && atomKind(args[i]) == kKindObject) bridge.objectToNameAtom(&args[i]);
  };
  const uint64_t index = call.index;
  if (index >= 1 && index <= kFieldLastAccessor && index % 2 == 0) {
    const int32_t k = int32_t(index / 2 - 1);
    if (k == kScroll || k == kMaxScroll || k == kBorderColor || k == kBackgroundColor || k == kTextColor ||
        k == kTabIndex || k == kHScroll || k == kMaxChars)
      number(0);
    if (k == kAutoSize || k == kText || k == kType || k == kHtmlText || k == kVariable || k == kRestrict)
      text(0);
    return;
  }
  switch (index) {
    case kReplaceSel:
    case kSetGridFitType:
    case kSetAntiAliasType:
      text(0);
      break;
    case kGetTextFormat:
      number(0);
      number(1);
      break;
    case kSetTextFormat:
    case kSetNewTextFormat:
      for (int32_t i = 0; i + 1 < call.argc; i++) number(i);
      break;
    case kReplaceText:
      number(0);
      number(1);
      text(2);
      break;
    case kSetThickness:
    case kSetSharpness:
      number(0);
      break;
    default:
      break;
  }
}

ScriptAtom fieldText(CorePlayer* player, const RichEdit& f, const std::u16string& units) {
  StringRep16* rep =
      VexilString16::fromUtf16WithLength(*player, units.data(), int32_t(units.size()), f.getSwfVersion())
          .rep();
  return stringAtom(rep ? rep : player->emptyString16());
}

ScriptAtom readProperty(LegacyBridge& bridge, CorePlayer* player, SObject* node, RichEdit& f, int32_t k) {
  const int32_t version = player->contentVersion();
  auto number = [&](double d) { return bridge.numberToAtom(d); };
  if (k >= kEmbedFonts && k <= kSelectable) {
    const bool on = (f.flags & kFlagBits[k - kEmbedFonts]) != 0;
    return boolAtom(k == kSelectable ? !on : on);
  }
  switch (k) {
    case kScroll:
      return number(f.scrollV + 1);
    case kMaxScroll:
      f.updateTextMatrix();
      return number(f.maxScrollV() + 1);
    case kBorderColor:
      return number(f.borderColor & 0xFFFFFF);
    case kBackgroundColor:
      return number(f.backgroundColor & 0xFFFFFF);
    case kTextColor:
      return number(f.charFormat.color & 0xFFFFFF);
    case kTabIndex:
      return node->tabIndex() == -1 ? kUndefinedValue : number(node->tabIndex());
    case kAutoSize:
      return textValue(bridge, player, kAutoSizeNames[f.autoSize >= 0 && f.autoSize <= 3 ? f.autoSize : 0]);
    case kText:
      return fieldText(player, f, f.getTextRange16(0, f.length, u'\r'));
    case kType:
      return textValue(bridge, player, f.isReadOnly() ? "dynamic" : "input");
    case kHtmlText:
      return newTextValue(player,
                          (f.flags & RichEdit::kHtml ? f.exportHtml(0, f.length) : f.currentText()).c_str());
    case kVariable:
      return f.variableNameText.empty() ? kNullValue : newTextValue(player, f.variableNameText.c_str());
    case kHScroll:
      return number(pixelMeasure(f, f.scrollH, version));
    case kMaxHScroll:
      return number(pixelMeasure(f, f.maxScrollH(), version));
    case kMaxChars:
      return f.maxChars == 0 ? kNullValue : number(f.maxChars);
    case kLength:
      return number(double(f.length));
    case kBottomScroll:
      f.updateTextMatrix();
      return number(f.scrollV + std::max(f.visibleLineCount(), 1));
    case kTextWidth:
      return number(pixelMeasure(f, f.textWidth(), version));
    case kTextHeight:
      return number(pixelMeasure(f, f.textHeight(), version));
    case kRestrict:
      return f.hasRestrict ? fieldText(player, f, f.restrictText) : kNullValue;
    case kCondenseWhite:
      return boolAtom(f.condenseWhite);
    case kStyleSheet: {
      auto* holder = dynamic_cast<LegacyStyleSheetHolder*>(f.styleSheetHolder());
      return holder && holder->sheet() ? objectAtom(holder->sheet()) : kUndefinedValue;
    }
    default:
      return kUndefinedValue;
  }
}

void writeProperty(LegacyBridge& bridge, CorePlayer* player, SObject* node, RichEdit& f, int32_t k,
                   ScriptAtom value) {
  const int32_t version = player->contentVersion();
  if (k >= kEmbedFonts && k <= kSelectable) {
    const uint32_t bit = kFlagBits[k - kEmbedFonts];
    const bool on = bridge.atomToBoolean(value) != (k == kSelectable);
    const uint32_t before = f.flags;
    f.flags = on ? f.flags | bit : f.flags & ~bit;
    if (k == kWordWrap && f.flags != before) f.layoutDirty = true;
    markDirty(node);
    return;
  }
  switch (k) {
    case kScroll:
      f.setScrollV(bridge.atomToInt(value) - 1);
      markDirty(node);
      break;
    case kBorderColor:
      f.borderColor = 0xFF000000u | uint32_t(bridge.atomToInt(value));
      markDirty(node);
      break;
    case kBackgroundColor:
      f.backgroundColor = 0xFF000000u | uint32_t(bridge.atomToInt(value));
      markDirty(node);
      break;
    case kTextColor:
      f.setTextColor(0xFF000000u | uint32_t(bridge.atomToInt(value)));
      markDirty(node);
      break;
    case kTabIndex:
      node->setTabIndex(isNullish(value) ? -1 : bridge.atomToInt(value));
      break;
    case kAutoSize: {
      int32_t code = 0;
      if (atomKind(value) == kKindBoolean) {
        code = value == kTrueValue ? RichEdit::kAutoLeft : RichEdit::kAutoNone;
      } else {
        const std::string name = isNullish(value) ? std::string() : valueText(bridge, value);
        for (int32_t i = 1; i < 4; i++)
          if (sameAscii(name, kAutoSizeNames[i])) code = i;
      }
      f.setAutoSize(code);
      markDirty(node);
      break;
    }
    case kText:
    case kHtmlText:
      if (f.setText(valueText(bridge, value).c_str(), k == kHtmlText ? 1 : 0)) markDirty(node);
      f.updateBoundVariable();
      break;
    case kType: {
      const std::string name = valueText(bridge, value);
      if (sameAscii(name, "input"))
        f.flags &= ~RichEdit::kReadOnly;
      else if (sameAscii(name, "dynamic"))
        f.flags |= RichEdit::kReadOnly;
      else
        break;
      markDirty(node);
      break;
    }
    case kVariable:
      f.setVariableName(isNullish(value) ? std::string() : valueText(bridge, value));
      break;
    case kHScroll: {
      const int32_t pixels = bridge.atomToInt(value);
      if (version < 9) {
        f.setScrollH(pixels);
      } else {
        f.updateTextMatrix();
        const double scale = f.embedFonts() ? 1.0 : f.toPixels(20);
        const double stored = scale > 0 ? std::abs(double(pixels) * 20 / scale) : 0;
        f.setScrollH(int32_t(std::min(stored, double(INT32_MAX))));
      }
      f.flags |= RichEdit::kScriptScrollH;
      markDirty(node);
      break;
    }
    case kMaxChars:
      f.maxChars = isNullish(value) ? 0 : bridge.atomToInt(value);
      break;
    case kRestrict:
      if (isNullish(value)) {
        f.hasRestrict = false;
        f.restrictText.clear();
      } else {
        f.setRestrict(valueText(bridge, value).c_str());
      }
      break;
    case kCondenseWhite:
      f.condenseWhite = bridge.atomToBoolean(value);
      break;
    case kStyleSheet: {
      ScriptObject* sheet = atomKind(value) == kKindObject ? atomObject(value) : nullptr;
      f.setStyleSheet(sheet ? LegacyStyleSheetHolder::make(player->collector(), sheet) : nullptr);
      markDirty(node);
      break;
    }
    default:
      break;
  }
}

// The range of 101 and 102 from their leading arguments: none, the whole text; one, the character at
// begin; two, begin to end.
void formatRange(LegacyBridge& bridge, const NativeCallInfo& call, int32_t count, const RichEdit& f,
                 int64_t* begin, int64_t* end) {
  *begin = 0;
  *end = f.length;
  if (count >= 1) {
    *begin = bridge.atomToInt(call.args[0]);
    *end = *begin + 1;
  }
  if (count >= 2) *end = bridge.atomToInt(call.args[1]);
}

void setTextFormat(LegacyBridge& bridge, NativeCallInfo& call, SObject* node, RichEdit& f, bool newText) {
  if (call.argc < 1) return;
  const TextFormatRecord* r = textFormatRecordOf(designatedObject(bridge, call.args[call.argc - 1]));
  if (!r) return;
  const bool limit = limitsTextSize(call.player);
  int64_t begin = 0, end = 0;
  formatRange(bridge, call, call.argc - 1, f, &begin, &end);
  if ((newText && call.argc == 1) || (call.argc == 3 && begin == -1 && end == -1)) {
    r->applyToDefaults(f, limit);
    return;
  }
  r->applyToRange(f, begin, end, limit);
  if (begin != 0 || end != 0) f.updateTextMatrix();
  markDirty(node);
}

void replaceText(LegacyBridge& bridge, NativeCallInfo& call, SObject* node, RichEdit& f) {
  if (call.argc < 3) return;
  const int32_t begin = bridge.atomToInt(call.args[0]);
  const int32_t end = bridge.atomToInt(call.args[1]);
  if (begin < 0 || end < begin) return;
  const int64_t low = std::min(f.selectionStart, f.selectionEnd);
  const int64_t high = std::max(f.selectionStart, f.selectionEnd);
  const VexilString16 text = bridge.coerceToString16(call.args[2]);
  f.setSelection(begin, end);
  f.insertScriptString(std::u16string(text.chars(), text.length()));
  f.setSelection(low, high);
  markDirty(node);
}

void renderSetting(LegacyBridge& bridge, NativeCallInfo& call, SObject* node, RichEdit& f) {
  TextRenderSettings s = f.renderSettings();
  auto name = [&](const char* const* names, int32_t count, int32_t value) {
    return textValue(bridge, call.player, names[value >= 0 && value < count ? value : 0]);
  };
  auto chooseName = [&](const char* const* names, int32_t count, int32_t* field) {
    if (call.argc < 1) return;
    const std::string text = valueText(bridge, call.args[0]);
    for (int32_t i = 0; i < count; i++) {
      if (text != names[i]) continue;
      if (*field != i) {
        *field = i;
        f.setRenderSettings(s);
        f.layoutDirty = true;
      }
      markDirty(node);
    }
  };
  auto chooseNumber = [&](float* field, double bound) {
    if (call.argc < 1) return;
    double d = bridge.toNumber(call.args[0], false);
    if (f.getSwfVersion() > 8) d = std::clamp(d, -bound, bound);
    *field = float(d);
    f.setRenderSettings(s);
    markDirty(node);
  };
  switch (call.index) {
    case kGetGridFitType:
      call.result = name(kGridFitNames, 3, s.gridFitType);
      break;
    case kSetGridFitType:
      chooseName(kGridFitNames, 3, &s.gridFitType);
      break;
    case kGetAntiAliasType:
      call.result = name(kAntiAliasNames, 2, s.antiAliasType);
      break;
    case kSetAntiAliasType:
      chooseName(kAntiAliasNames, 2, &s.antiAliasType);
      break;
    case kGetThickness:
      call.result = bridge.numberToAtom(s.thickness);
      break;
    case kSetThickness:
      chooseNumber(&s.thickness, 200);
      break;
    case kGetSharpness:
      call.result = bridge.numberToAtom(s.sharpness);
      break;
    case kSetSharpness:
      chooseNumber(&s.sharpness, 400);
      break;
    default:
      break;
  }
}

// createTextField(name, depth, x, y, width, height) on a clip.
void createTextField(LegacyBridge& bridge, NativeCallInfo& call) {
  CorePlayer* player = call.player;
  if (call.argc < 6) return;
  ScriptObject* clipObject = resolveReceiver(bridge, call);
  SObject* clipNode = clipObject ? clipObject->getDisplayObject() : nullptr;
  ScriptThread* clip = clipNode && !(clipNode->flags & SObject::kRemoved) ? clipNode->timeline() : nullptr;
  if (!clip) return;
  ScriptAtom* args = callArguments(call);
  const ScriptAtom name = bridge.toNameAtom(args[0]);
  if (atomKind(name) != kKindName) return;
  int32_t n[5];
  for (int32_t i = 0; i < 5; i++)
    n[i] = bridge.atomToInt(bridge.numberToAtom(bridge.toNumber(args[i + 1], false)));
  const int64_t depth = int64_t{n[0]} + kScriptDepthBase;
  if (depth > INT32_MAX || depth < INT32_MIN) return;
  CharacterDef* def =
      scriptTextCharacter(player, clipObject->clipMovie() ? clipObject->clipMovie() : clip->rootMovie);
  SObject* made = def ? placeTextField(bridge, clip, def, int32_t(depth), name) : nullptr;
  RichEdit* f = nodeTextField(made);
  if (!f) return;
  auto twips = [](int32_t pixels) {
    return int32_t(std::clamp<int64_t>(int64_t{pixels} * 20, INT32_MIN, INT32_MAX));
  };
  f->flags |= RichEdit::kReadOnly;
  SRECT bounds;
  bounds.xmin = 0;
  bounds.xmax = twips(n[3]);
  bounds.ymin = 0;
  bounds.ymax = twips(n[4]);
  f->setBounds(bounds);
  f->layoutDirty = true;
  MATRIX m = made->matrix();
  m.tx = twips(n[1]);
  m.ty = twips(n[2]);
  made->setMatrix(m);
  markDirty(made);
  if (player->contentVersion() >= 8) bridge.setMovieClip(&call.result, made);
}

void getFontList(LegacyBridge& bridge, NativeCallInfo& call) {
  CorePlayer* player = call.player;
  ScriptObject* list = bridge.newArray(0);
  if (!list) return;
  const std::shared_ptr<UrlSecurityContext> context = urlContextOf(player, player->currentSecurityContext);
  if (!player->isDeviceFontEnumerationClosed(context.get())) {
    int32_t i = 0;
    for (const std::string& family : host::cg::familyNames()) {
      if (family.empty() || family[0] == '.') continue;
      bridge.setElement(list, i++, newTextValue(player, family.c_str()));
    }
  }
  call.result = objectAtom(list);
  ActionScriptStack& stack = bridge.actionStack();
  const size_t depth = stack.depth();
  stack.push(intAtom(1));
  stack.push(textValue(bridge, player, "fontName"));
  bridge.callMethodByName(list, "sortOn", 2, kCallPlain);
  stack.truncate(depth);
  player->afterScriptCall(false);
}

void construct(LegacyBridge& bridge, NativeCallInfo& call, ScriptObject* self) {
  if (!call.constructing || self->kind != kObjectPlain) return;
  self->addNativeProperties(kFieldAccessors, &legacyTextFieldNative, 1);
  if (self->isDestroyed()) return;
  self->kind = kObjectTextField;
  ScriptObject* listeners = bridge.newArray(0);
  if (!listeners) return;
  bridge.setElement(listeners, 0, objectAtom(self));
  self->setSlot(call.player->internName("_listeners"), objectAtom(listeners),
                kPropDontEnum | kPropDontDelete);
}

}  // namespace text_field_natives

void legacyTextFieldNative(NativeCallInfo& call) {
  using namespace text_field_natives;
  LegacyBridge* bridge = callBridge(call);
  if (!bridge) return;
  CorePlayer* player = call.player;
  if (call.index == kFieldConstructor) {
    ScriptObject* self = designatedObject(*bridge, call.thisValue);
    if (self) construct(*bridge, call, self);
    return;
  }
  prepareArguments(*bridge, call);
  if (call.index == kCreateTextField) return createTextField(*bridge, call);
  if (call.index == kGetFontList) return getFontList(*bridge, call);
  ScriptObject* self = resolveReceiver(*bridge, call);
  RichEdit* f = legacyTextFieldOf(self);
  if (!f) return;
  SObject* node = self->getDisplayObject();
  // Fields bound to variables take the values stored since the frame's last refresh.
  if (!f->variableNameText.empty()) player->refreshChangedVariables();
  if (call.index >= 1 && call.index <= kFieldLastAccessor) {
    const int32_t k = int32_t((call.index - 1) / 2);
    if (call.index % 2 == 1)
      call.result = readProperty(*bridge, player, node, *f, k);
    else if (call.argc > 0)
      writeProperty(*bridge, player, node, *f, k, call.args[0]);
    return;
  }
  const int32_t version = player->contentVersion();
  switch (call.index) {
    case kReplaceSel: {
      if (call.argc < 1) break;
      const VexilString16 text = bridge->coerceToString16(call.args[0]);
      f->insertScriptString(std::u16string(text.chars(), text.length()));
      markDirty(node);
      break;
    }
    case kGetTextFormat: {
      int64_t begin = 0, end = 0;
      formatRange(*bridge, call, std::min(call.argc, 2), *f, &begin, &end);
      TextFormatRecord r;
      r.fromRange(*f, begin, end);
      call.result = newTextFormatValue(*bridge, player, r);
      break;
    }
    case kSetTextFormat:
      setTextFormat(*bridge, call, node, *f, false);
      break;
    case kSetNewTextFormat:
      setTextFormat(*bridge, call, node, *f, true);
      break;
    case kGetNewTextFormat: {
      TextFormatRecord r;
      r.fromDefaults(*f);
      call.result = newTextFormatValue(*bridge, player, r);
      break;
    }
    case kRemoveTextField: {
      const int32_t end = version >= 9 ? kScriptDepthEnd : kScriptDepthEndBefore9;
      SObject* parent = node->parent();
      if (node->depth >= kScriptDepthBase && node->depth < end && parent && parent->timeline())
        removeAtDepth(player, parent->timeline(), node->depth);
      break;
    }
    case kGetDepth:
      call.result = bridge->numberToAtom(double(node->depth) - kScriptDepthBase);
      break;
    case kReplaceText:
      replaceText(*bridge, call, node, *f);
      break;
    // The node's filters, as a clip's.
    case kGetFilters:
      if (const uint64_t filters = node->getFilters()) call.result = static_cast<ScriptAtom>(filters);
      break;
    case kSetFilters:
      node->setFilters(call.argc, call.argc > 0 ? call.args[0] : kUndefinedValue);
      break;
    default:
      if (call.index >= kGetGridFitType && call.index <= kSetSharpness)
        renderSetting(*bridge, call, node, *f);
      break;
  }
}

namespace {
const bool textFieldRegistered = registerLegacyNativeClass(kLegacyTextFieldClass, &legacyTextFieldNative);
}  // namespace

}  // namespace coreplayer
