#include "gc_fixture.h"

namespace QZgc::testing {
namespace {

TEST_F(CollectorTest, RootedTreeSurvivesUnrootedDies) {
  makeCollector();
  WordRoot root(gc.get());
  TracedNode* kept = node(node(), node(node()));
  TracedNode* lost = node(node());
  root.set(0, kept);
  void* lostChild = lost->left;
  lost = nullptr;
  gc->collect(false, true);
  EXPECT_FALSE(isFree(kept));
  EXPECT_FALSE(isFree(kept->right->left));
  EXPECT_TRUE(isFree(lostChild));
}

}  // namespace
}  // namespace QZgc::testing
