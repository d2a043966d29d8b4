// Action lists (queueing rules, moves, neutralisation) and the movie lists' iteration under removal.
#include <gtest/gtest.h>

#include "player/movie/timeline/action_list.h"
#include "tests/support/movie_builder.h"
#include "tests/support/movie_test_env.h"
#include "vm/gc/gc_root.h"

namespace coreplayer {
namespace {

using tarro::testing::Bytes;
using tarro::testing::MovieBuilder;
using tarro::testing::RecordingHost;

// A host whose timelines all have one security context.
class ContextHost : public RecordingHost {
 public:
  QZgc::GCObject* legacySecurityContext(ScriptThread* t) override { return hasContext ? context : nullptr; }
  uint8_t securityContextFlag(QZgc::GCObject*) override { return 7; }
  QZgc::GCObject* context = nullptr;
  bool hasContext = true;
};

class ActionListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = std::make_unique<QZgc::GCRoot>(env.gc(), lists, sizeof lists);
    for (auto*& l : lists) l = ActionList::create(env.gc());
  }
  ScriptPlayer* movieOfVersion(uint8_t version) {
    ScriptPlayer* m = env.movie(&host);
    Bytes file = MovieBuilder().version(version).showFrame().end().plain();
    m->pushStreamData(file.data(), static_cast<int32_t>(file.size()), nullptr, true);
    m->setRootMovie(m, false);
    return m;
  }

  ContextHost host;
  tarro::testing::MovieTestEnv env;
  ActionList* lists[2] = {};
  std::unique_ptr<QZgc::GCRoot> root;
};

TEST_F(ActionListTest, QueueingNeedsAContextAVersionAndAnOpenList) {
  ActionList* list = lists[0];
  ScriptPlayer* old = movieOfVersion(5);
  host.context = old;  // any collected object stands for a context
  list->queue(&host, old->buffer(), 10, old, 3, nullptr, nullptr, 0x7FFFFFFF, nullptr);
  EXPECT_EQ(list->count(), 0) << "a clip event needs version 6";
  list->queue(&host, old->buffer(), 10, old, -1, nullptr, nullptr, 0x7FFFFFFF, nullptr);
  ASSERT_EQ(list->count(), 1);
  EXPECT_EQ(list->first->contextFlag, 7);
  EXPECT_EQ(list->first->securityContext.get(), old);
  list->queue(&host, old->buffer(), 10, nullptr, -1, nullptr, nullptr, 0, nullptr);
  host.hasContext = false;
  list->queue(&host, old->buffer(), 10, old, -1, nullptr, nullptr, 0, nullptr);
  list->locked = true;
  list->queue(&host, old->buffer(), 10, old, -1, old, nullptr, 0, nullptr);
  EXPECT_EQ(list->count(), 1) << "no target, no context, or locked: nothing queued";
}

TEST_F(ActionListTest, MovesPrependsAndNeutralises) {
  ScriptPlayer* a = movieOfVersion(9);
  ScriptPlayer* b = movieOfVersion(9);
  host.context = a;
  ActionList* list = lists[0];
  ActionList* other = lists[1];
  for (int i = 0; i < 4; i++)
    list->queue(&host, a->buffer(), i, i % 2 ? b : a, -1, nullptr, nullptr, 0, nullptr);
  list->moveTargetActions(a, other, true);  // entry 0 is a's but stays first
  ASSERT_EQ(list->count(), 3);
  ASSERT_EQ(other->count(), 1);
  EXPECT_EQ(other->first->position, 2);
  EXPECT_EQ(list->last->position, 3);
  list->prependAll(other);
  EXPECT_EQ(other->count(), 0);
  ASSERT_EQ(list->count(), 4);
  EXPECT_EQ(list->first->position, 2);

  list->queue(&host, a->buffer(), 20, b, -1, nullptr, nullptr, 0, nullptr);  // a's code, b's target
  list->queue(&host, b->buffer(), 21, b, -1, nullptr, nullptr, 0, nullptr);
  list->neutralise(b, true);
  int live = 0;
  for (ActionEntry* e = list->first; e; e = e->next) {
    if (!e->neutralised()) live++;
    if (e->target.get() == b) {
      EXPECT_EQ(e->position, 21) << "only b's own code stays";
    }
  }
  EXPECT_EQ(live, 3);
  ActionList* all[] = {list, other};
  forgetMovieActions(all, 2, a);
  for (ActionEntry* e = list->first; e; e = e->next) EXPECT_NE(e->target.get(), a);
}

TEST(MovieList, ReverseIterationSkipsRemovedAndCompactsAtThreeTenths) {
  RecordingHost host;
  tarro::testing::MovieTestEnv env;
  for (int emptied : {2, 3}) {
    std::vector<ScriptPlayer*> movies;
    MovieList list;
    for (int i = 0; i < 10; i++) {
      movies.push_back(ScriptPlayer::create(env.gc(), &host));
      list.add(movies.back());
    }
    MovieListIterator outer, inner;
    list.beginReverse(&outer);
    EXPECT_EQ(list.nextReverse(&outer), movies[9]);
    for (int i = 0; i < emptied; i++) list.remove(movies[static_cast<size_t>(8 - i)]);
    list.remove(movies[0]);  // the root movie's slot stays
    list.beginReverse(&inner);
    int seen = 0;
    while (list.nextReverse(&inner)) seen++;
    EXPECT_EQ(seen, 10 - emptied);
    EXPECT_EQ(list.nextReverse(&outer), movies[static_cast<size_t>(8 - emptied)]) << "null slots skipped";
    list.endIteration(&outer);
    EXPECT_EQ(list.length(), 10) << "no compaction while an iteration is open";
    list.endIteration(&inner);
    EXPECT_EQ(list.length(), emptied == 3 ? 7 : 10) << emptied << " of 10 empty";
    EXPECT_EQ(list.liveCount(), 10 - emptied);
    if (emptied == 3) {
      EXPECT_EQ(movies[9]->movieListIndex, 6);
    }
    for (ScriptPlayer* m : movies) delete m;
  }
}

TEST(LinkedMovieList, IteratorsSurviveRemovalAndEndInAnyOrder) {
  RecordingHost host;
  tarro::testing::MovieTestEnv env;
  ScriptPlayer* m[4];
  LinkedMovieList list;
  for (auto*& movie : m) {
    movie = ScriptPlayer::create(env.gc(), &host);
    ASSERT_TRUE(list.add(movie));
  }  // order: m3 m2 m1 m0
  LinkedMovieList::Iterator a, b, c;
  list.begin(&a);
  list.begin(&b);
  list.begin(&c);
  EXPECT_EQ(list.next(&a), m[3]);
  EXPECT_EQ(list.next(&b), m[3]);
  list.remove(m[2]);  // a and b stand on it
  EXPECT_EQ(list.next(&a), m[1]);
  list.end(&b);
  EXPECT_EQ(list.next(&c), m[3]);
  EXPECT_EQ(list.next(&c), m[1]);
  list.end(&a);
  EXPECT_EQ(list.next(&c), m[0]);
  EXPECT_EQ(list.next(&c), nullptr);
  list.end(&c);
  for (ScriptPlayer* movie : m) delete movie;
}

}  // namespace
}  // namespace coreplayer
