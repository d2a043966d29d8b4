// The NetGroup instance object: the class makes NetGroup objects, each with the next serial of the
// process-wide counter (wrapping to 0 once it reaches 2^53 - 1), the linked object null until the natives set
// it, and a set linked object counted and traced with the group.
#include "net/p2p/net_group_object.h"

#include <gtest/gtest.h>

#include "tests/natives/net/net_natives_world.h"
#include "vm/gc/weak_ref.h"

namespace natives_testing {
namespace {

using coreplayer::NetGroupObject;

class NetGroupObjectTest : public NetNativesWorld {
 protected:
  // An instance as the class's creation procedure makes it (the constructor, which needs a connection, does
  // not run).
  static korvex::ScriptObject* instanceOf(korvex::ClassClosure* c) { return c->createInstanceProc()(c); }
};

TEST_F(NetGroupObjectTest, InstancesTakeTheNextSerialAndStartUnlinked) {
  run([&] {
    korvex::ClassClosure* c = classNamed("vexil.net.NetGroup");
    ASSERT_NE(c, nullptr);
    auto make = [&](size_t slot) {
      auto* group = dynamic_cast<NetGroupObject*>(instanceOf(c));
      keep[slot] = group;
      return group;
    };
    NetGroupObject* first = make(2);
    NetGroupObject* second = make(3);
    ASSERT_NE(first, nullptr) << "the class makes NetGroup objects";
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->serial(), first->serial() + 1);
    EXPECT_EQ(first->linkedObject(), nullptr);
    constexpr uint64_t kLimit = (uint64_t{1} << 53) - 1;
    NetGroupObject::setSerialCounterForTesting(kLimit - 1);
    EXPECT_EQ(make(4)->serial(), kLimit);
    EXPECT_EQ(make(5)->serial(), 0u) << "the counter wraps";
    EXPECT_EQ(make(6)->serial(), 1u);
  });
}

TEST_F(NetGroupObjectTest, TheLinkedObjectLivesWithTheGroup) {
  QZgc::GCWeakRef* probe = nullptr;
  run([&] {
    auto* group = dynamic_cast<NetGroupObject*>(instanceOf(classNamed("vexil.net.NetGroup")));
    ASSERT_NE(group, nullptr);
    keep[2] = group;
    korvex::ScriptObject* linked = object(construct(classNamed("Object"), {}));
    group->setLinkedObject(linked);
    probe = player->gc->getWeakRef(linked);
    keep[3] = probe;
  });
  collect();
  run([&] { EXPECT_NE(probe->peek(), nullptr) << "held by the group"; });
  run([&] { static_cast<NetGroupObject*>(keep[2])->setLinkedObject(nullptr); });
  collect();
  run([&] { EXPECT_EQ(probe->peek(), nullptr) << "released with the slot"; });
}

}  // namespace
}  // namespace natives_testing
