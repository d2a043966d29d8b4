// Link nodes: the chain cap, the counted parent, the fields a node keeps and the target search along the
// chain; the lazily made companion of a legacy object.
#include <gtest/gtest.h>

#include "legacy/object/companion.h"
#include "legacy/object/link_node.h"
#include "tests/legacy/legacy_fixture.h"

namespace coreplayer {
namespace {

using LinkNodeTest = testing::LegacyTest;

TEST_F(LinkNodeTest, ChainIsCappedAtFifteenNodes) {
  ScriptObject* companion = object();
  int marker = 0;
  LinkNode* chain[17] = {};
  LinkNode* parent = nullptr;
  // Nodes under chains of 0 to 15 are created, each counting its parent.
  for (int i = 0; i < 16; i++) {
    chain[i] = LinkNode::create(gc.get(), companion, parent, uintptr_t(i), &marker);
    ASSERT_NE(chain[i], parent) << i;
    EXPECT_EQ(chain[i]->parent(), parent);
    EXPECT_EQ(chain[i]->companion(), companion);
    EXPECT_EQ(chain[i]->word(), uintptr_t(i));
    EXPECT_EQ(chain[i]->extra(), &marker);
    if (parent) {
      EXPECT_EQ(parent->refCount(), 1u);
    }
    parent = chain[i];
  }
  // Under a chain of 16 nothing is created: the parent comes back unchanged, its count untouched.
  EXPECT_EQ(LinkNode::create(gc.get(), companion, chain[15], 99, nullptr), chain[15]);
  EXPECT_EQ(chain[15]->refCount(), 0u);
  EXPECT_EQ(chain[15]->word(), 15u);
  // A node under a shorter part of the chain is still made.
  LinkNode* side = LinkNode::create(gc.get(), companion, chain[14], 7, nullptr);
  EXPECT_NE(side, chain[14]);
  EXPECT_EQ(chain[14]->refCount(), 2u);
  // Destroying a node releases its parent.
  delete side;
  EXPECT_EQ(chain[14]->refCount(), 1u);
}

// A companion whose target is a record, or none once the target is gone.
class TargetCompanion : public LinkCompanion {
 public:
  explicit TargetCompanion(const LinkTargetRecord* target) : target_(target) {}
  const LinkTargetRecord* liveTarget() const override { return target_; }

 private:
  const LinkTargetRecord* target_;
};

TEST_F(LinkNodeTest, FindTargetTakesTheFirstLiveTargetThatIsNotTheGlobalPseudoLevel) {
  const LinkTargetRecord clip{3}, global{LinkTargetRecord::kGlobalPseudoLevel};
  auto companion = [&](const LinkTargetRecord* target) {
    return new (gc->alloc(sizeof(TargetCompanion), QZgc::kZero | QZgc::kFinalize)) TargetCompanion(target);
  };
  // From the innermost: a companion without a live target, one on the global pseudo-level, a plain object
  // (no target at all), then the clip.
  LinkNode* outer = LinkNode::create(gc.get(), companion(&clip), nullptr, 0, nullptr);
  LinkNode* plain = LinkNode::create(gc.get(), object(), outer, 0, nullptr);
  LinkNode* onGlobal = LinkNode::create(gc.get(), companion(&global), plain, 0, nullptr);
  LinkNode* gone = LinkNode::create(gc.get(), companion(nullptr), onGlobal, 0, nullptr);
  EXPECT_EQ(LinkNode::findTarget(gone), &clip);
  EXPECT_EQ(LinkNode::findTarget(plain), &clip);
  EXPECT_EQ(LinkNode::findTarget(onGlobal->parent()->parent()), &clip);
  LinkNode* lonely = LinkNode::create(gc.get(), companion(&global), nullptr, 0, nullptr);
  EXPECT_EQ(LinkNode::findTarget(lonely), nullptr);
  EXPECT_EQ(LinkNode::findTarget(nullptr), nullptr);
}

TEST_F(LinkNodeTest, CompanionIsMadeOnceWithItsObjectsPath) {
  ScriptObject* o = object();
  EXPECT_EQ(o->companion(), nullptr);
  LegacyCompanion* c = LegacyCompanion::of(o, "_level0.clip");
  EXPECT_EQ(o->companion(), c);
  EXPECT_EQ(LegacyCompanion::of(o, "other"), c);
  EXPECT_EQ(c->object(), o);
  EXPECT_EQ(c->targetPath(), "_level0.clip");
  EXPECT_EQ(LegacyCompanion::of(object())->targetPath(), "");
}

}  // namespace
}  // namespace coreplayer
