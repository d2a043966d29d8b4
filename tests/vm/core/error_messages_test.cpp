#include "vm/core/error_messages.h"
#include "tests/vm/core/attached_debugger.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core_fixture.h"

namespace korvex::testing {
namespace {

TEST(ErrorTable, IdsAscendAndIndexTheirMessages) {
  for (int32_t n = 0; n < kErrorTableSize; n++) {
    EXPECT_EQ(kErrorIdTable[n][1], n);
    if (n) {
      EXPECT_LT(kErrorIdTable[n - 1][0], kErrorIdTable[n][0]);
    }
    EXPECT_NE(kErrorMessageTable[0][n], nullptr);
  }
  EXPECT_EQ(kErrorIdTable[0][0], 1000);
  EXPECT_EQ(kErrorIdTable[kErrorTableSize - 1][0], 3807);
}

TEST(ErrorTable, LooksUpTexts) {
  struct Case {
    int32_t id;
    const char* text;
  } cases[] = {
      {1000, "The system is out of memory."},
      {1009, "Cannot access a property or method of a null object reference."},
      {1083, "The prefix \"%1\" for element \"%2\" is not bound."},
      {1513, "Worker has terminated."},
      {2173,
       "Unable to read object in stream.  The class %1 does not implement vexil.utils.IExternalizable but is "
       "aliased to an externalizable class."},
      {3735, "This API cannot accept shared ByteArrays."},
  };
  for (const Case& c : cases) EXPECT_STREQ(findErrorMessage(c.id), c.text) << c.id;
  EXPECT_EQ(
      std::strncmp(findErrorMessage(3806), "ByteArray.shareable is no longer supported. Learn more at ", 58),
      0);
  for (int32_t missing : {999, 1036, 1999, 3808}) EXPECT_EQ(findErrorMessage(missing), nullptr) << missing;
}

TEST(ErrorTable, SubstitutesPlaceholders) {
  EXPECT_EQ(substitutePlaceholders("%1 and %2 of %3", "a", "b", "c"), "a and b of c");
  EXPECT_EQ(substitutePlaceholders("Slot %1 exceeds %2.", "4", nullptr, nullptr), "Slot 4 exceeds .");
  EXPECT_EQ(substitutePlaceholders("100%x done%", "a", nullptr, nullptr), "100 done");
}

class ErrorFormatTest : public CoreTest {};

TEST_F(ErrorFormatTest, HeadingOnlyWithoutDebugger) {
  EXPECT_EQ(text(core->getErrorMessage(1009)), "Error #1009");
  EXPECT_EQ(text(core->formatErrorMessage(1006, latin1("foo"))), "Error #1006");
}

TEST_F(ErrorFormatTest, MessageFollowsWithDebugger) {
  AttachedDebugger debugger(core.get());
  EXPECT_EQ(text(core->getErrorMessage(1009)),
            "Error #1009: Cannot access a property or method of a null object reference.");
  EXPECT_EQ(text(core->getErrorMessage(1999)), "Error #1999");
  EXPECT_EQ(text(core->formatErrorMessage(1006, latin1("foo"))), "Error #1006: foo is not a function.");
  EXPECT_EQ(text(core->formatErrorMessage(1026, latin1("7"))), "Error #1026: Slot 7 exceeds slotCount= of .");
}

}  // namespace
}  // namespace korvex::testing
