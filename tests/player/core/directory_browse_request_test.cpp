#include "player/core/file/directory_browse_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/core/util/c_string.h"
#include "tests/player/core/string_heap_fixture.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {
namespace {

class FakeFileReference : public FileBrowseTarget {
 public:
  ~FakeFileReference() override { clearSelection(); }
  const char* path() const override { return path_; }
  const char* name() const override { return name_; }
  void clearSelection() override {
    QZgc::systemFree(path_);
    QZgc::systemFree(name_);
    path_ = name_ = nullptr;
    kind = 0;
    log.push_back("clear");
  }
  void setPath(char* text) override {
    QZgc::systemFree(path_);
    path_ = text;
  }
  void setName(char* text) override {
    QZgc::systemFree(name_);
    name_ = text;
  }
  void setSelectionKind(uint8_t k) override { kind = k; }
  void selectionChanged(CorePlayer*) override { log.push_back("changed"); }
  void releasePending() override { log.push_back("release"); }
  void dispatchBrowseEvent(int32_t k, int32_t code) override {
    log.push_back(std::string(k == 0 ? "select" : "cancel") + " " + std::to_string(code));
  }
  CorePlayer* player() const override { return nullptr; }

  uint8_t kind = 0;
  std::vector<std::string> log;

 private:
  char* path_ = nullptr;
  char* name_ = nullptr;
};

class FixedChooser : public DirectoryChooser {
 public:
  FixedChooser(bool chose, const char* answer) : chose_(chose), answer_(answer) {}
  bool chooseDirectory(const VexilString& title, VexilFileString& start, VexilFileString* chosen) override {
    seenTitle = title.c_str();
    seenStart = start.isEmpty() ? "" : start.utf8();
    chosen->assignUtf8(answer_);
    return chose_;
  }
  std::string seenTitle, seenStart;

 private:
  bool chose_;
  const char* answer_;
};

// What the manager's poll does with the request until it deletes it; answers the last state seen.
int32_t runToTheEnd(DirectoryBrowseRequest* request) {
  request->setState(FileBrowseRequest::kRunning);
  request->run();
  if (request->state() == FileBrowseRequest::kAnswered) request->complete();
  int32_t state = request->state();
  request->notify(state == FileBrowseRequest::kCompleted ? 0 : 1, 0);
  delete request;
  return state;
}

using DirectoryBrowseRequestTest = testing::PageHeapTest;  // VexilFileString converts on the fixed allocator

TEST_F(DirectoryBrowseRequestTest, AChoiceBecomesTheTargetsPathAndName) {
  struct Case {
    const char* answer;
    const char* name;
  };
  const Case cases[] = {
      {"/home/user/music", "music"},
      {"music", ""},  // no separator: an empty name, not the whole path
      {"/home/user/", ""},
      {"vol/a:b", "b"},
  };
  for (const auto& c : cases) {
    FakeFileReference target;
    FixedChooser chooser(true, c.answer);
    EXPECT_EQ(runToTheEnd(new DirectoryBrowseRequest(nullptr, &target, "Pick", &chooser)),
              FileBrowseRequest::kCompleted);
    EXPECT_STREQ(target.path(), c.answer);
    ASSERT_NE(target.name(), nullptr);
    EXPECT_STREQ(target.name(), c.name);
    EXPECT_EQ(target.kind, 1);
    EXPECT_EQ(target.log, (std::vector<std::string>{"clear", "changed", "release", "select 0"}));
    EXPECT_EQ(chooser.seenTitle, "Pick");
  }
}

TEST_F(DirectoryBrowseRequestTest, NoChoiceOrAnEmptyAnswerKeepsTheEarlierSelection) {
  for (bool chose : {false, true}) {
    FakeFileReference target;
    target.setPath(duplicateString("/old/dir"));
    target.setName(duplicateString("dir"));
    target.kind = 1;
    FixedChooser chooser(chose, "");
    EXPECT_EQ(runToTheEnd(new DirectoryBrowseRequest(nullptr, &target, "t", &chooser)),
              FileBrowseRequest::kNothingChosen);
    EXPECT_EQ(chooser.seenStart, "/old/dir");  // the chooser opened in the current path
    EXPECT_STREQ(target.path(), "/old/dir");
    EXPECT_STREQ(target.name(), "dir");
    EXPECT_EQ(target.kind, 1);
    EXPECT_EQ(target.log, (std::vector<std::string>{"release", "cancel 0"}));
  }
}

TEST_F(DirectoryBrowseRequestTest, WithoutATargetTheRequestStillCompletes) {
  FixedChooser chooser(true, "/a/b");
  auto* request = new DirectoryBrowseRequest(nullptr, nullptr, "t", &chooser);
  EXPECT_EQ(request->selectedCount(), 0);
  EXPECT_EQ(runToTheEnd(request), FileBrowseRequest::kCompleted);
  FakeFileReference target;
  DirectoryBrowseRequest withTarget(nullptr, &target, "t", &chooser);
  EXPECT_EQ(withTarget.selectedCount(), 1);
  EXPECT_EQ(withTarget.selectedAt(7), &target);
  EXPECT_EQ(withTarget.prepare(), &withTarget);
  EXPECT_EQ(withTarget.query(), 0);
}

}  // namespace
}  // namespace coreplayer
