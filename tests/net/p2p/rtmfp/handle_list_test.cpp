// Handle lists, release pools and sized lists: handle stability across growth, reuse order, the round-robin
// step, refusal of bad handles, and who gives up which reference.
#include "net/p2p/rtmfp/handle_list.h"

#include <gtest/gtest.h>

#include <vector>

#include "rtmfp_test_support.h"

namespace {

using rtmfp::HandleList;
using rtmfp::RefObject;
using rtmfp::ReleasePool;
using rtmfp::SizedHandleList;
using rtmfp_test::Tracked;

std::vector<RefObject*> valuesOf(const HandleList& list) {
  std::vector<RefObject*> values;
  for (int32_t h = list.next(0); h > 0; h = list.next(h)) values.push_back(list.valueAt(h));
  return values;
}

struct Objects {
  int destroyed = 0;
  std::vector<Tracked*> all;
  explicit Objects(int n) {
    for (int i = 0; i < n; ++i) all.push_back(new Tracked(&destroyed, i + 1));
  }
  ~Objects() {
    for (Tracked* t : all) t->release();
  }
  RefObject* operator[](int i) const { return all[static_cast<size_t>(i)]; }
};

TEST(HandleListTest, EmptyListHasNoValues) {
  HandleList list;
  EXPECT_EQ(list.first(), nullptr);
  EXPECT_EQ(list.last(), nullptr);
  EXPECT_EQ(list.next(0), 0);
  EXPECT_EQ(list.previous(0), 0);
  EXPECT_FALSE(list.removeFirst());
  EXPECT_FALSE(list.removeLast());
  EXPECT_EQ(list.count(), 0);
}

TEST(HandleListTest, GrowthKeepsHandlesAndFollowsTheCapacitySequence) {
  Objects o(39);
  HandleList list;
  std::vector<int32_t> handles;
  for (int i = 0; i < 4; ++i) handles.push_back(list.append(o[i]));
  EXPECT_EQ(handles, (std::vector<int32_t>{2, 3, 4, 5}));
  const int32_t inlineCapacity = list.capacity();
  // The fifth value moves the nodes to the heap.
  list.append(o[4]);
  EXPECT_GT(list.capacity(), inlineCapacity);
  EXPECT_EQ(list.capacity(), 16);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(list.valueAt(handles[static_cast<size_t>(i)]), o[i]) << i;
  std::vector<int32_t> capacities{list.capacity()};
  for (int i = 5; i < 39; ++i) {
    ASSERT_GT(list.append(o[i]), 0);
    if (list.capacity() != capacities.back()) capacities.push_back(list.capacity());
  }
  EXPECT_EQ(capacities, (std::vector<int32_t>{16, 26, 41}));
  std::vector<RefObject*> expected(o.all.begin(), o.all.end());
  EXPECT_EQ(valuesOf(list), expected);
}

TEST(HandleListTest, RemovedHandleIsTheLastReused) {
  Objects o(4);
  HandleList list;
  list.append(o[0]);
  int32_t removed = list.append(o[1]);
  list.append(o[2]);
  ASSERT_EQ(removed, 3);
  ASSERT_TRUE(list.remove(removed));
  EXPECT_FALSE(list.isValid(removed));
  EXPECT_NE(list.append(o[3]), removed);
}

TEST(HandleListTest, RotateAndMove) {
  Objects o(3);
  HandleList list;
  int32_t a = list.append(o[0]);
  int32_t b = list.append(o[1]);
  list.append(o[2]);
  ASSERT_TRUE(list.rotateAfter(a));
  EXPECT_EQ(valuesOf(list), (std::vector<RefObject*>{o[1], o[2], o[0]}));
  ASSERT_TRUE(list.moveToBack(b));
  EXPECT_EQ(valuesOf(list), (std::vector<RefObject*>{o[2], o[0], o[1]}));
  ASSERT_TRUE(list.moveToFront(b));
  EXPECT_EQ(valuesOf(list), (std::vector<RefObject*>{o[1], o[2], o[0]}));
  for (auto op : {&HandleList::rotateAfter, &HandleList::moveToFront, &HandleList::moveToBack}) {
    EXPECT_TRUE((list.*op)(0));
    EXPECT_EQ(valuesOf(list), (std::vector<RefObject*>{o[1], o[2], o[0]}));
  }
}

TEST(HandleListTest, BadHandlesAreRefusedAndChangeNothing) {
  Objects o(3);
  HandleList list;
  list.append(o[0]);
  int32_t freed = list.append(o[1]);
  list.append(o[2]);
  list.remove(freed);
  const std::vector<RefObject*> before = valuesOf(list);
  // -1, the free list's sentinel, a free node, and handles past what was handed out.
  for (int32_t bad : {-1, -7, 1, freed, 18, 1000}) {
    SCOPED_TRACE(bad);
    EXPECT_LT(list.insert(o[0], bad, true), 0);
    EXPECT_FALSE(list.remove(bad));
    EXPECT_EQ(list.next(bad), -1);
    EXPECT_EQ(list.previous(bad), -1);
    EXPECT_EQ(list.valueAt(bad), nullptr);
    EXPECT_FALSE(list.rotateAfter(bad));
    EXPECT_FALSE(list.moveToFront(bad));
    EXPECT_FALSE(list.moveToBack(bad));
    EXPECT_EQ(valuesOf(list), before);
  }
  EXPECT_FALSE(list.remove(0));
  EXPECT_EQ(valuesOf(list), before);
}

TEST(HandleListTest, RetainAndReleaseCallbacksAndAppendAll) {
  Objects o(2);
  {
    HandleList list(rtmfp::retainRef, rtmfp::releaseObject);
    list.append(o[0]);
    list.append(o[1]);
    EXPECT_EQ(o[0]->refCount(), 2);
    // Appending a list to itself copies it once.
    EXPECT_TRUE(list.appendAll(&list));
    EXPECT_EQ(valuesOf(list), (std::vector<RefObject*>{o[0], o[1], o[0], o[1]}));
    EXPECT_EQ(o[0]->refCount(), 3);
    EXPECT_FALSE(list.appendAll(nullptr));
  }
  EXPECT_EQ(o[0]->refCount(), 1);
  EXPECT_EQ(o.destroyed, 0);
}

TEST(ReleasePoolTest, GivesUpTheReferenceItWasHanded) {
  int destroyed = 0;
  auto* kept = new Tracked(&destroyed);
  {
    ReleasePool pool;
    pool.add(new Tracked(&destroyed));
    pool.add(kept)->retain();
    EXPECT_EQ(pool.add<Tracked>(nullptr), nullptr);
    EXPECT_EQ(pool.count(), 2);
    EXPECT_EQ(destroyed, 0);
  }
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(kept->refCount(), 1);
  EXPECT_EQ(kept->release(), nullptr);
  EXPECT_EQ(destroyed, 2);
}

TEST(RefObjectTest, OverReleaseNeverDestroysTwice) {
  int destroyed = 0;
  auto* object = new Tracked(&destroyed);
  object->retain();
  EXPECT_EQ(object->release(), object);
  EXPECT_EQ(object->release(), nullptr);
  EXPECT_EQ(destroyed, 1);
  rtmfp::releaseObject(nullptr);
  EXPECT_EQ(rtmfp::retainObject(nullptr), nullptr);
}

TEST(SizedHandleListTest, TotalFollowsInsertsAndRemoves) {
  Objects o(5);
  SizedHandleList list([](RefObject* v, int32_t) { return static_cast<Tracked*>(v)->size(); });
  std::vector<int32_t> handles;
  for (int i = 0; i < 5; ++i) handles.push_back(list.append(o[i]));
  EXPECT_EQ(list.total(), 1 + 2 + 3 + 4 + 5);
  EXPECT_FALSE(list.remove(0));
  EXPECT_LT(list.insert(o[0], -1, true), 0);
  EXPECT_EQ(list.total(), 15);
  ASSERT_TRUE(list.remove(handles[2]));
  EXPECT_EQ(list.total(), 12);
  EXPECT_FALSE(list.remove(handles[2]));
  EXPECT_EQ(list.total(), 12);
  list.clear();
  EXPECT_EQ(list.total(), 0);
}

}  // namespace
