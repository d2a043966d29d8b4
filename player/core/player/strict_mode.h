// StrictModeManager: the scope around a run of first-engine actions (or a property read) that switches the
// player's current movie (whose file version governs name lookup, `CorePlayer::versionMovie`) and the movie
// of the running action code (`CorePlayer::strictModeMovie`), and restores both when it exits. The saved
// movies are held through their counted handles, so a movie that goes away meanwhile is not touched: the
// current movie then falls back to the root movie. `StrictModeScope` exits on every way out, exceptions
// included.
#pragma once

#include <cstdint>

#include "player/core/player/player_parts.h"

namespace coreplayer {

class ActionEntry;
class CorePlayer;
class ScriptPlayer;
struct ScriptPlayerHandle;

class StrictModeManager : public PlayerPart {
 public:
  explicit StrictModeManager(CorePlayer* player) : player_(player) {}
  ~StrictModeManager() override { exit(); }

  // Saves both movies and makes `movie` the current and the code movie.
  void enter(ScriptPlayer* movie);
  // Once entered, nothing. Otherwise saves both movies, makes the movie whose data holds the action's code
  // the code movie (none when no movie holds it) and `target` the current movie.
  void enterForCode(ScriptPlayer* target, const ActionEntry* action);
  // When entered: both movies come back (the root movie when the saved current movie is gone), the handles
  // are released and the player's cached script-version index is forgotten.
  void exit();
  bool entered() const { return entered_; }

 private:
  void save();

  CorePlayer* player_;
  ScriptPlayerHandle* savedCurrent_ = nullptr;
  ScriptPlayerHandle* savedCode_ = nullptr;
  bool entered_ = false;
};

// The movie whose loaded data holds the action's code strictly inside it, looked for in the player's
// current movie, the root movie of the action's timeline and the player's levels in order; null when the
// player disables the lookup, the action has no code, or no movie holds it.
ScriptPlayer* findMovieContaining(CorePlayer* player, const ActionEntry* action);

// Enters on construction and exits on every way out of the scope.
class StrictModeScope {
 public:
  StrictModeScope(StrictModeManager& manager, ScriptPlayer* movie) : manager_(manager) {
    manager_.enter(movie);
  }
  ~StrictModeScope() { manager_.exit(); }
  StrictModeScope(const StrictModeScope&) = delete;
  StrictModeScope& operator=(const StrictModeScope&) = delete;

 private:
  StrictModeManager& manager_;
};

}  // namespace coreplayer
