#include "platform/ios/player/async_message_relay.h"

#include <utility>

#include "player/core/player/core_player.h"
#include "vm/gc/enter_frame.h"

namespace ios {

AsyncMessageRelay::AsyncMessageRelay(std::function<coreplayer::CorePlayer*()> player, host::RunLoop& mainLoop)
    : state_(std::make_shared<State>()), mainLoop_(mainLoop) {
  state_->player = std::move(player);
}

AsyncMessageRelay::~AsyncMessageRelay() {
  state_->alive.store(false, std::memory_order_release);
}

bool AsyncMessageRelay::pending() const {
  return state_->pending.load(std::memory_order_acquire);
}

void AsyncMessageRelay::notifyASyncMessages() {
  if (state_->pending.exchange(true, std::memory_order_acq_rel)) return;
  std::shared_ptr<State> state = state_;
  mainLoop_.post([state] { drain(*state); });
}

void AsyncMessageRelay::processASyncMessages() {
  drain(*state_);
}

int32_t AsyncMessageRelay::drainBudgetMs(const coreplayer::CorePlayer& player) {
  return int32_t(player.frameInterval() / 0.33);
}

void AsyncMessageRelay::drain(State& state) {
  if (!state.alive.load(std::memory_order_acquire)) return;
  // Cleared before the pass, so that no way out of it (a refused entry, an abort) leaves it set, and a
  // wake-up that comes while the pass runs (one that stopped at its budget asks again) queues the next one.
  state.pending.store(false, std::memory_order_release);
  coreplayer::CorePlayer* player = state.player ? state.player() : nullptr;
  if (!player) return;
  const int32_t budget = drainBudgetMs(*player);
  QZgc::runEntry([player, budget] { player->processAsyncMessages(budget); });
}

}  // namespace ios
