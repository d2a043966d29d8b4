#include "platform/host/ui/keyboard.h"

#include <cstdio>
#include <string>

#include "platform/host/ui/text_input.h"

namespace host::ui {

namespace {

// Main thread only, as the notices are.
bool keyboardUp = false;
CGRect keyboardUpFrame;

}  // namespace

bool hasSoftKeyboard() {
  return TextInputTestForm::active();
}

UserInfo keyboardUserInfo(const CGRect& endFrame) {
  char text[160];
  std::snprintf(text, sizeof text, "{{%.17g, %.17g}, {%.17g, %.17g}}", endFrame.origin.x, endFrame.origin.y,
                endFrame.size.width, endFrame.size.height);
  return {{kKeyboardFrameEndUserInfoKey, text}};
}

bool keyboardEndFrame(const Notification& notice, CGRect* frame) {
  *frame = {};
  auto it = notice.userInfo.find(kKeyboardFrameEndUserInfoKey);
  if (it == notice.userInfo.end()) return false;
  CGRect r;
  int used = 0;
  if (std::sscanf(it->second.c_str(), "{{%lf, %lf}, {%lf, %lf}}%n", &r.origin.x, &r.origin.y, &r.size.width,
                  &r.size.height, &used) != 4 ||
      size_t(used) != it->second.size())
    return false;
  *frame = r;
  return true;
}

void postKeyboardShow(const CGRect& endFrame) {
  keyboardUp = true;
  keyboardUpFrame = endFrame;
  NotificationCenter::defaultCenter().post(kKeyboardWillShowNotification, nullptr,
                                           keyboardUserInfo(endFrame));
  NotificationCenter::defaultCenter().post(kKeyboardDidShowNotification, nullptr, keyboardUserInfo(endFrame));
}

void postKeyboardHide(const CGRect& endFrame) {
  keyboardUp = false;
  NotificationCenter::defaultCenter().post(kKeyboardWillHideNotification, nullptr,
                                           keyboardUserInfo(endFrame));
  NotificationCenter::defaultCenter().post(kKeyboardDidHideNotification, nullptr, keyboardUserInfo(endFrame));
}

bool keyboardIsUp() {
  return keyboardUp;
}

// The keyboard slides down out of the window.
void postKeyboardWillHide() {
  keyboardUp = false;
  CGRect gone = keyboardUpFrame;
  gone.origin.y += gone.size.height;
  NotificationCenter::defaultCenter().post(kKeyboardWillHideNotification, nullptr, keyboardUserInfo(gone));
}

void postKeyboardDidHide() {
  CGRect gone = keyboardUpFrame;
  gone.origin.y += gone.size.height;
  NotificationCenter::defaultCenter().post(kKeyboardDidHideNotification, nullptr, keyboardUserInfo(gone));
}

}  // namespace host::ui
