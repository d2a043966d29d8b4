// The out-of-line half of the spin lock: giving the processor away when spinning has not helped.
#include "platform/host/spin_lock.h"

#include "platform/host/thread_util.h"

namespace host {

void SpinLock::yield() {
  yieldThread();
}

}  // namespace host
