// The display natives against QGraphicsItem, both sides in the same run (ratios in the `ratio` counter), on
// 10 000 sprites that a movie's timeline places on the core player's own display list, and 10 000 rectangle
// items of a QGraphicsScene:
//   FlatSetters: x, y, rotation and alpha of every sprite, against setPos, setRotation and setOpacity;
//   GetBounds: getBounds of every sprite in the stage's space, against sceneBoundingRect;
//   LocalToGlobal: localToGlobal of one point through every sprite, against mapToScene;
//   HitTestObject: the object hit test of each sprite with its neighbour, against collidesWithItem;
//   BringToFront: 500 times the bottom child of a 500-child container to the top by setChildIndex, against
//     setZValue of the bottom child of an item with 500 children.
// The natives are called as the generated thunks call them, with the movie's code context running.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGraphicsRectItem>
#include <QGraphicsScene>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/compare.h"
#include "natives/display/container_object.h"
#include "natives/display/display_object.h"
#include "natives/events/event_hooks.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/player_display_list.h"
#include "player/core/player/player_parts.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/script_player.h"
#include "scripts/core/builtin_library.h"
#include "scripts/platform/geom/geom_support.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "tests/player/test_player.h"
#include "tests/support/movie_builder.h"
#include "tools/bundle/movie_tags.h"
#include "vm/core/exceptions.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/gc/gc_root.h"
#include "vm/lib/vm_string.h"

namespace {

namespace sp = scripts_platform::natives;
using coreplayer::DisplayObject;
using coreplayer::SObject;

constexpr int kSprites = 10000;
constexpr int kChildren = 500;

// A player on the real parts whose root movie's first frame places kSprites 10 x 10 pixel sprites.
class DisplayBenchWorld {
 public:
  DisplayBenchWorld() : world(parts) {
    player = world.makePlayer();
    namespace tags = tarro::movie_tags;
    coreplayer::SwfWriter w, inner;
    tags::rectangle(w, 1, 200, 200, 0x3366CC);
    tags::place(inner, 1, 1, 0, 0);
    tags::showFrame(inner);
    tags::sprite(w, 2, 1, inner);
    coreplayer::SwfWriter board;
    for (int i = 0; i < kChildren; i++)
      tags::place(board, 2, uint16_t(i + 1), (i % 25) * 220, (i / 25) * 220);
    tags::showFrame(board);
    tags::sprite(w, 3, 1, board);
    for (int i = 0; i < kSprites; i++) tags::place(w, 2, uint16_t(i + 1), (i % 100) * 220, (i / 100) * 220);
    tags::place(w, 3, uint16_t(kSprites + 1), 0, 0);
    std::vector<uint8_t> file =
        tarro::testing::MovieBuilder().version(13).raw(w.bytes()).showFrame().end().plain();
    player->enter([&] {
      coreplayer::ScriptLibraries libraries;
      libraries.builtins = &scripts_core::builtinLibrary();
      player->avmCore = std::make_unique<coreplayer::PlayerAvmCore>(player, false, libraries);
      core = static_cast<coreplayer::PlayerAvmCore*>(player->avmCore.get());
      coreplayer::installEventHooks(core);
      coreplayer::ScriptPlayer* movie = player->rootMovie();
      movie->setRootMovie(movie, false);
      movie->actionScript3 = movie->securityContextAS3 = true;
      auto* list = dynamic_cast<coreplayer::PlayerDisplayList*>(player->mainDisplayList.get());
      if (!list->rootNode()) list->createRootNode();
      list->showRoot();
      movie->pushStreamData(file.data(), int32_t(file.size()), nullptr, true);
      movie->seekFrame(0, false);
      core->queueForConstruction(movie->displayNode);
      core->executeQueued();
      context = coreplayer::PlayerCodeContext::create(core->gc(), core->domainEnvOfMovie(movie), movie,
                                                      core->scriptHooks()->securityContextOf(movie));
      keep = static_cast<void**>(player->gc->allocRootMemory(kKeepSlots * sizeof(void*)));
      keep[0] = context;
      for (SObject* n = movie->displayNode->firstChild(); n; n = n->nextSibling())
        sprites.push_back(objectOf(n));
      // The children lie in depth order: the container, placed last, is the top one.
      containers.push_back(sprites.back());
      sprites.pop_back();
      korvex::ClassClosure* pointClass = core->toplevel()->platformClass(scripts_platform_ids::kClass_Point);
      point = scripts_platform::geom::newInstanceOf(pointClass, {3.5, 4.25});
      keep[1] = point;
    });
  }
  ~DisplayBenchWorld() {
    player->enter([&] { player->gc->freeRootMemory(keep); });
    tarro::testing::TestPlayerWorld::destroyPlayer(player);
  }
  // The work runs inside the player as code of the root movie.
  template <class Work>
  void run(Work&& work) {
    player->enter([&] {
      korvex::MethodFrame frame(core, static_cast<korvex::CodeContext*>(context));
      korvex::ExceptionFrame guard(core, korvex::ExceptionFrame::kHandle);
      try {
        work();
        guard.endTry();
      } catch (const korvex::ScriptThrow& thrown) {
        guard.beginCatch();
        korvex::StringUtf8Buffer text(core->atomToString(thrown.exception->value()));
        std::fprintf(stderr, "the benchmark's work threw: %s\n", text.c_str());
        std::abort();
      }
    });
  }

  coreplayer::PlayerParts parts;
  tarro::testing::TestPlayerWorld world;
  tarro::testing::TestPlayer* player = nullptr;
  coreplayer::PlayerAvmCore* core = nullptr;
  coreplayer::PlayerCodeContext* context = nullptr;
  static DisplayObject* objectOf(SObject* n) {
    return static_cast<DisplayObject*>(static_cast<korvex::ScriptObject*>(n->getScriptObject()));
  }
  std::vector<DisplayObject*> sprites;
  std::vector<DisplayObject*> containers;  // the one container of kChildren sprites
  korvex::ScriptObject* point = nullptr;
  static constexpr int kKeepSlots = 4;
  void** keep = nullptr;
};

// The peer: a scene of kSprites 10 x 10 rectangle items laid out as the sprites are.
class PeerScene {
 public:
  PeerScene() {
    for (int i = 0; i < kSprites; i++) {
      auto* item = scene.addRect(0, 0, 10, 10);
      item->setPos((i % 100) * 11, (i / 100) * 11);
      items.push_back(item);
    }
  }
  QGraphicsScene scene;
  std::vector<QGraphicsRectItem*> items;
};

QApplication& application() {
  static int argc = 1;
  static char name[] = "bench_natives_display";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QApplication app(argc, argv);
  return app;
}

void FlatSetters(benchmark::State& state) {
  application();
  DisplayBenchWorld w;
  PeerScene peer;
  int round = 0;
  tarro::bench::compareWithPeer(
      state,
      [&] {
        const double step = ++round % 7;
        w.run([&] {
          for (DisplayObject* s : w.sprites) {
            sp::DisplayObject_set_x(s, step);
            sp::DisplayObject_set_y(s, step * 2);
            sp::DisplayObject_set_rotation(s, step * 10);
            sp::DisplayObject_set_alpha(s, step / 8);
          }
        });
      },
      [&] {
        const double step = round % 7;
        for (QGraphicsRectItem* item : peer.items) {
          item->setPos(step, step * 2);
          item->setRotation(step * 10);
          item->setOpacity(step / 8);
        }
      });
}

void GetBounds(benchmark::State& state) {
  application();
  DisplayBenchWorld w;
  PeerScene peer;
  DisplayObject* stageSpace = nullptr;
  w.run([&] {
    stageSpace = static_cast<DisplayObject*>(
        static_cast<korvex::ScriptObject*>(w.player->rootMovie()->displayNode->getScriptObject()));
  });
  double sink = 0;
  tarro::bench::compareWithPeer(
      state,
      [&] {
        w.run([&] {
          for (DisplayObject* s : w.sprites) sink += sp::DisplayObject_getBounds(s, stageSpace) != nullptr;
        });
      },
      [&] {
        for (QGraphicsRectItem* item : peer.items) sink += item->sceneBoundingRect().width();
      });
  benchmark::DoNotOptimize(sink);
}

void LocalToGlobal(benchmark::State& state) {
  application();
  DisplayBenchWorld w;
  PeerScene peer;
  double sink = 0;
  tarro::bench::compareWithPeer(
      state,
      [&] {
        w.run([&] {
          for (DisplayObject* s : w.sprites)
            sink +=
                sp::DisplayObject_localToGlobal(s, static_cast<coreplayer::PointObject*>(w.point)) != nullptr;
        });
      },
      [&] {
        for (QGraphicsRectItem* item : peer.items) sink += item->mapToScene(QPointF(3.5, 4.25)).x();
      });
  benchmark::DoNotOptimize(sink);
}

void HitTestObject(benchmark::State& state) {
  application();
  DisplayBenchWorld w;
  PeerScene peer;
  int hits = 0;
  tarro::bench::compareWithPeer(
      state,
      [&] {
        w.run([&] {
          for (size_t i = 0; i + 1 < w.sprites.size(); i++)
            hits += sp::DisplayObject_private__hitTest(w.sprites[i], false, 0, 0, false, w.sprites[i + 1]);
        });
      },
      [&] {
        for (size_t i = 0; i + 1 < peer.items.size(); i++)
          hits += peer.items[i]->collidesWithItem(peer.items[i + 1]);
      });
  benchmark::DoNotOptimize(hits);
}

void BringToFront(benchmark::State& state) {
  application();
  DisplayBenchWorld w;
  auto* board = static_cast<coreplayer::ContainerObject*>(w.containers.at(0));
  QGraphicsScene scene;
  auto* parent = scene.addRect(0, 0, 1, 1);
  std::vector<QGraphicsRectItem*> children;
  for (int i = 0; i < kChildren; i++) children.push_back(new QGraphicsRectItem(0, 0, 10, 10, parent));
  double z = 0;
  tarro::bench::compareWithPeer(
      state,
      [&] {
        w.run([&] {
          // The bottom child, from the child list the container natives keep.
          for (int i = 0; i < kChildren; i++)
            sp::DisplayObjectContainer_setChildIndex(board, board->childAt(0), kChildren - 1);
        });
      },
      [&] {
        // The bottom item is the one with the lowest z; raising it above the top one brings it to the front.
        for (int i = 0; i < kChildren; i++) children[size_t(i)]->setZValue(++z);
      });
}

BENCHMARK(FlatSetters)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(GetBounds)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(LocalToGlobal)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(HitTestObject)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BringToFront)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
