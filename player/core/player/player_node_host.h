// The core player as the host of its display nodes: the node code asks it for the content version, the
// matrix form, the main window, whether the player shuts down or quits, and the drag it ends when the
// dragged node goes. One is attached to the player's collector while the player lives.
#pragma once

#include "player/movie/node/node_host.h"

namespace coreplayer {

class CorePlayer;

class PlayerNodeHost : public NodeHost {
 public:
  PlayerNodeHost(CorePlayer* player, QZgc::GC* gc) : NodeHost(gc), player_(player) {}

  int32_t contentVersion() const override;
  int32_t maxSwfVersion() const override;
  bool isShuttingDown() const override;
  bool hasQuitRequest() const override;
  NodeWindow* mainWindow() const override;
  SObject* dragTarget() const override;
  void endDrag() override;

 private:
  CorePlayer* player_;
};

}  // namespace coreplayer
