// The main timeline's methods over the bundle's movie: the total score from the level results, and the 88
// level frames (entered from frame 1) with the set-up they hand their pieces to, checked against the
// game's own tables read here from game/data: each frame's answer and pieces, every piece's kind entries
// (corner points and cell mask), its home position, the fade-in tweens and the timer that opens the input.
#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/game/support/ketto_world.h"

namespace tarro::testing {
namespace {

std::vector<std::vector<std::string>> readTable(const char* file) {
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

std::vector<std::string> split(const std::string& text, char at) {
  std::vector<std::string> parts;
  std::istringstream in(text);
  for (std::string p; std::getline(in, p, at);) parts.push_back(p);
  return parts;
}

struct KindRow {
  std::vector<double> corners;  // x, y, x, y, ...
  std::vector<double> mask;
};

std::map<std::string, KindRow> kindsTable() {
  std::map<std::string, KindRow> kinds;
  for (const auto& row : readTable("pieces.tsv")) {
    KindRow k;
    for (const std::string& point : split(row[1], ' '))
      for (const std::string& v : split(point, ',')) k.corners.push_back(std::stod(v));
    for (char digit : row[4])
      if (digit != '/') k.mask.push_back(std::stoi(std::string(1, digit), nullptr, 16));
    kinds[row[0]] = k;
  }
  return kinds;
}

class MainTimelineTest : public KettoWorld {
 protected:
  void SetUp() override {
    KettoWorld::SetUp();
    loadKetto();
  }
  korvex::Atom array(std::initializer_list<korvex::Atom> items = {}) {
    return call(construct(gameClass("Array")), "concat", items);
  }
  // What frame 1 leaves for the play logic: the tween plugins active, the per-level tables empty.
  void startUpForPlay() {
    korvex::Atom plugins = gameClass("com.quillmoss.plugins.TweenPlugin")->toAtom();
    for (const char* plugin : {"com.quillmoss.plugins.VolumePlugin", "com.quillmoss.plugins.FramePlugin",
                               "com.quillmoss.plugins.TintPlugin"})
      call(plugins, "activate", {array({gameClass(plugin)->toAtom()})});
    set(timeline(), "itemCoordinateArray", array());
    set(timeline(), "pieceArray", array());
    set(timeline(), "fxSituation", str("true"));
  }
  std::vector<double> cornersOf(korvex::Atom points) {
    std::vector<double> out;
    const int32_t n = korvex::AvmCore::toInt32(get(points, "length"));
    for (int32_t i = 0; i < n; i++) {
      korvex::Atom p = get(points, std::to_string(i).c_str());
      out.push_back(number(get(p, "x")));
      out.push_back(number(get(p, "y")));
    }
    return out;
  }
};

// The levels solved one after another from level 1; a gap ends the count, and the results are read through
// the script's comparison (a text "1" counts, a hole or a text that is no number does not).
TEST_F(MainTimelineTest, TheTotalScoreCountsTheLevelsSolvedFromTheFirst) {
  struct Case {
    const char* name;
    std::vector<const char*> results;  // "1", "0", "s1" for the text "1", "u" for undefined
    int32_t total;
  };
  std::vector<const char*> all(88, "1"), first87(87, "1"), first10(10, "1");
  first87.push_back("0");
  first10.push_back("0");
  const Case cases[] = {
      {"gap after two", {"1", "1", "0", "1", "1"}, 2},
      {"first ten", first10, 10},
      {"first 87", first87, 87},
      {"all 88", all, 88},
      {"none", {}, 0},
      {"text one counts", {"s1", "1", "s1", "u", "1"}, 3},
  };
  run([&] {
    set(timeline(), "totalLevel", integer(88));
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      korvex::Atom results = array();
      for (int32_t i = 0; i < 200; i++) {
        const char* r = i < int32_t(c.results.size()) ? c.results[size_t(i)] : "0";
        korvex::Atom v = std::string(r) == "u"    ? korvex::kUndefinedAtom
                         : std::string(r) == "s1" ? str("1")
                                                  : integer(std::atoi(r));
        call(results, "push", {v});
      }
      set(timeline(), "scoreArray", results);
      set(timeline(), "totalScore", integer(-7));
      ASSERT_EQ(errorOf([&] { call(timeline(), "calculateScore"); }), -1) << text(thrown);
      EXPECT_EQ(number(slot("totalScore")), c.total);
    }
  });
}

// Every level frame, entered from frame 1 (each in a player of its own): its answer and its pieces in the
// table's order, each piece with its kind's corner points and mask, its home at its place on the frame,
// hidden for its fade-in.
class LevelFrames : public MainTimelineTest, public ::testing::WithParamInterface<int> {};

TEST_P(LevelFrames, EachSetsItsAnswerAndHandsItsPiecesToTheSetUp) {
  const auto kinds = kindsTable();
  const auto levels = readTable("levels.tsv");
  ASSERT_EQ(levels.size(), 88u);
  const std::vector<std::string>& level = levels[size_t(GetParam() - 1)];
  const int32_t frame = std::stoi(level[1]);
  EXPECT_EQ(frame, GetParam() + 2);
  const std::vector<std::string> pieces = split(level[2], ',');
  run([&] {
    startUpForPlay();
    ASSERT_EQ(number(get(timeline(), "currentFrame")), 1);
    // Entering the frame runs its script.
    const size_t lines = consoleLines().size();
    ASSERT_EQ(errorOf([&] { call(timeline(), "gotoAndStop", {integer(frame)}); }), -1) << text(thrown);
    EXPECT_EQ(number(get(timeline(), "currentFrame")), frame);
    EXPECT_EQ(text(slot("answer")), level[3]);
    EXPECT_EQ(consoleLinesFrom(lines),
              std::vector<std::string>{"itemsArray.length..." + std::to_string(pieces.size())});
    korvex::Atom items = slot("itemsArray");
    ASSERT_EQ(number(get(items, "length")), double(pieces.size()));
    for (size_t i = 0; i < pieces.size(); i++) {
      SCOPED_TRACE(pieces[i]);
      korvex::Atom clip = get(items, std::to_string(i).c_str());
      EXPECT_EQ(clip, slot(pieces[i].c_str()));
      EXPECT_EQ(text(get(clip, "name")), pieces[i]);
      const KindRow& kind = kinds.at(pieces[i].substr(0, pieces[i].find('x')));
      EXPECT_EQ(cornersOf(get(slot("itemCoordinateArray"), std::to_string(i).c_str())), kind.corners);
      EXPECT_EQ(numbers(get(slot("pieceArray"), std::to_string(i).c_str())), kind.mask);
      EXPECT_EQ(number(get(clip, "currentX")), number(get(clip, "x")));
      EXPECT_EQ(number(get(clip, "currentY")), number(get(clip, "y")));
      EXPECT_EQ(number(get(clip, "alpha")), 0);
    }
    EXPECT_EQ(number(slot("draggedItemIndex")), -1);
    EXPECT_EQ(number(get(slot("quitBtn"), "alpha")), 0);
    EXPECT_EQ(number(get(slot("circleBg"), "alpha")), 1);
    EXPECT_GT(number(slot("myInterval")), 0);
    if (frame == 3) {
      korvex::Atom hand = slot("hand");
      EXPECT_EQ(get(hand, "mouseEnabled"), korvex::kFalseAtom);
      EXPECT_EQ(get(hand, "mouseChildren"), korvex::kFalseAtom);
      EXPECT_EQ(number(call(timeline(), "getChildIndex", {hand})),
                number(get(timeline(), "numChildren")) - 1);
      EXPECT_GT(number(slot("tutInterval")), 0);
    }
  });
}

// A piece whose kind is in no row of the table gets empty entries and one trace line naming it, so the
// pieces after it keep their own rows; an empty level still arms its timer.
TEST_F(MainTimelineTest, APieceOfNoKnownKindKeepsTheLaterPiecesOnTheirOwnRows) {
  const auto kinds = kindsTable();
  run([&] {
    ASSERT_EQ(errorOf([&] { call(timeline(), "gotoAndStop", {integer(4)}); }), -1) << text(thrown);
    startUpForPlay();
    korvex::Atom stranger = construct(gameClass("vexil.display.MovieClip"));
    set(stranger, "name", str("q9_80x"));
    const size_t lines = consoleLines().size();
    ASSERT_EQ(errorOf([&] {
                call(timeline(), "addListeners", {array({stranger, slot("s_80x")})});
              }),
              -1)
        << text(thrown);
    EXPECT_EQ(consoleLinesFrom(lines),
              (std::vector<std::string>{"itemsArray.length...2", "no piece kind for q9_80x"}));
    EXPECT_EQ(number(get(get(slot("itemCoordinateArray"), "0"), "length")), 0);
    EXPECT_EQ(number(get(get(slot("pieceArray"), "0"), "length")), 0);
    EXPECT_EQ(cornersOf(get(slot("itemCoordinateArray"), "1")), kinds.at("s_80").corners);
    EXPECT_EQ(numbers(get(slot("pieceArray"), "1")), kinds.at("s_80").mask);

    startUpForPlay();
    const size_t before = consoleLines().size();
    ASSERT_EQ(errorOf([&] { call(timeline(), "addListeners", {array()}); }), -1) << text(thrown);
    EXPECT_EQ(consoleLinesFrom(before), std::vector<std::string>{"itemsArray.length...0"});
    EXPECT_EQ(number(get(slot("itemsArray"), "length")), 0);
    EXPECT_GT(number(slot("myInterval")), 0);
  });
}

// The input opens once, n x 100 + 800 ms after the set-up (level 2: three pieces, 1100 ms): then the pieces
// take presses, the stage the release and the quit button its click; not a moment before.
TEST_F(MainTimelineTest, TheInputOpensOnceThePiecesHaveFadedIn) {
  size_t base = 0;
  run([&] {
    startUpForPlay();
    base = consoleLines().size();
    ASSERT_EQ(errorOf([&] { call(timeline(), "gotoAndStop", {integer(4)}); }), -1) << text(thrown);
  });
  auto listening = [&] {
    std::vector<bool> out;
    run([&] {
      korvex::Atom items = slot("itemsArray");
      for (const char* i : {"0", "1", "2"})
        out.push_back(call(get(items, i), "hasEventListener", {str("mouseDown")}) == korvex::kTrueAtom);
      out.push_back(call(slot("quitBtn"), "hasEventListener", {str("click")}) == korvex::kTrueAtom);
      korvex::Atom stage = get(timeline(), "stage");
      out.push_back(!korvex::isNullOrUndefined(stage) &&
                    call(stage, "hasEventListener", {str("mouseUp")}) == korvex::kTrueAtom);
    });
    return out;
  };
  for (int elapsed = 0; elapsed < 1050; elapsed += 50) tick(50);
  EXPECT_EQ(listening(), std::vector<bool>(5, false));
  EXPECT_EQ(consoleLinesFrom(base), std::vector<std::string>{"itemsArray.length...3"});
  for (int elapsed = 1050; elapsed < 1200; elapsed += 50) tick(50);
  EXPECT_EQ(listening(), std::vector<bool>(5, true));
  // The timer fires once only, and without an error.
  for (int elapsed = 1200; elapsed < 2400; elapsed += 50) tick(50);
  EXPECT_EQ(consoleLinesFrom(base), std::vector<std::string>{"itemsArray.length...3"});
}

// A press on a piece, dispatched as the player dispatches a touch's mouseDown (the finger's stage point comes
// with the touch path): nothing before the input opens; then the drag starts, the piece's fade-in is killed
// and its lift to the finger runs for 0.1 s, and the piece, then the board, go on top. A release with no drag
// changes nothing; the release of the dragged piece hands its index to checkAllPoints.
TEST_F(MainTimelineTest, APressDragsAPieceOnceTheInputIsOpenAndItsReleaseChecksItsPlace) {
  auto press = [&](korvex::Atom target, const char* type) {
    korvex::Atom event = construct(gameClass("vexil.events.MouseEvent"), {str(type), korvex::kTrueAtom});
    return errorOf([&] { call(target, "dispatchEvent", {event}); });
  };
  size_t base = 0;
  run([&] {
    startUpForPlay();
    set(timeline(), "fxSituation", str("false"));
    ASSERT_EQ(errorOf([&] { call(timeline(), "gotoAndStop", {integer(4)}); }), -1) << text(thrown);
    EXPECT_EQ(press(get(slot("itemsArray"), "0"), "mouseDown"), -1) << text(thrown);
    EXPECT_EQ(number(slot("draggedItemIndex")), -1);
  });
  for (int elapsed = 0; elapsed < 1200; elapsed += 50) tick(50);
  run([&] {
    base = consoleLines().size();
    // A release with nothing dragged.
    EXPECT_EQ(press(get(timeline(), "stage"), "mouseUp"), -1) << text(thrown);
    EXPECT_EQ(consoleLinesFrom(base), std::vector<std::string>{});
    korvex::Atom piece = get(slot("itemsArray"), "1");
    EXPECT_EQ(press(piece, "mouseDown"), -1) << text(thrown);
    EXPECT_EQ(number(slot("draggedItemIndex")), 1);
    korvex::Atom tweens = call(gameClass("com.quillmoss.Mirlet")->toAtom(), "getTweensOf", {piece});
    ASSERT_EQ(number(get(tweens, "length")), 1);  // the lift alone: the fade-in was killed
    EXPECT_NEAR(number(call(get(tweens, "0"), "duration")), 0.1, 1e-12);
    const double top = number(get(timeline(), "numChildren")) - 1;
    EXPECT_EQ(number(call(timeline(), "getChildIndex", {slot("circleBg")})), top);
    EXPECT_EQ(number(call(timeline(), "getChildIndex", {piece})), top - 1);
    EXPECT_EQ(press(get(timeline(), "stage"), "mouseUp"), -1) << text(thrown);
    // The lift is killed; what runs now is the placement checkAllPoints started, which ends in the check.
    korvex::Atom placing = call(gameClass("com.quillmoss.Mirlet")->toAtom(), "getTweensOf", {piece});
    ASSERT_EQ(number(get(placing, "length")), 1);
    EXPECT_EQ(get(get(get(placing, "0"), "vars"), "onComplete"), slot("checkAnswer"));
    EXPECT_EQ(number(slot("draggedItemIndex")), -1);
  });
  EXPECT_EQ(consoleLinesFrom(base), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(AllLevels, LevelFrames, ::testing::Range(1, 89));

}  // namespace
}  // namespace tarro::testing
