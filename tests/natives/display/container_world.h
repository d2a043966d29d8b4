// The containers' tests' world: the natives' shared world (tests/natives/support) on the real parts, whose
// root movie is a small movie played as the player plays one, on the main display list under the Stage
// object the player made for the list's root. Its timeline places, under the movie's
// root clip: "a" and "b" (clips that each hold a shape "leaf" 10.5 pixels wide at the origin), "c" and a
// second "c" (empty clips); every object gets the movie's security context. The test's security service
// answers the access results it is told, and the natives run with the movie's code context, as the movie's
// code would call them.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "natives/display/container_object.h"
#include "natives/display/display_bridge.h"
#include "player/core/player/player_parts.h"
#include "player/movie/timeline/script_player.h"
#include "tests/natives/support/natives_world.h"

namespace coreplayer {
class StageObject;
}  // namespace coreplayer

namespace natives_testing {

// Access results by (caller, target) context; the same context, and pairs not listed, as by default.
class TableSecurity : public coreplayer::SecurityAccess {
 public:
  int32_t getAccessResult(const QZgc::GCObject* caller, const QZgc::GCObject* target) const override {
    auto it = results.find({caller, target});
    return it != results.end() ? it->second : coreplayer::SecurityAccess::getAccessResult(caller, target);
  }
  std::map<std::pair<const QZgc::GCObject*, const QZgc::GCObject*>, int32_t> results;
};

// The display natives' hooks, each movie its own security context.
class MovieContextHooks : public coreplayer::DisplayHooks {
 public:
  QZgc::GCObject* securityContextOf(coreplayer::ScriptPlayer* movie) override { return movie; }
};

class ContainerWorld : public NativesWorld {
 public:
  ContainerWorld() : NativesWorld(parts_) {}

 protected:
  void SetUp() override;

  // A display object of the tree by its path of names from the root clip ("a/leaf"); "" is the root clip.
  Atom at(const std::string& path);
  // The node of a display object.
  static coreplayer::SObject* nodeOf(Atom object);
  // The names of a container's children in list order.
  std::vector<std::string> childNames(Atom container);

  // Runs `work` with the movie's code context (as a frame script of the movie runs).
  void asMovie(const std::function<void()>& work);
  // receiver.name(args...) with the movie's code context (the context a frame script of the movie has).
  Atom callAsMovie(Atom receiver, const char* name, std::initializer_list<Atom> args = {});
  // The error id callAsMovie throws (-1 when none, see errorOf).
  int32_t errorAsMovie(Atom receiver, const char* name, std::initializer_list<Atom> args = {});

  // Listeners named `name` for each type on `target`, recording into `log`.
  void listen(Atom target, const char* name, std::initializer_list<const char*> types);
  // The log as "listener:type" entries, cleared after.
  std::vector<std::string> takeLog();

  MovieContextHooks hooks;
  coreplayer::StageObject* stage = nullptr;
  TableSecurity security;
  // The real parts, so that the main display list shows the tree (a static: the base world is built first).
  static coreplayer::PlayerParts parts_;
  // The security context of another movie, and the access result the movie's code gets towards it.
  QZgc::GCObject* otherContext = nullptr;
  void accessToOther(int32_t result) { security.results[{movie, otherContext}] = result; }
};

}  // namespace natives_testing
