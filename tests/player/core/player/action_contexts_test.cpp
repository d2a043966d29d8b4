// Queued legacy actions in the core player: a movie's DoAction block is queued under the movie's security
// context and handed to the interpreter inside an action context that sets the running version; contexts
// nest and end in order however a block ends; a movie forgotten while its block runs loses its other entries
// and its context's timelines, and the pass goes on with the other movies.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

#include "legacy/object/script_object.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/player/core_player.h"
#include "player/core/player/legacy_security_context.h"
#include "player/movie/stream/synth_movie.h"
#include "player/movie/timeline/action_list.h"
#include "player/movie/timeline/script_player.h"
#include "tests/player/test_player.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

struct BlockRun {
  ScriptThread* target;
  int32_t position;
  int32_t length;
  int32_t contentVersion;
  int32_t nesting;
  QZgc::GCObject* securityContext;
};

// A player whose interpreter records each block it is handed.
class ActionPlayer : public TestPlayer {
 public:
  using TestPlayer::TestPlayer;
  void runActionBlock(const ActionEntry& entry, ActionContext* context) override {
    runs.push_back({context->target, entry.position, entry.lengthLimit, contentVersion(), contextNesting,
                    currentSecurityContext});
    if (onRun) onRun(entry, context);
  }
  std::vector<BlockRun> runs;
  std::function<void(const ActionEntry&, ActionContext*)> onRun;
};

// A movie of the version with one frame holding a DoAction block; `position` receives the block's file
// position.
std::vector<uint8_t> doActionMovie(uint8_t version, const std::vector<uint8_t>& block, int32_t* position) {
  SwfWriter w;
  for (char c : {'F', 'W', 'S'}) w.writeByte(uint8_t(c));
  w.writeByte(version);
  w.writeU32(0);
  w.writeRect(0, 2000, 0, 2000);
  w.writeU16(12 << 8);
  w.writeU16(1);
  w.beginTag(12, false);
  *position = int32_t(w.length());
  w.writeBytes(block.data(), int64_t(block.size()));
  w.endTag();
  w.beginTag(1, false);
  w.endTag();
  w.beginTag(0, false);
  w.endTag();
  w.patchU32(4, uint32_t(w.length()));
  return w.take();
}

class ActionContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    p = CorePlayer::make<ActionPlayer>(world.globals.get(), world.gc.get(), nullptr);
    ASSERT_NE(p, nullptr);
  }
  void TearDown() override {
    if (p) TestPlayerWorld::destroyPlayer(p);
  }
  // A movie of the player with its first frame played.
  ScriptPlayer* play(ScriptPlayer* movie, uint8_t version, int32_t* position) {
    file = doActionMovie(version, {0x07, 0x00}, position);
    movie->pushStreamData(file.data(), int32_t(file.size()), nullptr, true);
    EXPECT_EQ(movie->seekFrame(0, false), kTagExecuted);
    return movie;
  }
  void queue(ScriptPlayer* movie, int32_t position) {
    p->actionList(2)->queue(p, movie->buffer(), position, movie, -1, nullptr, nullptr, 2, nullptr);
  }

  TestPlayerWorld world;
  ActionPlayer* p = nullptr;
  std::vector<uint8_t> file;
};

TEST_F(ActionContextTest, ADoActionBlockRunsUnderItsMoviesContextAndVersion) {
  p->enter([&] {
    int32_t position = 0;
    ScriptPlayer* movie = play(p->rootMovie(), 6, &position);
    ASSERT_EQ(p->actionList(2)->count(), 1) << "the tag queued its block";
    auto* context = dynamic_cast<LegacySecurityContext*>(p->actionList(2)->first->securityContext.get());
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->contentVersion, 6);
    EXPECT_EQ(context, p->legacySecurityContext(movie)) << "one record per movie";

    p->processActions();
    ASSERT_EQ(p->runs.size(), 1u);
    const BlockRun& run = p->runs[0];
    EXPECT_EQ(run.target, movie);
    EXPECT_EQ(run.position, position);
    EXPECT_EQ(run.length, 2);
    EXPECT_EQ(movie->bufferData()[run.position], 0x07);
    EXPECT_EQ(run.contentVersion, 6);
    EXPECT_EQ(run.nesting, 1);
    EXPECT_EQ(run.securityContext, context) << "the block runs under its context";
    EXPECT_EQ(p->currentSecurityContext, nullptr) << "restored after the block";
    EXPECT_EQ(p->innermostContext, nullptr);
    EXPECT_EQ(p->actionList(2)->count(), 0);
  });
}

TEST_F(ActionContextTest, BlocksQueuedWhileRunningRunInTheSamePassInListOrder) {
  p->enter([&] {
    int32_t position = 0;
    ScriptPlayer* movie = play(p->rootMovie(), 9, &position);
    p->clearActionLists();
    queue(movie, 1);
    p->actionList(3)->queue(p, movie->buffer(), 4, movie, -1, nullptr, nullptr, 2, nullptr);
    p->onRun = [&](const ActionEntry& e, ActionContext*) {
      if (e.position == 1) {
        p->actionList(0)->queue(p, movie->buffer(), 2, movie, -1, nullptr, nullptr, 2, nullptr);
        queue(movie, 3);
        p->processActions();  // the end of an action batch inside a block: the running pass takes it
      }
    };
    p->processActions();
    std::vector<int32_t> order;
    for (const BlockRun& r : p->runs) order.push_back(r.position);
    EXPECT_EQ(order, (std::vector<int32_t>{1, 4, 3, 2}))
        << "the main list with the fourth behind it and what its blocks append, then the new init block";
  });
}

TEST_F(ActionContextTest, NestedContextsEndInOrderWhenABlockThrows) {
  p->enter([&] {
    ActionScriptStack& values = p->legacyBridge()->actionStack();
    ActionScriptStack& registers = p->legacyBridge()->registerStack();
    const size_t valueDepth = values.depth();
    const size_t registerDepth = registers.depth();
    std::vector<ActionContext*> seen;
    try {
      ActionContext* outer = ActionContext::create(p->gc);
      ActionContextScope a(p, outer, 2);
      ActionContext* middle = ActionContext::create(p->gc);
      ActionContextScope b(p, middle, 0);
      ActionContext* inner = ActionContext::create(p->gc);
      ActionContextScope c(p, inner, 300);  // more than a block may have: cut to 255
      EXPECT_EQ(p->contextNesting, 3);
      EXPECT_EQ(inner->previous.get(), middle);
      EXPECT_EQ(middle->previous.get(), outer);
      EXPECT_EQ(middle->registers(p), nullptr);
      EXPECT_EQ(middle->registerBase, -1);
      EXPECT_EQ(inner->registerSlots, 255);
      EXPECT_EQ(registers.depth(), registerDepth + 257);
      ASSERT_NE(outer->registers(p), nullptr);
      EXPECT_EQ(*outer->registers(p), kUndefinedValue);
      *outer->registers(p) = 42;
      auto* scope = dynamic_cast<ScriptObject*>(outer->scopeObject(p));
      ASSERT_NE(scope, nullptr);
      EXPECT_TRUE(scope->isActivation);
      EXPECT_EQ(outer->scopeObject(p), scope) << "made once";
      middle->wantsScope = 0;
      EXPECT_EQ(middle->scopeObject(p), nullptr);
      throw std::runtime_error("script error");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(p->contextNesting, 0);
    EXPECT_EQ(p->innermostContext, nullptr);
    EXPECT_EQ(registers.depth(), registerDepth) << "every window given back";
    EXPECT_EQ(values.depth(), valueDepth);

    // Through the pass: a throwing block ends its context, and the next pass runs what is left.
    int32_t position = 0;
    ScriptPlayer* movie = play(p->rootMovie(), 8, &position);
    p->clearActionLists();
    queue(movie, 1);
    queue(movie, 2);
    p->onRun = [&](const ActionEntry& e, ActionContext*) {
      if (e.position == 1) throw std::runtime_error("script error");
    };
    EXPECT_THROW(p->processActions(), std::runtime_error);
    EXPECT_EQ(p->contextNesting, 0);
    EXPECT_EQ(p->currentSecurityContext, nullptr);
    EXPECT_EQ(p->contentVersion(), 8) << "the root movie's again";
    p->processActions();
    ASSERT_EQ(p->runs.size(), 2u);
    EXPECT_EQ(p->runs[1].position, 2);
  });
}

TEST_F(ActionContextTest, AMovieForgottenWhileItsBlockRunsLosesTheRest) {
  p->enter([&] {
    int32_t position = 0;
    ScriptPlayer* root = play(p->rootMovie(), 7, &position);
    ScriptPlayer* other = ScriptPlayer::create(p->gc, p);
    other->setRootMovie(other, false);
    std::vector<uint8_t> otherFile = doActionMovie(7, {0x07, 0x00}, &position);
    other->pushStreamData(otherFile.data(), int32_t(otherFile.size()), nullptr, true);
    p->clearActionLists();
    queue(root, 1);
    queue(other, 2);
    queue(other, 3);
    p->actionList(0)->queue(p, other->buffer(), 4, other, -1, nullptr, nullptr, 2, nullptr);
    queue(root, 5);
    ActionContext* running = nullptr;
    p->onRun = [&](const ActionEntry& e, ActionContext* context) {
      if (e.position != 4) return;
      running = context;
      delete other;  // its teardown forgets it; the memory is gone at once
      EXPECT_EQ(context->target.get(), nullptr);
      EXPECT_EQ(context->thisTimeline.get(), nullptr);
      EXPECT_TRUE(e.neutralised()) << "the running entry sits on the context's own list";
    };
    p->processActions();
    std::vector<int32_t> order;
    for (const BlockRun& r : p->runs) order.push_back(r.position);
    EXPECT_EQ(order, (std::vector<int32_t>{4, 1, 5}));
    EXPECT_NE(running, nullptr);
    EXPECT_EQ(p->innermostContext, nullptr);
  });
}

// Code whose context defers to the root runs under the root movie's context only for a root above version 6
// of the same domain, outside single-context mode.
TEST_F(ActionContextTest, DeferringCodeRunsUnderASameDomainRootAboveVersion6) {
  struct Row {
    uint8_t rootVersion;
    const char* otherUrl;
    bool defers;
    bool singleContext;
    bool underRoot;
  } rows[] = {
      {7, "http://a.example/y.swf", true, false, true},   {6, "http://a.example/y.swf", true, false, false},
      {7, "http://b.example/y.swf", true, false, false},  {7, "http://a.example/y.swf", true, true, false},
      {7, "http://a.example/y.swf", false, false, false}, {7, "https://a.example/y.swf", true, false, false},
  };
  for (const Row& row : rows) {
    TestPlayerWorld::destroyPlayer(p);
    p = CorePlayer::make<ActionPlayer>(world.globals.get(), world.gc.get(), nullptr);
    ASSERT_NE(p, nullptr);
    p->enter([&] {
      int32_t position = 0;
      ScriptPlayer* root = p->rootMovie();
      root->url = "http://A.example/x.swf";
      play(root, row.rootVersion, &position);
      ScriptPlayer* other = ScriptPlayer::create(p->gc, p);
      other->setRootMovie(other, false);
      other->url = row.otherUrl;
      auto* record = static_cast<LegacySecurityContext*>(p->legacySecurityContext(other));
      ASSERT_NE(record, nullptr);
      record->deferToRoot = row.defers;
      p->singleContextMode = row.singleContext;
      QZgc::GCObject* runsUnder = p->effectiveSecurityContext(record);
      EXPECT_EQ(runsUnder == p->legacySecurityContext(root), row.underRoot)
          << int(row.rootVersion) << " " << row.otherUrl << " " << row.defers << row.singleContext;
      EXPECT_EQ(runsUnder == record, !row.underRoot);
      delete other;
    });
  }
}

}  // namespace
}  // namespace tarro::testing
