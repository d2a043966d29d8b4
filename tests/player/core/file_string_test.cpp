#include "player/core/util/file_string.h"

#include <gtest/gtest.h>

#include <string>

#include "string_heap_fixture.h"

namespace coreplayer {
namespace {

using FileString = testing::PageHeapTest;

TEST_F(FileString, FormsAreMadeOnDemand) {
  VexilFileString path("dir/caf\xC3\xA9");
  EXPECT_TRUE(path.utf8Primary());
  EXPECT_STREQ(path.native(), "dir/caf\xE9");
  EXPECT_EQ(std::u16string(path.utf16()), u"dir/caf\u00E9");
  VexilFileString copy(path);
  EXPECT_TRUE(copy.equals(path));
  // Assigned to itself (through a second name, which the compiler does not take for a slip).
  const VexilFileString& same = copy;
  copy = same;
  EXPECT_STREQ(copy.utf8(), "dir/caf\xC3\xA9");
  VexilFileString fromUnits;
  fromUnits.assignUtf16(u"dir/caf\u00E9");
  EXPECT_TRUE(fromUnits.equals(path));

  VexilFileString empty;
  EXPECT_TRUE(empty.isEmpty());
  EXPECT_STREQ(empty.utf8(), "");
  EXPECT_EQ(empty.utf16()[0], 0);
  VexilFileString emptyCopy(empty);
  EXPECT_TRUE(emptyCopy.isEmpty());
}

TEST_F(FileString, ComponentsAndSplitting) {
  VexilFileString dir("dir/");
  dir.appendComponentCString("x");
  EXPECT_STREQ(dir.utf8(), "dir/x");
  dir.appendComponentCString("y");
  EXPECT_STREQ(dir.utf8(), "dir/x/y");
  EXPECT_FALSE(dir.ensureTrailingChar(0));
  VexilFileString root("/base");
  dir.prepend(root);
  EXPECT_STREQ(dir.utf8(), "/basedir/x/y");

  VexilFileString path("dir/sub/file"), last;
  EXPECT_TRUE(path.splitLastComponent(&last));
  EXPECT_STREQ(path.utf8(), "dir/sub");
  EXPECT_STREQ(last.utf8(), "file");
  VexilFileString single("file"), whole;
  EXPECT_FALSE(single.splitLastComponent(&whole));
  EXPECT_STREQ(single.utf8(), "file");
  EXPECT_STREQ(whole.utf8(), "file");
  // A component with non-ASCII text keeps its UTF-8 form.
  VexilFileString accented("d/\xC3\xA9t\xC3\xA9"), tail;
  EXPECT_TRUE(accented.splitLastComponent(&tail));
  EXPECT_STREQ(tail.utf8(), "\xC3\xA9t\xC3\xA9");
}

}  // namespace
}  // namespace coreplayer
