// Alerts. An alert has a title, a message, an optional cancel button (index 0) and other buttons after it.
// Nobody can tap here, so the alert policy answers for the user: `show` writes one log line with the title,
// the message and the buttons, and on a later turn of the run loop answers the next scripted button
// (AlertPolicy::scriptButtons), else the cancel button; an alert with neither stays up unanswered.
#pragma once

#include <functional>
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

  // The alert may be destroyed at once after this; the answer carries a copy.
  void show() const;

 private:
  std::string title_;
  std::string message_;
  Delegate delegate_;
  std::string cancelButtonTitle_;
  std::vector<std::string> otherButtonTitles_;
};

class AlertPolicy {
 public:
  // The buttons that the next alerts answer, one per alert in order; an index an alert does not have
  // answers its cancel button.
  static void scriptButtons(std::vector<int> buttonIndexes);
  // The button the policy answers for `alert` (takes a scripted one); -1 for none.
  static int answerFor(const AlertView& alert);
  // Alerts shown since the start (or the last reset), and forgets the script.
  static int shownCount();
  static void reset();
};

}  // namespace host::ui
