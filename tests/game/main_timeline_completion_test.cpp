// The end of a level over the bundle's movie: every level solved by its pieces at their solution cells,
// some by real drags; the win sequence (the stored result, the particles, the sounds, the next level's
// frame), the last level's way back to the menu, and the quit button's sequence.
#include <algorithm>
#include <filesystem>

#include "tests/game/support/play_world.h"

namespace tarro::testing {
namespace {

class Completion : public PlayWorld {
 protected:
  // The bytes of the level results' file in the sandbox (none while it is not there).
  std::vector<uint8_t> storedResults() {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(parts.home))
      if (entry.is_regular_file() && entry.path().filename() == "plexorPlinthorLevelDataV18.sol")
        return readBundleFile(entry.path().string());
    return {};
  }
  // Solves the entered level by putting its pieces at their solution cells and checking.
  void solve(int32_t level) {
    const PlayLevel row = playLevel(level);
    for (size_t i = 0; i < row.pieces.size(); i++)
      putAtCell(i, row.solution[i].first, row.solution[i].second);
    run([&] { ASSERT_EQ(errorOf([&] { call(timeline(), "checkAnswer"); }), -1) << text(thrown); });
  }
  bool traced(const std::string& line, size_t from = 0) {
    const std::vector<std::string> lines = consoleLinesFrom(from);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  double frameOf(korvex::Atom clip) { return number(get(clip, "currentFrame")); }
  // Plays on 50 ms ticks until the main timeline is on `frame` (at most `limit` ms): the clock then, or -1.
  int32_t playUntilFrame(double frame, int32_t limit) {
    int32_t reached = -1;
    for (int32_t at = 0; at < limit && reached < 0; at += 50) {
      tick(50);
      run([&] {
        if (frameOf(timeline()) == frame) reached = movie.clock;
      });
    }
    return reached;
  }
  // The one tween of a target with the named value, or 0.
  korvex::Atom tweenWith(korvex::Atom target, const char* name) {
    korvex::Atom tweens = tweensOf(target);
    for (int32_t i = 0, n = korvex::AvmCore::toInt32(get(tweens, "length")); i < n; i++) {
      korvex::Atom t = get(tweens, std::to_string(i).c_str());
      if (!korvex::isNullOrUndefined(get(get(t, "vars"), name))) return t;
    }
    return 0;
  }
};

// Each level with every piece put at its solution cell: the check's pattern is the level's answer and the
// level completes (the win sequence empties the answer and traces its particles).
class EveryLevel : public Completion, public ::testing::WithParamInterface<int> {};

TEST_P(EveryLevel, ItsSolutionCellsGiveTheAnswerAndCompleteIt) {
  const PlayLevel level = playLevel(GetParam());
  ASSERT_EQ(level.solution.size(), level.pieces.size());
  enterLevel(level.level, false);
  for (size_t i = 0; i < level.pieces.size(); i++)
    putAtCell(i, level.solution[i].first, level.solution[i].second);
  const size_t from = consoleLines().size();
  run([&] {
    ASSERT_EQ(errorOf([&] { call(timeline(), "checkAnswer"); }), -1)
        << text(thrown) << " " << text(get(thrown, "message"));
  });
  EXPECT_EQ(lastPattern(from), level.answer);
  run([&] { EXPECT_EQ(text(slot("answer")), ""); });
  bool burst = false;
  for (const std::string& line : consoleLinesFrom(from))
    burst = burst || line.rfind("particleNum...", 0) == 0;
  EXPECT_TRUE(burst) << "the win sequence ran";
}

// Level 1 solved by a finger's drags: the result stored on disk, twelve particles (each on its cell, on the
// frame of the cell's value, inverted, falling to y 750 over 2 to 4 s from within the first second),
// `congrSnd`, the pieces hidden at once, the board, quit button and panel grid fading; about 7.3 s after the
// win level 2's frame with its item selected and the panel on its page. A second win removes the first's
// particles.
TEST_F(Completion, SolvingLevelOneByDragsStoresItBurstsAndOpensLevelTwo) {
  const PlayLevel one = playLevel(1);
  enterLevel(1);
  const std::vector<uint8_t> before = storedResults();
  ASSERT_FALSE(before.empty());
  const size_t from = consoleLines().size();
  dragPieceTo(0, 20 + 20 * one.solution[0].second, 240 + 20 * one.solution[0].first);
  runFor(400);
  const size_t heard = sounds.starts.size();
  dragPieceTo(1, 20 + 20 * one.solution[1].second, 240 + 20 * one.solution[1].first);
  int32_t wonAt = -1;
  for (int32_t at = 0; at < 600 && wonAt < 0; at += 17) {
    tick(17);
    if (traced("particleNum...12", from)) wonAt = movie.clock;
  }
  ASSERT_GT(wonAt, 0) << "the level completes";
  EXPECT_EQ(lastPattern(from), one.answer);
  EXPECT_EQ(sounds.names(heard), (std::vector<std::string>{"droppedSound", "droppedSound", "congrSound"}));
  EXPECT_NE(storedResults(), before);
  EXPECT_EQ(storedResults().size(), before.size());
  korvex::Atom first = 0;
  run([&] {
    EXPECT_EQ(number(get(slot("scoreArray"), "0")), 1);
    EXPECT_EQ(number(get(get(get(slot("playerDataSharingObject"), "data"), "storage"), "0")), 1);
    EXPECT_EQ(text(slot("answer")), "");
    for (size_t i = 0; i < 2; i++) EXPECT_EQ(number(get(piece(i), "alpha")), 0);
    for (korvex::Atom faded : {slot("circleBg"), slot("quitBtn"), get(slot("infoPanel"), "thumbGrid")}) {
      korvex::Atom fade = tweenWith(faded, "alpha");
      ASSERT_NE(fade, 0);
      EXPECT_EQ(number(get(get(fade, "vars"), "alpha")), 0);
      EXPECT_EQ(number(call(fade, "duration")), 0.5);
    }
    korvex::Atom particles = slot("particleArray");
    first = particles;
    keep[7] = object(call(particles, "concat"));
    ASSERT_EQ(number(get(particles, "length")), 12);
    korvex::Atom grid = slot("gridArray");
    std::vector<int32_t> filled;
    for (int32_t i = 0, n = korvex::AvmCore::toInt32(get(grid, "length")); i < n; i++)
      if (number(get(grid, std::to_string(i).c_str())) != 0) filled.push_back(i);
    ASSERT_EQ(filled.size(), 12u);
    for (size_t k = 0; k < 12; k++) {
      SCOPED_TRACE(filled[k]);
      korvex::Atom p = get(particles, std::to_string(k).c_str());
      EXPECT_EQ(text(get(p, "blendMode")), "invert");
      EXPECT_EQ(frameOf(p), number(get(grid, std::to_string(filled[k]).c_str())));
      EXPECT_EQ(number(get(p, "x")), (filled[k] % 14) * 20 + 20);
      korvex::Atom fall = tweenWith(p, "y");
      ASSERT_NE(fall, 0);
      EXPECT_EQ(number(get(get(fall, "vars"), "y")), 750);
      EXPECT_GE(number(call(fall, "duration")), 2);
      EXPECT_LT(number(call(fall, "duration")), 4);
      EXPECT_GE(number(get(get(fall, "vars"), "delay")), 0);
      EXPECT_LT(number(get(get(fall, "vars"), "delay")), 1);
    }
  });
  const int32_t openedAt = playUntilFrame(4, 8000);
  ASSERT_GT(openedAt, 0);
  EXPECT_GE(openedAt - wonAt, 7200);
  EXPECT_LE(openedAt - wonAt, 7500);
  run([&] {
    EXPECT_EQ(number(slot("selectedItem")), 6);
    EXPECT_EQ(frameOf(slot("infoPanel")), 7);
    EXPECT_EQ(number(get(slot("itemsArray"), "length")), 3) << "level 2's pieces, the tables emptied first";
    EXPECT_EQ(number(get(slot("itemCoordinateArray"), "length")), 3);
  });
  // The second win: the first win's particles leave the display list, the new ones take their place.
  runFor(1200);
  solve(2);
  run([&] {
    korvex::Atom old = static_cast<korvex::ScriptObject*>(keep[7])->toAtom();
    for (int32_t k = 0; k < 12; k++)
      EXPECT_TRUE(korvex::isNullOrUndefined(get(get(old, std::to_string(k).c_str()), "parent")));
    korvex::Atom now = slot("particleArray");
    EXPECT_GT(number(get(now, "length")), 0);
    EXPECT_EQ(get(get(now, "0"), "parent"), timeline());
  });
}

// Levels solved by a finger dragging each piece from its home to its solution cell, one after another;
// the last placement's check completes the level.
class SolvedByDrags : public Completion, public ::testing::WithParamInterface<int> {};

TEST_P(SolvedByDrags, TheLastPlacementCompletesTheLevel) {
  const PlayLevel level = playLevel(GetParam());
  enterLevel(level.level);
  const size_t from = consoleLines().size();
  for (size_t i = 0; i < level.pieces.size(); i++) {
    SCOPED_TRACE(level.pieces[i]);
    ASSERT_FALSE(traced("particleNum...", from));
    dragPieceTo(i, 20 + 20 * level.solution[i].second, 240 + 20 * level.solution[i].first);
    runFor(400);
    run([&] {
      EXPECT_EQ(number(get(piece(i), "currentX")), 20 + 20 * level.solution[i].second);
      EXPECT_EQ(number(get(piece(i), "currentY")), 240 + 20 * level.solution[i].first);
    });
  }
  EXPECT_EQ(lastPattern(from), level.answer);
  bool burst = false;
  for (const std::string& line : consoleLinesFrom(from))
    burst = burst || line.rfind("particleNum...", 0) == 0;
  EXPECT_TRUE(burst);
}

INSTANTIATE_TEST_SUITE_P(Levels, SolvedByDrags, ::testing::Values(2, 3, 88));

// A level solved before writes nothing and plays the same sequence; a refused write leaves the result in
// scoreArray, notes the loss in anyWraning and the sequence runs on.
TEST_F(Completion, ASolvedLevelWritesNothingAndARefusedWriteIsNoted) {
  enterLevel(1, false);
  run([&] { set(slot("scoreArray"), "0", integer(1)); });
  const std::vector<uint8_t> before = storedResults();
  size_t from = consoleLines().size();
  solve(1);
  EXPECT_TRUE(traced("particleNum...12", from));
  EXPECT_EQ(storedResults(), before);
  run([&] { EXPECT_EQ(slot("anyWraning"), korvex::kFalseAtom); });

  parts.failWrites();
  run([&] {
    set(slot("scoreArray"), "0", integer(0));
    set(timeline(), "answer", str(playLevel(1).answer.c_str()));
  });
  from = consoleLines().size();
  solve(1);
  EXPECT_TRUE(traced("particleNum...12", from));
  run([&] {
    EXPECT_EQ(slot("anyWraning"), korvex::kTrueAtom);
    EXPECT_EQ(number(get(slot("scoreArray"), "0")), 1);
  });
}

// With levels 1 to 87 solved, solving level 88 returns to the menu 4 s later, whose frame traces the total
// of 88.
TEST_F(Completion, TheLastLevelLeadsBackToTheMenu) {
  enterLevel(88, false);
  run([&] {
    for (int32_t i = 0; i < 87; i++) set(slot("scoreArray"), std::to_string(i).c_str(), integer(1));
    set(timeline(), "rateSituation", integer(2000));  // the rate-me dialog answered: no probe at the menu
  });
  const int32_t wonAt = movie.clock;
  const size_t from = consoleLines().size();
  solve(88);
  const int32_t menuAt = playUntilFrame(2, 6000);
  ASSERT_GT(menuAt, 0);
  EXPECT_GE(menuAt - wonAt, 3950);
  EXPECT_LE(menuAt - wonAt, 4150);
  run([&] {
    EXPECT_EQ(number(slot("totalScore")), 88);
    EXPECT_EQ(number(get(slot("scoreArray"), "87")), 1);
    const std::vector<std::string> lines = consoleLinesFrom(from);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "totalScore...88") << "the menu's frame ran to its end";
    for (const std::string& line : lines) EXPECT_EQ(line.find("Error"), std::string::npos) << line;
    EXPECT_EQ(number(get(slot("itemsArray"), "length")), 0);
    EXPECT_EQ(number(get(slot("itemCoordinateArray"), "length")), 0);
    EXPECT_EQ(number(get(slot("pieceArray"), "length")), 0);
  });
}

// A grid the checks grew past 196 cells makes particles for the filled cells past row 13 too, below the
// board, on the frame of their value.
TEST_F(Completion, AGrownGridBurstsItsCellsBelowTheBoard) {
  enterLevel(2, false);
  const size_t from = consoleLines().size();
  run([&] {
    korvex::Atom grid = construct(gameClass("Array"));
    for (int32_t i = 0; i < 210; i++) call(grid, "push", {integer(0)});
    set(grid, "15", integer(15));
    set(grid, "200", integer(6));
    set(timeline(), "gridArray", grid);
    ASSERT_EQ(errorOf([&] { call(timeline(), "clearStage"); }), -1) << text(thrown);
    korvex::Atom particles = slot("particleArray");
    ASSERT_EQ(number(get(particles, "length")), 2);
    korvex::Atom below = get(particles, "1");
    EXPECT_EQ(number(get(below, "x")), 100);
    EXPECT_EQ(number(get(below, "y")), 520);
    EXPECT_EQ(frameOf(below), 6);
    EXPECT_EQ(number(get(get(particles, "0"), "y")), 260);
  });
  EXPECT_TRUE(traced("particleNum...2", from));
}

// The quit button: a tap while it is not fully shown does nothing; at alpha 1 `clickSnd`, the pieces fade
// (0.5 s after 0.1 s) and the menu's frame follows 4 s later, run anew, with the level's tables empty.
TEST_F(Completion, TheQuitButtonLeavesForTheMenuOnlyWhenFullyShown) {
  enterLevel(2);
  double qx = 0, qy = 0;
  run([&] {
    set(slot("scoreArray"), "0", integer(1));  // level 1 solved: the menu opens on level 2's open item
    korvex::Atom quit = slot("quitBtn");
    qx = number(get(quit, "x")) + 20;
    qy = number(get(quit, "y")) + 20;
    set(quit, "alpha", num(0.99));
  });
  size_t heard = sounds.starts.size();
  tap(qx, qy);
  runFor(4500);
  run([&] { EXPECT_EQ(frameOf(timeline()), 4); });
  EXPECT_EQ(sounds.names(heard), std::vector<std::string>{});

  run([&] { set(slot("quitBtn"), "alpha", integer(1)); });
  heard = sounds.starts.size();
  const size_t quitFrom = consoleLines().size();
  tap(qx, qy);
  const int32_t quitAt = movie.clock;
  EXPECT_EQ(sounds.names(heard), std::vector<std::string>{"clickSound"});
  run([&] {
    EXPECT_EQ(text(slot("answer")), "");
    for (size_t i = 0; i < 3; i++) {
      korvex::Atom fade = tweenWith(piece(i), "alpha");
      ASSERT_NE(fade, 0);
      EXPECT_EQ(number(call(fade, "duration")), 0.5);
      EXPECT_EQ(number(get(get(fade, "vars"), "delay")), 0.1);
    }
  });
  const int32_t menuAt = playUntilFrame(2, 6000);
  ASSERT_GT(menuAt, 0);
  EXPECT_GE(menuAt - quitAt, 3950);
  EXPECT_LE(menuAt - quitAt, 4150);
  EXPECT_TRUE(traced("totalScore...1", quitFrom)) << "the menu's frame ran anew";
  for (const std::string& line : consoleLinesFrom(quitFrom))
    EXPECT_EQ(line.find("Error"), std::string::npos) << line;
  run([&] {
    EXPECT_EQ(number(get(slot("itemsArray"), "length")), 0);
    EXPECT_EQ(number(get(slot("itemCoordinateArray"), "length")), 0);
    EXPECT_EQ(number(get(slot("pieceArray"), "length")), 0);
  });
}

// The win and the quit sequences let go of a piece the finger still holds: no piece is dragged any more and
// the finger's moves no longer carry it.
class EndingDuringADrag : public Completion, public ::testing::WithParamInterface<const char*> {};

TEST_P(EndingDuringADrag, LetsGoOfThePiece) {
  const std::string ending = GetParam();
  enterLevel(2);
  const auto [x, y] = pointOn(0);
  touchDown(x, y);
  runFor(150);
  run([&] {
    ASSERT_EQ(number(slot("draggedItemIndex")), 0);
    if (ending == "quit") {
      set(slot("quitBtn"), "alpha", integer(1));
      korvex::Atom click = construct(gameClass("vexil.events.MouseEvent"), {str("click"), korvex::kTrueAtom});
      ASSERT_EQ(errorOf([&] { call(slot("quitBtn"), "dispatchEvent", {click}); }), -1) << text(thrown);
    } else {
      ASSERT_EQ(errorOf([&] { call(timeline(), "levelCompleted"); }), -1) << text(thrown);
    }
    EXPECT_EQ(number(slot("draggedItemIndex")), -1);
  });
  std::pair<double, double> held, moved;
  run([&] { held = position(piece(0)); });
  touchMove(x + 60, y - 80);
  tick(17);
  run([&] { moved = position(piece(0)); });
  EXPECT_EQ(moved, held);
  touchUp(x + 60, y - 80);
}

INSTANTIATE_TEST_SUITE_P(WinAndQuit, EndingDuringADrag, ::testing::Values("levelCompleted", "quit"));

// shake: ten frames around the rest position with a span shrinking from 10 to 1, then the listener goes; a
// second call during a shake adds its frames, takes the new span and re-centres on the displaced position,
// with no second listener.
TEST_F(Completion, AShakeRunsItsFramesAndASecondCallExtendsIt) {
  enterLevel(2, false);
  run([&] {
    korvex::Atom clip = construct(gameClass("vexil.display.MovieClip"));
    keep[8] = object(clip);
    call(timeline(), "addChild", {clip});
    set(clip, "x", integer(100));
    set(clip, "y", integer(200));
    ASSERT_EQ(errorOf([&] { call(timeline(), "shake", {clip}); }), -1) << text(thrown);
    EXPECT_EQ(number(get(clip, "_shakeTime")), 10);
    EXPECT_EQ(number(get(clip, "_maxShakeAmount")), 30);
    EXPECT_EQ(number(get(get(clip, "startPosition"), "x")), 100);
  });
  auto clip = [&] { return static_cast<korvex::ScriptObject*>(keep[8])->toAtom(); };
  // Frames until the shake has 6 left, each displacement within half its span.
  double left = 10;
  while (left > 6) {
    tick(17);
    run([&] {
      const double now = number(get(clip(), "_shakeTime"));
      const double span = std::min(30.0, now + 1);
      EXPECT_LE(std::abs(number(get(clip(), "x")) - 100), span / 2 + 0.05);
      EXPECT_LE(std::abs(number(get(clip(), "y")) - 200), span / 2 + 0.05);
      left = now;
    });
  }
  std::pair<double, double> displaced;
  run([&] {
    displaced = position(clip());
    ASSERT_EQ(errorOf([&] {
                call(timeline(), "shake", {clip(), integer(10), integer(4)});
              }),
              -1)
        << text(thrown);
    EXPECT_EQ(number(get(clip(), "_shakeTime")), left + 10);
    EXPECT_EQ(number(get(clip(), "_maxShakeAmount")), 4);
    EXPECT_EQ(number(get(get(clip(), "startPosition"), "x")), displaced.first);
  });
  for (int32_t i = 0; i < 40; i++) tick(17);
  run([&] {
    EXPECT_EQ(number(get(clip(), "_shakeTime")), 0);
    EXPECT_EQ(call(clip(), "hasEventListener", {str("enterFrame")}), korvex::kFalseAtom)
        << "one listener only";
    EXPECT_LE(std::abs(number(get(clip(), "x")) - displaced.first), 0.55);
  });
}

INSTANTIATE_TEST_SUITE_P(AllLevels, EveryLevel, ::testing::Range(1, 89));

}  // namespace
}  // namespace tarro::testing
