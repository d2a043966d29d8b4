// The installed source of the running application's API version.
#include "platform/services/api_version.h"

#include <atomic>

namespace coreplayer {

namespace {
std::atomic<int32_t (*)()> gSource{nullptr};
}  // namespace

int32_t runningApiVersion() {
  int32_t (*source)() = gSource.load();
  return source ? source() : kNewestApiVersion;
}

void setRunningApiVersionSource(int32_t (*source)()) {
  gSource.store(source);
}

}  // namespace coreplayer
