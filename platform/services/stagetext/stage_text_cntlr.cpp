#include "platform/services/stagetext/stage_text_cntlr.h"

#include <algorithm>
#include <cmath>

#include "platform/host/ui/application.h"
#include "platform/host/ui/keyboard.h"
#include "platform/services/stagetext/text_change_filter.h"

namespace stagetext {

namespace {

using host::ui::CGRect;
using host::ui::NotificationCenter;
using host::ui::TextInput;

// The multi-line input answers a fixed inset whatever was set, which lines its text up with the stage's.
class StageTextView : public TextInput {
 public:
  StageTextView() : TextInput(Kind::kMultiLine) {}
  host::ui::EdgeInsets contentInset() const override { return {-4, -8, 0, 0}; }
};

constexpr host::ui::Color kBlack{0, 0, 0, 1};
constexpr host::ui::Color kClear{0, 0, 0, 0};

}  // namespace

CTStageTextCntlr::CTStageTextCntlr(StageTextOwner* owner, bool multiline)
    : owner_(owner),
      multiline_(multiline),
      softKeyboardPanningEnabled_(!owner->softKeyboardPanningDisabled()) {
  auto& center = NotificationCenter::defaultCenter();
  center.addObserver(this, host::ui::kKeyboardDidShowNotification,
                     [this](const host::ui::Notification& n) { keyboardDidShow(n); });
  center.addObserver(this, host::ui::kKeyboardWillHideNotification,
                     [this](const host::ui::Notification&) { keyboardWillHide(); });
  center.addObserver(this, host::ui::kKeyboardDidHideNotification,
                     [this](const host::ui::Notification&) { keyboardDidHide(); });
  center.addObserver(this, host::ui::kApplicationWillResignActiveNotification,
                     [this](const host::ui::Notification&) {
                       if (textView_) textView_->resignFirstResponder();
                     });
}

CTStageTextCntlr::~CTStageTextCntlr() {
  NotificationCenter::defaultCenter().removeObserver(this);
  if (textView_) {
    textView_->setDelegate(nullptr);
    textView_->resignFirstResponder();
    textView_->removeFromSuperview();
  }
  if (clippingView_) clippingView_->removeFromSuperview();
}

TextInput& CTStageTextCntlr::textView() {
  if (textView_) return *textView_;
  if (multiline_) {
    textView_ = std::make_shared<StageTextView>();
    textView_->setContentInset({-4, owner_->systemVersionBelow7() ? -8.0 : -4.0, 0, 0});
  } else {
    textView_ = std::make_shared<TextInput>(TextInput::Kind::kSingleLine);
    textView_->setContentVerticalAlignment(1);
    textView_->setClearButtonMode(1);
    NotificationCenter::defaultCenter().addObserver(
        this, host::ui::kTextFieldTextDidChange, [this](const host::ui::Notification&) { textChanged(); },
        textView_.get());
  }
  textView_->setDelegate(this);
  textView_->setBackgroundColor(kClear);
  textView_->setAutocapitalizationType(0);
  textView_->setAutocorrectionType(1);
  textView_->setReturnKeyType(0);
  textView_->setTextColor(kBlack);
  textView_->setFont({"", 12});
  return *textView_;
}

void CTStageTextCntlr::setBorder(bool border) {
  border_ = border;
  textView().layer().setBorderWidth(border ? 1 : 0);
  textView().layer().setBorderColor(borderColor_);
}

void CTStageTextCntlr::setBorderColor(const host::ui::Color& color) {
  borderColor_ = color;
  textView().layer().setBorderColor(color);
}

void CTStageTextCntlr::setText(std::u16string text) {
  if (!multiline_) std::replace(text.begin(), text.end(), u'\t', u' ');
  textView().setText(std::move(text));
}

void CTStageTextCntlr::setEditable(bool editable) {
  if (multiline_) textView().setEditable(editable && !disableInteraction_);
  editable_ = editable;
  if (!multiline_ && !editable) setClearButton("Never");
  if (!editable) endEditing();
}

bool CTStageTextCntlr::editable() const {
  if (owner_->stageView() && (disableInteraction_ || owner_->fullScreenWithoutKeyboard())) return false;
  return editable_;
}

int CTStageTextCntlr::convertToViewModeEnum(std::string_view mode) {
  if (mode == "never") return 0;
  if (mode == "whileEditing") return 1;
  if (mode == "unlessEditing") return 2;
  if (mode == "always") return 3;
  return 1;
}

void CTStageTextCntlr::setClearButton(std::string mode) {
  if (multiline_) return;
  textView().setClearButtonMode(editable() ? convertToViewModeEnum(mode) : 0);
  clearButton_ = std::move(mode);
}

void CTStageTextCntlr::setDisableInteraction(bool disable) {
  disableInteraction_ = disable;
  if (disable) endEditing();
}

int64_t CTStageTextCntlr::selectionStartIndex() {
  if (!multiline_) return -1;
  return int64_t(textView().selectedRange().location);
}

int64_t CTStageTextCntlr::selectionEndIndex() {
  if (!multiline_) return -1;
  host::ui::TextRange range = textView().selectedRange();
  if (range.location == host::ui::TextRange::kNotFound) return -1;
  return int64_t(range.location + range.length);
}

void CTStageTextCntlr::setSelectionFrom(int32_t from, int32_t to) {
  TextInput& view = textView();
  uint64_t n = view.text().size();
  // Compared unsigned, so a negative index lands on the end of the text.
  uint64_t a = std::min<uint64_t>(uint64_t(int64_t(from)), n);
  uint64_t b = std::min<uint64_t>(uint64_t(int64_t(to)), n);
  uint64_t lo = std::min(a, b), hi = std::max(a, b);
  if (multiline_) {
    view.setSelectedRange({lo, hi - lo});
    return;
  }
  if (owner_->wholeFieldSelection() && n > 0 && lo == 0 && hi == n) view.selectAll();
}

host::ui::View* CTStageTextCntlr::movedView() const {
  return clippingView_ ? clippingView_.get() : static_cast<host::ui::View*>(textView_.get());
}

void CTStageTextCntlr::setStage(host::ui::View* stageView) {
  textView();
  host::ui::View* moved = movedView();
  if (stageView)
    stageView->addSubview(moved->shared_from_this());
  else
    moved->removeFromSuperview();
}

CGRect CTStageTextCntlr::convertRectFromGlobal(const CGRect& r) const {
  if (!clippingView_) return r;
  CGRect out = r;
  out.origin.x -= clippingView_->frame().origin.x;
  out.origin.y -= clippingView_->frame().origin.y;
  return out;
}

CGRect CTStageTextCntlr::convertRectToGlobal(const CGRect& r) const {
  if (!clippingView_) return r;
  CGRect out = r;
  out.origin.x += clippingView_->frame().origin.x;
  out.origin.y += clippingView_->frame().origin.y;
  return out;
}

void CTStageTextCntlr::clipToRect(const CGRect& r) {
  TextInput& view = textView();
  CGRect global = convertRectToGlobal(view.frame());
  if (clippingView_) {
    clippingView_->setFrame(r);
  } else {
    clippingView_ = std::make_shared<host::ui::View>(r);
    clippingView_->layer().setMasksToBounds(true);
    clippingView_->setBackgroundColor(kClear);
    if (host::ui::View* stage = owner_->stageView()) stage->addSubview(clippingView_);
    clippingView_->addSubview(textView_);
  }
  view.setFrame(convertRectFromGlobal(global));
}

void CTStageTextCntlr::removeClip() {
  TextInput& view = textView();
  CGRect global = convertRectToGlobal(view.frame());
  if (clippingView_) {
    if (host::ui::View* stage = owner_->stageView())
      stage->addSubview(textView_);
    else
      textView_->removeFromSuperview();
    clippingView_->removeFromSuperview();
    clippingView_.reset();
  }
  view.setFrame(global);
}

bool CTStageTextCntlr::guarded(const std::function<bool(Callback&)>& report) {
  Callback* callback = owner_->callback();
  if (!callback) return false;
  bool answer = false;
  if (!owner_->enterPlayer([&] { answer = report(*callback); })) return false;
  return answer;
}

bool CTStageTextCntlr::shouldBeginEditing(TextInput&) {
  if (owner_->fullScreenWithoutKeyboard() || !editable()) return false;
  if (owner_->classicKeyboardActive()) return true;
  return !guarded([](Callback& c) { return c.onSoftKeyboardActivating(); });
}

void CTStageTextCntlr::didBeginEditing(TextInput&) {
  guarded([](Callback& c) {
    c.onFocusIn(true);
    return true;
  });
}

void CTStageTextCntlr::didEndEditing(TextInput&) {
  guarded([](Callback& c) {
    c.onFocusIn(false);
    return true;
  });
}

void CTStageTextCntlr::textChanged() {
  guarded([](Callback& c) {
    c.onChange();
    return true;
  });
}

bool CTStageTextCntlr::shouldReturn(TextInput& input) {
  bool prevented = guarded([](Callback& c) {
    coreplayer::VexilKey key;
    key.key = 13;
    key.special = 1;
    bool down = c.onKeyEvent(key, true);
    bool up = c.onKeyEvent(key, false);
    return down || up;
  });
  if (prevented) return false;
  deactivateTriggerType_ = 1;
  input.resignFirstResponder();
  return true;
}

bool CTStageTextCntlr::shouldChangeText(host::ui::TextRange range, std::u16string_view replacement) {
  uint64_t n = textView().text().size();
  if (range.location > n || range.length > n - range.location) return false;
  TextChange change{uint32_t(n), uint32_t(range.length), replacement};
  return textChangeAllowed(change, maxChars_, owner_->strictLengthLimit(), restrictMap_.get());
}

void CTStageTextCntlr::keyboardDidShow(const host::ui::Notification& notice) {
  CGRect frame;
  host::ui::keyboardEndFrame(notice, &frame);
  host::ui::View* stage = owner_->stageView();
  if (stage) frame.origin = stage->convertPointFromView(frame.origin, nullptr);
  auto toPixels = [scale = int32_t(owner_->screenScale())](double v) {
    return int32_t(std::clamp(v, -1e9, 1e9)) * scale;
  };
  coreplayer::SRECT keyboard;
  keyboard.xmin = int32_t(std::clamp(frame.origin.x, -1e9, 1e9));
  if (keyboard.xmin != coreplayer::SRECT::kEmpty) {
    keyboard.xmin = toPixels(frame.origin.x);
    keyboard.xmax = toPixels(frame.origin.x + frame.size.width);
    keyboard.ymin = toPixels(frame.origin.y);
    keyboard.ymax = toPixels(frame.origin.y + frame.size.height);
  }
  if (keyboard.xmax < keyboard.xmin || keyboard.ymax < keyboard.ymin) keyboard.setEmpty();
  if (!textView_ || !textView_->isFirstResponder()) return;
  if (orientationChanging_) {
    guarded([](Callback& c) { return c.onSoftKeyboardActivating(); });
    orientationChanging_ = false;
  }
  panStageForVisibility(frame);
  guarded([&keyboard](Callback& c) {
    c.onSoftKeyboardActivate(keyboard);
    return true;
  });
}

void CTStageTextCntlr::keyboardWillHide() {
  dispatchDeactivate_ = textView_ && textView_->isFirstResponder();
}

void CTStageTextCntlr::keyboardDidHide() {
  if (owner_->unconditionalKeyboardDeactivate())
    dispatchDeactivate_ = true;
  else if (!dispatchDeactivate_)
    return;
  const char* trigger = deactivateTriggerType_ == 1 ? "userTriggered" : "contentTriggered";
  guarded([trigger](Callback& c) {
    c.onSoftKeyboardDeactivate(trigger);
    return true;
  });
  deactivateTriggerType_ = 0;
  host::ui::View* stage = owner_->stageView();
  if (softKeyboardPanningEnabled_ && stage) owner_->scrollRectIntoView(stage->bounds(), stage->bounds());
  orientationChanging_ = owner_->isReorienting();
}

void CTStageTextCntlr::panStageForVisibility(const CGRect& keyboard) {
  host::ui::View* stage = owner_->stageView();
  if (!softKeyboardPanningEnabled_ || !stage) return;
  const CGRect& bounds = stage->bounds();
  double visible = bounds.size.height - keyboard.size.height;
  CGRect field = textView_->frame();
  owner_->scrollRectIntoView(
      CGRect::make(field.origin.x, field.origin.y, field.size.width, std::min(field.size.height, visible)),
      CGRect::make(bounds.origin.x, bounds.origin.y, bounds.size.width, visible));
}

}  // namespace stagetext
