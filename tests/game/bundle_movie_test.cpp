// The movie of the game's bundle, as the bundle target writes it, loaded by a player with the compiled
// library list installed: its stub resolves and every class the movie links is bound to its symbol.
#include <fstream>
#include <iterator>

#include "player/core/avm/player_toplevel.h"
#include "tests/game/game_world.h"

namespace tarro::testing {
namespace {

std::vector<uint8_t> bundleMovie() {
  std::ifstream in(TARRO_GAME_BUNDLE_DIR "/Ketto.app/Ketto.swf", std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

using BundleMovie = GameWorld;

TEST_F(BundleMovie, TheStubResolvesAndEveryLinkedClassIsBoundToItsSymbol) {
  std::vector<uint8_t> bytes = bundleMovie();
  ASSERT_FALSE(bytes.empty()) << "build the game_bundle target";
  movie.load(bytes);
  tick(17);
  EXPECT_EQ(movie.p->logLines, std::vector<std::string>{});  // no VerifyError, no uncaught error
  core = dynamic_cast<coreplayer::PlayerAvmCore*>(movie.p->avmCore.get());
  ASSERT_NE(core, nullptr);
  toplevel = core->toplevel();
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

}  // namespace
}  // namespace tarro::testing
