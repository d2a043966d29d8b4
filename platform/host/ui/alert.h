// Alerts. An alert has a title, a message, an optional cancel button (index 0) and other buttons after it.
// Nobody can tap here, so the alert policy answers for the user: `show` writes one log line with the title,
// the message and the buttons, and on a later turn of the run loop answers the next scripted button
// (AlertPolicy::scriptButtons), else the cancel button; an alert with neither stays up unanswered.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace host::ui {

class AlertView {
 public:
  // Called with the alert and the index of the button that dismissed it.
  using Delegate = std::function<void(const AlertView&, int buttonIndex)>;

  AlertView(std::string title, std::string message, Delegate delegate, std::string cancelButtonTitle,
            std::vector<std::string> otherButtonTitles = {});

  const std::string& title() const { return title_; }
  const std::string& message() const { return message_; }
  // -1 without a cancel button.
  int cancelButtonIndex() const { return cancelButtonTitle_.empty() ? -1 : 0; }
  int numberOfButtons() const;
  // Empty for an index out of range.
  std::string buttonTitleAtIndex(int index) const;

  // The plain-text-input style: one text field, whose text the answer carries.
  void setTextInput(std::string placeholder);
  bool hasTextInput() const { return textInput_; }
  const std::string& placeholder() const { return placeholder_; }
  const std::string& textFieldText() const { return text_; }
  // An alert that ends by itself (a progress alert its owner dismisses): only a scripted button answers it.
  void setEndsByItself(bool ends) { endsByItself_ = ends; }
  bool endsByItself() const { return endsByItself_; }

  // The alert may be destroyed at once after this; the answer carries a copy. The index that will answer
  // it, -1 when none will (the caller must not wait for one).
  int show() const;
  // Takes the alert down: an answer not yet delivered is dropped (for this alert and its copies).
  void dismiss() const;

 private:
  std::string title_;
  std::string message_;
  Delegate delegate_;
  std::string cancelButtonTitle_;
  std::vector<std::string> otherButtonTitles_;
  bool textInput_ = false;
  bool endsByItself_ = false;
  std::string placeholder_;
  std::string text_;
  std::shared_ptr<std::atomic<bool>> dismissed_ = std::make_shared<std::atomic<bool>>(false);
};

class AlertPolicy {
 public:
  // The buttons that the next alerts answer, one per alert in order; an index an alert does not have
  // answers its cancel button.
  static void scriptButtons(std::vector<int> buttonIndexes);
  // A scripted index that leaves the alert up, unanswered.
  static constexpr int kLeaveUp = -2;
  // The texts that the next alerts with a text field carry in their answer, one per alert in order (none:
  // empty).
  static void scriptTexts(std::vector<std::string> texts);
  // The button the policy answers for `alert` (takes a scripted one); -1 for none.
  static int answerFor(const AlertView& alert);
  // Alerts shown since the start (or the last reset), and forgets the script.
  static int shownCount();
  static void reset();
};

}  // namespace host::ui
