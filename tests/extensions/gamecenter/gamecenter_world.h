// The game-center extension's test world: the extension interface's world (the real player, the platform
// library and the natives, with the probe movie's listeners) with the extension registered the way the
// shell's start-up registers it (a StaticExtension found through this program's table of linked entry
// points) and the extension's sixteen blocks loaded into the movie's domain, over a recording service.
// Contexts are made and called through ExtensionContext's natives, and the status events they post reach a
// script listener on a later turn.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/extensions/gamecenter/recording_service.h"
#include "tests/platform/services/extensions/extension_world.h"

namespace gamecenter_testing {

using korvex::Atom;
// The null value as the tests pass and compare it.
constexpr Atom kNull = korvex::kNullObjectAtom;

class GameCenterWorld : public extension_testing::ExtensionWorld {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A context of the extension (null when creation answers null), kept in keep[slot], whose status events
  // are recorded in `events` as "code/level".
  coreplayer::ExtensionContextObject* create(const char* type, size_t slot);
  using tarro::support::ScriptAccess<natives_testing::NativesWorld>::call;
  // ExtensionContext's _call with the arguments.
  Atom call(coreplayer::ExtensionContextObject* context, const char* name,
            std::initializer_list<Atom> args = {});
  // The messages posted so far, delivered as the player's later turns deliver them; then the codes received.
  std::vector<std::string> drain();
  korvex::String* s(const char* text) { return core->newStringUTF8Cstr(text); }
  Atom str(const char* text) { return s(text)->toAtom(); }
  Atom integer(int32_t v) { return core->intToAtom(v); }
  Atom number(double v) { return core->doubleToAtom(v); }
  // A GameCenterPlayer made by the script class.
  Atom newPlayer(const char* id, const char* alias);
  // new Array(elements).
  Atom array(std::initializer_list<Atom> elements);

  RecordingService* service = nullptr;
  std::vector<std::string> events;
};

}  // namespace gamecenter_testing
