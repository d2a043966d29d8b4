// The transfer job's extension query: the text from the name's last dot, and the one copy the job keeps.
#include <gtest/gtest.h>

#include <string>

#include "net/filereference/file_transfer_job.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/allocator_interface.h>
#define TARRO_HEAP_OWNERSHIP 1
#endif
#endif

namespace coreplayer {
namespace {

TEST(FileTransferJobTest, ExtensionIsTheTextFromTheLastDot) {
  struct Case {
    const char* name;
    const char* extension;  // null: no extension
  };
  const Case cases[] = {
      {"a.b.txt", ".txt"},      {"name", nullptr}, {"name.", "."},
      {".profile", ".profile"}, {"", nullptr},     {nullptr, nullptr},
  };
  for (const Case& c : cases) {
    FileTransferJob job(c.name);
    const char* answer = job.extension();
    if (!c.extension) {
      EXPECT_EQ(answer, nullptr) << (c.name ? c.name : "(no name)");
    } else {
      ASSERT_NE(answer, nullptr) << c.name;
      EXPECT_STREQ(answer, c.extension) << c.name;
    }
  }
}

TEST(FileTransferJobTest, EachQueryReplacesTheKeptCopy) {
  std::string name = "report.pdf";
  FileTransferJob job(name.c_str());
  name[7] = 'x';  // the job keeps its own copy of the name
  const char* first = job.extension();
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first, ".pdf");
  EXPECT_NE(first, job.fileName() + 6);  // a copy, not a view into the name
#ifdef TARRO_HEAP_OWNERSHIP
  EXPECT_TRUE(__sanitizer_get_ownership(first));
#endif
  const char* second = job.extension();
  ASSERT_NE(second, nullptr);
  EXPECT_STREQ(second, ".pdf");
#ifdef TARRO_HEAP_OWNERSHIP
  // The first answer was freed by the second query; the leak check at exit sees the job free the last.
  EXPECT_FALSE(__sanitizer_get_ownership(first));
  EXPECT_TRUE(__sanitizer_get_ownership(second));
#endif
}

}  // namespace
}  // namespace coreplayer
