// Asynchronous requests, the player's message queue and the script-actions worker: ids, cancellation and
// deletion, the drain's budget and nesting, messages that outlive their player, and the worker's hand-over.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/threads/safe_thread.h"
#include "player/core/player/async_messages.h"
#include "player/core/player/async_messages_worker.h"
#include "tests/player/test_player.h"
#include "vm/gc/enter_frame.h"

namespace tarro::testing {
namespace {

using coreplayer::asyncRegistry;
using coreplayer::CorePlayer;
using coreplayer::DoActionsManager;
using coreplayer::NetworkASync;
using coreplayer::NetworkASyncMessageImpl;

struct Counts {
  std::vector<int> delivered;
  int released = 0;
};

class CountingMessage : public NetworkASyncMessageImpl {
 public:
  CountingMessage(Counts& counts, int tag) : counts_(counts), tag_(tag) {}
  void handle(NetworkASync*) override {
    counts_.delivered.push_back(tag_);
    if (onHandle) onHandle();
  }
  void release() override {
    counts_.released++;
    delete this;
  }
  std::function<void()> onHandle;

 private:
  Counts& counts_;
  int tag_;
};

class Request : public NetworkASync {
 public:
  explicit Request(CorePlayer* p) : NetworkASync(p) {}
  ~Request() override {
    if (deleted) ++*deleted;
  }
  void waitForCompletion(int32_t remainingMs, int32_t) override {
    if (clock && *clock)
      *clock = **clock + remainingMs;  // a worker that never finishes: the close's time runs out
  }
  int* deleted = nullptr;
  tarro::testing::TestTime* clock = nullptr;
};

class WakingPlayer : public TestPlayer {
 public:
  using TestPlayer::TestPlayer;
  void wakeMainThread() override { wakes++; }
  int wakes = 0;
};

class AsyncMessagesTest : public ::testing::Test {
 protected:
  WakingPlayer* makePlayer() {
    auto* p = CorePlayer::make<WakingPlayer>(world.globals.get(), world.gc.get(), nullptr);
    p->now = 1000;
    return p;
  }
  TestPlayerWorld world;
};

TEST_F(AsyncMessagesTest, IdsAreConsecutiveAndCancelledRequestsAreFoundOnlyAsCancelled) {
  WakingPlayer* p = makePlayer();
  auto* a = new Request(p);
  auto* b = new Request(p);
  EXPECT_EQ(b->id, a->id + 1);
  EXPECT_EQ(asyncRegistry().findById(a->id), a);
  a->cancelAndRelease();
  EXPECT_EQ(asyncRegistry().findById(a->id), nullptr);
  EXPECT_EQ(asyncRegistry().findCancelledById(a->id), a);
  EXPECT_EQ(asyncRegistry().findCancelledById(b->id), nullptr);

  // A cancelled request whose worker still runs survives purges until the worker is done.
  int deleted = 0;
  const int64_t aId = a->id;
  a->deleted = &deleted;
  a->threadDone = false;
  asyncRegistry().purge(p);
  EXPECT_EQ(deleted, 0);
  a->threadDone = true;
  asyncRegistry().purge(p);
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(asyncRegistry().findCancelledById(aId), nullptr);
  // Ids are never reused.
  auto* c = new Request(p);
  EXPECT_GT(c->id, b->id);
  b->deleted = c->deleted = &deleted;
  p->closeProtected();  // idle requests are cancelled and deleted by the close, without waiting
  EXPECT_EQ(deleted, 3);
}

// A purge for one player tells only that player's requests that it closes: another player (a script
// worker's, on a thread of its own) is left to its own purges, and a purge for no player tells every one.
TEST_F(AsyncMessagesTest, APurgeTellsOnlyThePurgingPlayersRequestsOfItsClosing) {
  struct Provider : coreplayer::StreamProvider {
    coreplayer::StreamListener* streamListener() override { return nullptr; }
    void playerClosing(int32_t) override { closings++; }
    int closings = 0;
  };
  struct ProvidingRequest : Request {
    using Request::Request;
    coreplayer::StreamProvider* getProvider() override { return &provider; }
    Provider provider;
  };
  WakingPlayer* main = makePlayer();
  WakingPlayer* worker = makePlayer();
  auto* request = new ProvidingRequest(worker);
  worker->shuttingDown = true;
  asyncRegistry().purge(main);
  EXPECT_EQ(request->provider.closings, 0) << "another player's request";
  asyncRegistry().purge(worker);
  EXPECT_EQ(request->provider.closings, 1);
  asyncRegistry().purge(nullptr);
  EXPECT_EQ(request->provider.closings, 2);
  worker->shuttingDown = false;
  worker->closeProtected();
  main->closeProtected();
}

class SocketRequest : public Request, public coreplayer::SocketInterface {
 public:
  using Request::Request;
  coreplayer::SocketInterface* getSocketInterface() override { return this; }
  void setSocketState(int32_t state, int32_t flag) override { states.push_back(state * 10 + flag); }
  std::vector<int32_t> states;
};

TEST_F(AsyncMessagesTest, CancellingForAMovieClosesItsSocketsOnlyByMovie) {
  WakingPlayer* p = makePlayer();
  auto* movie = reinterpret_cast<coreplayer::ScriptPlayer*>(uintptr_t{0x1000});
  auto* mine = new SocketRequest(p);
  auto* other = new SocketRequest(p);
  mine->setScriptPlayer(movie);
  asyncRegistry().cancelForMovie(movie, false);
  EXPECT_TRUE(mine->states.empty());
  asyncRegistry().cancelForMovie(movie, true);
  EXPECT_EQ(mine->states, (std::vector<int32_t>{0}));
  EXPECT_TRUE(other->states.empty());
  p->closeProtected();
}

TEST_F(AsyncMessagesTest, TheDrainDeliversLiveMessagesInOrderAndDropsTheRest) {
  WakingPlayer* p = makePlayer();
  Counts counts;
  auto* live = new Request(p);
  auto* gone = new Request(p);
  live->postMessage(new CountingMessage(counts, 1));
  EXPECT_EQ(p->wakes, 1);
  gone->postMessage(new CountingMessage(counts, 2));
  live->postMessage(new CountingMessage(counts, 3));
  EXPECT_EQ(p->wakes, 1);  // only the first message into an empty queue wakes
  gone->cancelAndRelease();
  gone->postMessage(new CountingMessage(counts, 4));  // released at once
  EXPECT_EQ(counts.released, 1);
  p->drainAsyncMessages(1000);
  EXPECT_EQ(counts.delivered, (std::vector<int>{1, 3}));
  EXPECT_EQ(counts.released, 4);
  // No delivery while a play tick runs.
  live->postMessage(new CountingMessage(counts, 5));
  p->playStepDepth = 1;
  p->processAsyncMessages(1000);
  EXPECT_EQ(counts.delivered.size(), 2u);
  p->playStepDepth = 0;
  p->processAsyncMessages(1000);
  EXPECT_EQ(counts.delivered.size(), 3u);
  p->closeProtected();
}

TEST_F(AsyncMessagesTest, ANestedDrainReturnsAtOnceAndBudgetZeroDeliversOne) {
  WakingPlayer* p = makePlayer();
  Counts counts;
  auto* r = new Request(p);
  auto* first = new CountingMessage(counts, 1);
  size_t seenInside = 99;
  first->onHandle = [&] {
    p->drainAsyncMessages(1000);
    seenInside = counts.delivered.size();
  };
  r->postMessage(first);
  r->postMessage(new CountingMessage(counts, 2));
  p->drainAsyncMessages(1000);
  EXPECT_EQ(seenInside, 1u);
  EXPECT_EQ(counts.delivered, (std::vector<int>{1, 2}));

  // Each delivery takes a millisecond: with budget 0 only the first goes, and the player is woken again.
  counts.delivered.clear();
  for (int i = 0; i < 3; i++) {
    auto* m = new CountingMessage(counts, 10 + i);
    m->onHandle = [&] { p->now = *p->now + 1; };
    r->postMessage(m);
  }
  int wakesBefore = p->wakes;
  p->drainAsyncMessages(0);
  EXPECT_EQ(counts.delivered, (std::vector<int>{10}));
  EXPECT_EQ(p->wakes, wakesBefore + 1);
  p->closeProtected();  // the two left are released with the player's requests
  EXPECT_EQ(counts.released, 5);
}

TEST_F(AsyncMessagesTest, ADeliveryThatEndsInAFatalUnwindStopsTheDrainAndTheRestWaits) {
  WakingPlayer* p = makePlayer();
  Counts counts;
  auto* r = new Request(p);
  auto* fatal = new CountingMessage(counts, 1);
  fatal->onHandle = [] { throw QZgc::FatalUnwind{}; };
  r->postMessage(fatal);
  r->postMessage(new CountingMessage(counts, 2));
  p->drainAsyncMessages(1000);
  EXPECT_EQ(counts.delivered, std::vector<int>{1});
  EXPECT_EQ(counts.released, 1);
  p->drainAsyncMessages(1000);  // the next drain is not taken for a nested one
  EXPECT_EQ(counts.delivered, (std::vector<int>{1, 2}));
  p->closeProtected();
}

TEST_F(AsyncMessagesTest, AMessagePostedAfterThePlayerIsGoneIsReleased) {
  WakingPlayer* p = makePlayer();
  Counts counts;
  int deleted = 0;
  auto* r = new Request(p);
  r->deleted = &deleted;
  r->clock = &p->now;
  r->threadDone = false;  // its worker never finishes
  r->postMessage(new CountingMessage(counts, 1));
  const int64_t id = r->id;
  p->closeProtected();
  // The close gave up waiting: the request stays registered, cancelled and without a player.
  EXPECT_EQ(counts.released, 1);
  EXPECT_EQ(asyncRegistry().findCancelledById(id), r);
  EXPECT_EQ(r->player.load(), nullptr);
  // The worker still posts, from its own thread, by pointer and by id: both are released.
  std::thread worker([&] {
    r->postMessage(new CountingMessage(counts, 2));
    NetworkASync::postMessageIfAlive(new CountingMessage(counts, 3), nullptr, id);
    r->threadDone = true;
  });
  worker.join();
  EXPECT_EQ(counts.released, 3);
  EXPECT_TRUE(counts.delivered.empty());
  asyncRegistry().purge(nullptr);
  EXPECT_EQ(deleted, 1);
}

class RecordingWorker : public DoActionsManager {
 public:
  using DoActionsManager::DoActionsManager;
  std::function<void()> deferred;
  std::atomic<int> debuggerRequestRuns{0};

 protected:
  void runDeferred() override {
    if (deferred) deferred();
  }
  void processDebuggerRequests() override { debuggerRequestRuns++; }
};

TEST_F(AsyncMessagesTest, AResumeWithAnotherTagDoesNotReleaseTheWait) {
  WakingPlayer* p = makePlayer();
  {
    RecordingWorker worker(p);
    worker.startThread();
    std::atomic<int> outcome{-1};
    worker.deferred = [&] {
      EXPECT_TRUE(worker.isWorkerThread());
      // The worker runs on a runtime worker thread of its own kind.
      const host::TSafeThread* thread = host::TSafeThread::current();
      EXPECT_TRUE(thread && thread->kind() == DoActionsManager::kThreadKind);
      outcome = worker.waitForResume(DoActionsManager::kDebuggerTag) ? 1 : 0;
    };
    worker.runOnWorker(0);  // returns when the worker suspends
    EXPECT_FALSE(worker.isWorkerThread());
    EXPECT_EQ(outcome.load(), -1);
    worker.resume(1, DoActionsManager::kMainThreadRequestTag);
    EXPECT_EQ(outcome.load(), -1);
    worker.resume(1, DoActionsManager::kDebuggerTag);  // returns when the actions are done
    EXPECT_EQ(outcome.load(), 1);
    EXPECT_FALSE(worker.busy());
  }
  {
    RecordingWorker unthreaded(p);
    unthreaded.setThreaded(false);
    EXPECT_TRUE(unthreaded.waitForResume(DoActionsManager::kDebuggerTag));
    EXPECT_EQ(unthreaded.debuggerRequestRuns.load(), 1);
  }
  p->closeProtected();
}

TEST_F(AsyncMessagesTest, AResumeThatFindsTheWorkerIdleLeavesItReadyForTheNextRun) {
  WakingPlayer* p = makePlayer();
  {
    RecordingWorker worker(p);
    worker.startThread();
    int runs = 0;
    worker.deferred = [&] { runs++; };
    worker.resume(1, DoActionsManager::kDebuggerTag);  // nothing is suspended: returns at once
    worker.runOnWorker(0);
    EXPECT_EQ(runs, 1);
  }  // the stop still ends the thread
  p->closeProtected();
}

TEST_F(AsyncMessagesTest, TheThreadThatWaitsReleasesThePlayersCollector) {
  WakingPlayer* p = makePlayer();
  RecordingWorker worker(p);
  worker.startThread();
  std::atomic<int> outcome{-1};
  std::atomic<bool> workerHeldCollector{false};
  worker.deferred = [&] {
    // The worker is inside the player, with its collector, while the main thread waits in its own entry.
    workerHeldCollector = p->gc->heldByCallingThread();
    outcome = worker.waitForResume(DoActionsManager::kDebuggerTag) ? 1 : 0;
  };
  EXPECT_TRUE(p->enter([&] {
    worker.runOnWorker(0);  // the worker suspends: this thread has the collector again
    EXPECT_TRUE(workerHeldCollector.load());
    EXPECT_TRUE(p->gc->heldByCallingThread());
    EXPECT_EQ(outcome.load(), -1);
    worker.resume(1, DoActionsManager::kDebuggerTag);
    EXPECT_EQ(outcome.load(), 1);
    EXPECT_TRUE(p->gc->heldByCallingThread());
  }));
  worker.stop();
  p->closeProtected();
}

// A stop from a thread outside any entry, while the worker waits for a resume inside the player: the stop
// runs as an entry of its own, the wait ends with false, and the re-posted stop still ends the thread.
TEST_F(AsyncMessagesTest, AStopFromOutsideTheRuntimeEndsASuspendedWorkersWaitAndItsThread) {
  WakingPlayer* p = makePlayer();
  RecordingWorker worker(p);
  worker.startThread();
  std::atomic<int> outcome{-1};
  worker.deferred = [&] { outcome = worker.waitForResume(DoActionsManager::kDebuggerTag) ? 1 : 0; };
  worker.runOnWorker(0);  // returns when the worker suspends
  ASSERT_EQ(outcome.load(), -1);
  ASSERT_EQ(QZgc::EnterFrame::current(), nullptr);
  worker.stop();
  EXPECT_EQ(outcome.load(), 0);
  EXPECT_EQ(QZgc::EnterFrame::current(), nullptr) << "the stop's own entry is left";
  worker.stop();  // a second stop finds no thread
  p->closeProtected();
}

// A worker whose deferred-call replay is the test's.
class ScriptedWorker : public DoActionsManager {
 public:
  using DoActionsManager::DoActionsManager;
  std::function<void()> deferred;

 protected:
  void runDeferred() override {
    if (deferred) deferred();
  }
};

// A player whose actions worker is a threaded `ScriptedWorker`.
WakingPlayer* makePlayerWithWorker(TestPlayerWorld& world, ScriptedWorker** worker) {
  world.globals->actionsWorkerThreaded = true;
  world.parts.makeActionsWorker = [worker](CorePlayer* player) {
    auto made = std::make_unique<ScriptedWorker>(player);
    *worker = made.get();
    return made;
  };
  auto* p = CorePlayer::make<WakingPlayer>(world.globals.get(), world.gc.get(), nullptr);
  p->now = 1000;
  return p;
}

TEST_F(AsyncMessagesTest, ARequestMadeOnTheWorkerWaitsForTheMainThreadsIdleStep) {
  ScriptedWorker* worker = nullptr;
  WakingPlayer* p = makePlayerWithWorker(world, &worker);
  ASSERT_NE(worker, nullptr);
  std::atomic<bool> returned{false};
  worker->deferred = [&] {
    p->submitRequest("app:/page.html", "_blank", true);
    returned = true;
  };
  p->playing = true;
  EXPECT_TRUE(p->enter([&] {
    worker->runOnWorker(0);  // back when the request waits
    EXPECT_TRUE(p->deferredRequestPending);
    EXPECT_FALSE(returned.load());
    EXPECT_TRUE(p->deferredRequests.empty());
    p->doIdle(false);  // handles it and resumes the worker, which finishes its actions
  }));
  EXPECT_EQ(p->deferredRequests, std::vector<std::string>{"app:/page.html|_blank"});
  EXPECT_TRUE(returned.load());
  EXPECT_FALSE(p->deferredRequestPending);
  EXPECT_FALSE(worker->busy());
  // Off the worker a request is handled at once.
  p->submitRequest("second", "", false);
  EXPECT_EQ(p->deferredRequests.size(), 2u);
  world.globals->actionsWorkerThreaded = false;
  p->closeProtected();
}

TEST_F(AsyncMessagesTest, WhileADebuggerIsConnectedTheActionsRunOnTheWorker) {
  ScriptedWorker* worker = nullptr;
  WakingPlayer* p = makePlayerWithWorker(world, &worker);
  std::vector<bool> onWorker;
  worker->deferred = [&] { onWorker.push_back(worker->isWorkerThread()); };
  EXPECT_TRUE(p->enter([&] {
    p->processActions();  // no debugger: the pass runs here
    static_cast<RecordingDebugger*>(p->debugger.get())->active = true;
    p->processActions();
  }));
  EXPECT_EQ(onWorker, std::vector<bool>{true});
  world.globals->actionsWorkerThreaded = false;
  p->closeProtected();
}

TEST_F(AsyncMessagesTest, RequestQuitSetsTheQuitRequest) {
  WakingPlayer* p = makePlayer();
  p->requestQuit(true);
  EXPECT_TRUE(p->checkQuit());
  p->requestQuit(false);
  EXPECT_FALSE(p->checkQuit());
  p->closeProtected();
}

}  // namespace
}  // namespace tarro::testing
