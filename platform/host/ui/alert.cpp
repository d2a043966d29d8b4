// Alerts answered by the policy: one log line per alert, the answer on a later turn of the run loop (the
// platform's alert returns from `show` long before anyone taps it).
#include "platform/host/ui/alert.h"

#include <deque>
#include <mutex>

#include "platform/host/log.h"
#include "platform/host/runloop/run_loop.h"

namespace host::ui {
namespace {

std::mutex gMutex;
std::deque<int> gScript;
std::deque<std::string> gTexts;
int gShown = 0;

}  // namespace

AlertView::AlertView(std::string title, std::string message, Delegate delegate, std::string cancelButtonTitle,
                     std::vector<std::string> otherButtonTitles)
    : title_(std::move(title)),
      message_(std::move(message)),
      delegate_(std::move(delegate)),
      cancelButtonTitle_(std::move(cancelButtonTitle)),
      otherButtonTitles_(std::move(otherButtonTitles)) {}

int AlertView::numberOfButtons() const {
  return static_cast<int>(otherButtonTitles_.size()) + (cancelButtonTitle_.empty() ? 0 : 1);
}

std::string AlertView::buttonTitleAtIndex(int index) const {
  if (index < 0 || index >= numberOfButtons()) return {};
  if (!cancelButtonTitle_.empty()) {
    if (index == 0) return cancelButtonTitle_;
    --index;
  }
  return otherButtonTitles_[static_cast<size_t>(index)];
}

void AlertView::setTextInput(std::string placeholder) {
  textInput_ = true;
  placeholder_ = std::move(placeholder);
}

void AlertView::dismiss() const {
  dismissed_->store(true);
}

int AlertView::show() const {
  AlertView answered = *this;
  {
    std::lock_guard<std::mutex> guard(gMutex);
    ++gShown;
    if (textInput_ && !gTexts.empty()) {
      answered.text_ = gTexts.front();
      gTexts.pop_front();
    }
  }
  int answer = AlertPolicy::answerFor(*this);
  std::string buttons;
  for (int i = 0; i < numberOfButtons(); ++i) {
    if (i) buttons += ", ";
    buttons += '"';
    buttons += buttonTitleAtIndex(i);
    buttons += '"';
  }
  logf(1, "alert \"%s\": \"%s\" buttons [%s] answered %d\n", title_.c_str(), message_.c_str(),
       buttons.c_str(), answer);
  if (answer < 0) return -1;
  if (delegate_)
    RunLoop::current().post([alert = std::move(answered), answer] {
      if (!alert.dismissed_->load()) alert.delegate_(alert, answer);
    });
  return answer;
}

void AlertPolicy::scriptTexts(std::vector<std::string> texts) {
  std::lock_guard<std::mutex> guard(gMutex);
  gTexts.assign(texts.begin(), texts.end());
}

void AlertPolicy::scriptButtons(std::vector<int> buttonIndexes) {
  std::lock_guard<std::mutex> guard(gMutex);
  gScript.assign(buttonIndexes.begin(), buttonIndexes.end());
}

int AlertPolicy::answerFor(const AlertView& alert) {
  int scripted = -1;
  {
    std::lock_guard<std::mutex> guard(gMutex);
    if (!gScript.empty()) {
      scripted = gScript.front();
      gScript.pop_front();
    }
  }
  if (scripted == kLeaveUp) return -1;
  if (scripted >= 0 && scripted < alert.numberOfButtons()) return scripted;
  return alert.endsByItself() ? -1 : alert.cancelButtonIndex();
}

int AlertPolicy::shownCount() {
  std::lock_guard<std::mutex> guard(gMutex);
  return gShown;
}

void AlertPolicy::reset() {
  std::lock_guard<std::mutex> guard(gMutex);
  gScript.clear();
  gTexts.clear();
  gShown = 0;
}

}  // namespace host::ui
