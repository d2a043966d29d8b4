// The native text inputs that float over the stage: a single-line field and a multi-line view, with their
// text, selection, look, keyboard traits and the delegate calls of an edit (may editing begin, may this
// range change, did it change, return, clear). A first responder is the input being edited; one input at a
// time is. There is no soft keyboard on the desktop: the inputs keep their state but never show or draw,
// and keys reach the player's own fields instead. The test form (`TextInputTestForm`) lets a test type,
// paste, replace the selection and press return, each through the same delegate calls a user's edit makes,
// and lets inputs render.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/host/ui/view.h"

namespace host::ui {

class TextInput;

// A range of UTF-16 units; `kNotFound` as the location means no selection.
struct TextRange {
  static constexpr uint64_t kNotFound = INT64_MAX;
  uint64_t location = 0;
  uint64_t length = 0;
  bool operator==(const TextRange&) const = default;
};

struct EdgeInsets {
  double top = 0, left = 0, bottom = 0, right = 0;
  bool operator==(const EdgeInsets&) const = default;
};

struct TextFont {
  std::string name;  // empty: the system font
  double pointSize = 12;
  double lineHeight() const { return pointSize * 1.2; }
};

class TextInputDelegate {
 public:
  virtual ~TextInputDelegate() = default;
  virtual bool shouldBeginEditing(TextInput& input) { return true; }
  virtual void didBeginEditing(TextInput& input) {}
  virtual void didEndEditing(TextInput& input) {}
  virtual bool shouldChangeText(TextInput& input, TextRange range, std::u16string_view replacement) {
    return true;
  }
  // A multi-line input reports here; a single-line one posts `kTextFieldTextDidChange` with itself as sender.
  virtual void didChange(TextInput& input) {}
  // The selection was set (an edit's own move of the caret is not reported).
  virtual void didChangeSelection(TextInput& input) {}
  virtual bool shouldReturn(TextInput& input) { return true; }
  virtual bool shouldClear(TextInput& input) { return true; }
};

inline constexpr const char* kTextFieldTextDidChange = "UITextFieldTextDidChangeNotification";

class TextInput : public View {
 public:
  enum class Kind { kSingleLine, kMultiLine };
  explicit TextInput(Kind kind);
  ~TextInput() override;

  Kind kind() const { return kind_; }
  TextInputDelegate* delegate() const { return delegate_; }
  void setDelegate(TextInputDelegate* delegate) { delegate_ = delegate; }

  const std::u16string& text() const { return text_; }
  // Sets the text with no delegate call; the selection moves to its end.
  void setText(std::u16string text);
  TextRange selectedRange() const { return selection_; }
  // Clamped to the text; a change is reported to the delegate.
  void setSelectedRange(TextRange range);
  void selectAll() { setSelectedRange({0, text_.size()}); }

  // Look and keyboard traits, kept as numbers in the platform's encodings.
  const TextFont& font() const { return font_; }
  void setFont(TextFont font) { font_ = std::move(font); }
  const Color& textColor() const { return textColor_; }
  void setTextColor(const Color& color) { textColor_ = color; }
  int textAlignment() const { return textAlignment_; }
  void setTextAlignment(int alignment) { textAlignment_ = alignment; }
  bool isSecureTextEntry() const { return secure_; }
  void setSecureTextEntry(bool secure) { secure_ = secure; }
  int keyboardType() const { return keyboardType_; }
  void setKeyboardType(int type) { keyboardType_ = type; }
  int returnKeyType() const { return returnKeyType_; }
  void setReturnKeyType(int type) { returnKeyType_ = type; }
  int autocapitalizationType() const { return autocapitalization_; }
  void setAutocapitalizationType(int type) { autocapitalization_ = type; }
  int autocorrectionType() const { return autocorrection_; }
  void setAutocorrectionType(int type) { autocorrection_ = type; }
  int clearButtonMode() const { return clearButtonMode_; }
  void setClearButtonMode(int mode) { clearButtonMode_ = mode; }
  int contentVerticalAlignment() const { return verticalAlignment_; }
  void setContentVerticalAlignment(int alignment) { verticalAlignment_ = alignment; }
  // Multi-line only, kept on both.
  bool isEditable() const { return editable_; }
  void setEditable(bool editable) { editable_ = editable; }
  CGPoint contentOffset() const { return contentOffset_; }
  void setContentOffset(CGPoint offset) { contentOffset_ = offset; }
  virtual EdgeInsets contentInset() const { return contentInset_; }
  void setContentInset(const EdgeInsets& inset) { contentInset_ = inset; }

  // Editing. Becoming first responder asks the delegate first and then reports the begin; resigning
  // reports the end. `endEditing` resigns this input.
  bool canBecomeFirstResponder() const override { return true; }
  bool becomeFirstResponder();
  bool resignFirstResponder();
  bool isFirstResponder() const;
  void endEditing() { resignFirstResponder(); }
  static TextInput* currentFirstResponder();

  // Draws the input into an RGBA buffer of its frame's size scaled by `scale`; false on the desktop,
  // which never draws a native input.
  bool render(uint32_t* pixels, int width, int height) const;

  // ---- the user's edits (the test form; on the desktop they do nothing and answer false)
  // Each replaces the selection after `shouldChangeText` allowed it, then reports the change; true when
  // it was stored. Typing is one unit at a time, a paste is one change.
  bool type(std::u16string_view units);
  bool paste(std::u16string_view units);
  bool replaceRange(TextRange range, std::u16string_view units);
  // Return: a single-line input asks `shouldReturn`; a multi-line one types a line feed.
  bool pressReturn();
  bool pressClear();

 private:
  void reportChange();

  Kind kind_;
  TextInputDelegate* delegate_ = nullptr;
  std::u16string text_;
  TextRange selection_;
  TextFont font_;
  Color textColor_;
  int textAlignment_ = 0;
  bool secure_ = false;
  int keyboardType_ = 0;
  int returnKeyType_ = 0;
  int autocapitalization_ = 0;
  int autocorrection_ = 0;
  int clearButtonMode_ = 0;
  int verticalAlignment_ = 0;
  bool editable_ = true;
  CGPoint contentOffset_;
  EdgeInsets contentInset_;
};

// While one lives, native inputs take the user's edits and render (the tests' stand-in for a device).
class TextInputTestForm {
 public:
  TextInputTestForm();
  ~TextInputTestForm();
  TextInputTestForm(const TextInputTestForm&) = delete;
  TextInputTestForm& operator=(const TextInputTestForm&) = delete;
  static bool active();
};

}  // namespace host::ui
