#include "vm/lib/error_natives.h"
#include "tests/vm/core/attached_debugger.h"

#include <gtest/gtest.h>

#include "tests/vm/core/core_fixture.h"
#include "vm/core/call_stack.h"
#include "vm/core/method_info.h"
#include "vm/core/pool_object.h"

namespace korvex::testing {
namespace {

class ErrorNativesTest : public CoreTest {};

TEST_F(ErrorNativesTest, StackTraceNeedsTheFlagOrADebugger) {
  String* errorText = latin1("Error: boom");
  EXPECT_EQ(errorGetStackTrace(core.get(), errorText, nullptr, false), nullptr);
  EXPECT_EQ(text(errorGetStackTrace(core.get(), errorText, nullptr, true)), "Error: boom\n");
  // An error built before the debugger came has no trace: its text and the newline only.
  auto debugger = std::make_unique<AttachedDebugger>(core.get());
  EXPECT_EQ(text(errorGetStackTrace(core.get(), errorText, nullptr, false)), "Error: boom\n");
  debugger.reset();
}

TEST_F(ErrorNativesTest, StackTraceAppendsTheCapturedTrace) {
  PoolObject* pool = PoolObject::create(core.get(), nullptr, 0);
  MethodInfo* method = MethodInfo::create(pool, 0, MethodInfo::kNoPosition, 0, nullptr);
  CallStackNode node(core.get(), nullptr, method);
  node.setFile(core->internStringLatin1("pkg;T.as"));
  node.setLine(3);
  StackTrace* trace = StackTrace::create(gc.get(), core->callStack);
  // A method without a name entry in its pool prints as the empty string.
  EXPECT_EQ(text(errorGetStackTrace(core.get(), latin1("E"), trace, true)), "E\n\tat [pkg/T.as:3]");
}

TEST_F(ErrorNativesTest, ErrorMessageKeepsPlaceholders) {
  EXPECT_EQ(text(errorGetErrorMessage(core.get(), 1009)), "Error #1009");
  auto debugger = std::make_unique<AttachedDebugger>(core.get());
  EXPECT_EQ(text(errorGetErrorMessage(core.get(), 1009)),
            "Error #1009: Cannot access a property or method of a null object reference.");
  EXPECT_EQ(text(errorGetErrorMessage(core.get(), 1006)), "Error #1006: %1 is not a function.");
  EXPECT_EQ(text(errorGetErrorMessage(core.get(), 4242)), "Error #4242");
  debugger.reset();
}

}  // namespace
}  // namespace korvex::testing
