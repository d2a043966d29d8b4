// The player's side of the file workers (the load and save workers of file references): their count, the
// resume a worker asks for when it starts while the player is paused, and the host the workers see, with
// the player's thread list and a file manager of their own made from the player's.
#include "player/core/player/file_workers.h"

#include "platform/host/files/file_manager.h"
#include "player/core/player/core_player.h"

namespace coreplayer {

void CorePlayer::fileWorkerStarted() {
  runningFileWorkers_.fetch_add(1, std::memory_order_acq_rel);
  if (!soundPaused_.load(std::memory_order_acquire)) return;
  resumeFromPauseRequested_.store(true, std::memory_order_release);
  wakeMainThread();
}

void CorePlayer::fileWorkerEnded() {
  runningFileWorkers_.fetch_sub(1, std::memory_order_acq_rel);
}

void PlayerFileWorkers::workerStarted() {
  player_->fileWorkerStarted();
}

void PlayerFileWorkers::workerEnded() {
  player_->fileWorkerEnded();
}

host::ThreadList* PlayerFileWorkers::threadList() {
  return &player_->threads;
}

std::unique_ptr<host::CTFileManager> PlayerFileWorkers::fileManager() {
  host::CTFileManager* files = player_->fileManager();
  return files ? files->makeThreadManager() : nullptr;
}

}  // namespace coreplayer
