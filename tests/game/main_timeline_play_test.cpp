// Play through the shell's input road: pieces pressed, dragged and dropped by injected touches, the sounds
// the game starts heard at the process's mixer; the board's edge, the snap to the grid, the warning of a
// rejected drop, and the pattern the fitting check builds from the pieces.
#include <algorithm>
#include <cmath>

#include "tests/game/support/play_world.h"

namespace tarro::testing {
namespace {

class PlayTouch : public PlayWorld {};

// A finger on a piece: its press reaches the piece (the game's own handler starts the drag), its moves carry
// the piece by the finger's own distance, and its lift ends the drag; with effects on `droppedSnd` starts at
// the press and at the release, from its start at full volume, with effects off neither time.
TEST_F(PlayTouch, AFingerDragsAPieceAndTheDropSoundStartsAtPressAndReleaseWithEffectsOn) {
  enterLevel(2);
  for (const char* effects : {"false", "true"}) {
    SCOPED_TRACE(effects);
    run([&] { set(timeline(), "fxSituation", str(effects)); });
    const size_t heard = sounds.starts.size();
    const auto [x, y] = pointOn(1);
    touchDown(x, y);
    const int32_t pressedAt = movie.clock;
    run([&] { EXPECT_EQ(number(slot("draggedItemIndex")), 1); });
    runFor(150);
    touchMove(x, y);
    tick(17);
    std::pair<double, double> lifted, moved;
    run([&] { lifted = position(piece(1)); });
    // Up and to the left from its home in the tray: onto the board, where the drop is taken.
    touchMove(x - 40, y - 120);
    tick(17);
    run([&] { moved = position(piece(1)); });
    EXPECT_EQ(moved.first - lifted.first, -40);
    EXPECT_EQ(moved.second - lifted.second, -120);
    touchUp(x - 40, y - 120);
    const int32_t releasedAt = movie.clock;
    run([&] { EXPECT_EQ(number(slot("draggedItemIndex")), -1); });
    if (std::string(effects) == "false") {
      EXPECT_EQ(sounds.names(heard), std::vector<std::string>{});
      runFor(1200);  // the piece settles before the next round
      continue;
    }
    ASSERT_EQ(sounds.names(heard), (std::vector<std::string>{"droppedSound", "droppedSound"}));
    EXPECT_EQ(sounds.starts[heard].atMs, pressedAt);
    EXPECT_EQ(sounds.starts[heard + 1].atMs, releasedAt);
    for (size_t i = heard; i < heard + 2; i++) {
      EXPECT_EQ(sounds.starts[i].fromMs, 0);
      EXPECT_EQ(sounds.starts[i].volume, 1);
    }
    runFor(1200);  // the piece settles before the next round
  }
}

// The music of the splash's end, heard at the mixer: `bgSnd` once, from its start, at volumeAdjust's full
// volume, 7.5 to 8.5 s after the first frame.
TEST_F(PlayTouch, TheSplashEndStartsTheMusicOnceFromItsStart) {
  const int32_t start = movie.clock;
  for (int32_t at = 0; at < 9000; at += 50) tick(50);
  // The menu's first panel is shown with its effect once the splash ends.
  ASSERT_EQ(sounds.names(), (std::vector<std::string>{"bgSound", "droppedSound"}));
  EXPECT_EQ(sounds.starts[0].fromMs, 0);
  EXPECT_EQ(sounds.starts[0].volume, 1);
  EXPECT_GE(sounds.starts[0].atMs - start, 7450);
  EXPECT_LE(sounds.starts[0].atMs - start, 8550);
}

class Placement : public PlayWorld {
 protected:
  // checkAllPoints for piece 0 of the entered level with its corner points replaced by `corners` and its
  // position set: the piece's one tween (the placement) afterwards.
  korvex::Atom placeWithCorners(std::vector<std::pair<double, double>> corners, double x, double y) {
    korvex::Atom placing = 0;
    run([&] {
      korvex::Atom points = construct(gameClass("Array"));
      for (const auto& [cx, cy] : corners)
        call(points, "push", {construct(gameClass("vexil.geom.Point"), {num(cx), num(cy)})});
      set(slot("itemCoordinateArray"), "0", points);
      korvex::Atom clip = piece(0);
      call(gameClass("com.quillmoss.Mirlet")->toAtom(), "killTweensOf", {clip});
      call(gameClass("com.quillmoss.Mirlet")->toAtom(), "killTweensOf", {slot("circleBg")});
      set(clip, "x", num(x));
      set(clip, "y", num(y));
      ASSERT_EQ(errorOf([&] { call(timeline(), "checkAllPoints", {integer(0)}); }), -1) << text(thrown);
      korvex::Atom tweens = tweensOf(clip);
      ASSERT_EQ(number(get(tweens, "length")), 1);
      placing = get(tweens, "0");
      keep[6] = object(placing);
    });
    return placing;
  }
  bool boardWarns() {
    korvex::Atom tweens = tweensOf(slot("circleBg"));
    return number(get(tweens, "length")) == 1 && number(get(get(get(tweens, "0"), "vars"), "frame")) == 90;
  }
};

// The board is the circle of radius 152.4 around (160, 420): a corner exactly on it is on the board, one a
// twentieth of a pixel further out is not, and one corner out of several puts the whole piece off.
TEST_F(Placement, ACornerExactlyOnTheBoardsEdgeCountsAsOnIt) {
  enterLevel(1);
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> corners;  // about the piece at (0, 420)
    bool onBoard;
  };
  const Case cases[] = {
      {"on the edge", {{7.6, 0}}, true},
      {"just outside", {{7.55, 0}}, false},
      {"the centre", {{160, 0}}, true},
      {"one of three outside", {{160, 0}, {7.5, 0}, {160, -20}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    korvex::Atom placing = placeWithCorners(c.corners, 0, 420);
    run([&] {
      EXPECT_EQ(number(call(placing, "duration")), c.onBoard ? 0.3 : 1);
      EXPECT_EQ(boardWarns(), !c.onBoard);
    });
  }
  run([&] {
    EXPECT_EQ(
        number(call(timeline(), "DistanceTwoPoints", {integer(160), num(7.6), integer(420), integer(420)})),
        152.4);
    EXPECT_EQ(number(call(timeline(), "DistanceTwoPoints", {integer(0), integer(3), integer(0), integer(4)})),
              5);
  });
}

// An accepted drop snaps the home to the nearest multiple of 20 (halves up) and slides the piece there in
// 0.3 s with the exponential ease-out, the check at the end.
TEST_F(Placement, AnAcceptedDropSnapsTheHomeToTheGridHalvesUp) {
  enterLevel(1);
  struct Case {
    double x, y, homeX, homeY;
  };
  const Case cases[] = {{30, 250, 40, 260}, {-10, 230, 0, 240}, {29.95, 249.95, 20, 240}, {10, 270, 20, 280}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    korvex::Atom placing = placeWithCorners({{160 - c.x, 420 - c.y}}, c.x, c.y);
    run([&] {
      korvex::Atom clip = piece(0);
      EXPECT_EQ(number(get(clip, "currentX")), c.homeX);
      EXPECT_EQ(number(get(clip, "currentY")), c.homeY);
      korvex::Atom vars = get(placing, "vars");
      EXPECT_EQ(number(call(placing, "duration")), 0.3);
      EXPECT_EQ(number(get(vars, "x")), c.homeX);
      EXPECT_EQ(number(get(vars, "y")), c.homeY);
      EXPECT_EQ(get(vars, "ease"), get(gameClass("com.quillmoss.easing.Expo")->toAtom(), "easeOut"));
      EXPECT_EQ(get(vars, "onComplete"), slot("checkAnswer"));
      EXPECT_FALSE(boardWarns());
    });
  }
}

// A finger drops a piece on the board: it slides to its snapped home within 0.3 s and only then is the grid
// checked, with the piece counted there.
TEST_F(Placement, ADropOnTheBoardSlidesThePieceHomeThenChecks) {
  enterLevel(1);
  dragPieceTo(0, 101, 331);
  const size_t from = consoleLines().size();
  std::pair<double, double> landed;
  run([&] { landed = position(piece(0)); });
  const double homeX = std::floor(landed.first / 20 + 0.5) * 20,
               homeY = std::floor(landed.second / 20 + 0.5) * 20;
  EXPECT_EQ(homeX, 100);
  EXPECT_EQ(homeY, 340);
  runFor(255);
  EXPECT_EQ(lastPattern(from), "(none)") << "no check while the piece slides";
  runFor(85);
  run([&] { EXPECT_EQ(position(piece(0)), std::make_pair(homeX, homeY)); });
  const std::string afterDrop = lastPattern(from);
  ASSERT_NE(afterDrop, "(none)");
  // The same pieces where they stand give the same pattern.
  const size_t again = consoleLines().size();
  run([&] { call(timeline(), "checkAnswer"); });
  EXPECT_EQ(lastPattern(again), afterDrop);
}

// A drop off the board: the board warns (to frame 90 in 0.3 s, back to 60 in 0.3 s), `warningSnd` plays
// with the effects on, and the piece flies home in 1 s, where the check then counts it.
TEST_F(Placement, ADropOffTheBoardWarnsAndFliesThePieceHome) {
  enterLevel(1);
  std::pair<double, double> home;
  run([&] { home = position(piece(0)); });
  const size_t heard = sounds.starts.size();
  dragPieceTo(0, 200, 60);
  const size_t from = consoleLines().size();
  EXPECT_EQ(sounds.names(heard), (std::vector<std::string>{"droppedSound", "droppedSound", "warningSound"}));
  auto boardFrame = [&] {
    double f = 0;
    run([&] { f = number(get(slot("circleBg"), "currentFrame")); });
    return f;
  };
  // The board's frame each tick: up to 90 about 0.3 s after the release, back at 60 about 0.3 s later.
  // The check comes once the piece is home, after 1 s.
  int32_t peakAt = -1, backAt = -1, checkedAt = -1;
  for (int32_t at = 17; at <= 1071; at += 17) {
    tick(17);
    const double f = boardFrame();
    if (f == 90 && peakAt < 0) peakAt = at;
    if (peakAt > 0 && f == 60 && backAt < 0) backAt = at;
    if (checkedAt < 0 && lastPattern(from) != "(none)") checkedAt = at;
  }
  EXPECT_GE(checkedAt, 990);
  EXPECT_GE(peakAt, 250);  // the frame tween rounds: 90 shows from 89.5 on
  EXPECT_LE(peakAt, 340);
  EXPECT_GE(backAt - peakAt, 250);
  EXPECT_LE(backAt - peakAt, 360);
  run([&] {
    EXPECT_EQ(position(piece(0)), home);
    EXPECT_EQ(number(get(piece(0), "currentX")), home.first);
  });
  const std::string atHome = lastPattern(from);
  ASSERT_NE(atHome, "(none)");
  const size_t again = consoleLines().size();
  run([&] { call(timeline(), "checkAnswer"); });
  EXPECT_EQ(lastPattern(again), atHome);
  // With the effects off the rejected drop is silent.
  run([&] { set(timeline(), "fxSituation", str("false")); });
  const size_t quiet = sounds.starts.size();
  dragPieceTo(0, 200, 60);
  EXPECT_EQ(sounds.names(quiet), std::vector<std::string>{});
}

// A press on a piece still sliding home stops that placement: its check never runs; the next release
// checks again.
TEST_F(Placement, APressDuringAPlacementCancelsItsCheck) {
  enterLevel(1);
  dragPieceTo(0, 101, 331);
  const size_t from = consoleLines().size();
  tick(17);
  const auto [x, y] = pointOn(0);
  touchDown(x, y);
  run([&] {
    EXPECT_EQ(number(slot("draggedItemIndex")), 0);
    EXPECT_EQ(number(call(get(tweensOf(piece(0)), "0"), "duration")), 0.1) << "the lift alone";
  });
  runFor(1200);
  EXPECT_EQ(lastPattern(from), "(none)");
  touchUp(x, y);
  runFor(1100);
  EXPECT_NE(lastPattern(from), "(none)");
}

class Pattern : public PlayWorld {
 protected:
  std::string check() {
    const size_t from = consoleLines().size();
    run([&] { EXPECT_EQ(errorOf([&] { call(timeline(), "checkAnswer"); }), -1) << text(thrown); });
    return lastPattern(from);
  }
};

// An empty grid of 196 cells: 195 "0"s, which is no level's answer.
TEST_F(Pattern, AnEmptyGridGivesOneHundredNinetyFiveZeros) {
  enterLevel(2, false);
  run([&] {
    ASSERT_EQ(number(get(slot("gridArray"), "length")), 196);
    set(timeline(), "itemsArray", construct(gameClass("Array")));
  });
  EXPECT_EQ(check(), std::string(195, '0'));
  run([&] { EXPECT_NE(text(slot("answer")), ""); });
}

// Pieces combine by exclusive or: two squares over one another cancel, leaving the third alone.
TEST_F(Pattern, OverlappingPiecesCancel) {
  enterLevel(2, false);
  putAtCell(0, 1, 1);
  putAtCell(1, 1, 1);
  putAtCell(2, 5, 5);
  EXPECT_EQ(check(), "ffff0000000000ffff0000000000ffff0000000000ffff");
  run([&] { EXPECT_NE(text(slot("answer")), "") << "no match"; });
}

// A level's figure built anywhere on the grid (whole cells, inside its columns) gives the same pattern.
TEST_F(Pattern, AFigureMayStandAnywhereOnTheGrid) {
  const PlayLevel one = playLevel(1);
  enterLevel(1, false);
  run([&] { set(timeline(), "answer", str("never")); });
  for (const auto& [row, column] :
       std::vector<std::pair<int32_t, int32_t>>{{7, 5}, {0, 0}, {3, 1}, {10, 10}}) {
    SCOPED_TRACE(std::to_string(row) + "," + std::to_string(column));
    putAtCell(0, row, column);
    putAtCell(1, row, column);
    EXPECT_EQ(check(), one.answer);
  }
}

// The pieces at home lie below the grid's rows: their cells extend gridArray and take part in the pattern;
// the cells the writes skipped read as 0, so the pattern holds no "NaN".
TEST_F(Pattern, PiecesAtHomeExtendTheGridWithoutHoles) {
  enterLevel(1, false);
  const std::string pattern = check();
  EXPECT_EQ(pattern.find("NaN"), std::string::npos) << pattern;
  EXPECT_NE(pattern, std::string(195, '0'));
  run([&] {
    korvex::Atom grid = slot("gridArray");
    const int32_t n = korvex::AvmCore::toInt32(get(grid, "length"));
    EXPECT_GT(n, 196);
    int32_t holes = 0;
    for (double v : numbers(grid)) holes += std::isnan(v) ? 1 : 0;
    EXPECT_EQ(holes, 0);
  });
  // A second check over the grown grid gives the same.
  EXPECT_EQ(check(), pattern);
}

// traceGrid writes 14 lines of 14 values, one digit padded with "0", each followed by a comma, whatever the
// array's length.
TEST_F(Pattern, TheGridTraceIsFourteenLinesOfFourteenValues) {
  enterLevel(2, false);
  for (int32_t length : {5, 196, 300}) {
    SCOPED_TRACE(length);
    const size_t from = consoleLines().size();
    run([&] {
      korvex::Atom grid = construct(gameClass("Array"));
      for (int32_t i = 0; i < length; i++) call(grid, "push", {integer(0)});
      set(grid, "0", integer(15));
      set(grid, "1", integer(9));
      set(timeline(), "gridArray", grid);
      ASSERT_EQ(errorOf([&] { call(timeline(), "traceGrid"); }), -1) << text(thrown);
    });
    const std::vector<std::string> lines = consoleLinesFrom(from);
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[0].rfind("15,09,00,", 0), 0u) << lines[0];
    for (const std::string& line : lines) {
      EXPECT_EQ(std::count(line.begin(), line.end(), ','), 14) << line;
      EXPECT_EQ(line.back(), ',');
    }
    if (length == 196) EXPECT_EQ(lines[13], "00,00,00,00,00,00,00,00,00,00,00,00,00,00,");
  }
}

}  // namespace
}  // namespace tarro::testing
