// The one place that lists the records a movie's stub may name, in the order the stub lookup scans them.
#include "game/compiled_libraries.h"

#include <iterator>

#include "game_block/game_block_natives.h"
#include "gamecenter/gamecenter_achievement_event_natives.h"
#include "gamecenter/gamecenter_achievement_natives.h"
#include "gamecenter/gamecenter_authentication_event_natives.h"
#include "gamecenter/gamecenter_controller_natives.h"
#include "gamecenter/gamecenter_error_natives.h"
#include "gamecenter/gamecenter_event_natives.h"
#include "gamecenter/gamecenter_friend_event_natives.h"
#include "gamecenter/gamecenter_leaderboard_event_natives.h"
#include "gamecenter/gamecenter_leaderboard_player_scope_natives.h"
#include "gamecenter/gamecenter_leaderboard_time_scope_natives.h"
#include "gamecenter/gamecenter_match_event_natives.h"
#include "gamecenter/gamecenter_match_invite_natives.h"
#include "gamecenter/gamecenter_native_events_natives.h"
#include "gamecenter/gamecenter_native_methods_natives.h"
#include "gamecenter/gamecenter_player_natives.h"
#include "gamecenter/gamecenter_score_natives.h"
#include "vm/exec/abc_decoder.h"

namespace game {

namespace {

korvex::CompiledLibraryRecord* const kRecords[] = {
    &game_block::record,
    &gamecenter_controller::record,
    &gamecenter_native_methods::record,
    &gamecenter_native_events::record,
    &gamecenter_event::record,
    &gamecenter_authentication_event::record,
    &gamecenter_friend_event::record,
    &gamecenter_leaderboard_event::record,
    &gamecenter_achievement_event::record,
    &gamecenter_match_event::record,
    &gamecenter_error::record,
    &gamecenter_player::record,
    &gamecenter_score::record,
    &gamecenter_match_invite::record,
    &gamecenter_achievement::record,
    &gamecenter_leaderboard_player_scope::record,
    &gamecenter_leaderboard_time_scope::record,
};

}  // namespace

korvex::CompiledLibraryRecord* const* compiledLibraries() {
  return kRecords;
}

uint64_t compiledLibraryCount() {
  return std::size(kRecords);
}

void installCompiledLibraryList() {
  korvex::setCompiledLibraryList(kRecords, std::size(kRecords));
}

}  // namespace game
