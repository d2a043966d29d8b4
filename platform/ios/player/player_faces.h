// What the platform player asks of its neighbours in the shell, each seen through a small abstract face:
// the stage view that shows the stage (CTStageView implements `PlayerStageView`), the application delegate
// (CTAppController implements `PlayerAppDelegate` and registers itself as the shared one), and the view
// layer's part of attaching a stage view (the core View, its window glue and its platform client), which the
// view layer installs once with `setViewAttachment`.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace ios {

class CTPlayer;

class PlayerStageView {
 public:
  virtual ~PlayerStageView() = default;
  // Sent once, on the first play step after the view was attached.
  virtual void didLoad() = 0;
  // The root movie's frame size in pixels, after a load.
  virtual void setContentSize(int32_t width, int32_t height) = 0;
};

class PlayerAppDelegate {
 public:
  virtual ~PlayerAppDelegate() = default;
  // Each play step asks whether the proximity sensor was uncovered.
  virtual void checkProximityState() {}
  // Any thread: drain the player's asynchronous messages on the main thread (at most one drain pending).
  virtual void notifyASyncMessages() = 0;
  // The background task the application runs in the background while background tasks are enabled.
  virtual bool isBackgroundTaskRunning() const { return false; }
  virtual void endBackgroundTask() {}

  // The shared application's delegate, or null before one registered. Read from any thread.
  static PlayerAppDelegate* shared();
  static void setShared(PlayerAppDelegate* delegate);
};

// What the view layer made for an attached stage view (the core View, its window glue and its client). The
// player keeps it and destroys it inside its close, before the core player's teardown, or when it goes.
class StageViewBinding {
 public:
  virtual ~StageViewBinding() = default;
};

// The view layer's half of `CTPlayer::attachStageView`: makes the core View for the player's main display
// list, the native window glue (given the stage view's window) and the view's platform client over the
// stage view, and shows the glue; null when it made nothing.
using ViewAttachment =
    std::function<std::unique_ptr<StageViewBinding>(CTPlayer& player, PlayerStageView& view)>;
void setViewAttachment(ViewAttachment attachment);
const ViewAttachment& viewAttachment();

}  // namespace ios
