// Strong definitions of the InteractiveObject natives that the context-menu members call, replacing the
// weak fallbacks in the test binary only. The label of an edit command is its key with "label:" before it.
#include "tests/scripts/platform/fakes_dobj/dobj_fakes.h"

#include <algorithm>

#include "scripts/platform/platform_types.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform {

namespace {

struct InteractiveFakes {
  std::vector<std::string> calls;
  std::vector<const korvex::ScriptObject*> textFields;
  bool allowed = true;
  std::string link;
};

InteractiveFakes& state() {
  static InteractiveFakes fakes;
  return fakes;
}

std::string utf8(korvex::String* s) {
  if (!s) return "null";
  korvex::StringUtf8Buffer b(s);
  return std::string(b.c_str(), size_t(b.length()));
}

bool answer(const char* name) {
  state().calls.push_back(name);
  return state().allowed;
}

}  // namespace

namespace fakes {

const std::vector<std::string>& interactiveCalls() {
  return state().calls;
}
void clearInteractiveCalls() {
  state().calls.clear();
}
void markTextField(korvex::ScriptObject* object) {
  state().textFields.push_back(object);
}
void setTextCommandsAllowed(bool allowed) {
  state().allowed = allowed;
}
void setLinkAtMouse(const std::string& url) {
  state().link = url;
}
void resetInteractiveFakes() {
  state() = InteractiveFakes{};
}

}  // namespace fakes

namespace natives {

bool InteractiveObject_private__isRichTextEditor(coreplayer::InteractiveObject* self) {
  state().calls.push_back("_isRichTextEditor");
  const auto& fields = state().textFields;
  return std::find(fields.begin(), fields.end(), self) != fields.end();
}

void InteractiveObject_private__setContextMenuOwner(coreplayer::InteractiveObject*) {
  state().calls.push_back("_setContextMenuOwner");
}

korvex::String* InteractiveObject_private__getEditString(coreplayer::InteractiveObject* self,
                                                         korvex::String* key) {
  state().calls.push_back("_getEditString " + utf8(key));
  return self->core()->newStringUTF8Cstr(("label:" + utf8(key)).c_str());
}

void InteractiveObject_private__doCommand(coreplayer::InteractiveObject*, korvex::String* command) {
  state().calls.push_back("_doCommand " + utf8(command));
}

korvex::String* InteractiveObject_private__getTextLinkAtMouse(coreplayer::InteractiveObject* self,
                                                              coreplayer::MouseEventObject*) {
  state().calls.push_back("_getTextLinkAtMouse");
  return state().link.empty() ? nullptr : self->core()->newStringUTF8Cstr(state().link.c_str());
}

bool InteractiveObject_private__textCanCut(coreplayer::InteractiveObject*) {
  return answer("_textCanCut");
}
bool InteractiveObject_private__textCanCopy(coreplayer::InteractiveObject*) {
  return answer("_textCanCopy");
}
bool InteractiveObject_private__textCanPaste(coreplayer::InteractiveObject*) {
  return answer("_textCanPaste");
}
bool InteractiveObject_private__textCanClear(coreplayer::InteractiveObject*) {
  return answer("_textCanClear");
}

}  // namespace natives

}  // namespace scripts_platform
