// The strict-mode scope: saving the player's two movies through counted handles and putting them back.
#include "player/core/player/strict_mode.h"

#include "player/core/player/core_player.h"
#include "player/movie/swf/swf_data_ref.h"
#include "player/movie/timeline/action_list.h"
#include "player/movie/timeline/array_list.h"
#include "player/movie/timeline/script_player.h"
#include "player/movie/timeline/script_thread.h"

namespace coreplayer {

namespace {

ScriptPlayerHandle* handleOf(ScriptPlayer* movie) {
  return movie ? movie->getHandle()->retain() : nullptr;
}

// Strictly inside: a pointer at the very start or end of the data is not the movie's code.
bool holdsCode(const ScriptPlayer* movie, const uint8_t* code) {
  const SwfDataRef* data = movie ? movie->buffer() : nullptr;
  if (!data || !data->data || data->length <= 0) return false;
  return data->data < code && code < data->data + data->length;
}

}  // namespace

ScriptPlayer* findMovieContaining(CorePlayer* player, const ActionEntry* action) {
  if (player->codeMovieLookupDisabled || !action || !action->codeData || !action->codeData->data)
    return nullptr;
  const SwfDataRef* block = action->codeData;
  if (action->position < 0 || action->position >= block->length) return nullptr;
  const uint8_t* code = block->data + action->position;
  if (holdsCode(player->versionMovie, code)) return player->versionMovie;
  ScriptThread* timeline = action->target.get();
  ScriptPlayer* timelineRoot = timeline ? timeline->rootMovie.get() : nullptr;
  if (holdsCode(timelineRoot, code)) return timelineRoot;
  for (ScriptPlayer* m = player->rootMovie(); m; m = m->nextLevel.get()) {
    if (holdsCode(m, code)) return m;
  }
  return nullptr;
}

void StrictModeManager::save() {
  savedCurrent_ = handleOf(player_->versionMovie);
  savedCode_ = handleOf(player_->strictModeMovie);
  entered_ = true;
}

void StrictModeManager::enter(ScriptPlayer* movie) {
  // A second enter without an exit would leak the first saved handles: put them back first.
  exit();
  save();
  player_->versionMovie = movie;
  player_->strictModeMovie = movie;
}

void StrictModeManager::enterForCode(ScriptPlayer* target, const ActionEntry* action) {
  if (entered_) return;
  ScriptPlayer* code = findMovieContaining(player_, action);
  save();
  player_->strictModeMovie = code;
  player_->versionMovie = target;
}

void StrictModeManager::exit() {
  if (!entered_) return;
  entered_ = false;
  ScriptPlayer* current = savedCurrent_ ? savedCurrent_->movie : nullptr;
  player_->versionMovie = current ? current : player_->rootMovie();
  ScriptPlayerHandle::release(savedCurrent_);
  savedCurrent_ = nullptr;
  player_->strictModeMovie = savedCode_ ? savedCode_->movie : nullptr;
  ScriptPlayerHandle::release(savedCode_);
  savedCode_ = nullptr;
  player_->scriptVersionIndex = -1;
}

}  // namespace coreplayer
