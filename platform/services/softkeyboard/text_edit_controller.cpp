#include "platform/services/softkeyboard/text_edit_controller.h"

#include <algorithm>
#include <cmath>

#include "natives/events/event_dispatch.h"
#include "natives/events/event_dispatcher_object.h"
#include "natives/events/view/view.h"
#include "natives/events/view/view_client.h"
#include "platform/host/ui/keyboard.h"
#include "platform/services/softkeyboard/classic_edit_layout.h"
#include "platform/services/stagetext/font_style_table.h"
#include "player/core/player/core_player.h"
#include "player/core/player/key_codes.h"
#include "player/core/player/player_display_list.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/character_def.h"
#include "text/classic/device/cg_text_device.h"
#include "text/classic/model/rich_edit.h"
#include "vm/gc/gc_root.h"
#include "vm/gc/weak_ref.h"

namespace softkeyboard {

namespace {

using host::ui::CGRect;
using host::ui::TextInput;
using textclassic::RichEdit;

// The multi-line input never insets its bottom.
class TextViewZeroBottomInset : public TextInput {
 public:
  TextViewZeroBottomInset() : TextInput(Kind::kMultiLine) {}
  host::ui::EdgeInsets contentInset() const override {
    host::ui::EdgeInsets inset = TextInput::contentInset();
    inset.bottom = 0;
    return inset;
  }
};

constexpr host::ui::Color kBlack{0, 0, 0, 1};
constexpr host::ui::Color kClear{0, 0, 0, 0};
constexpr double kSystemFontSize = 17;

// A value from outside (twips, points) kept inside the integers the geometry truncates to.
int64_t truncated(double v) {
  if (!std::isfinite(v)) return 0;
  return int64_t(std::clamp(v, -1e15, 1e15));
}

coreplayer::PlayerDisplayList* displayListOf(coreplayer::View* view) {
  return view ? view->displayList() : nullptr;
}

double nodeScale(double a, double b) {
  return std::sqrt(a * a + b * b);
}

}  // namespace

int TextEditController::keyboardTypeOf(int32_t fieldType) {
  static constexpr int kTypes[] = {0, 2, 3, 4, 6, 7, 5, 8};
  return fieldType >= 0 && fieldType < 8 ? kTypes[fieldType] : 0;
}

TextEditController::TextEditController(TextEditHost* host) : host_(host) {
  auto& center = host::ui::NotificationCenter::defaultCenter();
  center.addObserver(this, host::ui::kKeyboardDidShowNotification,
                     [this](const host::ui::Notification& n) { keyboardDidShow(n); });
  center.addObserver(this, host::ui::kKeyboardWillHideNotification,
                     [this](const host::ui::Notification&) { keyboardWillHide(); });
  center.addObserver(this, host::ui::kKeyboardDidHideNotification,
                     [this](const host::ui::Notification&) { keyboardDidHide(); });
  softKeyboardPanningEnabled_ = !host_->softKeyboardPanningDisabled();
  if (host::ui::View* stage = host_->stageView()) stage->setMultipleTouchEnabled(true);
}

TextEditController::~TextEditController() {
  host::ui::NotificationCenter::defaultCenter().removeObserver(this);
  for (auto* input : {&textInputField_, &textInputView_}) {
    if (!*input) continue;
    (*input)->setDelegate(nullptr);
    (*input)->resignFirstResponder();
    (*input)->removeFromSuperview();
  }
}

template <typename Work>
bool TextEditController::guarded(Work&& work) {
  coreplayer::View* view = host_->playerView();
  coreplayer::CorePlayer* player = view ? view->player() : nullptr;
  return player && player->enterUnlessInside(std::forward<Work>(work));
}

TextInput& TextEditController::textInputField() {
  if (textInputField_) return *textInputField_;
  textInputField_ = std::make_shared<TextInput>(TextInput::Kind::kSingleLine);
  TextInput& f = *textInputField_;
  f.setClearButtonMode(3);
  f.setReturnKeyType(9);
  f.setAutocapitalizationType(0);
  f.setTextColor(kBlack);
  f.setFont({"", kSystemFontSize});
  f.setBackgroundColor(kClear);
  f.setHidden(true);
  f.setDelegate(this);
  host::ui::NotificationCenter::defaultCenter().addObserver(
      this, host::ui::kTextFieldTextDidChange,
      [this](const host::ui::Notification&) { setTextAndDispatchEvents(textInputField_->text()); }, &f);
  if (host::ui::View* stage = host_->stageView()) stage->addSubview(textInputField_);
  return f;
}

TextInput& TextEditController::textInputView() {
  if (textInputView_) return *textInputView_;
  textInputView_ = std::make_shared<TextViewZeroBottomInset>();
  TextInput& v = *textInputView_;
  v.setAutocorrectionType(2);
  v.setReturnKeyType(0);
  v.setAutocapitalizationType(0);
  v.setTextColor(kBlack);
  v.setFont({"", kSystemFontSize});
  v.setBackgroundColor(kClear);
  v.setHidden(true);
  v.setDelegate(this);
  if (host::ui::View* stage = host_->stageView()) stage->addSubview(textInputView_);
  return v;
}

RichEdit* TextEditController::editField() const {
  auto* ref = static_cast<QZgc::GCWeakRef*>(rootedRef_[0]);
  return ref ? static_cast<RichEdit*>(ref->get()) : nullptr;
}

void TextEditController::setEditField(RichEdit* field) {
  if (!field) {
    rootedRef_[0] = nullptr;
    root_.reset();
    return;
  }
  QZgc::GC* gc = QZgc::gcOf(field);
  root_ = std::make_unique<QZgc::GCRoot>(gc, rootedRef_, sizeof rootedRef_);
  rootedRef_[0] = gc->getWeakRef(field);
}

RichEdit* TextEditController::focusedEditText() const {
  coreplayer::PlayerDisplayList* list = displayListOf(host_->playerView());
  coreplayer::SObject* node = list ? list->textFocus : nullptr;
  if (!node || node->kind() != coreplayer::kEditTextChar) return nullptr;
  return dynamic_cast<RichEdit*>(node->editText());
}

// ---- geometry

host::ui::CGSize TextEditController::scaleFactor() const {
  host::ui::View* stage = host_->stageView();
  const host::ui::CGSize content = host_->contentSize();
  if (!stage || !(content.width > 0) || !(content.height > 0)) return {1, 1};
  return {stage->bounds().size.width / content.width, stage->bounds().size.height / content.height};
}

CGRect TextEditController::pointsOfGlobalBounds(const coreplayer::SRECT& global, bool boundsFirst) const {
  bool scaling = false;
  const double factor = host_->fullScreenScaleFactor(&scaling);
  const int64_t wholeFactor = truncated(factor);
  const double s = host_->screenScale() > 0 ? host_->screenScale() : 1;
  RichEdit* field = editField();
  const bool legacy = field && field->getSwfVersion() < 8;
  const host::ui::CGSize sf = scaleFactor();
  int64_t e[4] = {global.xmin, global.ymin, global.xmax, global.ymax};
  auto screen = [&] {
    for (int64_t& v : e) v = scaling ? v * wholeFactor : truncated(double(v) / s);
  };
  auto rect = [&]() -> CGRect {
    if (legacy) return CGRect::make(double(e[0]), double(e[1]), double(e[2] - e[0]), double(e[3] - e[1]));
    // Twips to pixels (truncating), then to stage-view points.
    const double x = double(e[0] / 20) * sf.width, y = double(e[1] / 20) * sf.height;
    return CGRect::make(x, y, double(e[2] / 20) * sf.width - x, double(e[3] / 20) * sf.height - y);
  };
  if (boundsFirst) {
    screen();
    return rect();
  }
  CGRect r = rect();
  for (double* v : {&r.origin.x, &r.origin.y, &r.size.width, &r.size.height})
    *v = scaling ? *v * double(wholeFactor) : *v / s;
  return r;
}

CGRect TextEditController::editFieldBounds(RichEdit& field) const {
  coreplayer::SRECT global{};
  if (field.node) field.node->stageBounds(&global, 0);
  return pointsOfGlobalBounds(global, true);
}

host::ui::CGPoint TextEditController::textFieldGutterPoint(const RichEdit& field) {
  std::vector<std::pair<double, double>> scales;
  for (coreplayer::SObject* n = field.node; n && n->parent(); n = n->parent()) {
    const coreplayer::MATRIX& m = n->matrix();
    scales.emplace_back(nodeScale(m.getA(), m.getB()), nodeScale(m.getC(), m.getD()));
  }
  return gutterPoint(scales);
}

host::ui::TextFont TextEditController::editFieldFont(RichEdit& field, uint32_t* argb) const {
  textclassic::EChar first;
  field.charAt(0, &first);
  const textclassic::ECharFormat& format = field.charFormat;
  *argb = format.color;
  bool scaling = false;
  const double factor = host_->fullScreenScaleFactor(&scaling);
  const double s = host_->screenScale() > 0 ? host_->screenScale() : 1;
  // The format's size is negative twips; its pixels follow the screen or the full-screen factor.
  double pixels = format.size < 0 ? double(-format.size) / 20 : 12;
  pixels = scaling ? pixels * double(truncated(factor)) : pixels / s;
  const std::string& face = field.getSwfVersion() < 6 ? format.font.legacyName : format.font.name;
  const std::string device = textclassic::mapGenericFontName(face);
  const char* styled =
      stagetext::fontStyleTable(device.c_str(), (format.flags & textclassic::ECharFormat::kBold) != 0,
                                (format.flags & textclassic::ECharFormat::kItalic) != 0);
  const double size = double(truncated(pixels * scaleFactor().height + 0.5));
  return {styled ? styled : device, size};
}

void TextEditController::setNativeEditorFrame(const CGRect& r, RichEdit& field) {
  cachedEditFieldBounds_ = r;
  const double s = host_->screenScale() > 0 ? host_->screenScale() : 1;
  const double leftMargin = scaleFactor().width * double(field.paraFormat.leftMargin) / 20;
  const bool multiline = (field.flags & RichEdit::kMultiline) != 0;
  const NativeEditorFrame laid =
      layoutNativeEditor(r, multiline, field.paraFormat.align, leftMargin, s, textFieldGutterPoint(field));
  if (multiline) {
    TextInput& view = textInputView();
    view.setFrame(laid.frame);
    textInputViewLeftMargin_ = laid.leftMargin;
    textInputViewTopMargin_ = laid.topMargin;
    view.setContentInset({-textInputViewTopMargin_, -textInputViewLeftMargin_, 0, 0});
  } else {
    TextInput& input = textInputField();
    input.setFrame(laid.frame);
    input.setClearButtonMode(laid.clearButtonMode);
  }
  if (softKeyboardPanningEnabled_) scrollEditTextIntoView();
}

void TextEditController::onEditTextGlobalBoundsChanged(RichEdit* field,
                                                       const coreplayer::SRECT& globalBounds) {
  RichEdit* edited = editField();
  if (!edited || field != edited || field != focusedRichEdit_) return;
  setNativeEditorFrame(pointsOfGlobalBounds(globalBounds, false), *edited);
}

bool TextEditController::wholeTextSelected(const RichEdit& field, uint64_t length) const {
  const int64_t lo = std::min(field.selectionStart, field.selectionEnd);
  const int64_t hi = std::max(field.selectionStart, field.selectionEnd);
  return host_->wholeTextSelection() && lo == 0 && hi > 0 && uint64_t(hi) == length;
}

// ---- the keyboard's requests

bool TextEditController::showSoftKeyboard(bool show) {
  coreplayer::View* view = host_->playerView();
  if (!host::ui::hasSoftKeyboard()) return false;
  if (view && view->client()) {
    coreplayer::ViewClient* client = view->client();
    if (client->isFullScreen() && !client->isFullScreenInteractive()) return false;
  }
  RichEdit* f = focusedEditText();
  if (show == keyboardActive_ && f == focusedRichEdit_) return true;
  for (auto* input : {&textInputView_, &textInputField_}) {
    if (*input && !(*input)->isHidden()) {
      editSessionEnded_ = true;
      (*input)->resignFirstResponder();
    }
  }
  focusedRichEdit_ = f;
  setEditField(nullptr);
  if (!f || !show || !view || view->dispatchSoftKeyboardEvent(2, coreplayer::SRECT{}, false)) {
    focusedRichEdit_ = nullptr;
    return true;
  }
  softKeyboardHidingPanningEnabled_ = false;
  suppressSelectionChange_ = false;
  keyboardHideOnOrientationChange_ = false;
  triggerType_ = 0;
  host_->willBeginEditing();
  setEditField(f);
  const std::u16string text = f->getTextRange16(0, f->length, u'\n');
  editFieldMaxChars_ = f->maxChars;
  uint32_t argb = 0;
  textFont_ = editFieldFont(*f, &argb);
  const CGRect bounds = editFieldBounds(*f);
  const int alignment = f->paraFormat.align == 2 ? 1 : f->paraFormat.align == 1 ? 2 : 0;
  setNativeEditorFrame(bounds, *f);
  const host::ui::Color colour{double((argb >> 16) & 0xFF) / 255, double((argb >> 8) & 0xFF) / 255,
                               double(argb & 0xFF) / 255, double(argb >> 24) / 255};
  const bool multiline = (f->flags & RichEdit::kMultiline) != 0;
  TextInput& input = multiline ? textInputView() : textInputField();
  input.setText(text);
  input.setSecureTextEntry((f->flags & RichEdit::kPassword) != 0);
  input.setFont(textFont_);
  input.setTextColor(colour);
  input.setTextAlignment(alignment);
  input.setKeyboardType(keyboardTypeOf(f->softKeyboardType()));
  const int64_t lo = std::clamp<int64_t>(std::min(f->selectionStart, f->selectionEnd), 0, f->length);
  const int64_t hi = std::clamp<int64_t>(std::max(f->selectionStart, f->selectionEnd), lo, f->length);
  if (multiline) {
    input.setContentOffset(
        {textInputViewLeftMargin_, textInputViewTopMargin_ + textFont_.lineHeight() * double(f->scrollV)});
    input.setSelectedRange({uint64_t(lo), uint64_t(hi - lo)});
    input.becomeFirstResponder();
  } else {
    input.becomeFirstResponder();
    if (wholeTextSelected(*f, text.size())) input.selectAll();
  }
  softKeyboardHidingPanningEnabled_ = true;
  return true;
}

void TextEditController::scrollEditTextIntoView() {
  host::ui::View* stage = host_->stageView();
  if (!stage) return;
  const CGRect v = stage->bounds();
  if (editField() && keyboardActive_ && focusedRichEdit_) {
    const double visible = v.size.height - cachedKeyboardHeight_;
    CGRect target = cachedEditFieldBounds_;
    target.size.height = std::min(target.size.height, visible);
    host_->scrollRectIntoView(target, CGRect::make(v.origin.x, v.origin.y, v.size.width, visible));
    return;
  }
  host_->scrollRectIntoView(v, v);
}

bool TextEditController::isTouchPointInsideSoftKeyboardViewArea(host::ui::CGPoint point) const {
  host::ui::View* stage = host_->stageView();
  return keyboardActive_ && stage && point.y >= stage->bounds().size.height - cachedKeyboardHeight_;
}

// ---- editing sessions

void TextEditController::startEditingSession(bool multiline) {
  editSessionEnded_ = false;
  (multiline ? textInputView() : textInputField()).setHidden(false);
  if (RichEdit* field = editField()) {
    guarded([&] {
      field->nativeEditing = true;
      if (field->node) field->node->setDirty(coreplayer::SObject::kChanged);
    });
  }
}

void TextEditController::endEditingSession(bool multiline) {
  editSessionEnded_ = true;
  if (RichEdit* field = editField()) {
    guarded([&] {
      field->nativeEditing = false;
      if (field->node) field->node->setDirty(coreplayer::SObject::kChanged);
      if (multiline) adjustVexilTextScroll(*field);
      if (coreplayer::View* view = host_->playerView()) view->player()->doPlayTick(true);
    });
  }
  (multiline ? textInputView() : textInputField()).setHidden(true);
  focusedRichEdit_ = nullptr;
}

void TextEditController::didBeginEditing(TextInput& input) {
  startEditingSession(input.kind() == TextInput::Kind::kMultiLine);
}

void TextEditController::didEndEditing(TextInput& input) {
  endEditingSession(input.kind() == TextInput::Kind::kMultiLine);
}

void TextEditController::adjustVexilTextScroll(RichEdit& field) {
  const double y = textInputView().contentOffset().y;
  const int64_t h = truncated(textFont_.lineHeight());
  if (h <= 0) return;
  const int64_t line = truncated(std::round((y - 7) / double(h)));
  field.scrollVBy(int32_t(std::clamp<int64_t>(line - field.scrollV, INT32_MIN / 2, INT32_MAX / 2)));
}

bool TextEditController::shouldChangeText(TextInput& input, host::ui::TextRange range,
                                          std::u16string_view replacement) {
  bool answer = false;
  guarded([&] {
    RichEdit* field = editField();
    if (!focusedRichEdit_ || field != focusedRichEdit_ || isEnvironmentPreventingChange()) return;
    const uint64_t n = input.text().size();
    if (range.location > n || range.length > n - range.location) return;
    answer =
        classicChangeAllowed(*field, editFieldMaxChars_, uint32_t(n), uint32_t(range.length), replacement);
  });
  return answer;
}

void TextEditController::didChange(TextInput& input) {
  selectionRange_ = input.selectedRange();
  setTextAndDispatchEvents(input.text());
}

bool TextEditController::setTextAndDispatchEvents(const std::u16string& text) {
  bool answer = false;
  guarded([&] {
    if (isEnvironmentPreventingChange()) return;
    answer = true;
    RichEdit* field = editField();
    if (editSessionEnded_ || !focusedRichEdit_ || field != focusedRichEdit_) return;
    const host::ui::TextRange selection = selectionRange_;
    const std::u16string before = field->getTextRange16(0, field->length, u'\n');
    suppressSelectionChange_ = true;
    field->deleteRange(0, field->length);
    suppressSelectionChange_ = false;
    field->setSelection(0, 0);
    field->insertUnits(text, true);
    if (field->node) field->node->setDirty(coreplayer::SObject::kChanged);
    const std::u16string after = field->getTextRange16(0, field->length, u'\n');
    if (after != before && field->node) {
      if (auto* object = dynamic_cast<coreplayer::EventDispatcherObject*>(field->node->getScriptObject()))
        coreplayer::dispatchTextFieldEvent(object, "change");
    }
    if (selection.location != host::ui::TextRange::kNotFound) {
      const int64_t start = int64_t(std::min<uint64_t>(selection.location, uint64_t(field->length)));
      const int64_t end =
          int64_t(std::min<uint64_t>(selection.location + selection.length, uint64_t(field->length)));
      field->setSelection(start, end);
    }
  });
  return answer;
}

bool TextEditController::shouldReturn(TextInput& input) {
  setTextAndDispatchEvents(input.text());
  if (editField()) {
    guarded([&] {
      coreplayer::View* view = host_->playerView();
      if (focusedRichEdit_ && view) {
        coreplayer::VexilKey key;
        key.init(coreplayer::kKeyEnter, true, false, false, false, false, false, 256);
        bool prevented = false;
        view->handleKeyDown(key, &prevented);
        view->handleKeyUp(key);
        triggerType_ = 1;
        if (coreplayer::PlayerDisplayList* list = view->displayList()) {
          list->setTextInputFocus(nullptr, true);
          list->setFocus(nullptr, nullptr);
        }
      }
    });
    setEditField(nullptr);
  }
  input.resignFirstResponder();
  return true;
}

// ---- selections

void TextEditController::onEditTextSelectionChanged(bool flag) {
  RichEdit* field = editField();
  if (!field || field != focusedRichEdit_ || focusedEditText() != field) return;
  const int64_t lo =
      std::clamp<int64_t>(std::min(field->selectionStart, field->selectionEnd), 0, field->length);
  const int64_t hi =
      std::clamp<int64_t>(std::max(field->selectionStart, field->selectionEnd), lo, field->length);
  if (!textInputField_ || textInputField_->isHidden()) {
    if (!textInputView_ || textInputView_->isHidden() || flag || suppressSelectionChange_) return;
    const uint64_t location = std::min<uint64_t>(uint64_t(lo), textInputView_->text().size());
    const host::ui::TextRange range{location, uint64_t(hi - lo)};
    if (range != selectionRange_) textInputView_->setSelectedRange(range);
    return;
  }
  if (wholeTextSelected(*field, textInputField_->text().size())) textInputField_->selectAll();
}

void TextEditController::didChangeSelection(TextInput& input) {
  if (input.kind() != TextInput::Kind::kMultiLine) return;
  const host::ui::TextRange range = input.selectedRange();
  if (range == selectionRange_) return;
  selectionRange_ = range;
  guarded([&] {
    RichEdit* field = editField();
    if (!field || field != focusedRichEdit_) return;
    const int64_t start = int64_t(std::min<uint64_t>(range.location, uint64_t(field->length)));
    const int64_t end = int64_t(std::min<uint64_t>(range.location + range.length, uint64_t(field->length)));
    if (std::min(field->selectionStart, field->selectionEnd) != start ||
        std::max(field->selectionStart, field->selectionEnd) != end)
      field->setSelection(start, end);
  });
}

// ---- the keyboard's notices

void TextEditController::keyboardDidShow(const host::ui::Notification& notice) {
  CGRect frame;
  if (host::ui::keyboardEndFrame(notice, &frame)) {
    if (host::ui::View* stage = host_->stageView())
      frame.origin = stage->convertPointFromView(frame.origin, nullptr);
    cachedKeyboardHeight_ = std::isfinite(frame.size.height) ? std::max(0.0, frame.size.height) : 0;
    cachedKeyboardWidth_ = std::isfinite(frame.size.width) ? std::max(0.0, frame.size.width) : 0;
  }
  keyboardActive_ = true;
  if (!focusedRichEdit_) return;
  guarded([&] {
    coreplayer::View* view = host_->playerView();
    if (!view) return;
    isOrientationChanged_ = keyboardHideOnOrientationChange_;
    if (isOrientationChanged_) {
      view->dispatchSoftKeyboardEvent(2, coreplayer::SRECT{}, false);
      keyboardHideOnOrientationChange_ = false;
    }
    if (host_->systemVersionBelow8() || !isOrientationChanged_) {
      const double s = host_->screenScale() > 0 ? host_->screenScale() : 1;
      host::ui::View* stage = host_->stageView();
      const double height = stage ? stage->bounds().size.height : 0;
      auto px = [](double v) { return int32_t(std::clamp<int64_t>(truncated(v), INT32_MIN, INT32_MAX)); };
      const int32_t top = px(s * double(truncated(height - cachedKeyboardHeight_)));
      const coreplayer::SRECT keyboard{0, px(s * cachedKeyboardWidth_), top,
                                       top + px(s * cachedKeyboardHeight_)};
      view->dispatchSoftKeyboardEvent(1, keyboard, false);
    }
  });
  if (softKeyboardPanningEnabled_) scrollEditTextIntoView();
}

void TextEditController::keyboardDidHide() {
  if (host_->panAfterKeyboardHides()) controllerShouldPan_ = true;
  keyboardActive_ = false;
  cachedKeyboardHeight_ = 0;
  if (!controllerShouldPan_) return;
  guarded([&] {
    coreplayer::View* view = host_->playerView();
    if (view && (host_->systemVersionBelow8() || !isOrientationChanged_)) {
      coreplayer::PlayerDisplayList* list = view->displayList();
      if (list && list->softKeyboardFocus && view->needsSoftKeyboard(list->softKeyboardFocus))
        view->dispatchSoftKeyboardEvent(0, coreplayer::SRECT{}, triggerType_ == 1);
      else
        view->dispatchSoftKeyboardDeactivate();
      isOrientationChanged_ = false;
    }
  });
  if (softKeyboardPanningEnabled_ && softKeyboardHidingPanningEnabled_) scrollEditTextIntoView();
  keyboardHideOnOrientationChange_ = isOrientationChanged_ = host_->isReorienting();
}

}  // namespace softkeyboard
