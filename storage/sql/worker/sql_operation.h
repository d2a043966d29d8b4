// One request of a connection or statement: built on the player's thread, executed once (inline on that
// thread for a synchronous connection, or as a job of the connection's worker), and finished once on the
// player's thread, where the script side reports its outcome. Detaching (its owner's end) waits for a
// running execution under the operation's lock; a detached operation is skipped by the worker and
// finishes without reporting. The engine's failure detail is taken while the handle still holds it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "player/core/player/worker_thread.h"
#include "player/core/util/scoped_lock.h"
#include "storage/sql/sql_detail.h"

struct sqlite3;

namespace coreplayer::storage {

class SqlWorker;

inline constexpr int32_t kSqlDetailNotOpen = 1002;
inline constexpr const char* kSqlNotOpenText = "Database must be open to perform this operation.";

class SqlOperation : public WorkerJob {
 public:
  // `engineHandle`: the connection's handle when the request was made (null when it had none).
  SqlOperation(const char* operationName, sqlite3* engineHandle);
  ~SqlOperation() override;

  // With a worker the operation is queued on it (false, with the operation released, once the worker
  // stops); without one it runs inline at once with the address of the connection's handle field, is
  // finished and released. A script exception from the finish still releases it.
  static bool submit(SqlOperation* operation, SqlWorker* worker, sqlite3** handleField);

  void run() final;
  void complete() final;

  // Any thread: from now on nothing of the owner is touched; waits while the operation executes.
  void detach();
  bool isDetached() const;

  // The execution: the base runs `sqlText` as one statement on the handle, which the open and close
  // operations replace. `handleField` is the connection's field inline and the operation's own on the
  // worker, so that the worker never writes the connection.
  virtual int execute(sqlite3** handleField);
  // True once the worker's cancel flag was seen (and from then on); inline operations are never cancelled
  // this way. Statement operations add their statement's own cancel.
  virtual bool isCancelled();
  // Player's thread, once, for an operation still attached: the report of `result` and `detail`.
  virtual void finish() = 0;
  // Player's thread, instead of finish, for an operation that was detached: what it still owns goes.
  virtual void abandon() {}

  const char* const operationName;
  sqlite3* const engineHandle;
  std::string sqlText;
  bool collectEngineDetail = true;
  int result = 0;
  SqlDetail detail;  // detailId -1 when none
  SqlWorker* worker() const { return worker_; }
  bool ranInline() const { return runInline_; }
  // The handle an execution on the worker left (the open operation's new one).
  sqlite3* workerHandle() const { return workerHandle_; }

 protected:
  // During the execution: `deliver` runs on the player's thread, before this operation's finish and in the
  // order of the calls (inline at once; on the worker through the player's message queue), and not at
  // all once the operation is detached or its worker is gone.
  void onPlayersThread(std::function<void()> deliver);

 private:
  class Delivery;
  void executeLocked(sqlite3** handleField);

  SqlWorker* worker_ = nullptr;
  bool runInline_ = false;
  bool cancelSeen_ = false;
  bool detached_ = false;  // guarded by lock_
  sqlite3* workerHandle_ = nullptr;
  mutable PlatformCriticalSection lock_;
};

// The engine's message for a failed result, when the layers above set no detail of their own, with the
// detail id of that message (assignSqlEngineDetailId).
void collectSqlEngineDetail(sqlite3* db, int result, SqlDetail* detail);

}  // namespace coreplayer::storage
