// A test player as the application starts one: the builtin and platform libraries, the event natives'
// hooks, the compiled library list installed, and a root movie that carries only the game block's stub, fed
// through the load road and played on the virtual clock (platform/host/clock.h), so getTimer and the
// enter-frame broadcast advance together. A test's script work runs inside the player's entry (run); values
// kept across frames go into keep[], which is a root. The script random generator starts from a fixed seed
// in every test (kRandomSeed), so random draws repeat from run to run.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "game/compiled_libraries.h"
#include "game_block/game_block_ids.h"
#include "game_block/game_block_natives.h"
#include "natives/display/stage_object.h"
#include "natives/events/event_hooks.h"
#include "natives/events/view/view.h"
#include "natives/events/view/view_client.h"
#include "net/security/security_services.h"
#include "platform/host/clock.h"
#include "platform/host/files/file_manager.h"
#include "platform/ios/runtime/application_object.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_avm_parts.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/player_display_list.h"
#include "player/core/player/player_parts.h"
#include "player/movie/node/sobject.h"
#include "scripts/core/builtin_library.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "storage/sharedobject/natives/shared_object_natives.h"
#include "tests/natives/support/natives_parts.h"
#include "tests/player/core/playing_movie.h"
#include "tests/support/compiled_stub.h"
#include "tests/support/script_access.h"
#include "text/classic/player_text_fields.h"
#include "vm/core/pool_object.h"
#include "vm/exec/abc_decoder.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/gc/root_memory.h"
#include "vm/lib/math_random.h"

namespace tarro::testing {

// The shell's parts: the script VM's (booting the builtin library, loading the platform library) with the
// event natives' hooks and the security layer's table (the natives tests' own), classic text's fields, and
// the shared-object list
// over a sandbox of the test's own: a temporary home whose Documents folder is the file manager's, removed
// with the parts.
struct GameParts : natives_testing::NativesParts {
  GameParts() {
    home = std::filesystem::temp_directory_path() / ("game-sandbox-" + std::to_string(::getpid()));
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home / "Documents");
    coreplayer::installSharedObjects(*this);
    textclassic::installClassicText(*this);
  }
  ~GameParts() override { std::filesystem::remove_all(home); }
  // Every shared object's write fails from now on: a plain file stands where their folder would be made.
  void failWrites() {
    std::filesystem::remove_all(home / "Documents" / "#SharedObjects");
    std::ofstream(home / "Documents" / "#SharedObjects") << "not a folder";
  }
  // Whether a file of that name lies anywhere in the sandbox.
  bool holdsFile(const std::string& name) const {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home))
      if (entry.is_regular_file() && entry.path().filename() == name) return true;
    return false;
  }
  std::unique_ptr<host::CTFileManager> fileManager(coreplayer::CorePlayer*) override {
    return std::make_unique<host::CTFileManager>((home / "Documents").string());
  }
  std::filesystem::path home;
};

// One frame of script-VM content whose only script block is the given one.
inline std::vector<uint8_t> gameMovie(const std::vector<uint8_t>& block) {
  using namespace movie_tags;
  SwfWriter w = header(10, PlayingMovie::kStageWidth, PlayingMovie::kStageHeight, 30, 1);
  fileAttributes(w, kScriptVmContent);
  doAbc(w, block);
  showFrame(w);
  return finish(w);
}

// A platform view of the movie's own size: one view pixel is one stage pixel.
class MovieSizedClient : public coreplayer::ViewClient {
 public:
  using ViewClient::ViewClient;
  void viewPixelSize(int32_t* word, coreplayer::SRECT* bounds) const override {
    *word = 0;
    *bounds = coreplayer::SRECT{0, PlayingMovie::kViewWidth, 0, PlayingMovie::kViewHeight};
  }
  bool windowConfiguration(coreplayer::SRECT* rect) const override {
    *rect = coreplayer::SRECT{0, PlayingMovie::kViewWidth, 0, PlayingMovie::kViewHeight};
    return false;
  }
  bool canCreateDisplay() const override { return false; }
};

class GameWorld : public ::testing::Test, public support::ScriptAccess<GameWorld> {
  friend class support::ScriptAccess<GameWorld>;

 protected:
  static constexpr uint32_t kRandomSeed = 0x5EED1234;

  void SetUp() override {
    korvex::setRandomSeedOverride(kRandomSeed);
    game::installCompiledLibraryList();
    ASSERT_TRUE(movie.start());
  }
  void TearDown() override {
    if (movie.p)
      movie.p->enter([&] {
        view.reset();
        root.reset();
      });
    movie.stop();
    korvex::setCompiledLibraryList(nullptr, 0);
    korvex::setRandomSeedOverride(0);
  }

  // Loads the game movie and plays its first frame; afterwards core and toplevel are the player's.
  void loadGame() {
    movie.load(gameMovie(support::stubOf(game_block::record)));
    tick(1);
    core = dynamic_cast<coreplayer::PlayerAvmCore*>(movie.p->avmCore.get());
    ASSERT_NE(core, nullptr);
    toplevel = core->toplevel();
    movie.p->enter([&] { root = std::make_unique<QZgc::RootMemoryRecord>(movie.p->gc, keep, sizeof keep); });
  }

  // The application object, as the shell's runtime makes it before the movie plays
  // (NativeApplication.nativeApplication).
  void installApplicationObject() {
    run([&] {
      ios::ApplicationObject* application = ios::ApplicationObject::create(toplevel);
      ASSERT_NE(application, nullptr);
      toplevel->platformClass(scripts_platform_ids::kClass_NativeApplication)
          ->coerceAndSetSlot(scripts_platform_ids::kSlot_NativeApplication_static_private__instance,
                             application->toAtom());
    });
  }

  // Runs work inside the player's entry as the movie's code runs: under a method frame with the movie's code
  // context (display objects are made only by code of a movie).
  template <class Work>
  void run(Work&& work) {
    movie.p->enter([&] {
      coreplayer::ScriptPlayer* m = movie.root();
      auto* context = coreplayer::PlayerCodeContext::create(movie.p->gc, core->domainEnvOfMovie(m), m,
                                                            core->scriptHooks()->securityContextOf(m));
      korvex::MethodFrame frame(core, static_cast<korvex::CodeContext*>(context));
      work();
    });
  }

  // The Stage the player made for the main window when the movie's first script ran, kept in keep[3].
  void bindStage() {
    run([&] {
      ASSERT_NE(core->stage(), nullptr);
      keep[3] = core->stage();
    });
  }
  // A class of the loaded blocks by its dotted name ("com.quillmoss.easing.Linear").
  korvex::ClassClosure* gameClass(const char* name) {
    return toplevel->resolveClassByName(core->domainEnvOfMovie(movie.root()), name);
  }

  coreplayer::PlayerDisplayList* window() {
    return dynamic_cast<coreplayer::PlayerDisplayList*>(movie.p->mainDisplayList.get());
  }
  // The View over the main window, made through the player's component factory as the shell makes it; the
  // platform's pointer input enters through it (view pixels are stage pixels).
  void makeView() {
    movie.p->enter([&] {
      coreplayer::ComponentFactory factory;
      std::unique_ptr<coreplayer::StageView> made = factory.makeView(movie.p, window());
      view.reset(dynamic_cast<coreplayer::View*>(made.release()));
      ASSERT_NE(view, nullptr);
      view->setClient(std::make_unique<MovieSizedClient>(view.get()));
      window()->resizeView(0);
    });
  }
  // The package-internal namespace of index_vxl, where the frame scripts live, as the block names it.
  korvex::Namespace* packageInternal() {
    korvex::Multiname name;
    korvex::findParsedPool(&game_block::record, core)
        ->parseMultinameAt(game_block_ids::kName_bg_1_internal_frame1, name);
    return name.namespaceAt(0);
  }

  // The virtual clock moves by ms, for the host's clocks (getTimer, timers) and the player's, which then gets
  // one play tick.
  void tick(int32_t ms) {
    host::VirtualClock::advanceBy(ms * host::kNanosPerMilli);
    movie.tick(ms);
  }
  // The host's clocks stand still but when a test ticks: declared first, it outlives the player.
  host::ScopedVirtualClock hostClock{-1, -1};
  GameParts parts;
  PlayingMovie movie{PlayingMovie::kViewWidth, PlayingMovie::kViewHeight, &parts};
  coreplayer::PlayerAvmCore* core = nullptr;
  coreplayer::PlayerToplevel* toplevel = nullptr;
  // Root memory, not a plain root: the reference-counted objects it holds are also pinned when zero-count
  // objects are reaped between frames.
  std::unique_ptr<QZgc::RootMemoryRecord> root;
  korvex::Atom thrown = 0;
  std::unique_ptr<coreplayer::View> view;
  // Roots for what a test keeps across frames: keep[1] is the last thrown object.
  void* keep[16] = {};
};

}  // namespace tarro::testing
