// The soft keyboard's notices on the default notification centre: will and did show, will and did hide,
// each with the keyboard's end frame (window points) under `kKeyboardFrameEndUserInfoKey`. The desktop has
// no soft keyboard and never posts them; tests post them through `postKeyboardShow` and `postKeyboardHide`.
#pragma once

#include "platform/host/ui/geometry.h"
#include "platform/host/ui/notification_center.h"

namespace host::ui {

inline constexpr const char* kKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr const char* kKeyboardDidShowNotification = "UIKeyboardDidShowNotification";
inline constexpr const char* kKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline constexpr const char* kKeyboardDidHideNotification = "UIKeyboardDidHideNotification";
inline constexpr const char* kKeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";

// Whether a soft keyboard can appear: never on the desktop, and while the native inputs' test form lives.
bool hasSoftKeyboard();

UserInfo keyboardUserInfo(const CGRect& endFrame);
// The end frame of a notice; false (and a zero rectangle) when it has none or it does not parse.
bool keyboardEndFrame(const Notification& notice, CGRect* frame);

// Will show then did show (or will hide then did hide), on the calling thread. The keyboard counts as up
// from a show to the next hide: an input that stops being edited meanwhile takes it down with it, posting
// the will-hide while it is still the one edited and the did-hide once it is not.
void postKeyboardShow(const CGRect& endFrame);
void postKeyboardHide(const CGRect& endFrame);
bool keyboardIsUp();
void postKeyboardWillHide();
void postKeyboardDidHide();

}  // namespace host::ui
