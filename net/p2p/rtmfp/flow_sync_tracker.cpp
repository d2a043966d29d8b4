#include "net/p2p/rtmfp/flow_sync_tracker.h"

namespace rtmfp {

namespace {

class FlowHold : public RefObject {
 public:
  explicit FlowHold(ReceiveFlow* flow) : flow_(flow), savedOrder_(flow->receiveOrder()) {
    flow_->retain();
    if (savedOrder_ == ReceiveFlow::kSequence) flow_->setReceiveOrder(ReceiveFlow::kHold);
  }
  // Releasing the hold gives the flow back its order, unless something else moved it out of holding.
  ~FlowHold() override {
    if (flow_->receiveOrder() == ReceiveFlow::kHold) flow_->setReceiveOrder(savedOrder_);
    flow_->release();
  }

 private:
  ReceiveFlow* flow_;
  ReceiveFlow::Order savedOrder_;
};

}  // namespace

class FlowSyncTracker::Entry : public RefObject {
 public:
  Entry(FlowSyncTracker* tracker, uint64_t syncId, int32_t expected)
      : tracker(tracker), syncId(syncId), expected(expected), holds(retainRef, releaseObject) {}
  ~Entry() override {
    if (timer) timer->cancel();
  }
  FlowSyncTracker* tracker;
  uint64_t syncId;
  int32_t expected;
  HandleList holds;
  CallbackTimer* timer = nullptr;
};

FlowSyncTracker::FlowSyncTracker(TimerList* timers) : timers_(timers), order_(retainRef, releaseObject) {}

FlowSyncTracker::~FlowSyncTracker() {
  while (order_.count()) finish(static_cast<Entry*>(order_.first()));
}

bool FlowSyncTracker::add(ReceiveFlow* flow, uint64_t syncId, int32_t expected) {
  if (!flow) return false;
  auto* entry = static_cast<Entry*>(entries_.find(syncId));
  if (!entry) {
    if (order_.count() >= kMaxEntries) finish(static_cast<Entry*>(order_.first()));
    entry = new Entry(this, syncId, expected);
    const bool stored = entries_.set(syncId, entry) && order_.append(entry) > 0;
    entry->release();
    if (!stored) {
      entries_.remove(syncId);
      return false;
    }
    entry->timer = timers_->startCallbackTimer(kEntryLifetimeMs, 0, onEntryTimer, entry, false);
  }
  auto* hold = new FlowHold(flow);
  const bool kept = entry->holds.append(hold) > 0;
  hold->release();
  if (!kept) {
    finish(entry);
    return false;
  }
  if (entry->holds.count() >= entry->expected) finish(entry);
  return true;
}

void FlowSyncTracker::onEntryTimer(CallbackTimer*, uint32_t, RefObject* object) {
  auto* entry = static_cast<Entry*>(object);
  entry->timer = nullptr;
  entry->tracker->finish(entry);
}

void FlowSyncTracker::finish(Entry* entry) {
  entry->retain();
  if (entry->timer) entry->timer->cancel();
  entry->timer = nullptr;
  entry->holds.clear();
  if (entries_.find(entry->syncId) == entry) entries_.remove(entry->syncId);
  const int32_t h = order_.find(entry);
  if (h > 0) order_.remove(h);
  entry->release();
}

}  // namespace rtmfp
