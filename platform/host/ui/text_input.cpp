#include "platform/host/ui/text_input.h"

#include <algorithm>
#include <atomic>

#include "platform/host/ui/keyboard.h"
#include "platform/host/ui/notification_center.h"

namespace host::ui {

namespace {

// Main thread only, as the platform's responders are.
TextInput* firstResponder = nullptr;
std::atomic<int> testForms{0};

}  // namespace

TextInputTestForm::TextInputTestForm() {
  testForms.fetch_add(1);
}

TextInputTestForm::~TextInputTestForm() {
  testForms.fetch_sub(1);
}

bool TextInputTestForm::active() {
  return testForms.load() > 0;
}

TextInput::TextInput(Kind kind) : kind_(kind) {}

TextInput::~TextInput() {
  if (firstResponder == this) firstResponder = nullptr;
}

void TextInput::setText(std::u16string text) {
  text_ = std::move(text);
  selection_ = {text_.size(), 0};
}

void TextInput::setSelectedRange(TextRange range) {
  uint64_t n = text_.size();
  range.location = std::min(range.location, n);
  range.length = std::min(range.length, n - range.location);
  if (range == selection_) return;
  selection_ = range;
  if (delegate_) delegate_->didChangeSelection(*this);
}

TextInput* TextInput::currentFirstResponder() {
  return firstResponder;
}

bool TextInput::isFirstResponder() const {
  return firstResponder == this;
}

bool TextInput::becomeFirstResponder() {
  if (firstResponder == this) return true;
  if (delegate_ && !delegate_->shouldBeginEditing(*this)) return false;
  if (firstResponder && !firstResponder->resignFirstResponder()) return false;
  firstResponder = this;
  if (delegate_) delegate_->didBeginEditing(*this);
  return true;
}

bool TextInput::resignFirstResponder() {
  if (firstResponder != this) return true;
  bool keyboard = keyboardIsUp();
  if (keyboard) postKeyboardWillHide();
  firstResponder = nullptr;
  if (delegate_) delegate_->didEndEditing(*this);
  if (keyboard) postKeyboardDidHide();
  return true;
}

bool TextInput::render(uint32_t* pixels, int width, int height) const {
  if (!TextInputTestForm::active() || pixels == nullptr || width <= 0 || height <= 0) return false;
  // The test form paints the input's text colour over its whole frame: enough to see that it drew.
  auto channel = [](double v) { return static_cast<uint32_t>(std::clamp(v, 0.0, 1.0) * 255 + 0.5); };
  uint32_t pixel = channel(textColor_.alpha) << 24 | channel(textColor_.red) << 16 |
                   channel(textColor_.green) << 8 | channel(textColor_.blue);
  std::fill(pixels, pixels + size_t(width) * size_t(height), pixel);
  return true;
}

bool TextInput::replaceRange(TextRange range, std::u16string_view units) {
  if (!TextInputTestForm::active() || !isFirstResponder()) return false;
  if (range.location > text_.size() || range.length > text_.size() - range.location) return false;
  if (delegate_ && !delegate_->shouldChangeText(*this, range, units)) return false;
  text_.replace(range.location, range.length, units);
  selection_ = {range.location + units.size(), 0};
  reportChange();
  return true;
}

bool TextInput::type(std::u16string_view units) {
  bool stored = true;
  for (char16_t unit : units) stored = replaceRange(selection_, std::u16string_view(&unit, 1)) && stored;
  return stored && !units.empty();
}

bool TextInput::paste(std::u16string_view units) {
  return replaceRange(selection_, units);
}

bool TextInput::pressReturn() {
  if (!TextInputTestForm::active() || !isFirstResponder()) return false;
  if (kind_ == Kind::kMultiLine) return type(u"\n");
  return delegate_ ? delegate_->shouldReturn(*this) : true;
}

bool TextInput::pressClear() {
  if (!TextInputTestForm::active() || kind_ != Kind::kSingleLine) return false;
  if (delegate_ && !delegate_->shouldClear(*this)) return false;
  text_.clear();
  selection_ = {0, 0};
  reportChange();
  return true;
}

void TextInput::reportChange() {
  if (kind_ == Kind::kSingleLine)
    NotificationCenter::defaultCenter().post(kTextFieldTextDidChange, this);
  else if (delegate_)
    delegate_->didChange(*this);
}

}  // namespace host::ui
