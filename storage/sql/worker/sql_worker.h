// The worker of an asynchronous connection: the generic worker queue (one thread, jobs first in, first out,
// completions on the player's thread in order, stopped when idle) with what a connection adds: the handle
// of the database it has open, the cancel flag that its operations read, and the one pending cancel,
// which the thread carries out once its queue is empty (statements reset, an open transaction rolled back)
// and reports back. An idle stop leaves the handle with the connection; any other stop closes it.
#pragma once

#include <cstdint>
#include <memory>

#include "player/core/player/worker_thread.h"
#include "player/core/util/scoped_lock.h"

struct sqlite3;

namespace coreplayer::storage {

// A connection's cancel, made on the player's thread.
class SqlCancelRequest {
 public:
  virtual ~SqlCancelRequest() = default;
  // On the worker, before the rollback: the connection's statements let go of their engine state.
  virtual void resetStatements() = 0;
  // On the player's thread: the cancel is over (the worker's flag is already clear); reports "CANCEL".
  virtual void complete() = 0;
};

class SqlWorker : public WorkerThread {
 public:
  explicit SqlWorker(CorePlayer* player, uint32_t idleWaitMs = kDefaultIdleWaitMs);
  ~SqlWorker() override;

  // Read by operations on the worker between their steps.
  bool cancelFlag() const;
  // Player's thread. When no cancel is under way the request becomes the pending one; the flag is set in
  // any case, and the thread is woken when its queue is empty. A request that finds another under way is
  // dropped unreported.
  void startCancel(std::unique_ptr<SqlCancelRequest> request);

  sqlite3* currentHandle() const;
  void setCurrentHandle(sqlite3* db);

  // The generic stop, then the current handle's close unless the worker stopped idle.
  void stop() override;

 protected:
  void idle() override;

 private:
  class CancelMessage;
  void closeCurrentHandle();

  mutable PlatformCriticalSection lock_;
  std::unique_ptr<SqlCancelRequest> pendingCancel_;  // guarded by lock_
  bool cancelFlag_ = false;                          // guarded by lock_
  sqlite3* currentHandle_ = nullptr;                 // guarded by lock_
};

}  // namespace coreplayer::storage
