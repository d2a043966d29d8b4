// `FlowSyncTracker`: holds back the receive flows of one stream until every flow named by a sync marker has
// reported it, so that what was sent on the different flows before the marker is delivered first. A marker
// names its sync identifier and how many flows carry it; each report holds its flow (in the holding order,
// unless the flow was in another order than sequence order) until the count is reached. A marker that never
// completes releases its flows after kEntryLifetimeMs, and at most kMaxEntries markers are open at once (the
// oldest is released first), so a sender cannot hold a stream's flows for good.
#pragma once

#include <cstdint>

#include "net/p2p/rtmfp/handle_list.h"
#include "net/p2p/rtmfp/receive_flow.h"
#include "net/p2p/rtmfp/ref_object.h"
#include "net/p2p/rtmfp/sorted_set.h"
#include "net/p2p/rtmfp/timer.h"

namespace rtmfp {

class FlowSyncTracker : public RefObject {
 public:
  static constexpr uint32_t kEntryLifetimeMs = 10000;
  static constexpr int32_t kMaxEntries = 16;

  // The timers of the tracker's entries run on `timers` (borrowed; it outlives the tracker).
  explicit FlowSyncTracker(TimerList* timers);
  ~FlowSyncTracker() override;

  // The flow reported the marker `syncId` of `expected` flows; false when the flow or the entry could not be
  // kept (the entry's flows are then released).
  bool add(ReceiveFlow* flow, uint64_t syncId, int32_t expected);
  int32_t openEntries() const { return order_.count(); }
  bool hasEntry(uint64_t syncId) const { return entries_.find(syncId) != nullptr; }

 private:
  class Entry;
  static void onEntryTimer(CallbackTimer* timer, uint32_t now, RefObject* entry);
  // Releases the entry's holds and forgets it.
  void finish(Entry* entry);

  TimerList* timers_;
  IntKeyMap entries_;
  // The open entries, oldest first.
  HandleList order_;
};

}  // namespace rtmfp
