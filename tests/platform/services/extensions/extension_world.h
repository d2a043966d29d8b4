// The world of the extension interface's tests: the natives' shared world with extension contexts made
// the way context creation makes them (through the class's instance procedure, no script constructor),
// and `inCall`, which runs work on the player thread inside an extension call of a context, as the
// runtime's call of an extension function does.
#pragma once

#include <functional>

#include "platform/services/extensions/extension_context.h"
#include "platform/services/extensions/vre.h"
#include "tests/natives/support/natives_world.h"

namespace extension_testing {

using coreplayer::ExtensionContextObject;
using korvex::Atom;

class ExtensionWorld : public natives_testing::NativesWorld {
 protected:
  // A new context kept in keep[slot] (slots 2 and up are the test's).
  ExtensionContextObject* newContext(size_t slot);
  // work() between enterCall and leaveCall(false) on the context.
  static void inCall(ExtensionContextObject* context, const std::function<void()>& work) {
    context->enterCall();
    work();
    context->leaveCall(false);
  }
  // A handle's value (valid only in the call that made it).
  static Atom atomOf(VREObject handle) { return handle == 0 ? korvex::kNullObjectAtom : Atom(handle); }
  // VRENewObjectFromUTF8 of a C string.
  static VREObject newString(const char* s);
  // VRENewObject with arguments; 0 when construction fails.
  static VREObject newObject(const char* className, std::initializer_list<VREObject> args = {});
  // The UTF-8 text of a string handle ("" when it is none).
  static std::string utf8(VREObject handle);
};

}  // namespace extension_testing
