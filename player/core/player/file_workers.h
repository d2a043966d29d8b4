// PlayerFileWorkers: what the file-reference workers ask of their player (file_reference_core.h), given by
// the player: the count of running file workers with the resume of a paused player, the player's thread
// list, and a file manager made from the player's for each worker.
#pragma once

#include <memory>

#include "player/core/file/file_reference_core.h"

namespace coreplayer {

class CorePlayer;

class PlayerFileWorkers : public FileWorkerHost {
 public:
  explicit PlayerFileWorkers(CorePlayer* player) : player_(player) {}
  void workerStarted() override;
  void workerEnded() override;
  host::ThreadList* threadList() override;
  std::unique_ptr<host::CTFileManager> fileManager() override;

 private:
  CorePlayer* player_;
};

}  // namespace coreplayer
