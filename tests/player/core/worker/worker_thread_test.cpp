// The generic worker queue: jobs run in order off the player's thread and complete on it in the same
// order, also those submitted while one runs; an idle worker is stopped by its notice and a new one serves
// the next job, as the player's shared queue does; a stop cancels the running job and cancels and releases
// the queued jobs unrun; a completion that finds its worker cancelled is deleted unrun.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "player/core/player/core_player.h"
#include "player/core/player/worker_thread.h"
#include "player/core/util/scoped_lock.h"
#include "tests/player/test_player.h"

namespace tarro::testing {
namespace {

using coreplayer::asyncRegistry;
using coreplayer::CorePlayer;
using coreplayer::WorkerJob;
using coreplayer::WorkerThread;

struct JobLog {
  std::mutex mutex;
  std::vector<int> ran;
  std::vector<int> completed;
  std::vector<int> cancelled;  // guarded by mutex
  std::atomic<int> released{0};
  std::vector<std::thread::id> runThreads;
};

class LoggedJob : public WorkerJob {
 public:
  LoggedJob(JobLog& log, int tag, std::function<void()> body = nullptr)
      : log_(log), tag_(tag), body_(std::move(body)) {}
  void run() override {
    if (body_) body_();
    std::lock_guard<std::mutex> hold(log_.mutex);
    log_.ran.push_back(tag_);
    log_.runThreads.push_back(std::this_thread::get_id());
  }
  void complete() override { log_.completed.push_back(tag_); }
  void cancel() override {
    std::lock_guard<std::mutex> hold(log_.mutex);
    log_.cancelled.push_back(tag_);
  }
  void release() override {
    log_.released++;
    delete this;
  }

 private:
  JobLog& log_;
  int tag_;
  std::function<void()> body_;
};

class CountedWorker : public WorkerThread {
 public:
  CountedWorker(CorePlayer* p, uint32_t idleMs, std::atomic<int>* deleted)
      : WorkerThread(p, idleMs), deleted_(deleted) {}
  ~CountedWorker() override { deleted_->fetch_add(1); }
  std::atomic<int> idleCalls{0};

 protected:
  void idle() override { idleCalls++; }

 private:
  std::atomic<int>* deleted_;
};

class WorkerThreadTest : public ::testing::Test {
 protected:
  void SetUp() override { player = world.makePlayer(); }
  // The close cancels and deletes the player's workers, stopping the threads still running.
  void TearDown() override { player->closeProtected(); }

  // Drains the player's messages until `done` holds (bounded, so a fault fails instead of hanging).
  bool drainUntil(const std::function<bool()>& done) { return deliverMessagesUntil(player, done); }
  static bool waitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 5000 && !done(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  // Submits job `tag`, which runs until `go` is set, and waits until it runs.
  bool submitHeldJob(WorkerThread* worker, int tag, std::atomic<bool>& go) {
    heldStarted = false;
    if (!worker->submit(new LoggedJob(log, tag, [this, &go] {
          heldStarted = true;
          while (!go) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        })))
      return false;
    return waitFor([&] { return heldStarted.load(); });
  }
  int queuedMessages() {
    coreplayer::CriticalSectionLock hold(player->asyncLock);
    int n = 0;
    for (auto* m = player->asyncMessages.head; m; m = m->next) n++;
    return n;
  }

  TestPlayerWorld world;
  TestPlayer* player = nullptr;
  JobLog log;
  std::atomic<int> deleted{0};
  std::atomic<bool> heldStarted{false};
};

TEST_F(WorkerThreadTest, JobsRunInOrderOffThePlayersThreadAndCompleteOnItInOrder) {
  auto* worker = new CountedWorker(player, WorkerThread::kDefaultIdleWaitMs, &deleted);
  const int64_t id = worker->id;
  for (int tag = 1; tag <= 5; ++tag) {
    ASSERT_TRUE(worker->submit(new LoggedJob(log, tag)));
  }
  ASSERT_TRUE(waitFor([&] { return worker->completionsOutstanding() == 5; }));
  EXPECT_TRUE(log.completed.empty());  // nothing completes before the player drains its messages
  ASSERT_TRUE(drainUntil([&] { return log.completed.size() == 5; }));
  EXPECT_EQ(log.ran, (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(log.completed, (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(log.released.load(), 5);
  for (std::thread::id t : log.runThreads) EXPECT_NE(t, std::this_thread::get_id());
  EXPECT_EQ(worker->completionsOutstanding(), 0);
  EXPECT_EQ(asyncRegistry().findById(id), worker);  // a long idle wait: still there
}

TEST_F(WorkerThreadTest, JobsSubmittedWhileOneRunsRunAfterItInOrder) {
  auto* worker = new CountedWorker(player, WorkerThread::kDefaultIdleWaitMs, &deleted);
  std::atomic<bool> go{false};
  ASSERT_TRUE(submitHeldJob(worker, 1, go));
  for (int tag = 2; tag <= 4; ++tag) ASSERT_TRUE(worker->submit(new LoggedJob(log, tag)));
  go = true;
  ASSERT_TRUE(drainUntil([&] { return log.completed.size() == 4; }));
  EXPECT_EQ(log.ran, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(log.completed, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_TRUE(log.cancelled.empty());
}

// The player's shared queue is one queue while it lives; once it stopped idle, the next use makes another.
TEST_F(WorkerThreadTest, TheSharedQueueIsMadeAgainAfterItStopsIdle) {
  player->sharedWorkQueueIdleWaitMs = 10;
  WorkerThread* first = player->sharedWorkQueue();
  const int64_t id = first->id;
  EXPECT_EQ(player->sharedWorkQueue(), first);
  ASSERT_TRUE(first->submit(new LoggedJob(log, 1)));
  ASSERT_TRUE(drainUntil([&] { return asyncRegistry().findById(id) == nullptr; }));
  EXPECT_EQ(log.completed, (std::vector<int>{1}));
  WorkerThread* next = player->sharedWorkQueue();
  EXPECT_NE(next->id, id);
  EXPECT_EQ(player->sharedWorkQueue(), next);
  ASSERT_TRUE(next->submit(new LoggedJob(log, 2)));
  ASSERT_TRUE(drainUntil([&] { return log.completed.size() == 2; }));
  EXPECT_EQ(log.ran, (std::vector<int>{1, 2}));
}

TEST_F(WorkerThreadTest, AnIdleWorkerIsStoppedOnlyWhenNoCompletionIsOutstanding) {
  auto* worker = new CountedWorker(player, 10, &deleted);
  const int64_t id = worker->id;
  ASSERT_TRUE(worker->submit(new LoggedJob(log, 1)));
  ASSERT_TRUE(waitFor([&] { return worker->completionsOutstanding() == 1; }));
  // Many idle waits pass while the completion waits for the player: no notice joins it.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_GT(worker->idleCalls.load(), 1);
  EXPECT_EQ(queuedMessages(), 1);
  ASSERT_TRUE(drainUntil([&] { return asyncRegistry().findById(id) == nullptr; }));
  EXPECT_EQ(log.completed, (std::vector<int>{1}));
  EXPECT_FALSE(worker->threadRunning());
  asyncRegistry().purge(player);
  EXPECT_EQ(deleted.load(), 1);

  // The owner's next job gets a new worker.
  auto* next = new CountedWorker(player, 10, &deleted);
  EXPECT_NE(next->id, id);
  ASSERT_TRUE(next->submit(new LoggedJob(log, 2)));
  ASSERT_TRUE(drainUntil([&] { return log.completed.size() == 2; }));
  EXPECT_EQ(log.completed, (std::vector<int>{1, 2}));
}

TEST_F(WorkerThreadTest, AStopReleasesTheQueuedJobsUnrunAndRefusesNewOnes) {
  auto* worker = new CountedWorker(player, WorkerThread::kDefaultIdleWaitMs, &deleted);
  std::atomic<bool> go{false};
  ASSERT_TRUE(submitHeldJob(worker, 1, go));
  ASSERT_TRUE(worker->submit(new LoggedJob(log, 2)));
  ASSERT_TRUE(worker->submit(new LoggedJob(log, 3)));
  std::thread stopper([&] { worker->stop(); });
  ASSERT_TRUE(waitFor([&] { return worker->stopRequested(); }));
  go = true;
  stopper.join();
  EXPECT_FALSE(worker->threadRunning());
  EXPECT_EQ(log.ran, (std::vector<int>{1}));
  EXPECT_EQ(log.cancelled, (std::vector<int>{1, 2, 3})) << "the running job, then the queued ones in order";
  EXPECT_GE(log.released.load(), 2);
  EXPECT_FALSE(worker->submit(new LoggedJob(log, 4)));
  EXPECT_EQ(log.ran, (std::vector<int>{1}));
  worker->cancelAndRelease();
}

TEST_F(WorkerThreadTest, ACompletionForACancelledWorkerIsDeletedUnrun) {
  auto* worker = new CountedWorker(player, WorkerThread::kDefaultIdleWaitMs, &deleted);
  ASSERT_TRUE(worker->submit(new LoggedJob(log, 1)));
  ASSERT_TRUE(waitFor([&] { return worker->completionsOutstanding() == 1; }));
  worker->cancelAndRelease();
  ASSERT_TRUE(waitFor([&] { return worker->threadDone.load(); }));
  player->drainAsyncMessages(1000);
  EXPECT_EQ(log.ran, (std::vector<int>{1}));
  EXPECT_TRUE(log.completed.empty());
  EXPECT_EQ(log.released.load(), 1);
  asyncRegistry().purge(player);
  EXPECT_EQ(deleted.load(), 1);
}

}  // namespace
}  // namespace tarro::testing
