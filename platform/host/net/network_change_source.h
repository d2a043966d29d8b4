// The platform's notice that the device's network changed. On Linux it is a netlink socket subscribed to the
// kernel's link and address groups, read on the run loop that started it; every message batch that names a
// change is one notice. Headless runs and tests use the headless form instead, whose notices come only when
// `reportHeadlessNetworkChange` is called, so a run on the virtual clock never depends on the host's network.
#pragma once

#include <functional>
#include <memory>

namespace host {
class RunLoop;
}

namespace host::net {

class NetworkChangeSource {
 public:
  virtual ~NetworkChangeSource() = default;
  // Begins watching on `loop`: `changed` runs there for each change until the source goes. False when the
  // platform refused (the source then reports nothing).
  virtual bool start(RunLoop& loop, std::function<void()> changed) = 0;

  // The source of this process: the netlink one, or the headless one after `useHeadlessNetworkChanges`.
  static std::unique_ptr<NetworkChangeSource> create();
};

// From here on the process's sources are headless (set before any is made).
void useHeadlessNetworkChanges(bool headless);
// Every started headless source reports one change, on its own loop's next turn; the number told.
int reportHeadlessNetworkChange();

}  // namespace host::net
