// A player whose VM core has booted the builtin library and the test stand-ins of the platform's display
// classes (tests/player/avm/stand_in), with one root movie of script VM content whose compiled blocks are
// the stand-in movie library and two one-script blocks. The stand-ins' natives log into `log`; the test's
// script hooks answer frame scripts from the objects' "frameN" methods and record what was dispatched.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/placement.h"
#include "player/movie/timeline/script_player.h"
#include "tests/player/test_player.h"
#include "tests/support/compiled_stub.h"
#include "tests/support/silent_debugger.h"
#include "vm/core/debugger.h"
#include "vm/core/error_messages.h"
#include "vm/core/exceptions.h"
#include "vm/exec/compiled_library_record.h"
#include "vm/gc/gc_root.h"
#include "vm/lib/vm_string.h"

namespace tarro::testing {

using tarro::support::stubOf;

using tarro::support::SilentDebugger;

class ScriptHostHooks : public coreplayer::ScriptHooks {
 public:
  explicit ScriptHostHooks(coreplayer::PlayerAvmCore* core) : core_(core) {}
  bool mayDispatch(korvex::ScriptObject*, korvex::String*) override { return true; }
  void dispatch(korvex::ScriptObject* dispatcher, const coreplayer::BroadcastEvent& event) override;
  bool isLiveDisplayObject(korvex::ScriptObject*) override { return true; }
  bool hasFrameScript(korvex::ScriptObject* object, int32_t frame) override;
  void runFrameScript(korvex::ScriptObject* object, int32_t frame) override;
  void movieContentReady(coreplayer::ScriptPlayer*, korvex::ScriptObject* root) override;
  bool mayAccess(QZgc::GCObject* from, QZgc::GCObject* to) override;
  bool dispatchUncaughtError(korvex::Toplevel*, coreplayer::ScriptPlayer*, QZgc::GCObject*,
                             korvex::Atom error) override {
    dispatched.push_back("uncaughtError");
    if (onUncaught) onUncaught(error);
    return preventUncaught;
  }

  void showScriptError(const std::string& text) override { shown.push_back(text); }

  bool preventUncaught = false;
  std::function<void(korvex::Atom)> onUncaught;
  // What reached the player's script-error display.
  std::vector<std::string> shown;

  // Each dispatch as "type" (throttle: "throttle state"); onDispatch may throw a script error.
  std::vector<std::string> dispatched;
  std::function<void(korvex::ScriptObject*)> onDispatch;
  // Pairs of security contexts that may access each other in the first direction only.
  std::vector<std::pair<QZgc::GCObject*, QZgc::GCObject*>> oneWay;

 private:
  coreplayer::PlayerAvmCore* core_;
};

// A test player whose timelines place their children on its display list through the player's own tag sink.
class PlacingPlayer : public TestPlayer {
 public:
  using TestPlayer::TestPlayer;
  coreplayer::TagSink* tagSink() override { return coreplayer::CorePlayer::tagSink(); }
};

class ScriptHostWorld : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  template <class Work>
  void run(Work&& work) {
    player->enter(work);
  }
  // Attaches (or detaches) a debugger: message texts are written out only while one is attached.
  void attachDebugger(bool on);

  std::string text(korvex::Atom a);
  std::string text(korvex::String* s) { return text(s ? s->toAtom() : korvex::kNullObjectAtom); }
  // "Class: text" of the error thrown by f, "none" when nothing was thrown.
  std::string thrownBy(const std::function<void()>& f);
  korvex::ClassClosure* movieClass(const char* name);

  // A node showing a new character of the movie (kind: the character kind), under parent when given.
  coreplayer::SObject* node(uint16_t id, uint32_t kind, coreplayer::SObject* parent = nullptr,
                            const char* name = nullptr);
  // The movie's root node (kind 6), its timeline the movie's.
  coreplayer::SObject* rootNode();
  // Loads the movie library's block (classes), queued.
  void loadMovieClasses();
  std::vector<std::string> consoleLines() const { return player->logLines; }

  TestPlayerWorld world;
  TestPlayer* player = nullptr;
  coreplayer::PlayerAvmCore* core = nullptr;
  coreplayer::ScriptPlayer* movie = nullptr;
  std::unique_ptr<ScriptHostHooks> hooks;
  std::unique_ptr<SilentDebugger> debugger;
  std::unique_ptr<QZgc::GCRoot> root;
  void* keep[16] = {};
};

// The stand-ins' log (record() of the platform stand-in and the blocks' initialisers).
std::vector<std::string>& scriptLog();

}  // namespace tarro::testing
