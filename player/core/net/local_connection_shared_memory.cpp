// Joining the user's local-connection segment: whoever creates it initialises it; a segment found without its
// ready marker (its creator stopped before initialising) is initialised by the process that finds it.
#include "player/core/net/local_connection_shared_memory.h"

namespace coreplayer {

bool SharedMemoryLocalConnection::open(const std::string& baseName) {
  close();
  if (!shared_.open(baseName, LocalConnectionSegment::kSegmentSize)) return false;
  if (!lock()) {
    close();
    return false;
  }
  bool ok = segment_.attach(shared_.data(), shared_.created());
  if (ok && !segment_.isReady()) ok = segment_.attach(shared_.data(), true);
  unlock();
  if (!ok) close();
  return ok;
}

void SharedMemoryLocalConnection::close() {
  if (shared_.data()) segment_.attach(nullptr, false);
  shared_.close();
}

}  // namespace coreplayer
