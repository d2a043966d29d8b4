// WorkerPlayer: the player of a script worker. The platform player makes one on the worker's thread
// (`CTPlayer::createWorkerPlayer`), with a collector of its own, as a child of the player family's root; it
// has no view: its component factory makes the worker's stage hooks (a stage that cannot change its display)
// and nothing else of the platform's. Its asynchronous messages are drained on its own thread's run loop,
// the one the worker runs, and its console lines go where the platform player's go.
#pragma once

#include <string>

#include "platform/host/runloop/run_loop.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_parts.h"

namespace ios {

class WorkerPlayer final : public coreplayer::CorePlayer {
 public:
  // On the worker's thread, whose run loop becomes the player's. `descriptor` is the root player's (read
  // only).
  WorkerPlayer(coreplayer::PlatformGlobalsPtr globals, QZgc::GC* gc, coreplayer::CorePlayer* root,
               const coreplayer::ApplicationDescriptor* descriptor);

  const coreplayer::ApplicationDescriptor* applicationDescriptor() override { return descriptor_; }
  // Any thread: the worker's run loop drains the messages on its next turn.
  void wakeMainThread() override;
  void writeLog(const std::string& line) override;

 private:
  host::RunLoop* loop_;
  const coreplayer::ApplicationDescriptor* descriptor_;
};

// The worker's component factory: the worker variant of the stage hooks.
class WorkerComponentFactory final : public coreplayer::ComponentFactory {
 public:
  explicit WorkerComponentFactory(coreplayer::CorePlayer* player) : player_(player) {}
  coreplayer::PlatformStageServices* makeStageServices(coreplayer::DisplayListPart* window,
                                                       korvex::Toplevel* toplevel) override;
  // A worker's datagram sockets are the main player's kind.
  std::unique_ptr<coreplayer::DatagramTransport> makeDatagramSocketPeer(
      coreplayer::CorePlayer* player) override;
  std::unique_ptr<coreplayer::ListeningTransport> makeListeningTransport(
      coreplayer::CorePlayer* player) override;
  // A worker knows no camera.
  std::unique_ptr<coreplayer::CameraClassImpl> makeCameraPeer(korvex::ClassClosure* owner) override;

 private:
  coreplayer::CorePlayer* player_;
};

}  // namespace ios
