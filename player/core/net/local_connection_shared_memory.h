// SharedMemoryLocalConnection: the platform side of the local-connection segment on this system. It opens the
// user's named segment and semaphore (owner-only, named with the user id; platform/host/ipc) and supplies the
// lock, the machine-wide clock and the message time-out to the LocalConnectionSegment protocol it owns.
#pragma once

#include <string>

#include "platform/host/ipc/shared_segment.h"
#include "player/core/net/local_connection_segment.h"

namespace coreplayer {

class SharedMemoryLocalConnection : public LocalConnectionPlatform {
 public:
  static constexpr const char* kDefaultName = "vexil-localconnection";
  static constexpr int32_t kLockWaitMs = 1000;
  static constexpr int32_t kMessageTimeout = 300;  // milliseconds of the shared clock

  SharedMemoryLocalConnection() : segment_(this) {}
  ~SharedMemoryLocalConnection() override { close(); }

  // Opens (creating and initialising when it is new) the segment under `baseName`.
  bool open(const std::string& baseName = kDefaultName);
  void close();
  LocalConnectionSegment& segment() { return segment_; }

  bool lock() override { return shared_.lock(kLockWaitMs); }
  void unlock() override { shared_.unlock(); }
  int32_t clock() override { return host::systemMonotonicMilliseconds(); }
  int32_t timeout() override { return kMessageTimeout; }

 private:
  host::SharedSegment shared_;
  LocalConnectionSegment segment_;
};

}  // namespace coreplayer
