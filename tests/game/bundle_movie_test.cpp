// The movie of the game's bundle, as the bundle target writes it, loaded by a player with the compiled
// library list installed: its stub resolves and every class the movie links is bound to its symbol.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "platform/ios/runtime/runtime_strings.h"
#include "player/core/avm/player_toplevel.h"
#include "tests/game/support/ketto_world.h"

namespace tarro::testing {
namespace {

size_t occurrences(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& part) {
  size_t n = 0;
  for (auto it = bytes.begin(); (it = std::search(it, bytes.end(), part.begin(), part.end())) != bytes.end();
       ++it)
    n++;
  return n;
}

// The bundle carries the runtime's resources: the editing menu's five words, as the runtime reads them.
TEST(BundleResources, TheRuntimeResourceHoldsTheEditingMenusWords) {
  std::ifstream in(std::string(TARRO_GAME_BUNDLE_DIR) + "/Ketto.app/Versions/1.0/Resources/ContentUIText.xml",
                   std::ios::binary);
  ASSERT_TRUE(in.good());
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::map<std::string, std::string> table;
  ASSERT_TRUE(ios::RuntimeStrings::parseTable(bytes, 13, &table));
  EXPECT_EQ(table, (std::map<std::string, std::string>{{"EDIT__CUT", "Cut"},
                                                       {"EDIT__COPY", "Copy"},
                                                       {"EDIT__PASTE", "Paste"},
                                                       {"EDIT__DELETE", "Delete"},
                                                       {"EDIT__SELECT_ALL", "Select All"}}));
}

// The movie carries the game block's stub once; the extension's library movie the stubs of its sixteen
// blocks, each once, and no other.
TEST(BundleStubs, EachMovieCarriesTheDigestsOfItsBlocks) {
  std::vector<uint8_t> movie = bundleMovie();
  std::vector<uint8_t> library =
      readBundleFile(TARRO_GAME_BUNDLE_DIR
                     "/Ketto.app/META-INF/TARRO/extensions/com.quarnel.nex.gameCenter/"
                     "META-INF/NEX/iPhone-ARM/library.swf");
  ASSERT_FALSE(movie.empty());
  ASSERT_FALSE(library.empty());
  korvex::CompiledLibraryRecord* const* records = game::compiledLibraries();
  ASSERT_EQ(game::compiledLibraryCount(), 17u);
  EXPECT_EQ(occurrences(movie, support::stubOf(*records[0])), 1u);
  EXPECT_EQ(occurrences(library, support::stubOf(*records[0])), 0u);
  for (uint64_t i = 1; i < game::compiledLibraryCount(); i++) {
    EXPECT_EQ(occurrences(library, support::stubOf(*records[i])), 1u) << i;
    EXPECT_EQ(occurrences(movie, support::stubOf(*records[i])), 0u) << i;
  }
}

using BundleMovie = KettoWorld;

// The console's lines that report an error (a VerifyError, an uncaught error).
std::vector<std::string> errorLines(const std::vector<std::string>& lines) {
  std::vector<std::string> errors;
  for (const std::string& line : lines)
    if (line.find("Error") != std::string::npos) errors.push_back(line);
  return errors;
}

TEST_F(BundleMovie, TheStubResolvesAndEveryLinkedClassIsBoundToItsSymbol) {
  loadKetto();
  EXPECT_EQ(errorLines(movie.p->logLines), std::vector<std::string>{});  // no VerifyError, no uncaught error
  movie.p->enter([&] {
    EXPECT_NE(korvex::findParsedPool(&game_block::record, core), nullptr);
    coreplayer::SymbolClassTable* table = core->symbolClassTable(movie.root(), false);
    ASSERT_NE(table, nullptr);
    const char* const linked[] = {
        "index_vxl.aboutUsTxt_5",
        "index_vxl.bg_1",
        "index_vxl.followUsTxt_9",
        "index_vxl.fxBtn_123",
        "index_vxl.gcTxt_8",
        "index_vxl.infoPanel2_121",
        "index_vxl.languageBtn_124",
        "index_vxl.languageTxt_7",
        "index_vxl.levelBtn_104",
        "index_vxl.lockAnimation_102",
        "index_vxl.n0_115",
        "index_vxl.n1_105",
        "index_vxl.n2_107",
        "index_vxl.n3_108",
        "index_vxl.n4_109",
        "index_vxl.n5_110",
        "index_vxl.n6_111",
        "index_vxl.n7_112",
        "index_vxl.n8_113",
        "index_vxl.n9_114",
        "index_vxl.soonTxt_101",
        "index_vxl.soundBtn_122",
        "index_vxl.soundsTxt_6",
        "index_vxl.welcomeTxt_12",
        "particlePiece",
        "rateMeMovieClip",
        "warningMovieClip",
        "bgSound",
        "clickSound",
        "congrSound",
        "droppedSound",
        "selectedSound",
        "warningSound",
    };
    for (const char* name : linked) {
      SCOPED_TRACE(name);
      korvex::ClassClosure* cls = gameClass(name);
      ASSERT_NE(cls, nullptr);
      coreplayer::CharacterDef* symbol = table->characterOf(cls->ivtable()->traits());
      ASSERT_NE(symbol, nullptr);
      EXPECT_EQ(table->classOf(symbol), cls);
    }
    // The document class is the root's.
    coreplayer::SObject* rootNode = movie.root()->displayNode;
    ASSERT_NE(rootNode, nullptr);
    EXPECT_EQ(table->classOf(rootNode->character()), gameClass("index_vxl.MainTimeline"));
  });
}

// The extension's library movie, played by itself: its sixteen stubs resolve and each block loads once.
TEST_F(BundleMovie, TheLibraryMoviesStubsLoadEachExtensionBlockOnce) {
  std::vector<uint8_t> library =
      readBundleFile(TARRO_GAME_BUNDLE_DIR
                     "/Ketto.app/META-INF/TARRO/extensions/com.quarnel.nex.gameCenter/"
                     "META-INF/NEX/iPhone-ARM/library.swf");
  ASSERT_FALSE(library.empty());
  korvex::CompiledLibraryRecord* const* records = game::compiledLibraries();
  std::vector<size_t> before;
  for (uint64_t i = 0; i < game::compiledLibraryCount(); i++)
    before.push_back(korvex::parsedPoolCount(records[i]));
  movie.load(library);
  tick(17);
  EXPECT_EQ(movie.p->logLines, std::vector<std::string>{});
  core = dynamic_cast<coreplayer::PlayerAvmCore*>(movie.p->avmCore.get());
  ASSERT_NE(core, nullptr);
  movie.p->enter([&] {
    EXPECT_EQ(korvex::findParsedPool(records[0], core), nullptr);  // not the game's block
    for (uint64_t i = 1; i < game::compiledLibraryCount(); i++) {
      EXPECT_NE(korvex::findParsedPool(records[i], core), nullptr) << i;
      EXPECT_EQ(korvex::parsedPoolCount(records[i]), before[i] + 1) << i;
    }
  });
}

// The player fills the document class's typed slots from the named instances of the frame it builds: those
// of frame 1, of the menu frame and of a level frame, each of the slot's own type.
TEST_F(BundleMovie, TheFramesNamedInstancesFillTheMainTimelinesSlots) {
  loadKetto();
  run([&] {
    coreplayer::SObject* node = movie.root()->displayNode;
    ASSERT_NE(node, nullptr);
    korvex::Atom timeline = static_cast<korvex::ScriptObject*>(node->getScriptObject())->toAtom();
    auto expectSlots = [&](int frame, std::initializer_list<const char*> names) {
      SCOPED_TRACE(frame);
      if (frame > 1)
        EXPECT_EQ(errorOf([&] { call(timeline, "gotoAndStop", {integer(frame)}); }), -1) << text(thrown);
      for (const char* name : names) EXPECT_FALSE(korvex::isNullOrUndefined(get(timeline, name))) << name;
    };
    expectSlots(1, {"bg", "logo", "loadingSign", "infoPanel"});
    EXPECT_TRUE(korvex::isNullOrUndefined(get(timeline, "quitBtn")));
    expectSlots(2, {"bg", "infoPanel", "modeList", "fakeDisplayer", "kettoLogo", "infoPanel2"});
    EXPECT_TRUE(korvex::isNullOrUndefined(get(timeline, "quitBtn")));
    expectSlots(3, {"bg", "infoPanel", "circleBg", "quitBtn", "hand", "s_80", "d_80"});
    expectSlots(90, {"quitBtn", "r1_60", "r2_60", "r1_60x", "r2_60x"});
  });
  // Frame 2's script builds the whole menu without an error.
  EXPECT_EQ(errorLines(movie.p->logLines), std::vector<std::string>{});
}

}  // namespace
}  // namespace tarro::testing
