// Link nodes: the chain cap, the counted parent and the fields a node keeps.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace coreplayer
