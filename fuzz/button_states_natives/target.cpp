// Arbitrary bytes as the body of a DefineButton2 (after its id) in a script movie whose dictionary holds a
// shape (id 1) and an empty sprite (id 2): the button's node is placed under the movie's root and given its
// script object as the timeline gives it, so SimpleButton builds its four states from the records. Each
// input ends in a button whose states are display objects (or empty), or in the construction's reported
// error (VerifyError 1107 for a damaged record list); nothing may crash, hang or leave the core's frame
// chains changed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "natives/display/container_object.h"
#include "natives/display/leaf_objects.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/player_display_list.h"
#include "player/core/player/player_parts.h"
#include "player/movie/node/child_management.h"
#include "player/movie/node/sobject.h"
#include "player/movie/stream/synth_movie.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/placement.h"
#include "player/movie/timeline/script_player.h"
#include "tests/player/test_player.h"
#include "tests/support/platform_movie.h"
#include "tools/bundle/movie_tags.h"
#include "vm/exec/aot_method_frame.h"

namespace {

constexpr uint16_t kShape = 1, kSprite = 2, kButton = 3;
constexpr int kDefineButton2 = 34;

std::vector<uint8_t> statesMovie() {
  using namespace tarro::movie_tags;
  SwfWriter w = header(10, 4000, 3000, 30, 1);
  fileAttributes(w, kScriptVmContent);
  square(w, kShape, 200, 0x20A040);
  SwfWriter inner;
  showFrame(inner);
  sprite(w, kSprite, 1, inner);
  showFrame(w);
  return finish(w);
}

struct World {
  World() {
    player = world.makePlayer();
    player->enter([&] {
      core = tarro::support::bootPlatformCore(player);
      if (auto* list = dynamic_cast<coreplayer::PlayerDisplayList*>(player->mainDisplayList.get()))
        list->showRoot();
      movie = player->rootMovie();
      std::vector<uint8_t> file = statesMovie();
      movie->pushStreamData(file.data(), int32_t(file.size()), nullptr, true);
      movie->actionScript3 = movie->securityContextAS3 = true;
      toplevel = core->toplevelForMovie(movie);
      movie->seekFrame(0, false);
      root = movie->displayNode;
      if (root) {
        core->queueForConstruction(root);
        core->executeQueued();
      }
    });
    if (!toplevel || !root || !root->getScriptObject()) std::abort();
  }
  coreplayer::PlayerParts parts;
  tarro::testing::TestPlayerWorld world{parts};
  tarro::testing::TestPlayer* player = nullptr;
  coreplayer::PlayerAvmCore* core = nullptr;
  coreplayer::PlayerToplevel* toplevel = nullptr;
  coreplayer::ScriptPlayer* movie = nullptr;
  coreplayer::SObject* root = nullptr;
  uint32_t runs = 0;
};

World& world() {
  static World* w = new World();
  return *w;
}

}  // namespace

// Pools keep plain vectors inside collected objects, whose pages the leak checker does not scan: every such
// vector would look lost. Memory growth is what the fuzzer's RSS limit watches instead.
extern "C" int __lsan_is_turned_off() {
  return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  World& w = world();
  w.player->enter([&] {
    korvex::ExceptionFrame* const tries = w.core->exceptionFrame;
    // The one button character of the dictionary takes the input as its definition.
    coreplayer::CharacterDef* button = w.movie->findCharacter(kButton);
    if (button) {
      button->destroy();
    } else {
      button = w.movie->createCharacter(kButton);
      if (!button) std::abort();
    }
    button->init(w.movie, kButton, coreplayer::kButtonChar, kDefineButton2);
    std::vector<uint8_t> bytes{0};  // position 0 stands for no data
    bytes.insert(bytes.end(), data, data + size);
    coreplayer::SwfDataRef::create(&button->heldData, bytes.data(), int32_t(bytes.size()));
    button->filePosition = 1;
    button->dataLength = int32_t(size);

    // Placed under the root by the movie's code, then made a SimpleButton as the timeline makes its objects.
    auto* context =
        coreplayer::PlayerCodeContext::create(w.player->gc, w.core->domainEnvOfMovie(w.movie), w.movie,
                                              w.core->scriptHooks()->securityContextOf(w.movie));
    korvex::MethodFrame frame(w.core, static_cast<korvex::CodeContext*>(context));
    coreplayer::SObject* node = w.core->createNodeForScriptObject(nullptr, button, w.root);
    if (!node) return;
    korvex::ScriptObject* made = w.core->createScriptObjectForNode(node, false);
    if (made) {
      auto* simple = dynamic_cast<coreplayer::SimpleButtonObject*>(made);
      if (!simple) std::abort();
      // A state is a display object of its own, never the button.
      for (int32_t s = 0; s < 4; s++)
        if (coreplayer::DisplayObject* state = simple->state(s); state == simple) std::abort();
    }
    coreplayer::ScriptChildHost host(w.toplevel);
    if (node->parent() == w.root) coreplayer::DisplayList::removeChild(&host, node, true);
    if (w.core->currentMethodFrame != &frame || w.core->exceptionFrame != tries) std::abort();
    if (++w.runs % 256 == 0) w.player->gc->collect(false, false);
  });
  return 0;
}
