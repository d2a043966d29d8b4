// Legacy loads of "app:" URLs on the real player: a version-8 movie of the application bundle, played on the
// virtual clock with the shell's load services over a bundle folder, calls class 301 and class 112 inside
// the player's entry. The file stream feeds a data object's own movie, so a LoadVars target whose onData is
// class 301's decode ends with the file's variables, and a file the bundle lacks calls onData once with
// undefined; a movie-clip loader's load of a bundle movie into a level tells its listener onLoadStart,
// onLoadProgress, onLoadComplete and onLoadInit, with the status 0 of a local file; into the root's clip
// "holder" by its path, the bundle movie takes the clip's place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/runloop/run_loop.h"
#include "platform/ios/app/app_file_loader.h"
#include "player/core/player/legacy_loads.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/placement.h"
#include "player/movie/timeline/script_player.h"
#include "render/soft/filter_blur.h"
#include "render/soft/filter_core.h"
#include "tests/legacy/legacy_player.h"
#include "tests/legacy/xml/clip_loader_fixtures.h"
#include "tests/platform/ios/app/temp_bundle.h"

namespace tarro::testing {
namespace {

using coreplayer::objectAtom;
using coreplayer::ScriptObject;

class AppDataLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bundle_.write("data/vars.txt", std::string("x=5&y=six"));
    bundle_.write("second.swf", squareMovie());
    open(8);
  }
  // The world plays a root movie of `version` (a new one in place of the last).
  void open(uint8_t version) {
    close();
    home_ = std::make_unique<TestHome>("legacy-app-data");
    world_ =
        std::make_unique<LegacyPlayer>(home_->path, version, holderMovie(version), "app:/game.swf", "", true);
    ASSERT_TRUE(world_->started());
    for (const char* name : {"Object", "Array", "String", "MovieClipLoader"}) world_->installCoreClass(name);
    loads_ = std::make_unique<ios::AppFileLoadServices>(world_->player(), bundle_.bundle(),
                                                        &host::RunLoop::current());
    world_->player()->streamLoadServices = loads_.get();
  }
  void close() {
    if (world_) world_->player()->streamLoadServices = nullptr;
    world_.reset();
    loads_.reset();
    home_.reset();
  }
  void TearDown() override { close(); }
  template <typename Done>
  bool pumpUntil(Done&& done) {
    LegacyPlayer& w = *world_;
    for (int i = 0; i < 200; i++) {
      w.playing().runFor(40, 40);
      host::RunLoop::current().runFor(2'000'000);
      bool ready = false;
      w.run([&] { ready = done(); });
      if (ready) return true;
    }
    return false;
  }
  coreplayer::ScriptAtom read(ScriptObject* o, const char* name) {
    coreplayer::ScriptAtom value = coreplayer::kUndefinedValue;
    world_->bridge().getPropertyByName(o, name, &value, 0, nullptr);
    return value;
  }
  // A data object whose onData is `onData`, loading `url` through class 301's load.
  ScriptObject* load(const std::string& url, coreplayer::ScriptAtom onData) {
    LegacyPlayer& w = *world_;
    ScriptObject* target = nullptr;
    w.run([&] {
      target = w.keep(w.bridge().createScriptObject());
      target->setSlot(w.name16("onData"), onData, 0);
      EXPECT_EQ(w.callValue(w.native(301, 0), objectAtom(target), {w.text16(url)}, false),
                coreplayer::kTrueValue);
    });
    return target;
  }

  TempBundle bundle_;
  std::unique_ptr<TestHome> home_;
  std::unique_ptr<LegacyPlayer> world_;
  std::unique_ptr<ios::AppFileLoadServices> loads_;
};

TEST_F(AppDataLoadTest, ADataObjectDecodesTheBundleFile) {
  LegacyPlayer& w = *world_;
  ScriptObject* target = load("app:/data/vars.txt", w.native(301, 3));
  ASSERT_TRUE(
      pumpUntil([&] { return coreplayer::atomKind(read(target, "y")) != coreplayer::kKindUndefined; }));
  w.run([&] {
    EXPECT_EQ(w.text(read(target, "x")), "5");
    EXPECT_EQ(w.text(read(target, "y")), "six");
  });
}

TEST_F(AppDataLoadTest, MissingAndOutsideFilesCallOnDataOnceWithUndefined) {
  LegacyPlayer& w = *world_;
  bundle_.writeAt(bundle_.base() + "/outside.txt", "z=1");
  for (const char* url : {"app:/data/none.txt", "app:/../outside.txt"}) {
    w.log.clear();
    load(url, w.recorder("onData"));
    ASSERT_TRUE(pumpUntil([&] { return !w.log.empty(); })) << url;
    w.playing().runFor(200, 40);
    host::RunLoop::current().runFor(2'000'000);
    ASSERT_EQ(w.log.size(), 1u) << url;
    EXPECT_EQ(w.log[0].substr(w.log[0].rfind(' ')), " undefined") << url;
  }
}

TEST_F(AppDataLoadTest, AMovieClipLoaderHearsTheBundleMoviesEvents) {
  LegacyPlayer& w = *world_;
  w.log.clear();
  EXPECT_EQ(loadClip(w, "app:/second.swf", [&] { return w.bridge().numberToAtom(1); }),
            coreplayer::kTrueValue);
  ASSERT_TRUE(pumpUntil([&] { return !w.log.empty() && w.log.back().rfind("onLoadInit", 0) == 0; }));
  ASSERT_EQ(w.log.size(), 4u);
  EXPECT_EQ(w.log[0].substr(0, 12), "onLoadStart ");
  EXPECT_EQ(w.log[1].substr(0, 15), "onLoadProgress ");
  const std::string total = std::to_string(squareMovie().size());
  EXPECT_EQ(w.log[1].substr(w.log[1].size() - 2 * total.size() - 2), " " + total + " " + total);
  EXPECT_EQ(w.log[2].substr(0, 15), "onLoadComplete ");
  EXPECT_EQ(w.log[2].substr(w.log[2].rfind(' ')), " 0");
  EXPECT_EQ(w.log[3].substr(w.log[3].rfind(' ')), " _level1");
}

TEST_F(AppDataLoadTest, ABundleMovieLoadedIntoAClipPathTakesTheClipsPlace) {
  LegacyPlayer& w = *world_;
  w.log.clear();
  EXPECT_EQ(loadClip(w, "app:/second.swf", [&] { return w.text16("holder"); }), coreplayer::kTrueValue);
  ASSERT_TRUE(pumpUntil([&] { return !w.log.empty() && w.log.back().rfind("onLoadInit", 0) == 0; }));
  ASSERT_EQ(w.log.size(), 4u);
  EXPECT_EQ(w.log[0].substr(w.log[0].rfind(' ')), " _level0.holder");
  EXPECT_EQ(w.log[2].substr(w.log[2].size() - 17), " _level0.holder 0");
  w.run([&] {
    coreplayer::ScriptThread* movie = w.player()->clipOfTargetPath("holder");
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie, movie->rootMovie.get());
    EXPECT_EQ(movie->rootMovie->url, "app:/second.swf");
    ASSERT_NE(movie->displayNode, nullptr);
    EXPECT_EQ(movie->displayNode->kind(), coreplayer::kLoadedMovieChar);
    EXPECT_EQ(movie->displayNode->matrix().tx, -1800);
    EXPECT_NE(movie->displayNode->firstChild(), nullptr) << "the bundle movie's square";
  });
}

// From version 9 the movie that takes a clip's place carries the clip's filters, a copy of its own (the
// clip's list goes with the clip); older content drops them.
TEST_F(AppDataLoadTest, TheReplacingMovieCarriesTheClipsFiltersFromVersionNine) {
  for (uint8_t version : {8, 9}) {
    open(version);
    LegacyPlayer& w = *world_;
    const coreplayer::FilterList* set = nullptr;
    w.run([&] {
      coreplayer::ScriptThread* clip = w.player()->clipOfTargetPath("holder");
      ASSERT_NE(clip, nullptr);
      // The clip's filters, as a placement or the filters native gives them.
      coreplayer::FilterList list;
      auto blur = std::make_unique<coreplayer::BlurFilterCore>();
      blur->setFromScript(6.0, 3.0, 2);
      list.append(std::move(blur));
      coreplayer::CachedSurface* surface = w.player()->placement()->ensureCachedSurface(clip->displayNode);
      ASSERT_NE(surface, nullptr);
      surface->copyFilterList(&list);
      surface->requestFlags |= coreplayer::CachedSurface::kRequestFilters;
      set = static_cast<const coreplayer::FilterList*>(surface->filters);
    });
    ASSERT_NE(set, nullptr) << int(version);
    ASSERT_EQ(set->count, 1);
    w.log.clear();
    loadClip(w, "app:/second.swf", [&] { return w.text16("holder"); });
    ASSERT_TRUE(pumpUntil([&] { return !w.log.empty() && w.log.back().rfind("onLoadInit", 0) == 0; }));
    w.run([&] {
      coreplayer::ScriptThread* movie = w.player()->clipOfTargetPath("holder");
      ASSERT_NE(movie, nullptr);
      ASSERT_EQ(movie->displayNode->kind(), coreplayer::kLoadedMovieChar);
      const coreplayer::CachedSurface* surface = movie->displayNode->cachedSurface();
      const auto* carried = surface ? static_cast<const coreplayer::FilterList*>(surface->filters) : nullptr;
      if (version < 9) {
        EXPECT_EQ(carried, nullptr);
        return;
      }
      ASSERT_NE(carried, nullptr);
      EXPECT_EQ(carried->count, 1);
      coreplayer::BlurFilterCore blur;
      blur.setFromScript(6.0, 3.0, 2);
      EXPECT_TRUE(carried->head->equals(blur));
    });
  }
}

// A player closed while bundle loads wait for their next turn takes back what they hold in its collector:
// the data object's holder goes with the player, and the turns that come later only free their loaders.
TEST_F(AppDataLoadTest, APlayerClosedDuringALoadLeavesNothingOfTheLoadBehind) {
  LegacyPlayer& w = *world_;
  ScriptObject* target = load("app:/data/vars.txt", w.recorder("onData"));
  std::weak_ptr<coreplayer::LegacyLoadTarget> holder;
  w.run([&] { holder = coreplayer::LegacyLoadTarget::of(w.player(), target); });
  loadClip(w, "app:/second.swf", [&] { return w.bridge().numberToAtom(1); });
  // The frame runs the queue: both loads start, and their first turns wait in the run loop.
  w.playing().runFor(40, 40);
  ASSERT_FALSE(holder.expired());
  close();
  EXPECT_TRUE(holder.expired()) << "the data load's movie let go of its object while the player closed";
  host::RunLoop::current().runFor(2'000'000);
}

}  // namespace
}  // namespace tarro::testing
