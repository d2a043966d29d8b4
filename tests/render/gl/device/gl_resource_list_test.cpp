// The context-loss list: release and restore walk the resources in the order they registered, a restore
// that fails stops the walk, and resources that go unlink themselves (also from inside a walk).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "player/core/player/gl_resource.h"

namespace coreplayer {
namespace {

class RecordingResource : public GLResource {
 public:
  RecordingResource(GLResourceList* list, std::string name, std::vector<std::string>* log, int64_t bytes = 0)
      : GLResource(list), name_(std::move(name)), log_(log), bytes_(bytes) {}
  void release() override { log_->push_back("release " + name_); }
  bool restore() override {
    log_->push_back("restore " + name_);
    return !failRestore;
  }
  int64_t size() const override { return bytes_; }
  bool failRestore = false;

 private:
  std::string name_;
  std::vector<std::string>* log_;
  int64_t bytes_;
};

TEST(GLResourceList, WalksInRegistrationOrderAndStopsAtAFailedRestore) {
  std::vector<std::string> log;
  GLResourceList list;
  RecordingResource programs(&list, "programs", &log, 0);
  RecordingResource canvas(&list, "canvas", &log, 4096);
  RecordingResource set(&list, "set", &log, 100);
  list.releaseAll();
  EXPECT_TRUE(list.restoreAll());
  const std::vector<std::string> expected = {"release programs", "release canvas", "release set",
                                             "restore programs", "restore canvas", "restore set"};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(list.totalSize(), 4196);

  log.clear();
  canvas.failRestore = true;
  EXPECT_FALSE(list.restoreAll());
  EXPECT_EQ(log, (std::vector<std::string>{"restore programs", "restore canvas"}))
      << "the set is not visited";
}

TEST(GLResourceList, ResourcesUnlinkThemselvesAndAListedOneStaysWhereItIs) {
  std::vector<std::string> log;
  GLResourceList list, other;
  RecordingResource first(&list, "first", &log);
  {
    RecordingResource middle(&list, "middle", &log);
    other.append(&middle);  // already listed: stays in the first list
    EXPECT_EQ(middle.list(), &list);
  }
  RecordingResource last(&list, "last", &log);
  list.releaseAll();
  EXPECT_EQ(log, (std::vector<std::string>{"release first", "release last"}));
  list.remove(&first);
  EXPECT_EQ(list.first(), &last);
  EXPECT_EQ(first.list(), nullptr);
  // A list that goes first leaves its resources unlisted, not dangling.
  auto shortLived = std::make_unique<GLResourceList>();
  RecordingResource survivor(shortLived.get(), "survivor", &log);
  shortLived.reset();
  EXPECT_EQ(survivor.list(), nullptr);
}

// A resource may go while the walk that reaches it runs (its owner drops it on release).
class SelfDroppingResource : public GLResource {
 public:
  explicit SelfDroppingResource(GLResourceList* list) : GLResource(list) {}
  void release() override { list()->remove(this); }
  bool restore() override { return true; }
};

TEST(GLResourceList, AWalkSurvivesANodeThatUnlinksItself) {
  std::vector<std::string> log;
  GLResourceList list;
  SelfDroppingResource dropping(&list);
  RecordingResource after(&list, "after", &log);
  list.releaseAll();
  EXPECT_EQ(log, (std::vector<std::string>{"release after"}));
  EXPECT_EQ(list.first(), &after);
}

}  // namespace
}  // namespace coreplayer
