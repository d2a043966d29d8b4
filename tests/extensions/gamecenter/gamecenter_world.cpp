#include "tests/extensions/gamecenter/gamecenter_world.h"

#include <iterator>

#include "extensions/gamecenter/native/extension.h"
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
#include "nativestest_movie/nativestest_movie_natives.h"
#include "platform/services/extensions/extension.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "tests/support/platform_movie.h"
#include "vm/exec/abc_decoder.h"
#include "vm/lib/array_object.h"

namespace coreplayer {

// This program links the game-center extension, as the application does.
extern const StaticExtensionSymbol StaticExtensionSymbolTable[] = {
    {"gameCenterExtInitializer", reinterpret_cast<void (*)()>(&gameCenterExtInitializer)},
    {"gameCenterExtFinalizer", reinterpret_cast<void (*)()>(&gameCenterExtFinalizer)},
    {nullptr, nullptr},
};

}  // namespace coreplayer

namespace gamecenter_testing {

namespace {

namespace natives = scripts_platform::natives;

// The probe movie's record, then the extension's blocks in the order their bases need.
korvex::CompiledLibraryRecord* const kRecords[] = {
    &nativestest_movie::record,
    &gamecenter_event::record,
    &gamecenter_authentication_event::record,
    &gamecenter_friend_event::record,
    &gamecenter_leaderboard_event::record,
    &gamecenter_achievement_event::record,
    &gamecenter_match_event::record,
    &gamecenter_error::record,
    &gamecenter_controller::record,
    &gamecenter_native_methods::record,
    &gamecenter_native_events::record,
    &gamecenter_player::record,
    &gamecenter_score::record,
    &gamecenter_match_invite::record,
    &gamecenter_achievement::record,
    &gamecenter_leaderboard_player_scope::record,
    &gamecenter_leaderboard_time_scope::record,
};

// The listener's slot, past those the tests use.
constexpr size_t kListenerSlot = 31;

}  // namespace

void GameCenterWorld::SetUp() {
  ExtensionWorld::SetUp();
  korvex::setCompiledLibraryList(kRecords, std::size(kRecords));
  auto recording = std::make_unique<RecordingService>();
  service = recording.get();
  host::gamecenter::setService(std::move(recording));
  coreplayer::setHideNexSymbolsForTesting(0);
  run([&] {
    for (size_t i = 1; i < std::size(kRecords); ++i)
      tarro::support::loadMovieBlock(core, movie, *kRecords[i]);
    coreplayer::extensionTableOf(player).add(std::make_unique<coreplayer::StaticExtension>(
        gamecenter::kExtensionId, "/ext/gameCenter", false, "libGameCenter.a", "gameCenterExtInitializer",
        "gameCenterExtFinalizer"));
    keep[kListenerSlot] = object(newListener("status"));
    actions["status"] = [this](coreplayer::EventObject* e) {
      events.push_back(text(get(e->toAtom(), "code")) + "/" + text(get(e->toAtom(), "level")));
    };
  });
}

void GameCenterWorld::TearDown() {
  coreplayer::setHideNexSymbolsForTesting(-1);
  ExtensionWorld::TearDown();
  host::gamecenter::setService(nullptr);
  service = nullptr;
}

coreplayer::ExtensionContextObject* GameCenterWorld::create(const char* type, size_t slot) {
  auto* cls = static_cast<coreplayer::ExtensionContextClass*>(
      platformClass(scripts_platform_ids::kClass_ExtensionContext));
  coreplayer::ExtensionContextObject* c = natives::ExtensionContext_static_private__createExtensionContext(
      cls, s(gamecenter::kExtensionId), s(type));
  keep[slot] = c;
  if (c)
    add(c->toAtom(), "status", handlerOf(static_cast<korvex::ScriptObject*>(keep[kListenerSlot])->toAtom()));
  return c;
}

Atom GameCenterWorld::array(std::initializer_list<Atom> elements) {
  auto* a = static_cast<korvex::ArrayObject*>(object(construct(toplevel->builtinClass(9))));
  uint32_t i = 0;
  for (Atom e : elements) a->setUintProperty(i++, e);
  return a->toAtom();
}

Atom GameCenterWorld::call(coreplayer::ExtensionContextObject* context, const char* name,
                           std::initializer_list<Atom> args) {
  auto* a = static_cast<korvex::ArrayObject*>(object(array(args)));
  return natives::ExtensionContext_private__call(context, s(name), a);
}

Atom GameCenterWorld::newPlayer(const char* id, const char* alias) {
  return construct(movieClass("com.quarnel.nex.gameCenter.GameCenterPlayer"),
                   {str(id), str(alias), korvex::kFalseAtom});
}

std::vector<std::string> GameCenterWorld::drain() {
  events.clear();
  player->drainAsyncMessages(1000);
  return events;
}

}  // namespace gamecenter_testing
