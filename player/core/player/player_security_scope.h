// The player's current security context switched for a scope: restored on every exit, also when a script
// error (a C++ exception) unwinds through it. Main thread only, inside the player's entry.
#pragma once

namespace QZgc {
class GCObject;
}

namespace coreplayer {

class CorePlayer;

class PlayerSecurityContextScope {
 public:
  PlayerSecurityContextScope(CorePlayer* player, QZgc::GCObject* context);
  ~PlayerSecurityContextScope();
  PlayerSecurityContextScope(const PlayerSecurityContextScope&) = delete;
  PlayerSecurityContextScope& operator=(const PlayerSecurityContextScope&) = delete;

 private:
  CorePlayer* player_;
  QZgc::GCObject* saved_;
};

}  // namespace coreplayer
