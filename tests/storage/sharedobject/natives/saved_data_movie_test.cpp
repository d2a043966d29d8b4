// A movie whose document class opens the game's two local shared objects, writes its data and flushes,
// fed through the load road into the real player ticked on the virtual clock: the natives, the bridge and
// the dispatcher of class 2106 write the files into the test's home, and a second player over the same home
// reads the same values back.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "natives/display/display_links.h"
#include "natives/events/event_hooks.h"
#include "net/rtmp/bridge/avm1_bridge.h"
#include "net/security/security_services.h"
#include "platform/host/files/file_manager.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_avm_parts.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/movie_clip_object.h"
#include "player/movie/node/sobject.h"
#include "scripts/core/builtin_library.h"
#include "storage/sharedobject/natives/shared_object_natives.h"
#include "storagetest_movie/storagetest_movie_natives.h"
#include "tests/player/core/playing_movie.h"
#include "tests/support/compiled_stub.h"
#include "vm/core/class_closure.h"
#include "vm/core/method_env.h"
#include "vm/core/multiname.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"
#include "vm/exec/compiled_library_record.h"
#include "vm/lib/vm_string.h"

// The block's entry script: sotest.Game.run(), the game's own bytecode, with the movie's code context.
void storagetest_movie::compiled::global_scriptInit1(korvex::ScriptObject*, korvex::MethodEnv* env) {
  korvex::AvmCore* core = env->core();
  korvex::MethodFrame frame(core, env);
  korvex::Namespace* sotest = core->internNamespace(
      core->newPublicNamespace(core->internStringLatin1("sotest"), korvex::kPublicNamespace));
  korvex::Multiname game(sotest, core->internStringLatin1("Game"));
  korvex::Atom cls =
      korvex::aotGetProperty(&frame, &game, korvex::aotFindPropStrict(nullptr, &game, env, -1, 0, nullptr));
  korvex::Multiname run(core->findPublicNamespace(), core->internStringLatin1("run"));
  korvex::Atom argv[1] = {cls};
  korvex::aotCallPropertyArgs(&frame, &run, 1, argv);
}

namespace tarro::testing {
namespace {

namespace fs = std::filesystem;
using namespace movie_tags;

// The shell's parts (the script VM's with the security layer's table) over a documents directory of the
// test's own.
struct StorageParts : coreplayer::PlayerAvmParts {
  static coreplayer::ScriptLibraries builtins() {
    coreplayer::ScriptLibraries libraries;
    libraries.builtins = &scripts_core::builtinLibrary();
    return libraries;
  }
  explicit StorageParts(std::string documents) : PlayerAvmParts(builtins()), documents(std::move(documents)) {
    coreplayer::installSharedObjects(*this);
  }
  std::unique_ptr<coreplayer::PlayerVm> vmCore(coreplayer::CorePlayer* p, bool debuggerEnabled) override {
    std::unique_ptr<coreplayer::PlayerVm> vm = PlayerAvmParts::vmCore(p, debuggerEnabled);
    if (auto* core = dynamic_cast<coreplayer::PlayerAvmCore*>(vm.get())) coreplayer::installEventHooks(core);
    return vm;
  }
  std::unique_ptr<host::CTFileManager> fileManager(coreplayer::CorePlayer*) override {
    return std::make_unique<host::CTFileManager>(documents);
  }
  std::unique_ptr<coreplayer::SecurityServices> security(coreplayer::CorePlayer* p) override {
    return std::make_unique<coreplayer::TableSecurityServices>(p, coreplayer::SecuritySettings{});
  }
  std::string documents;
};

// One frame: script-VM content, the compiled block's stub (its entry script runs the game) and a square.
std::vector<uint8_t> savedDataMovie() {
  SwfWriter w = header(10, PlayingMovie::kStageWidth, PlayingMovie::kStageHeight, 30, 1);
  w.beginTag(69, false);
  w.writeU32(0x08);
  w.endTag();
  w.beginTag(82, true);
  w.writeU32(0);
  w.writeByte('g');
  w.writeByte(0);
  std::vector<uint8_t> stub = support::stubOf(storagetest_movie::record);
  w.writeBytes(stub.data(), int64_t(stub.size()));
  w.endTag();
  square(w, 1, 800, 0xE02020);
  place(w, 1, 1, 200, 400);
  showFrame(w);
  return finish(w);
}

class SavedDataMovie : public ::testing::Test {
 protected:
  void SetUp() override {
    static korvex::CompiledLibraryRecord* const records[] = {&storagetest_movie::record};
    korvex::setCompiledLibraryList(records, 1);
    home = fs::temp_directory_path() / ("saved-data-" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home / "Documents");
  }
  void TearDown() override {
    korvex::setCompiledLibraryList(nullptr, 0);
    fs::remove_all(home);
  }

  struct Run {
    std::string result, scores, flushed;
    bool quit = false;
    // The document object (a Sprite) crossed the bridge as a clip reference to its timeline's legacy object.
    bool rootCrossesAsClip = false;
    std::vector<std::string> log;  // the player's console: uncaught errors
  };
  // Plays the movie in a new player over the home and reads the document class's three texts.
  Run play() {
    StorageParts parts((home / "Documents").string());
    PlayingMovie movie(PlayingMovie::kViewWidth, PlayingMovie::kViewHeight, &parts);
    Run out;
    if (!movie.start()) return out;
    movie.root()->url = "http://example.test/game.swf";
    movie.load(savedDataMovie());
    movie.runFor(100, 10);
    movie.p->enter([&] {
      auto* core = dynamic_cast<coreplayer::PlayerAvmCore*>(movie.p->avmCore.get());
      if (!core) {
        out.result = "no core";
        return;
      }
      korvex::ClassClosure* game =
          core->toplevel()->resolveClassByName(core->domainEnvOfMovie(movie.root()), "sotest.Game");
      if (!game) {
        out.result = "no class";
        return;
      }
      auto read = [&](const char* name) {
        korvex::Multiname n(core->findPublicNamespace(), core->internStringLatin1(name));
        korvex::Atom v = core->toplevel()->getProperty(game->toAtom(), n, game->vtable());
        if (korvex::isNullOrUndefined(v)) return std::string("null");
        korvex::StringUtf8Buffer b(core->atomToString(v));
        return std::string(b.c_str(), size_t(b.length()));
      };
      out.result = read("result");
      out.scores = read("scores");
      out.flushed = read("flushed");
      coreplayer::ScriptPlayer* root = movie.root();
      korvex::ScriptObject* document = coreplayer::scriptObjectOf(root->displayNode);
      if (document && root->displayNode->timeline() == root) {
        root->legacyObject = nullptr;
        coreplayer::ScriptAtom clip = coreplayer::AVM1Bridge::toScriptAtom(core, document->toAtom(), nullptr);
        out.rootCrossesAsClip = root->legacyObject && coreplayer::atomHandle(clip) &&
                                coreplayer::atomHandle(clip) == root->legacyObject->getHandle();
      }
    });
    out.quit = movie.p->quitRequested;
    out.log = movie.p->logLines;
    return out;
  }
  std::vector<std::string> files(const char* extension) const {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(home))
      if (e.is_regular_file() && e.path().extension() == extension)
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path home;
};

TEST_F(SavedDataMovie, TheGamesFlushWritesFilesThatASecondPlayerReadsBack) {
  const Run first = play();
  EXPECT_EQ(first.flushed, "flushed_flushed");
  EXPECT_EQ(first.result, "null") << "the first run found no saved data";
  EXPECT_FALSE(first.quit);
  EXPECT_TRUE(first.log.empty()) << first.log.front();
  EXPECT_EQ(files(".sol"), (std::vector<std::string>{"levels.sol", "user.sol"}));
  EXPECT_TRUE(files(".sxx").empty()) << "no temporary file is left behind";
  EXPECT_TRUE(first.rootCrossesAsClip)
      << "a Sprite gives a clip reference, its legacy object made on first use";

  const Run second = play();
  EXPECT_EQ(second.result, "true_true_1_5");
  std::string expected;
  for (int i = 0; i < 200; i++) expected += (i ? "," : "") + std::to_string(i * 3) + ".5";
  EXPECT_EQ(second.scores, expected);
  EXPECT_EQ(second.flushed, "null") << "the second run only reads";
}

}  // namespace
}  // namespace tarro::testing
