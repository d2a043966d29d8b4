// The display natives' world: the natives' shared player (tests/natives/support) playing a small movie
// whose timeline places sprites, as the game's movie does. Its first frame places A (depth 1 of the root
// movie, at 20, 20 pixels), which places B (at 10, 0), which places C (at 5, 0); C holds a 10 x 10 pixel
// square; D (depth 2 of the root, at 100, 100) is another sprite like C, and E (depth 3) an empty sprite. The
// frame's objects are made by the core's execute-queued pass, so every sprite is a timeline-placed MovieClip
// bound to its node. The main display list's root holds the Stage object the player made for it.
#pragma once

#include <functional>
#include <string>

#include "natives/display/display_object.h"
#include "natives/display/stage_object.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_display_list.h"
#include "player/core/player/player_parts.h"
#include "player/movie/node/node_neighbours.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/script_player.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "tests/natives/support/natives_world.h"
#include "tests/support/movie_builder.h"
#include "tools/bundle/movie_tags.h"
#include "vm/core/method_env.h"
#include "vm/exec/aot_method_frame.h"

namespace natives_testing {

using coreplayer::DisplayObject;
using coreplayer::SObject;

class DisplayWorld : public NativesWorld {
 protected:
  // Display objects need the core player's own display list (its root node, render surfaces and windows),
  // so this world's player is built over the real parts.
  DisplayWorld() : NativesWorld(realParts()) {}
  // A world over other parts (the real parts or a class derived from them; not owned).
  explicit DisplayWorld(coreplayer::PlayerParts& parts) : NativesWorld(parts) {}
  static coreplayer::PlayerParts& realParts() {
    static coreplayer::PlayerParts parts;
    return parts;
  }

  static constexpr uint16_t kSquare = 1, kSpriteC = 2, kSpriteB = 3, kSpriteA = 4, kEmptySprite = 5;

  void SetUp() override {
    NativesWorld::SetUp();
    namespace tags = tarro::movie_tags;
    coreplayer::SwfWriter w;
    tags::rectangle(w, kSquare, 200, 200, 0xFF0000);
    coreplayer::SwfWriter inC, inB, inA, inE;
    tags::place(inC, kSquare, 1, 0, 0);
    tags::showFrame(inC);
    tags::sprite(w, kSpriteC, 1, inC);
    tags::place(inB, kSpriteC, 1, 100, 0);
    tags::showFrame(inB);
    tags::sprite(w, kSpriteB, 1, inB);
    tags::place(inA, kSpriteB, 1, 200, 0);
    tags::showFrame(inA);
    tags::sprite(w, kSpriteA, 1, inA);
    tags::showFrame(inE);
    tags::sprite(w, kEmptySprite, 1, inE);
    tags::place(w, kSpriteA, 1, 400, 400);
    tags::place(w, kSpriteC, 2, 2000, 2000);
    tags::place(w, kEmptySprite, 3, 0, 0);
    // The second frame (played only by a test that asks for it) moves A and D to the stage's origin.
    tags::showFrame(w);
    tags::place(w, 0, 1, 0, 0);
    tags::place(w, 0, 2, 0, 0);
    run([&] {
      playFirstFrame(w);
      ASSERT_NE(rootNode, nullptr);
      a = childAt(rootNode, 1);
      b = childAt(a, 1);
      c = childAt(b, 1);
      d = childAt(rootNode, 2);
      empty = childAt(rootNode, 3);
      ASSERT_TRUE(a && b && c && d && empty);
      ASSERT_TRUE(objectOf(a) && objectOf(b) && objectOf(c) && objectOf(d) && objectOf(empty));
    });
  }

  // A two-frame script movie of the given tags in the root movie, its stage bound and its first frame
  // played: the timeline's objects constructed and bound (`rootNode` is the movie's root node).
  void playFirstFrame(const coreplayer::SwfWriter& tags) {
    std::vector<uint8_t> file =
        tarro::testing::MovieBuilder().version(13).frameCount(2).raw(tags.bytes()).showFrame().end().plain();
    movie->pushStreamData(file.data(), int32_t(file.size()), nullptr, true);
    movie->actionScript3 = movie->securityContextAS3 = true;
    bindStage();
    movie->seekFrame(0, false);
    rootNode = movie->displayNode;
    if (!rootNode) return;
    keep[2] = rootNode;
    core->queueForConstruction(rootNode);
    core->executeQueued();
  }

  // The stage: the Stage object the player made for the main display list's root node when the movie's
  // script first ran.
  void bindStage() {
    ASSERT_TRUE(player->mainDisplayList);
    SObject* root = windowRoot();
    ASSERT_NE(root, nullptr);
    // The window shows its root: nodes placed under it draw into its main surface and see the window.
    auto* list = dynamic_cast<coreplayer::PlayerDisplayList*>(player->mainDisplayList.get());
    ASSERT_NE(list, nullptr);
    list->showRoot();
    ASSERT_NE(core->toplevelForMovie(movie), nullptr);
    stage =
        static_cast<coreplayer::StageObject*>(static_cast<korvex::ScriptObject*>(root->getScriptObject()));
    ASSERT_NE(stage, nullptr) << "the player made the window's stage";
    keep[3] = stage;
  }
  SObject* windowRoot() {
    auto* window = dynamic_cast<coreplayer::NodeWindow*>(player->mainDisplayList.get());
    return window ? window->rootNode() : nullptr;
  }

  // Runs `work` as code of the movie runs: under a method frame with the movie's code context.
  void withCode(const std::function<void()>& work) {
    auto* context = coreplayer::PlayerCodeContext::create(player->gc, core->domainEnvOfMovie(movie), movie,
                                                          core->scriptHooks()->securityContextOf(movie));
    korvex::MethodFrame frame(core, static_cast<korvex::CodeContext*>(context));
    // An error nobody expected fails the test with its text instead of leaving through the test body.
    if (errorOf(work) != -1) ADD_FAILURE() << "uncaught: " << text(thrown);
  }

  static SObject* childAt(SObject* parent, int32_t depth) {
    for (SObject* n = parent ? parent->firstChild() : nullptr; n; n = n->nextSibling())
      if (n->depth == depth) return n;
    return nullptr;
  }
  static DisplayObject* objectOf(SObject* node) {
    return node ? static_cast<DisplayObject*>(static_cast<korvex::ScriptObject*>(node->getScriptObject()))
                : nullptr;
  }
  static Atom atomOf(SObject* node) { return objectOf(node)->toAtom(); }

  // A property read and write as a script makes them, with the movie's code context.
  Atom read(SObject* node, const char* name) {
    Atom out = korvex::kUndefinedAtom;
    withCode([&] { out = get(atomOf(node), name); });
    return out;
  }
  double readNumber(SObject* node, const char* name) { return number(read(node, name)); }
  void write(SObject* node, const char* name, Atom value) {
    withCode([&] { set(atomOf(node), name, value); });
  }
  // The error id a write raises (-1 for none).
  int32_t writeError(SObject* node, const char* name, Atom value) {
    int32_t id = -1;
    withCode([&] { id = errorOf([&] { set(atomOf(node), name, value); }); });
    return id;
  }
  int32_t callError(SObject* node, const char* name, std::initializer_list<Atom> args) {
    int32_t id = -1;
    withCode([&] { id = errorOf([&] { call(atomOf(node), name, args); }); });
    return id;
  }
  Atom invoke(SObject* node, const char* name, std::initializer_list<Atom> args) {
    Atom out = korvex::kUndefinedAtom;
    withCode([&] { out = call(atomOf(node), name, args); });
    return out;
  }
  Atom newGeometry(int32_t classIndex, std::initializer_list<Atom> args) {
    Atom out = korvex::kUndefinedAtom;
    withCode([&] { out = construct(platformClass(classIndex), args); });
    return out;
  }
  Atom rectangle(double x, double y, double w, double h) {
    return newGeometry(scripts_platform_ids::kClass_Rectangle, {num(x), num(y), num(w), num(h)});
  }
  Atom point(double x, double y) { return newGeometry(scripts_platform_ids::kClass_Point, {num(x), num(y)}); }
  // The four numbers of a Rectangle (x, y, width, height) or the two of a Point.
  std::vector<double> numbers(Atom value, std::initializer_list<const char*> names) {
    std::vector<double> out;
    for (const char* n : names) out.push_back(number(get(value, n)));
    return out;
  }

  SObject* rootNode = nullptr;
  SObject* a = nullptr;
  SObject* b = nullptr;
  SObject* c = nullptr;
  SObject* d = nullptr;
  SObject* empty = nullptr;
  coreplayer::StageObject* stage = nullptr;
};

}  // namespace natives_testing
