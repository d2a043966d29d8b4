// A level in play, with a finger: the game loaded on its screen (TouchWorld), a level's frame entered from
// frame 1 with its list item selected, the splash chain stopped so that it never moves the playhead on, and
// the input opened by the level's own timer; a stage point on each piece and the game's tables of levels
// and solutions, read from game/data.
#pragma once

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/game/support/touch_input.h"

namespace tarro::testing {

// The rows of a table of game/data (tab-separated, '#' lines skipped).
inline std::vector<std::vector<std::string>> gameDataRows(const char* file) {
  std::ifstream in(std::string(TARRO_GAME_DATA_DIR) + "/" + file);
  std::vector<std::vector<std::string>> rows;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string f; std::getline(cells, f, '\t');) fields.push_back(f);
    rows.push_back(fields);
  }
  return rows;
}

// A level of levels.tsv with its pieces and the grid cells (row, column) of a solution.
struct PlayLevel {
  int32_t level = 0;
  int32_t frame = 0;
  std::vector<std::string> pieces;
  std::string answer;
  std::vector<std::pair<int32_t, int32_t>> solution;
};

inline PlayLevel playLevel(int32_t level) {
  PlayLevel out;
  const auto levels = gameDataRows("levels.tsv");
  const auto solutions = gameDataRows("solutions.tsv");
  const std::vector<std::string>& row = levels.at(size_t(level - 1));
  out.level = level;
  out.frame = std::stoi(row[1]);
  std::istringstream names(row[2]);
  for (std::string n; std::getline(names, n, ',');) out.pieces.push_back(n);
  out.answer = row.size() > 3 ? row[3] : "";
  std::istringstream cells(solutions.at(size_t(level - 1)).at(1));
  for (std::string cell; cells >> cell;)
    out.solution.emplace_back(std::stoi(cell.substr(0, cell.find(','))),
                              std::stoi(cell.substr(cell.find(',') + 1)));
  return out;
}

class PlayWorld : public TouchWorld {
 protected:
  void SetUp() override {
    TouchWorld::SetUp();
    loadKetto();
  }

  // Enters the level's frame from frame 1 with its list item selected and the splash chain's tweens killed,
  // then puts the level frame's information panel where the opening leaves it (on the level's page, at y 125,
  // its thumbnail moved to (0, 0) from the resting place it notes); then plays until the level's input opens
  // (n x 100 + 800 ms) when `open`.
  void enterLevel(int32_t level, bool open = true) {
    size_t pieces = 0;
    run([&] {
      korvex::Atom mirlet = gameClass("com.quillmoss.Mirlet")->toAtom();
      for (const char* splash : {"logo", "loadingSign", "bg"}) call(mirlet, "killTweensOf", {slot(splash)});
      set(timeline(), "selectedItem", integer(level + 4));
      ASSERT_EQ(errorOf([&] { call(timeline(), "gotoAndStop", {integer(level + 2)}); }), -1) << text(thrown);
      pieces = size_t(number(get(slot("itemsArray"), "length")));
      korvex::Atom panel = slot("infoPanel");
      call(panel, "gotoAndStop", {integer(level + 5)});
      set(panel, "alpha", integer(1));
      set(panel, "y", integer(125));
      korvex::Atom thumb = get(panel, "thumb");
      set(timeline(), "thumbStartX", get(thumb, "x"));
      set(timeline(), "thumbStartY", get(thumb, "y"));
      set(thumb, "x", integer(0));
      set(thumb, "y", integer(0));
    });
    lookForSounds();
    if (open) runFor(int32_t(pieces) * 100 + 900);
  }

  // Puts piece i with its box's top-left on grid cell (row, column), as a drop snapped there leaves it.
  void putAtCell(size_t i, int32_t row, int32_t column) {
    run([&] {
      korvex::Atom clip = piece(i);
      set(clip, "x", integer(20 + 20 * column));
      set(clip, "y", integer(240 + 20 * row));
      set(clip, "currentX", integer(20 + 20 * column));
      set(clip, "currentY", integer(240 + 20 * row));
    });
  }
  // The pattern of the last "userAnswer..." line, or "(none)".
  std::string lastPattern(size_t from = 0) {
    const std::string prefix = "userAnswer...";
    std::string found = "(none)";
    for (const std::string& line : consoleLinesFrom(from))
      if (line.rfind(prefix, 0) == 0) found = line.substr(prefix.size());
    return found;
  }
  korvex::Atom tweensOf(korvex::Atom target) {
    return call(gameClass("com.quillmoss.Mirlet")->toAtom(), "getTweensOf", {target});
  }

  korvex::Atom piece(size_t i) { return get(slot("itemsArray"), std::to_string(i).c_str()); }
  std::pair<double, double> position(korvex::Atom clip) {
    return {number(get(clip, "x")), number(get(clip, "y"))};
  }

  // A stage point on piece i: the mean of its corner points, which lies inside each piece kind's shape
  // (convex or not, the kinds' corners are placed so), in fifths of a pixel, so that it is a whole screen
  // pixel of the TouchWorld screen.
  std::pair<double, double> pointOn(size_t i) {
    std::pair<double, double> at;
    run([&] {
      korvex::Atom corners = get(slot("itemCoordinateArray"), std::to_string(i).c_str());
      const int32_t n = korvex::AvmCore::toInt32(get(corners, "length"));
      double sx = 0, sy = 0;
      for (int32_t k = 0; k < n; k++) {
        korvex::Atom p = get(corners, std::to_string(k).c_str());
        sx += number(get(p, "x"));
        sy += number(get(p, "y"));
      }
      const auto [x, y] = position(piece(i));
      at = {std::round((x + sx / n) * 5) / 5, std::round((y + sy / n) * 5) / 5};
    });
    return at;
  }

  // Drags piece i with a finger until its position is within a tenth of a pixel of (x, y) (the finger moves
  // in fifths of a pixel) and lifts the finger there: the press, the lift to the finger (0.1 s), the moves.
  void dragPieceTo(size_t i, double x, double y) {
    const auto [fromX, fromY] = pointOn(i);
    touchDown(fromX, fromY);
    runFor(150);
    touchMove(fromX, fromY);
    tick(17);
    std::pair<double, double> at;
    run([&] { at = position(piece(i)); });
    const double toX = fromX + std::round((x - at.first) * 5) / 5;
    const double toY = fromY + std::round((y - at.second) * 5) / 5;
    for (int32_t step = 1; step <= 4; step++) {
      touchMove(fromX + (toX - fromX) * step / 4, fromY + (toY - fromY) * step / 4);
      tick(17);
    }
    touchUp(toX, toY);
  }
};

}  // namespace tarro::testing
