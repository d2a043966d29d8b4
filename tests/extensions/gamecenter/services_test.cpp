// The facade over the two services the program runs, on the main run loop and the virtual clock: the
// unavailable service refuses sign-in on a later turn, the local fake signs in after its delay, keeps the
// submitted scores in its store across restarts and reads a damaged store as empty.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/host/clock.h"
#include "platform/host/files/file_manager.h"
#include "platform/host/gamecenter/services.h"
#include "platform/host/log.h"
#include "platform/host/runloop/run_loop.h"
#include "platform/services/extensions/extension.h"
#include "tests/extensions/gamecenter/gamecenter_world.h"

namespace gamecenter_testing {
namespace {

namespace gc = host::gamecenter;
using Events = std::vector<std::string>;

class ServicesTest : public GameCenterWorld {
 protected:
  void SetUp() override {
    GameCenterWorld::SetUp();
    // Under the test's temporary folder: the user's own data folder may not exist yet.
    ASSERT_TRUE(host::CTFileManager().createTempDirectoryIn(::testing::TempDir(), &directory));
  }
  void TearDown() override {
    GameCenterWorld::TearDown();
    std::remove((directory + "/" + gc::LocalFakeService::kStoreFileName).c_str());
    host::CTFileManager().deleteDirectory(directory);
  }
  void useLocalFake() { gc::setService(std::make_unique<gc::LocalFakeService>(directory)); }
  Atom facade() {
    if (!keep[8]) {
      keep[8] = object(construct(movieClass("com.quarnel.nex.gameCenter.GameCenterController")));
      keep[9] = object(newListener("facade"));
      actions["facade"] = [this](coreplayer::EventObject* e) {
        received.push_back(text(get(e->toAtom(), "type")));
      };
      Atom handler = handlerOf(static_cast<korvex::ScriptObject*>(keep[9])->toAtom());
      for (const char* type :
           {"playerAuthenticated", "playerNotAuthenticated", "submitScoreSucceeded", "submitScoreFailed",
            "leaderboardViewFinished", "scoresLoaded", "scoresFailed"}) {
        add(static_cast<korvex::ScriptObject*>(keep[8])->toAtom(), type, handler);
      }
    }
    return static_cast<korvex::ScriptObject*>(keep[8])->toAtom();
  }
  // ms of the main run loop on the virtual clock, then the player's turn; the facade's events since.
  Events pass(int32_t ms) {
    received.clear();
    host::RunLoop::current().runFor(int64_t{ms} * host::kNanosPerMilli);
    drain();
    return received;
  }
  std::string store() {
    std::ifstream in(directory + "/" + gc::LocalFakeService::kStoreFileName);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  host::ScopedVirtualClock clock;
  std::string directory;
  std::vector<std::string> received;
};

TEST_F(ServicesTest, TheUnavailableServiceRefusesSignInOnALaterTurn) {
  gc::setService(std::make_unique<gc::UnavailableService>());
  run([&] { call(facade(), "authenticate"); });
  EXPECT_EQ(received, Events{});
  EXPECT_EQ(pass(1), (Events{"playerNotAuthenticated"}));
  run([&] {
    EXPECT_EQ(get(facade(), "authenticated"), korvex::kFalseAtom);
    call(facade(), "submitScore", {integer(5), str("board"), integer(0)});
  });
  EXPECT_EQ(pass(1000), Events{});
}

TEST_F(ServicesTest, TheLocalFakeSignsInAfterItsDelayAndKeepsScores) {
  useLocalFake();
  run([&] { call(facade(), "authenticate"); });
  EXPECT_EQ(pass(400), Events{});
  EXPECT_EQ(pass(100), (Events{"playerAuthenticated"}));
  run([&] {
    EXPECT_EQ(get(facade(), "authenticated"), korvex::kTrueAtom);
    call(facade(), "submitScore", {integer(1234), str("board"), integer(0)});
  });
  EXPECT_EQ(pass(1), (Events{"submitScoreSucceeded"}));
  EXPECT_EQ(store(), "board\tG:1000001\t1234\t0\t1000000000500\n");
  run([&] { call(facade(), "showLeaderboardView"); });
  EXPECT_EQ(pass(999), Events{});
  EXPECT_EQ(pass(1), (Events{"leaderboardViewFinished"}));

  // A restart finds the stored score.
  useLocalFake();
  ASSERT_EQ(static_cast<gc::LocalFakeService&>(gc::service()).scores().size(), 1u);
  run([&] { call(facade(), "authenticate"); });
  EXPECT_EQ(pass(500), (Events{"playerAuthenticated"}));
  keep[12] = nullptr;
  keep[13] = object(newListener("scores"));
  actions["scores"] = [this](coreplayer::EventObject* e) {
    Atom scores = get(e->toAtom(), "scores");
    keep[12] = object(scores);
  };
  run([&] {
    add(facade(), "scoresLoaded", handlerOf(static_cast<korvex::ScriptObject*>(keep[13])->toAtom()));
    call(facade(), "requestScores", {integer(10), str("board")});
  });
  EXPECT_EQ(pass(1), (Events{"scoresLoaded"}));
  ASSERT_NE(keep[12], nullptr);
  run([&] {
    Atom scores = static_cast<korvex::ScriptObject*>(keep[12])->toAtom();
    ASSERT_EQ(korvex::AvmCore::toInt32(get(scores, "length")), 1);
    Atom first = get(scores, "0");
    EXPECT_EQ(korvex::AvmCore::toInt32(get(first, "value")), 1234);
    EXPECT_EQ(korvex::AvmCore::toInt32(get(first, "rank")), 1);
    EXPECT_EQ(text(get(get(first, "player"), "alias")), "Local Player");
  });
}

TEST_F(ServicesTest, ADamagedStoreReadsAsEmptyWithOneLogLine) {
  {
    std::ofstream out(directory + "/" + gc::LocalFakeService::kStoreFileName);
    out << "board\tG:1\tnot a number\t0\t0\n";
  }
  std::vector<std::string> lines;
  host::setLogSink([&](const std::string& line) { lines.push_back(line); });
  useLocalFake();
  host::setLogSink({});
  EXPECT_EQ(static_cast<gc::LocalFakeService&>(gc::service()).scores().size(), 0u);
  EXPECT_EQ(lines.size(), 1u);
}

TEST(ScoreStore, LinesAndDamage) {
  std::vector<gc::StoredScore> scores;
  ASSERT_TRUE(gc::parseScoreStore("a\tG:1\t-5\t7\t100\n\tG:2\t9\t0\t1\n", &scores));
  ASSERT_EQ(scores.size(), 2u);
  EXPECT_EQ(scores[0].value, -5);
  EXPECT_EQ(scores[1].category, "");
  EXPECT_EQ(gc::formatScoreStore(scores), "a\tG:1\t-5\t7\t100\n\tG:2\t9\t0\t1\n");
  const char* damaged[] = {"a\tG:1\t1\t2\t3",   "a\tG:1\t1\t2\n",     "a\tG:1\t1\t2\t3\t4\n",
                           "a\t\t1\t2\t3\n",    "a\tG:1\t1\t-2\t3\n", "a\tG:1\t99999999999999999999\t2\t3\n",
                           "a\tG:1\t1x\t2\t3\n"};
  for (const char* text : damaged) {
    std::vector<gc::StoredScore> out(1);
    EXPECT_FALSE(gc::parseScoreStore(text, &out)) << text;
    EXPECT_EQ(out.size(), 1u);  // untouched
  }
}

}  // namespace
}  // namespace gamecenter_testing

namespace gamecenter_testing {
namespace {

// The bundle's extension registered through loadExtension with its descriptor's names, as the shell's
// start-up registers it; the facade then reaches it over the unavailable service.
class BundleExtensionTest : public ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    // The world's own record goes; the bundle's takes its place.
    run([&] { coreplayer::extensionTableOf(player).clear(); });
  }
};

TEST_F(BundleExtensionTest, TheBundlesExtensionAnswersThroughTheFacade) {
  const std::string folder =
      std::string(TARRO_GAME_BUNDLE_DIR) + "/Ketto.app/META-INF/TARRO/extensions/com.quarnel.nex.gameCenter";
  run([&] {
    coreplayer::Extension* extension = coreplayer::loadExtension(
        toplevel, s("com.quarnel.nex.gameCenter"), s(folder.c_str()), s(("file://" + folder).c_str()),
        s("iPhone-ARM"), true, s(""), s("gameCenterExtInitializer"), s("gameCenterExtFinalizer"));
    ASSERT_NE(extension, nullptr);
  });
  gc::setService(std::make_unique<gc::UnavailableService>());
  run([&] { call(facade(), "authenticate"); });
  EXPECT_EQ(pass(1), (Events{"playerNotAuthenticated"}));
  run([&] { EXPECT_EQ(get(facade(), "authenticated"), korvex::kFalseAtom); });
}

}  // namespace
}  // namespace gamecenter_testing
