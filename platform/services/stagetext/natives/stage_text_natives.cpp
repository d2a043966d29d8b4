// The natives of the stage text classes: StageTextInitOptions' multi-line flag, and StageText over its
// platform text (`stagetext::CTStageText`) on the player's stage: the values passed through or mapped to
// the platform's codes, the viewport in stage pixels, the stage it sits on, drawing into a bitmap, dispose,
// and the platform's reports dispatched as the StageText's own events.
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "natives/display/bitmap_objects.h"
#include "natives/display/display_object.h"
#include "natives/display/stage_object.h"
#include "natives/events/event_dispatch.h"
#include "natives/events/view/view.h"
#include "natives/events/view/view_client.h"
#include "natives/instance_glue.h"
#include "platform/host/gfx/cg_font.h"
#include "platform/host/settings/app_descriptor.h"
#include "platform/host/ui/screen.h"
#include "platform/services/stagetext/ct_stage_text.h"
#include "platform/services/stagetext/stage_text_objects.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_display_list.h"
#include "render/soft/bitmap_core.h"
#include "scripts/platform/geom/geom_support.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/class_closure.h"
#include "vm/core/error_messages.h"
#include "vm/core/method_env.h"
#include "vm/core/toplevel.h"
#include "vm/core/vtable.h"
#include "vm/lib/vm_string.h"

namespace {

using coreplayer::SRECT;
using coreplayer::StageTextObject;

constexpr int32_t kDisposed = 3694;
constexpr int32_t kInvalidParameter = 2004, kIndexOutOfBounds = 2006;
constexpr int32_t kPhoneKeyboardApi = 68;
constexpr int32_t kClearButtonApi = 56;
constexpr double kMaxEdge = 8191, kMinEdge = -8192;

coreplayer::PlayerAvmCore* coreOf(korvex::ScriptObject* object) {
  return static_cast<coreplayer::PlayerAvmCore*>(object->core());
}

int32_t apiLevelOf(korvex::ScriptObject* object) {
  coreplayer::CorePlayer* player = coreOf(object)->player();
  return player ? player->maxSwfVersion : 0;
}

// The platform half of one StageText: its platform text and what that text asks of the player's stage.
class PlayerStageText final : public coreplayer::StageTextNative,
                              public stagetext::StageTextStage,
                              public stagetext::Callback {
 public:
  PlayerStageText(StageTextObject* owner, bool multiline) : owner_(owner) {
    const std::optional<coreplayer::PlayerCompatibilityFlags> running = runningFlags(coreOf(owner));
    text_ = std::make_unique<stagetext::CTStageText>(this, multiline, owner->core()->gc(),
                                                     running ? &*running : nullptr);
  }
  ~PlayerStageText() override { text_.reset(); }

  // The running content's flags (none outside script), with the switch that starts a stage text visible:
  // the content levels the player knows end below that switch, and every one of them shows its stage
  // texts from the start.
  static std::optional<coreplayer::PlayerCompatibilityFlags> runningFlags(coreplayer::PlayerAvmCore* core) {
    coreplayer::PlayerCodeContext* context = coreplayer::currentCodeContext(core);
    if (!context) return std::nullopt;
    coreplayer::PlayerCompatibilityFlags flags = context->compatibilityFlags();
    flags.playerMask |= uint64_t{1} << stagetext::StageTextCache::kVisibleCompatibilityBit;
    return flags;
  }

  stagetext::CTStageText& text() { return *text_; }

  // ---- the stage
  coreplayer::StageObject* stage() const {
    return owner_->impl ? scripts_platform::natives::DisplayObject_get_stage(owner_->impl) : nullptr;
  }
  coreplayer::PlayerDisplayList* displayList() const {
    coreplayer::SObject* node = owner_->impl ? owner_->impl->node() : nullptr;
    return node && stage() ? dynamic_cast<coreplayer::PlayerDisplayList*>(node->getWindow()) : nullptr;
  }
  coreplayer::View* view() const {
    coreplayer::PlayerDisplayList* list = displayList();
    return list ? dynamic_cast<coreplayer::View*>(list->view()) : nullptr;
  }
  coreplayer::ViewClient* client() const {
    coreplayer::View* v = view();
    return v ? v->client() : nullptr;
  }
  // The content's compatibility switches of the stage text (strict maxChars, select-all, every hide
  // reported, the keyboard rectangle cleared on removal): the content's compatibility set has none of them,
  // so no content turns them on.
  bool compatibility(int) const { return false; }

  // ---- StageTextOwner
  stagetext::Callback* callback() override { return this; }
  bool enterPlayer(const std::function<void()>& work) override {
    coreplayer::CorePlayer* player = coreOf(owner_)->player();
    return player && player->enterUnlessInside(work);
  }
  bool strictLengthLimit() const override { return compatibility(23); }
  bool wholeFieldSelection() const override { return compatibility(27); }
  bool unconditionalKeyboardDeactivate() const override { return compatibility(31); }
  bool softKeyboardPanningDisabled() const override {
    return host::CTAppDescriptor::activeDescriptor().softKeyboardBehavior() == "none";
  }
  bool systemVersionBelow7() const override { return false; }
  host::ui::View* stageView() const override {
    coreplayer::ViewClient* c = client();
    return c ? c->platformView() : nullptr;
  }
  bool fullScreenWithoutKeyboard() const override {
    coreplayer::ViewClient* c = client();
    return c && c->isFullScreen() && !c->isFullScreenInteractive();
  }
  bool isReorienting() const override { return false; }
  bool classicKeyboardActive() const override {
    coreplayer::ViewClient* c = client();
    return c && c->isSoftKeyboardActive();
  }
  double screenScale() const override { return host::ui::Screen::mainScreen().scale(); }
  // The stage view's panning is its platform's (the shell's stage view controller).
  void scrollRectIntoView(const host::ui::CGRect& rect, const host::ui::CGRect& viewRect) override {
    if (coreplayer::ViewClient* c = client()) c->panStageView(rect, viewRect);
  }

  // ---- StageTextStage
  bool stageToDevice(const SRECT& rect, SRECT* device) const override {
    coreplayer::View* v = view();
    // An unset viewport has no place yet; a set one lies within +-8192 pixels.
    if (!v || rect.isEmpty()) return false;
    auto twips20 = [](int32_t pixels) {
      return int32_t(std::clamp<int64_t>(int64_t(pixels) * 20, -(1 << 30), 1 << 30));
    };
    const SRECT twips{twips20(rect.xmin), twips20(rect.xmax), twips20(rect.ymin), twips20(rect.ymax)};
    *device = v->stageToViewMatrix().transformRect(twips);
    return true;
  }
  double stageScaleY() const override {
    coreplayer::View* v = view();
    return v ? v->stageToViewMatrix().getD() * 20 : 1;
  }
  bool clearsKeyboardRectOnRemoval() const override { return compatibility(25); }
  void clearSoftKeyboardRect() override {
    if (coreplayer::PlayerDisplayList* list = displayList()) list->softKeyboardRect = SRECT{};
  }
  std::vector<std::string> fontFamilyMembers(const std::string& family) const override {
    return host::cg::familyMemberNames(family);
  }
  std::string systemFontName() const override {
    std::shared_ptr<host::cg::Font> font = host::cg::Font::systemFont();
    return font ? font->postScriptName() : std::string();
  }

  // ---- StageTextNative
  // The window recomputed the stage's view: the platform text is laid out again at the same viewport (the
  // stored edges stay), so that it follows the new mapping of the stage onto the screen.
  void followStageView() override {
    SRECT r{0, 0, 0, 0};
    const double edges[4] = {owner_->viewLeft, owner_->viewTop, owner_->viewRight, owner_->viewBottom};
    if (std::none_of(std::begin(edges), std::end(edges),
                     [](double e) { return e == StageTextObject::kNotSet; }))
      r = SRECT{int32_t(owner_->viewLeft), int32_t(owner_->viewRight), int32_t(owner_->viewTop),
                int32_t(owner_->viewBottom)};
    text_->setViewPort(&r);
  }

  // ---- Callback: the platform's reports as the StageText's events
  korvex::String* intern(const char* text) const { return coreOf(owner_)->internConstantString(text); }
  void setKeyboardRect(const SRECT& r) {
    if (coreplayer::PlayerDisplayList* list = displayList()) list->softKeyboardRect = r;
  }
  // The input took the focus (a touch on it): the stage's focus follows, with the viewport as the area
  // the keyboard must leave visible.
  void onFocusIn(bool gained) override {
    if (!gained) return;
    coreplayer::StageObject* on = stage();
    if (on && scripts_platform::natives::Stage_get_focus(on) != owner_->impl) {
      coreplayer::runDroppingErrors(owner_->core(), [&] {
        scripts_platform::natives::InteractiveObject_set_softKeyboardInputAreaOfInterest(
            owner_->impl, scripts_platform::natives::StageText_get_viewPort(owner_));
        scripts_platform::natives::Stage_set_focus(on, owner_->impl);
      });
    }
    owner_->dispatchFocusEvent(intern("focusIn"), false, false, nullptr);
  }
  void onChange() override { coreplayer::dispatchSimpleEvent(owner_, intern("change"), false, false); }
  bool onSoftKeyboardActivating() override {
    if (stage()) setKeyboardRect(SRECT{});
    return owner_->dispatchSoftKeyboardEvent(intern("softKeyboardActivating"), false, true, nullptr,
                                             intern("contentTriggered"));
  }
  void onSoftKeyboardActivate(const SRECT& keyboard) override {
    if (stage()) setKeyboardRect(keyboard);
    owner_->dispatchSoftKeyboardEvent(intern("softKeyboardActivate"), false, false, nullptr,
                                      intern("contentTriggered"));
  }
  void onSoftKeyboardDeactivate(const char* triggerType) override {
    if (stage()) setKeyboardRect(SRECT{});
    owner_->dispatchSoftKeyboardEvent(intern("softKeyboardDeactivate"), false, false, nullptr,
                                      intern(triggerType ? triggerType : "contentTriggered"));
  }
  bool onKeyEvent(const coreplayer::VexilKey& key, bool down) override {
    coreplayer::VexilKey record = key;
    const uint32_t charCode = !record.special || record.key == 13 ? uint32_t(record.key) : 0;
    bool dispatched = false;
    const bool prevented =
        owner_->dispatchKeyboardEvent(intern(down ? "keyDown" : "keyUp"), false, down, charCode,
                                      uint32_t(record.keyCode()), 0, &dispatched);
    return dispatched && prevented;
  }
  void onComplete() override { coreplayer::dispatchSimpleEvent(owner_, intern("complete"), false, false); }

 private:
  StageTextObject* owner_;
  std::unique_ptr<stagetext::CTStageText> text_;
};

// The platform half, or Error 3694 when the StageText was disposed (or never set up).
PlayerStageText& platformOf(StageTextObject* self) {
  auto* native = static_cast<PlayerStageText*>(self->native.get());
  if (!native) self->toplevel()->throwError(korvex::kErrorClass, kDisposed);
  return *native;
}

[[noreturn]] void notAccepted(StageTextObject* self, const char* property) {
  self->toplevel()->throwArgumentError(korvex::kInvalidEnumError,
                                       coreOf(self)->internConstantString(property));
}

[[noreturn]] void nullArgument(StageTextObject* self, const char* name) {
  self->toplevel()->throwNullArgumentError(name);
}

// The code of `value` among `names` (its position), or ArgumentError 2008 naming the property; `limit`
// names are accepted at most (the later ones need a newer content API).
int codeOf(StageTextObject* self, korvex::String* value, std::initializer_list<const char*> names,
           const char* property, size_t limit = SIZE_MAX) {
  size_t i = 0;
  for (const char* name : names) {
    if (i >= limit) break;
    if (value && value->equalsLatin1(name)) return int(i);
    i++;
  }
  notAccepted(self, property);
}

korvex::String* nameOf(StageTextObject* self, int code, std::initializer_list<const char*> names,
                       const char* fallback) {
  const char* name = fallback;
  if (code >= 0 && size_t(code) < names.size()) name = names.begin()[code];
  return coreOf(self)->internConstantString(name);
}

std::u16string unitsOf(korvex::String* s) {
  if (!s) return {};
  korvex::StringUtf16Buffer units(s);
  return std::u16string(units.c_str(), size_t(units.length()));
}

std::string utf8Of(korvex::String* s) {
  if (!s) return {};
  korvex::StringUtf8Buffer text(s);
  return std::string(text.c_str(), size_t(text.length()));
}

korvex::String* stringOf(StageTextObject* self, const std::u16string& units) {
  return coreOf(self)->newStringUTF16(units.data(), int32_t(units.size()));
}

constexpr std::initializer_list<const char*> kReturnKeyLabels = {"default", "done", "go", "next", "search"};
constexpr std::initializer_list<const char*> kTextAligns = {"left",    "right", "center",
                                                            "justify", "start", "end"};
constexpr std::initializer_list<const char*> kKeyboardTypes = {
    "default", "punctuation", "url", "number", "contact", "email", "phone", "decimalpad"};
constexpr std::initializer_list<const char*> kCapitalizations = {"none", "word", "sentence", "all"};

// The sprite's script method `dispatchId` (its add or remove of the full-screen listeners), its errors
// discarded.
void callImpl(StageTextObject* self, uint32_t dispatchId) {
  coreplayer::runDroppingErrors(self->core(), [&] {
    if (korvex::MethodEnv* method = self->impl->vtable()->method(dispatchId)) {
      korvex::Atom argv[1] = {self->impl->toAtom()};
      method->coerceEnter(0, argv);
    }
  });
}

// The impl leaves its stage: its full-screen listeners first (their errors discarded), then the platform
// and the display list.
void detachFromStage(StageTextObject* self, PlayerStageText& platform) {
  coreplayer::StageObject* old = platform.stage();
  if (!old) return;
  callImpl(self, scripts_platform_ids::kDisp_StageTextImpl_removeFullScreenListeners);
  platform.text().removeFromStage(true);
  scripts_platform::natives::DisplayObjectContainer_removeChild(old, self->impl);
}

}  // namespace

namespace scripts_platform::natives {

bool StageTextInitOptions_get_multiline(coreplayer::StageTextInitOptionsObject* self) {
  return self->multiline;
}

void StageTextInitOptions_set_multiline(coreplayer::StageTextInitOptionsObject* self, bool value) {
  self->multiline = value;
}

void StageText_private_init(StageTextObject* self, coreplayer::StageTextInitOptionsObject* initOptions) {
  auto* toplevel = static_cast<coreplayer::PlayerToplevel*>(self->toplevel());
  korvex::ClassClosure* implClass = toplevel->platformClass(scripts_platform_ids::kClass_StageTextImpl);
  // Only native code makes one: created as its own kind of sprite, then its constructor runs.
  Atom argv[1] = {korvex::kNullObjectAtom};
  auto* impl = reinterpret_cast<coreplayer::StageTextImplObject*>(korvex::atomPointer(
      implClass->createAndInitialize(&korvex::createInstanceOf<coreplayer::StageTextImplObject>, 0, argv)));
  self->impl.setIn(self, impl);
  impl->stageText.setIn(impl, self);
  DisplayObject_set_width(impl, 0);
  DisplayObject_set_height(impl, 0);
  self->multiline = initOptions && initOptions->multiline;
  auto platform = std::make_unique<PlayerStageText>(self, self->multiline);
  platform->text().setFontSize(12);
  platform->text().setLocale(coreOf(self)->internConstantString("en"));
  platform->text().controller().setEditable(true);
  self->native = std::move(platform);
  InteractiveObject_set_needsSoftKeyboard(impl, true);
}

bool StageText_get_editable(StageTextObject* self) {
  return platformOf(self).text().controller().editable();
}

void StageText_set_editable(StageTextObject* self, bool editable) {
  platformOf(self).text().controller().setEditable(editable);
  InteractiveObject_set_needsSoftKeyboard(self->impl, editable);
}

korvex::String* StageText_get_text(StageTextObject* self) {
  return stringOf(self, platformOf(self).text().getText());
}

void StageText_set_text(StageTextObject* self, korvex::String* text) {
  platformOf(self).text().setText(unitsOf(text));
}

void StageText_set_clearButtonMode(StageTextObject* self, korvex::String* mode) {
  if (apiLevelOf(self) < kClearButtonApi) return;
  PlayerStageText& platform = platformOf(self);
  platform.text().controller().setClearButton(mode ? utf8Of(mode) : "null");
}

korvex::String* StageText_get_fontFamily(StageTextObject* self) {
  return platformOf(self).text().fontFamily();
}

void StageText_set_fontFamily(StageTextObject* self, korvex::String* family) {
  platformOf(self).text().setFontFamily(family);
}

int32_t StageText_get_fontSize(StageTextObject* self) {
  return platformOf(self).text().fontSize();
}

void StageText_set_fontSize(StageTextObject* self, int32_t size) {
  platformOf(self).text().setFontSize(size);
}

uint32_t StageText_get_color(StageTextObject* self) {
  return platformOf(self).text().getColor() & 0xFFFFFF;
}

void StageText_set_color(StageTextObject* self, uint32_t color) {
  platformOf(self).text().setColor(color | 0xFF000000u);
}

korvex::String* StageText_get_fontWeight(StageTextObject* self) {
  return coreOf(self)->internConstantString(platformOf(self).text().bold() ? "bold" : "normal");
}

void StageText_set_fontWeight(StageTextObject* self, korvex::String* weight) {
  PlayerStageText& platform = platformOf(self);
  platform.text().setBold(codeOf(self, weight, {"normal", "bold"}, "fontWeight") == 1);
}

korvex::String* StageText_get_fontPosture(StageTextObject* self) {
  return coreOf(self)->internConstantString(platformOf(self).text().italic() ? "italic" : "normal");
}

void StageText_set_fontPosture(StageTextObject* self, korvex::String* posture) {
  PlayerStageText& platform = platformOf(self);
  platform.text().setItalic(codeOf(self, posture, {"normal", "italic"}, "fontPosture") == 1);
}

bool StageText_get_displayAsPassword(StageTextObject* self) {
  return platformOf(self).text().controller().textView().isSecureTextEntry();
}

void StageText_set_displayAsPassword(StageTextObject* self, bool value) {
  platformOf(self).text().controller().textView().setSecureTextEntry(value);
}

int32_t StageText_get_maxChars(StageTextObject* self) {
  return platformOf(self).text().getMaxChars();
}

void StageText_set_maxChars(StageTextObject* self, int32_t value) {
  platformOf(self).text().setMaxChars(value);
}

bool StageText_get_multiline(StageTextObject* self) {
  return self->multiline;
}

korvex::String* StageText_get_restrict(StageTextObject* self) {
  const std::optional<std::u16string> pattern = platformOf(self).text().getRestrict();
  return pattern ? stringOf(self, *pattern) : nullptr;
}

void StageText_set_restrict(StageTextObject* self, korvex::String* value) {
  PlayerStageText& platform = platformOf(self);
  platform.text().setRestrict(value ? std::optional<std::u16string>(unitsOf(value)) : std::nullopt);
}

korvex::String* StageText_get_returnKeyLabel(StageTextObject* self) {
  return nameOf(self, platformOf(self).text().returnKeyLabel(), kReturnKeyLabels, "default");
}

void StageText_set_returnKeyLabel(StageTextObject* self, korvex::String* label) {
  PlayerStageText& platform = platformOf(self);
  platform.text().setReturnKeyLabel(codeOf(self, label, kReturnKeyLabels, "returnKeyLabel"));
}

korvex::String* StageText_get_textAlign(StageTextObject* self) {
  return nameOf(self, platformOf(self).text().textAlign(), kTextAligns, "start");
}

void StageText_set_textAlign(StageTextObject* self, korvex::String* value) {
  PlayerStageText& platform = platformOf(self);
  platform.text().setTextAlign(codeOf(self, value, kTextAligns, "textAlign"));
}

korvex::String* StageText_get_softKeyboardType(StageTextObject* self) {
  return nameOf(self, platformOf(self).text().softKeyboardType(), kKeyboardTypes, "default");
}

void StageText_set_softKeyboardType(StageTextObject* self, korvex::String* type) {
  PlayerStageText& platform = platformOf(self);
  // "phone" and "decimalpad" (codes 6 and 7) only from content API 68 on.
  const size_t accepted = apiLevelOf(self) >= kPhoneKeyboardApi ? kKeyboardTypes.size() : 6;
  platform.text().setSoftKeyboardType(codeOf(self, type, kKeyboardTypes, "softKeyboardType", accepted));
}

korvex::String* StageText_get_autoCapitalize(StageTextObject* self) {
  return nameOf(self, platformOf(self).text().autoCapitalize(), kCapitalizations, "none");
}

void StageText_set_autoCapitalize(StageTextObject* self, korvex::String* value) {
  PlayerStageText& platform = platformOf(self);
  platform.text().setAutoCapitalize(codeOf(self, value, kCapitalizations, "autoCapitalize"));
}

bool StageText_get_autoCorrect(StageTextObject* self) {
  return platformOf(self).text().autoCorrect();
}

void StageText_set_autoCorrect(StageTextObject* self, bool value) {
  platformOf(self).text().setAutoCorrect(value);
}

korvex::String* StageText_get_locale(StageTextObject* self) {
  return platformOf(self).text().locale();
}

void StageText_set_locale(StageTextObject* self, korvex::String* value) {
  platformOf(self).text().setLocale(value);
}

int32_t StageText_get_selectionActiveIndex(StageTextObject* self) {
  return int32_t(platformOf(self).text().controller().selectionEndIndex());
}

int32_t StageText_get_selectionAnchorIndex(StageTextObject* self) {
  return int32_t(platformOf(self).text().controller().selectionStartIndex());
}

coreplayer::StageObject* StageText_get_stage(StageTextObject* self) {
  return self->impl ? DisplayObject_get_stage(self->impl) : nullptr;
}

void StageText_set_stage(StageTextObject* self, coreplayer::StageObject* stage) {
  PlayerStageText& platform = platformOf(self);
  coreplayer::StageObject* old = platform.stage();
  if (stage == old) return;
  detachFromStage(self, platform);
  if (!stage) {
    if (old) self->impl->stageText = nullptr;
    return;
  }
  if (!old) self->impl->stageText.setIn(self->impl, self);
  DisplayObjectContainer_addChild(stage, self->impl);
  if (coreplayer::SObject* node = stage->node()) node->setDirty(coreplayer::SObject::kChanged);
  platform.text().addToStage(platform.stageView());
  callImpl(self, scripts_platform_ids::kDisp_StageTextImpl_addFullScreenListeners);
}

coreplayer::RectangleObject* StageText_get_viewPort(StageTextObject* self) {
  auto* toplevel = static_cast<coreplayer::PlayerToplevel*>(self->toplevel());
  korvex::ClassClosure* cls = toplevel->platformClass(scripts_platform_ids::kClass_Rectangle);
  const double edges[4] = {self->viewLeft, self->viewTop, self->viewRight, self->viewBottom};
  for (double e : edges)
    if (e == StageTextObject::kNotSet) return scripts_platform::geom::newInstanceOf(cls, {0, 0, 0, 0});
  return scripts_platform::geom::newInstanceOf(
      cls,
      {self->viewLeft, self->viewTop, self->viewRight - self->viewLeft, self->viewBottom - self->viewTop});
}

void StageText_set_viewPort(StageTextObject* self, coreplayer::RectangleObject* rect) {
  PlayerStageText& platform = platformOf(self);
  if (!rect) nullArgument(self, "rect");
  const double* f = scripts_platform::geom::fields(rect);
  const double x = f[0], y = f[1], width = f[2], height = f[3];
  for (double v : {x, y, width, height})
    if (!std::isfinite(v)) self->toplevel()->throwArgumentError(kInvalidParameter);
  const double right = x + width, bottom = y + height;
  if (y > kMaxEdge || x < kMinEdge || x > kMaxEdge || y < kMinEdge || right > kMaxEdge || bottom > kMaxEdge)
    self->toplevel()->throwArgumentError(kIndexOutOfBounds);
  for (double v : {x, y, right, bottom})
    if (v == StageTextObject::kNotSet) self->toplevel()->throwArgumentError(kInvalidParameter);
  if (x > right || y > bottom) self->toplevel()->throwArgumentError(kInvalidParameter);
  if (x == self->viewLeft && y == self->viewTop && right == self->viewRight && bottom == self->viewBottom)
    return;
  self->viewLeft = x;
  self->viewTop = y;
  self->viewRight = right;
  self->viewBottom = bottom;
  const SRECT r{int32_t(x), int32_t(right), int32_t(y), int32_t(bottom)};
  platform.text().setViewPort(&r);
}

bool StageText_get_visible(StageTextObject* self) {
  return platformOf(self).text().visible();
}

void StageText_set_visible(StageTextObject* self, bool visible) {
  platformOf(self).text().setVisible(visible);
}

void StageText_assignFocus(StageTextObject* self) {
  PlayerStageText& platform = platformOf(self);
  coreplayer::StageObject* stage = platform.stage();
  if (!platform.text().controller().editable() || !stage) return;
  Stage_private__assignFocus(stage, self->impl, nullptr);
  platform.text().controller().beginEditing();
}

void StageText_selectRange(StageTextObject* self, int32_t anchorIndex, int32_t activeIndex) {
  platformOf(self).text().controller().setSelectionFrom(anchorIndex, activeIndex);
}

void StageText_drawViewPortToBitmapData(StageTextObject* self, coreplayer::BitmapDataObject* bitmap) {
  if (!bitmap) nullArgument(self, "bitmap");
  PlayerStageText& platform = platformOf(self);
  const int32_t w = BitmapData_get_width(bitmap), h = BitmapData_get_height(bitmap);
  const double vw = self->viewRight - self->viewLeft, vh = self->viewBottom - self->viewTop;
  bool accepted = vw == w && vh == h;
  if (!accepted) {
    if (coreplayer::StageObject* stage = platform.stage()) {
      const double s = Stage_get_contentsScaleFactor(stage);
      accepted = vw * s == w && vh * s == h;
    }
  }
  if (!accepted) self->toplevel()->throwArgumentError(kInvalidParameter);
  coreplayer::BitmapDataObject::checkValid(bitmap, true);
  coreplayer::SBitmapCore* core = bitmap->bitmapCore();
  std::vector<uint32_t> pixels(size_t(w) * size_t(h));
  SRECT changed{};
  const bool drawn =
      platform.text().drawViewPortToBitmap(pixels.data(), w, h, [&](int x, int y, int cw, int ch) {
        changed = SRECT{x, x + cw, y, y + ch};
      });
  if (!drawn || changed.isEmpty()) return;
  for (int32_t y = 0; y < h; y++)
    std::copy(pixels.begin() + ptrdiff_t(y) * w, pixels.begin() + ptrdiff_t(y + 1) * w, core->row(y));
  core->changed(changed, true);
}

void StageText_dispose(StageTextObject* self) {
  PlayerStageText& platform = platformOf(self);
  detachFromStage(self, platform);
  self->native.reset();
  if (self->impl) self->impl->stageText = nullptr;
  self->impl = nullptr;
}

// ---- the sprite's natives, each nothing without its StageText (or once that was disposed)

namespace {

PlayerStageText* platformOfImpl(coreplayer::StageTextImplObject* self) {
  StageTextObject* st = self->stageText;
  return st ? static_cast<PlayerStageText*>(st->native.get()) : nullptr;
}

}  // namespace

void StageTextImpl_private_onNativeFocusOut(coreplayer::StageTextImplObject* self) {
  PlayerStageText* platform = platformOfImpl(self);
  if (!platform) return;
  platform->text().controller().endEditing();
  StageTextObject* st = self->stageText;
  st->dispatchFocusEvent(coreOf(st)->internConstantString("focusOut"), false, false, nullptr);
}

void StageTextImpl_private_onNativeSoftKeyboardActivate(coreplayer::StageTextImplObject* self) {
  PlayerStageText* platform = platformOfImpl(self);
  if (!platform) return;
  coreplayer::PlayerDisplayList* list = platform->displayList();
  platform->onSoftKeyboardActivate(list && !list->softKeyboardRect.isEmpty() ? list->softKeyboardRect
                                                                             : SRECT{0, 0, 0, 0});
}

bool StageTextImpl_private_onNativeSoftKeyboardActivating(coreplayer::StageTextImplObject* self) {
  PlayerStageText* platform = platformOfImpl(self);
  return platform && platform->onSoftKeyboardActivating();
}

void StageTextImpl_private_onNativeSoftKeyboardDeactivate(coreplayer::StageTextImplObject* self,
                                                          korvex::String* triggerType) {
  PlayerStageText* platform = platformOfImpl(self);
  if (!platform) return;
  const std::string trigger = utf8Of(triggerType);
  platform->onSoftKeyboardDeactivate(triggerType ? trigger.c_str() : nullptr);
}

void StageTextImpl_private_onNativeDisplayStateChangeForStage(coreplayer::StageTextImplObject* self) {
  PlayerStageText* platform = platformOfImpl(self);
  if (!platform || !platform->stage()) return;
  platform->text().controller().setDisableInteraction(platform->fullScreenWithoutKeyboard());
}

}  // namespace scripts_platform::natives
