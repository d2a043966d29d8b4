// Fakes of the InteractiveObject natives that the context-menu members call and the display list does not
// have yet: whether an object is a text field being edited, the edit strings, the edit commands and their
// availability, the link under the pointer and the menu owner. Every call is logged in order, so a test
// reads which natives a member asked and in what order.
#pragma once

#include <string>
#include <vector>

namespace korvex {
class ScriptObject;
}

namespace scripts_platform::fakes {

// The calls since the last reset: "_isRichTextEditor", "_textCanCut", "_getEditString EDIT__CUT",
// "_doCommand cut", "_setContextMenuOwner", "_getTextLinkAtMouse" ...
const std::vector<std::string>& interactiveCalls();
void clearInteractiveCalls();

// Makes object answer true to _isRichTextEditor (by identity; the test keeps the object alive).
void markTextField(korvex::ScriptObject* object);
// What _textCanCut, _textCanCopy, _textCanPaste and _textCanClear answer (all true by default), and the
// link _getTextLinkAtMouse answers (null when empty).
void setTextCommandsAllowed(bool allowed);
void setLinkAtMouse(const std::string& url);

// Forgets the marks, the log and the answers.
void resetInteractiveFakes();

}  // namespace scripts_platform::fakes
