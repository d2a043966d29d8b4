// The network monitor: how the runtime learns that the device's network changed and asks whether an
// address is on the local network. The platform shell derives its monitor from this one; the player keeps
// it as its NetMonitor part. A change enters the player through the entry guard (a thread already inside
// the player drops it) and tells the application's script object, then each live network connection; a
// player whose close was requested is closed instead, and nobody is told.
#pragma once

#include <functional>

#include "player/core/player/player_parts.h"

namespace coreplayer {

class CorePlayer;
struct IpAddress;

class NetworkMonitor : public NetMonitor {
 public:
  // Who hears of a change, inside the player: the application object ("networkChange") and the
  // connections with a transport. The natives and the connection layer install them.
  struct Listeners {
    std::function<void(CorePlayer&)> application;
    std::function<void(CorePlayer&)> connections;
  };

  explicit NetworkMonitor(CorePlayer* player) : player_(player) {}
  ~NetworkMonitor() override { player_ = nullptr; }

  // Whether the address is on the local network (this platform's monitor answers false).
  virtual bool isLocalAddress(const IpAddress& address) { return false; }
  // Begins watching; true when the platform accepted it.
  virtual bool start() { return false; }
  // The first "networkChange" listener of the application starts watching; later ones find it started.
  // True once the monitor watches.
  bool startOnce() {
    if (!started_) started_ = start();
    return started_;
  }

  // The platform's change callback.
  void onNetworkChange();

  void setListeners(Listeners listeners) { listeners_ = std::move(listeners); }
  CorePlayer* player() const { return player_; }

 private:
  CorePlayer* player_;
  Listeners listeners_;
  bool started_ = false;
};

}  // namespace coreplayer
