// The natives of the display classes in the natives' shared world, called as the movie's code calls them:
// Graphics read back from the node's drawing records, script-made sprites and shapes, the timeline-only
// classes, movie-clip errors, a constrained drag and the stage's settings.
#include <cmath>
#include <limits>

#include "natives/display/graphics_object.h"
#include "natives/display/leaf_objects.h"
#include "natives/display/sprite_object.h"
#include "player/core/player/core_player.h"
#include "player/movie/draw/drawing_list.h"
#include "player/movie/timeline/character_def.h"
#include "tests/natives/display/display_world.h"
#include "tests/support/silent_debugger.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"
#include "vm/lib/vector_class.h"
#include "vm/lib/vector_object.h"

namespace natives_testing {
namespace {

namespace ids = scripts_platform_ids;
using coreplayer::DrawingList;
using coreplayer::DrawRecord;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class DisplayClassesTest : public DisplayWorld {
 protected:
  // A new script-made object of a platform class, kept alive in a root slot.
  Atom made(int32_t classIndex, int slot = 4) {
    Atom out = korvex::kUndefinedAtom;
    withCode([&] { out = construct(platformClass(classIndex), {}); });
    keep[slot] = object(out);
    return out;
  }
  static DisplayObject* displayOf(Atom a) { return static_cast<DisplayObject*>(object(a)); }
  static DrawingList* drawingOf(Atom shape) {
    return static_cast<DrawingList*>(displayOf(shape)->node()->drawing());
  }
  // The last record of the shape's drawing.
  static DrawRecord lastRecord(Atom shape) {
    DrawingList* list = drawingOf(shape);
    return list->record(list->count() - 1);
  }
  // A Graphics call by name with the movie's code context: the error id (-1 for none).
  int32_t draw(Atom shape, const char* name, std::initializer_list<Atom> args) {
    int32_t id = -1;
    withCode([&] { id = errorOf([&] { call(get(shape, "graphics"), name, args); }); });
    return id;
  }
  // The records of a shape's drawing from `from` on, one text each: the record's words, or only its type
  // and size where it points at data of its own (gradient stops, bitmaps, shaders).
  static std::vector<std::string> recordsOf(Atom shape, uint32_t from = 0) {
    std::vector<std::string> out;
    auto* list = drawingOf(shape);
    for (uint32_t i = from; list && i < list->count(); i++) {
      DrawRecord r = list->record(i);
      std::string words = std::to_string(r.type()) + ":";
      const bool pointsAway = r.type() == coreplayer::kDrawGradient || r.type() == coreplayer::kDrawBitmap ||
                              r.type() == coreplayer::kDrawShader;
      for (uint32_t w = 0; w < (pointsAway ? 1u : r.sizeWords()); w++)
        words += " " + std::to_string(r.words[w]);
      out.push_back(words);
    }
    return out;
  }
  // A new object of a platform class made by the movie's code, kept in a root slot.
  Atom madeWith(int32_t classIndex, std::initializer_list<Atom> args, int slot) {
    Atom out = korvex::kUndefinedAtom;
    withCode([&] { out = construct(platformClass(classIndex), args); });
    keep[slot] = object(out);
    return out;
  }
  // A vector of the element class holding the values, kept in a root slot.
  Atom vectorOf(korvex::ClassClosure* element, std::initializer_list<Atom> values, int slot) {
    korvex::VectorObject* v = nullptr;
    withCode([&] { v = korvex::VectorClass::newVector(toplevel, element, 0); });
    for (Atom a : values) v->push(&a, 1);
    keep[slot] = v;
    return v->toAtom();
  }
  Atom arrayOf(std::initializer_list<Atom> values, int slot) {
    korvex::ArrayObject* a = nullptr;
    withCode([&] { a = korvex::ArrayClass::of(toplevel)->newArray(); });
    for (Atom v : values) a->push(v);
    keep[slot] = a;
    return a->toAtom();
  }
  // graphics.drawGraphicsData(Vector.<IGraphicsData>(elements)) on the shape: the error id.
  int32_t drawData(Atom shape, std::initializer_list<Atom> elements, int slot) {
    return draw(shape, "drawGraphicsData",
                {vectorOf(platformClass(ids::kClass_IGraphicsData), elements, slot)});
  }
};

TEST_F(DisplayClassesTest, LineStyleHandsOverWholePixelsFlagsAndTheMiterLimit) {
  struct Case {
    double thickness;
    const char* caps;
    const char* joints;
    double miter;
    int16_t twips;
    uint16_t flags;
    uint16_t miterLimit;
  } cases[] = {
      {0.4, nullptr, nullptr, 3, 0, 0, 0},
      {2.5, nullptr, nullptr, 3, 40, 0, 0},  // ties to even
      {300, nullptr, nullptr, 3, 255 * 20, 0, 0},
      {1, "none", "bevel", 3, 20, 0x140 | 0x10, 0},
      {1, "square", "round", 3, 20, 0x280, 0},
      {1, "round", "miter", 2.5, 20, 0x20, 640},  // limit x 256 only for "miter"
  };
  run([&] {
    Atom shape = made(ids::kClass_Shape);
    for (const Case& c : cases) {
      ASSERT_EQ(draw(shape, "lineStyle",
                     {num(c.thickness), integer(0), num(1), korvex::kFalseAtom, str("normal"),
                      c.caps ? str(c.caps) : korvex::kNullObjectAtom,
                      c.joints ? str(c.joints) : korvex::kNullObjectAtom, num(c.miter)}),
                -1);
      DrawRecord r = lastRecord(shape);
      EXPECT_EQ(r.type(), coreplayer::kDrawLineStyle);
      EXPECT_EQ(r.s16At(8), c.twips) << c.thickness;
      EXPECT_EQ(r.u16At(6), c.flags) << (c.caps ? c.caps : "-");
      EXPECT_EQ(r.u16At(4), c.miterLimit);
      EXPECT_EQ(r.byteAt(2), 0);
    }
    ASSERT_EQ(draw(shape, "lineStyle", {}), -1);
    EXPECT_EQ(lastRecord(shape).byteAt(2), 1) << "no thickness: no line";
  });
}

TEST_F(DisplayClassesTest, FillsRectanglesAndTheirRefusals) {
  run([&] {
    Atom shape = made(ids::kClass_Shape);
    ASSERT_EQ(draw(shape, "beginFill", {num(4294967295.0), num(2)}), -1);
    DrawRecord fill = lastRecord(shape);
    EXPECT_EQ(fill.u32At(8), 0xFFFFFFu);
    EXPECT_EQ(fill.byteAt(4), 1) << "all bits set";
    EXPECT_EQ(fill.s16At(6), 100 * 255) << "alpha 2 clamps to 100 %";
    // drawRect: a NaN x draws at 0; a NaN width is refused.
    ASSERT_EQ(draw(shape, "drawRect", {num(kNaN), num(1), num(10), num(5)}), -1);
    DrawingList* list = drawingOf(shape);
    DrawRecord move = list->record(list->count() - 5);
    EXPECT_EQ(move.type(), coreplayer::kDrawMoveTo);
    EXPECT_EQ(move.i32At(4), 0);
    EXPECT_EQ(draw(shape, "drawRect", {num(0), num(0), num(kNaN), num(5)}), 2004);
    // drawRoundRect 100 x 50: ellipse 0 is the plain rectangle (a move and four lines), 400 curves corners.
    uint32_t before = list->count();
    ASSERT_EQ(draw(shape, "drawRoundRect", {num(0), num(0), num(100), num(50), num(0)}), -1);
    EXPECT_EQ(list->count() - before, 5u);
    before = list->count();
    ASSERT_EQ(draw(shape, "drawRoundRect", {num(0), num(0), num(100), num(50), num(400)}), -1);
    EXPECT_EQ(list->count() - before, 1u + 8u + 4u) << "a move, two curves per corner, four edges";
    EXPECT_EQ(list->record(before).i32At(8), 500) << "starts at bottom - ry: 50 - 25 pixels";
    // Gradients: mismatched arrays draw nothing, an unknown type is refused.
    before = list->count();
    Atom colors = Atom(0), alphas = Atom(0);
    withCode([&] {
      korvex::ArrayObject* c2 = korvex::ArrayClass::of(toplevel)->newArray();
      c2->push(integer(0xFF0000));
      c2->push(integer(0x00FF00));
      korvex::ArrayObject* a1 = korvex::ArrayClass::of(toplevel)->newArray();
      a1->push(num(1));
      colors = c2->toAtom();
      alphas = a1->toAtom();
    });
    keep[5] = object(colors);
    keep[6] = object(alphas);
    ASSERT_EQ(draw(shape, "beginGradientFill", {str("linear"), colors, alphas, korvex::kNullObjectAtom}), -1);
    EXPECT_EQ(list->count(), before);
    EXPECT_EQ(draw(shape, "beginGradientFill",
                   {str("conic"), colors, korvex::kNullObjectAtom, korvex::kNullObjectAtom}),
              2008);
    // copyFrom(null) clears the drawing.
    ASSERT_EQ(draw(shape, "copyFrom", {korvex::kNullObjectAtom}), -1);
    EXPECT_EQ(displayOf(shape)->node()->drawing(), nullptr);
  });
}

TEST_F(DisplayClassesTest, GradientsTakeSixteenStopsWholeRatiosAndADefaultMatrix) {
  run([&] {
    Atom shape = made(ids::kClass_Shape);
    DrawingList* list = nullptr;
    // A gradient of `n` colours (red to blue), alphas 1 and ratios spread evenly, or the ratios given.
    auto gradient = [&](uint32_t n, std::initializer_list<int32_t> ratios, Atom matrix) {
      Atom colors = arrayOf({}, 5), alphas = arrayOf({}, 6), stops = arrayOf({}, 7);
      auto* c = static_cast<korvex::ArrayObject*>(object(colors));
      auto* a = static_cast<korvex::ArrayObject*>(object(alphas));
      auto* r = static_cast<korvex::ArrayObject*>(object(stops));
      for (uint32_t i = 0; i < n; i++) {
        c->push(integer(i == 0 ? 0xFF0000 : 0x0000FF));
        a->push(num(1));
      }
      if (ratios.size() == 0)
        for (uint32_t i = 0; i < n; i++) r->push(integer(int32_t(i * 255 / (n - 1))));
      for (int32_t v : ratios) r->push(integer(v));
      return draw(shape, "beginGradientFill", {str("linear"), colors, alphas, stops, matrix});
    };
    ASSERT_EQ(gradient(20, {}, korvex::kNullObjectAtom), -1);
    list = drawingOf(shape);
    ASSERT_NE(list, nullptr);
    DrawRecord r = lastRecord(shape);
    ASSERT_EQ(r.type(), coreplayer::kDrawGradient);
    EXPECT_EQ(r.gradient()->count, 16) << "at most 16 stops";
    // A null matrix scales by 0.1220703125 in 16.16 fixed point.
    EXPECT_FALSE(r.matrix()->isFloat());
    EXPECT_EQ(r.matrix()->a, 8000);
    EXPECT_EQ(r.matrix()->d, 8000);
    EXPECT_DOUBLE_EQ(r.matrix()->a / 65536.0, 0.1220703125);
    // A ratio past 255 makes the whole gradient draw nothing.
    const uint32_t before = list->count();
    ASSERT_EQ(gradient(2, {0, 256}, korvex::kNullObjectAtom), -1);
    EXPECT_EQ(list->count(), before);
    ASSERT_EQ(gradient(2, {0, 255}, korvex::kNullObjectAtom), -1);
    EXPECT_EQ(list->count(), before + 1);
  });
}

TEST_F(DisplayClassesTest, PathsAndTrianglesCheckTheirVectorsBeforeTheyDraw) {
  run([&] {
    Atom shape = made(ids::kClass_Shape);
    int slot = 5;
    // A Vector.<int> of the values, or a Vector.<Number> of n numbers (0, 1, 2 ...), kept in a root slot.
    auto keptVector = [&](korvex::ClassClosure* element, uint32_t n, const std::vector<int32_t>& values) {
      korvex::VectorObject* v = nullptr;
      withCode([&] { v = korvex::VectorClass::newVector(toplevel, element, 0); });
      for (uint32_t i = 0; i < n; i++) {
        Atom value = values.empty() ? num(i) : integer(values[i]);
        v->push(&value, 1);
      }
      keep[slot++] = v;
      return v->toAtom();
    };
    auto numbers = [&](uint32_t n) {
      return keptVector(toplevel->builtinClass(korvex::kNumberClassIndex), n, {});
    };
    auto ints = [&](std::vector<int32_t> v) {
      return keptVector(toplevel->intClass(), uint32_t(v.size()), v);
    };
    const Atom null = korvex::kNullObjectAtom;
    const Atom moveLine = ints({1, 2}), four = numbers(4), five = numbers(5), twelve = numbers(12);
    const Atom eleven = numbers(11), fourIndices = ints({0, 1, 2, 3}), threeIndices = ints({0, 1, 2});
    struct Case {
      const char* name;
      const char* method;
      Atom args[4];
      int32_t error;
      uint8_t drawn;  // the record added, 0xFF for none
    };
    const Case cases[] = {
        {"a move and a line", "drawPath", {moveLine, four, null}, -1, coreplayer::kDrawPath},
        {"null commands", "drawPath", {null, four, null}, -1, 0xFF},
        {"empty data", "drawPath", {moveLine, numbers(0), null}, -1, 0xFF},
        {"data of odd length", "drawPath", {moveLine, five, null}, 2004, 0xFF},
        {"an unknown winding", "drawPath", {moveLine, four, str("sideways")}, 2008, 0xFF},
        {"two triangles without indices",
         "drawTriangles",
         {twelve, null, null, null},
         -1,
         coreplayer::kDrawTriangles},
        {"whole index triples",
         "drawTriangles",
         {twelve, threeIndices, null, str("positive")},
         -1,
         coreplayer::kDrawTriangles},
        {"four indices", "drawTriangles", {twelve, fourIndices, null, null}, 2004, 0xFF},
        {"odd vertex data", "drawTriangles", {eleven, null, null, null}, 2004, 0xFF},
        {"uvt data of another length", "drawTriangles", {twelve, null, five, null}, 2004, 0xFF},
        {"an unknown culling", "drawTriangles", {twelve, null, null, str("both")}, 2008, 0xFF},
        {"no vertices", "drawTriangles", {null, null, null, null}, -1, 0xFF},
    };
    ASSERT_EQ(draw(shape, "moveTo", {num(0), num(0)}), -1);
    for (const Case& c : cases) {
      DrawingList* list = drawingOf(shape);
      const uint32_t before = list->count();
      const int32_t id = std::string(c.method) == "drawPath"
                             ? draw(shape, c.method, {c.args[0], c.args[1], c.args[2]})
                             : draw(shape, c.method, {c.args[0], c.args[1], c.args[2], c.args[3]});
      EXPECT_EQ(id, c.error) << c.name;
      if (c.drawn == 0xFF) {
        EXPECT_EQ(list->count(), before) << c.name;
      } else {
        bool found = false;
        for (uint32_t i = before; i < list->count(); i++) found = found || list->record(i).type() == c.drawn;
        EXPECT_TRUE(found) << c.name;
      }
    }
  });
}

TEST_F(DisplayClassesTest, ReadGraphicsDataGivesEachStyledPathBetweenItsStyleAndItsEnd) {
  run([&] {
    Atom sprite = made(ids::kClass_Sprite, 4);
    Atom shape = made(ids::kClass_Shape, 5);
    withCode([&] { call(sprite, "addChild", {shape}); });
    ASSERT_EQ(draw(sprite, "beginFill", {integer(0x336699), num(0.5)}), -1);
    ASSERT_EQ(draw(sprite, "drawRect", {num(0), num(0), num(10), num(5)}), -1);
    ASSERT_EQ(draw(sprite, "endFill", {}), -1);
    ASSERT_EQ(draw(shape, "lineStyle", {num(2), integer(0xFF0000)}), -1);
    ASSERT_EQ(draw(shape, "moveTo", {num(1), num(2)}), -1);
    ASSERT_EQ(draw(shape, "curveTo", {num(3), num(4), num(5), num(6)}), -1);
    // The kinds of a read, in order; numbers of the path's commands and data.
    auto read = [&](Atom owner, bool recurse) {
      std::vector<std::string> kinds;
      withCode([&] {
        Atom data = call(get(owner, "graphics"), "readGraphicsData",
                         {recurse ? korvex::kTrueAtom : korvex::kFalseAtom});
        keep[6] = object(data);
        const struct {
          int32_t index;
          const char* name;
        } classes[] = {{ids::kClass_GraphicsSolidFill, "fill"},
                       {ids::kClass_GraphicsEndFill, "end"},
                       {ids::kClass_GraphicsPath, "path"},
                       {ids::kClass_GraphicsStroke, "stroke"},
                       {ids::kClass_GraphicsGradientFill, "gradient"}};
        for (int32_t i = 0; i < int32_t(number(get(data, "length"))); i++) {
          Atom item = get(data, std::to_string(i).c_str());
          std::string kind = "?";
          for (const auto& c : classes)
            if (platformClass(c.index)->isType(item)) kind = c.name;
          if (kind == "path") {
            kind += " " + text(call(get(item, "commands"), "join", {str(",")}));
            kind += " / " + text(call(get(item, "data"), "join", {str(",")}));
            if (text(get(item, "winding")) != "evenOdd") kind += " " + text(get(item, "winding"));
          }
          if (kind == "fill")
            kind +=
                " " + std::to_string(int64_t(number(get(item, "color")))) + " " + text(get(item, "alpha"));
          if (kind == "gradient")
            for (const char* field : {"type", "colors", "alphas", "ratios", "spreadMethod"})
              kind += " " + text(get(item, field));
          if (kind == "stroke" && !korvex::isNull(get(item, "fill"))) {
            Atom fill = get(item, "fill");
            kind += " " + text(get(item, "thickness")) + " ";
            if (platformClass(ids::kClass_GraphicsBitmapFill)->isType(fill)) {
              Atom bitmap = get(fill, "bitmapData");
              kind += "bitmap " + text(get(bitmap, "width")) + "x" + text(get(bitmap, "height"));
            } else {
              kind += std::to_string(int64_t(number(get(fill, "color"))));
            }
          }
          kinds.push_back(kind);
        }
      });
      return kinds;
    };
    const std::vector<std::string> square = {"fill 3368601 0.5", "path 1,2,2,2,2 / 0,0,10,0,10,5,0,5,0,0",
                                             "end"};
    EXPECT_EQ(read(sprite, false), square);
    std::vector<std::string> both = square;
    both.insert(both.end(), {"stroke 2 16711680", "path 1,3 / 1,2,3,4,5,6", "stroke"});
    EXPECT_EQ(read(sprite, true), both) << "the child's drawing after the sprite's";
    Atom blank = made(ids::kClass_Shape, 7);
    EXPECT_TRUE(read(blank, true).empty()) << "nothing drawn";
    // A gradient's stops come back with their alphas as the drawing keeps them (whole 255ths).
    Atom colors = 0, alphas = 0, ratios = 0;
    withCode([&] {
      auto array = [&](std::initializer_list<Atom> values) {
        korvex::ArrayObject* a = korvex::ArrayClass::of(toplevel)->newArray();
        for (Atom v : values) a->push(v);
        return a->toAtom();
      };
      colors = array({integer(0xFF0000), integer(0x0000FF)});
      alphas = array({num(1), num(0.6)});
      ratios = array({integer(0), integer(255)});
    });
    keep[8] = object(colors);
    keep[9] = object(alphas);
    keep[10] = object(ratios);
    ASSERT_EQ(draw(blank, "beginGradientFill",
                   {str("radial"), colors, alphas, ratios, korvex::kNullObjectAtom, str("reflect")}),
              -1);
    ASSERT_EQ(draw(blank, "drawRect", {num(0), num(0), num(4), num(4)}), -1);
    const std::vector<std::string> gradient = {"gradient radial 16711680,255 1,0.6 0,255 reflect",
                                               "path 1,2,2,2,2 / 0,0,4,0,4,4,0,4,0,0", "end"};
    EXPECT_EQ(read(blank, false), gradient);
    // A path drawn whole comes back with its winding; a wide line keeps its second pair.
    Atom pathShape = made(ids::kClass_Shape, 11);
    Atom commands = 0, data = 0;
    withCode([&] {
      korvex::VectorObject* c = korvex::VectorClass::newVector(toplevel, toplevel->intClass(), 0);
      for (int32_t v : {1, 2, 5}) {
        Atom a = integer(v);
        c->push(&a, 1);
      }
      korvex::VectorObject* d =
          korvex::VectorClass::newVector(toplevel, toplevel->builtinClass(korvex::kNumberClassIndex), 0);
      for (double v : {0.0, 0.0, 4.0, 0.0, 9.0, 9.0, 4.0, 4.0}) {
        Atom a = num(v);
        d->push(&a, 1);
      }
      commands = c->toAtom();
      data = d->toAtom();
    });
    keep[12] = object(commands);
    keep[13] = object(data);
    ASSERT_EQ(draw(pathShape, "beginFill", {integer(0x0000FF)}), -1);
    ASSERT_EQ(draw(pathShape, "drawPath", {commands, data, str("nonZero")}), -1);
    const std::vector<std::string> path = {"fill 255 1", "path 1,2,2 / 0,0,4,0,4,4 nonZero", "end"};
    EXPECT_EQ(read(pathShape, false), path);
    // Cubic curves come back as cubics, drawn one by one or in a path; a line with a bitmap style strokes
    // with the bitmap, and its segments drawn before the style keep the line's colour.
    Atom cubic = made(ids::kClass_Shape, 14);
    Atom cubicCommands = vectorOf(toplevel->intClass(), {integer(1), integer(6)}, 15);
    Atom cubicData = vectorOf(toplevel->builtinClass(korvex::kNumberClassIndex),
                              {num(0), num(0), num(1), num(1), num(2), num(2), num(3), num(0)}, 16);
    ASSERT_EQ(draw(cubic, "lineStyle", {num(1), integer(0x00FF00)}), -1);
    ASSERT_EQ(draw(cubic, "moveTo", {num(0), num(0)}), -1);
    ASSERT_EQ(draw(cubic, "cubicCurveTo", {num(1), num(2), num(3), num(4), num(5), num(6)}), -1);
    ASSERT_EQ(draw(cubic, "drawPath", {cubicCommands, cubicData}), -1);
    Atom bitmap = madeWith(ids::kClass_BitmapData, {integer(3), integer(2)}, 17);
    ASSERT_EQ(draw(cubic, "lineBitmapStyle", {bitmap}), -1);
    ASSERT_EQ(draw(cubic, "lineTo", {num(8), num(8)}), -1);
    const std::vector<std::string> cubics = {
        "stroke 1 65280", "path 1,6,1,6 / 0,0,1,2,3,4,5,6,0,0,1,1,2,2,3,0",
        "stroke",         "stroke 1 bitmap 3x2",
        "path 2 / 8,8",   "stroke"};
    EXPECT_EQ(read(cubic, false), cubics);
  });
}

// transform.pixelBounds of objects no display list shows: their chain of matrices is taken to pixels at the
// stage's scale, as if the topmost of them stood at the stage's origin.
TEST_F(DisplayClassesTest, PixelBoundsOffTheDisplayListAreInPixels) {
  run([&] {
    Atom shape = made(ids::kClass_Shape, 4);
    Atom sprite = made(ids::kClass_Sprite, 5);
    ASSERT_EQ(draw(shape, "beginFill", {integer(0xFF0000)}), -1);
    ASSERT_EQ(draw(shape, "drawRect", {num(0), num(0), num(10), num(5)}), -1);
    auto bounds = [&](Atom object) {
      std::vector<double> out;
      withCode([&] {
        Atom r = get(get(object, "transform"), "pixelBounds");
        for (const char* field : {"x", "y", "width", "height"}) out.push_back(number(get(r, field)));
      });
      return out;
    };
    withCode([&] { set(shape, "x", num(3)); });
    EXPECT_EQ(bounds(shape), (std::vector<double>{3, 0, 10, 5})) << "alone";
    withCode([&] {
      call(sprite, "addChild", {shape});
      set(sprite, "x", num(7));
      set(sprite, "y", num(2));
    });
    EXPECT_EQ(bounds(shape), (std::vector<double>{10, 2, 10, 5})) << "inside a sprite";
    EXPECT_EQ(bounds(sprite), (std::vector<double>{10, 2, 10, 5})) << "the sprite itself";
  });
}

TEST_F(DisplayClassesTest, DrawingDataDrawsWhatTheCallsItStandsForDraw) {
  run([&] {
    const Atom null = korvex::kNullObjectAtom;
    // Nothing to draw draws nothing.
    Atom blank = made(ids::kClass_Shape, 4);
    ASSERT_EQ(draw(blank, "drawGraphicsData", {null}), -1);
    ASSERT_EQ(drawData(blank, {}, 5), -1);
    ASSERT_EQ(drawData(blank, {null, null}, 5), -1);
    EXPECT_TRUE(recordsOf(blank).empty());

    // A fill, a path and the end of the fill: the records of beginFill, drawPath and endFill.
    Atom commands = vectorOf(toplevel->intClass(), {integer(1), integer(2), integer(2)}, 6);
    Atom data = vectorOf(toplevel->builtinClass(korvex::kNumberClassIndex),
                         {num(0), num(0), num(10), num(0), num(10), num(5)}, 7);
    Atom byData = made(ids::kClass_Shape, 8), byCalls = made(ids::kClass_Shape, 9);
    Atom fill = madeWith(ids::kClass_GraphicsSolidFill, {integer(0x336699), num(0.5)}, 10);
    Atom path = madeWith(ids::kClass_GraphicsPath, {commands, data}, 11);
    Atom end = madeWith(ids::kClass_GraphicsEndFill, {}, 12);
    ASSERT_EQ(drawData(byData, {fill, path, null, end}, 13), -1);
    ASSERT_EQ(draw(byCalls, "beginFill", {integer(0x336699), num(0.5)}), -1);
    ASSERT_EQ(draw(byCalls, "drawPath", {commands, data, str("evenOdd")}), -1);
    ASSERT_EQ(draw(byCalls, "endFill", {}), -1);
    ASSERT_FALSE(recordsOf(byCalls).empty());
    EXPECT_EQ(recordsOf(byData), recordsOf(byCalls));

    // A stroke with a gradient fill: the line style in black, then the line's gradient.
    Atom colors = arrayOf({integer(0xFF0000), integer(0x0000FF)}, 14);
    Atom alphas = arrayOf({num(1), num(1)}, 15);
    Atom ratios = arrayOf({integer(0), integer(255)}, 16);
    Atom gradient = madeWith(ids::kClass_GraphicsGradientFill, {str("linear"), colors, alphas, ratios}, 17);
    auto stroke = [&](Atom strokeFill, int slot) {
      return madeWith(
          ids::kClass_GraphicsStroke,
          {num(4), korvex::kTrueAtom, str("horizontal"), str("square"), str("miter"), num(2), strokeFill},
          slot);
    };
    Atom gradientLine = made(ids::kClass_Shape, 18), gradientCalls = made(ids::kClass_Shape, 19);
    ASSERT_EQ(drawData(gradientLine, {stroke(gradient, 20)}, 21), -1);
    ASSERT_EQ(draw(gradientCalls, "lineStyle",
                   {num(4), integer(0), num(1), korvex::kTrueAtom, str("horizontal"), str("square"),
                    str("miter"), num(2)}),
              -1);
    ASSERT_EQ(draw(gradientCalls, "lineGradientStyle", {str("linear"), colors, alphas, ratios}), -1);
    ASSERT_EQ(recordsOf(gradientCalls).size(), 2u);
    EXPECT_EQ(recordsOf(gradientLine), recordsOf(gradientCalls));

    // A stroke whose fill is an end fill draws nothing; one without a fill ends the line style.
    Atom untouched = made(ids::kClass_Shape, 22);
    ASSERT_EQ(drawData(untouched, {stroke(madeWith(ids::kClass_GraphicsEndFill, {}, 23), 24)}, 25), -1);
    EXPECT_TRUE(recordsOf(untouched).empty());
    Atom noLine = made(ids::kClass_Shape, 26), noLineCalls = made(ids::kClass_Shape, 27);
    ASSERT_EQ(drawData(noLine, {stroke(null, 28)}, 29), -1);
    ASSERT_EQ(draw(noLineCalls, "lineStyle",
                   {num(kNaN), integer(0), num(1), korvex::kFalseAtom, str("normal"), null, null, num(3)}),
              -1);
    ASSERT_EQ(recordsOf(noLine).size(), 1u);
    EXPECT_EQ(recordsOf(noLine), recordsOf(noLineCalls));
    EXPECT_EQ(drawingOf(noLine)->record(0).byteAt(2), 1) << "no line";
  });
}

TEST_F(DisplayClassesTest, ACircleIsARoundRectangleAndScriptsMakeNoGraphics) {
  run([&] {
    Atom circle = made(ids::kClass_Shape, 4), rectangle = made(ids::kClass_Shape, 5);
    ASSERT_EQ(draw(circle, "drawCircle", {num(0), num(0), num(5)}), -1);
    ASSERT_EQ(draw(rectangle, "drawRoundRect", {num(-5), num(-5), num(10), num(10), num(10), num(10)}), -1);
    ASSERT_FALSE(recordsOf(circle).empty());
    EXPECT_EQ(recordsOf(circle), recordsOf(rectangle));
    const size_t before = recordsOf(circle).size();
    EXPECT_EQ(draw(circle, "drawCircle", {num(0), num(0), num(kNaN)}), 2004);
    EXPECT_TRUE(toplevel->builtinClass(korvex::kArgumentErrorClassIndex)->isType(thrown));
    EXPECT_EQ(recordsOf(circle).size(), before) << "the refused circle drew nothing";
    int32_t id = -1;
    withCode([&] { id = errorOf([&] { construct(platformClass(ids::kClass_Graphics), {}); }); });
    EXPECT_EQ(id, 2012);
  });
}

TEST_F(DisplayClassesTest, TheContainersAndLeavesConstructOverTheirNatives) {
  run([&] {
    auto listensForMenu = [&](Atom o) {
      bool listens = false;
      withCode([&] { listens = call(o, "hasEventListener", {str("contextMenu")}) == korvex::kTrueAtom; });
      return listens;
    };
    // Containers register no context-menu listener; a button, an interactive leaf, does.
    Atom sprite = made(ids::kClass_Sprite, 4), clip = made(ids::kClass_MovieClip, 5);
    EXPECT_FALSE(listensForMenu(sprite));
    EXPECT_FALSE(listensForMenu(clip));
    ASSERT_NE(displayOf(clip)->node(), nullptr);
    Atom plain = made(ids::kClass_SimpleButton, 6);
    EXPECT_TRUE(listensForMenu(plain));
    withCode([&] {
      for (const char* state : {"upState", "overState", "downState", "hitTestState"})
        EXPECT_TRUE(korvex::isNull(get(plain, state))) << state;
    });
    // A button given a hit-test state alone has that state alone; one given an up state shows it.
    Atom hit = made(ids::kClass_Shape, 7), up = made(ids::kClass_Shape, 8);
    const Atom null = korvex::kNullObjectAtom;
    Atom hitOnly = madeWith(ids::kClass_SimpleButton, {null, null, null, hit}, 9);
    Atom shown = madeWith(ids::kClass_SimpleButton, {up}, 10);
    withCode([&] {
      EXPECT_EQ(get(hitOnly, "hitTestState"), hit);
      for (const char* state : {"upState", "overState", "downState"})
        EXPECT_TRUE(korvex::isNull(get(hitOnly, state))) << state;
      EXPECT_EQ(get(shown, "upState"), up);
    });
    SObject* shownNode = displayOf(shown)->node();
    ASSERT_NE(shownNode, nullptr);
    EXPECT_EQ(shownNode->firstChild(), displayOf(up)->node()) << "the up state is what the button shows";
    // A bitmap made without arguments: no data, automatic snapping, no smoothing.
    Atom bitmap = made(ids::kClass_Bitmap, 11);
    withCode([&] {
      EXPECT_TRUE(korvex::isNull(get(bitmap, "bitmapData")));
      EXPECT_EQ(text(get(bitmap, "pixelSnapping")), "auto");
      EXPECT_EQ(get(bitmap, "smoothing"), korvex::kFalseAtom);
    });
  });
}

TEST_F(DisplayClassesTest, ScriptMadeSpritesAndShapesShareTheirMoviesScriptCharacters) {
  run([&] {
    Atom s1 = made(ids::kClass_Sprite, 4), s2 = made(ids::kClass_Sprite, 5);
    Atom h1 = made(ids::kClass_Shape, 6), h2 = made(ids::kClass_Shape, 7);
    SObject* nodes[] = {displayOf(s1)->node(), displayOf(s2)->node(), displayOf(h1)->node(),
                        displayOf(h2)->node()};
    for (SObject* n : nodes) ASSERT_NE(n, nullptr);
    EXPECT_NE(nodes[0], nodes[1]);
    EXPECT_EQ(nodes[0]->character()->id, coreplayer::kScriptClipId);
    EXPECT_EQ(nodes[0]->character(), nodes[1]->character());
    EXPECT_EQ(nodes[2]->character()->id, coreplayer::kScriptShapeId);
    EXPECT_EQ(nodes[2]->character(), nodes[3]->character());
    // The Graphics is made once.
    withCode([&] { EXPECT_EQ(get(s1, "graphics"), get(s1, "graphics")); });
  });
}

TEST_F(DisplayClassesTest, AllButtonsShareOneSoundTransformAndNullIsRefused) {
  run([&] {
    Atom b1 = made(ids::kClass_SimpleButton, 4), b2 = made(ids::kClass_SimpleButton, 5);
    ASSERT_NE(displayOf(b1)->node(), nullptr);
    EXPECT_EQ(displayOf(b1)->node()->character()->id, coreplayer::kScriptButtonId);
    withCode([&] {
      Atom t = construct(platformClass(ids::kClass_SoundTransform), {num(0.5)});
      set(b1, "soundTransform", t);
      EXPECT_DOUBLE_EQ(number(get(get(b2, "soundTransform"), "volume")), 0.5);
      EXPECT_EQ(errorOf([&] { set(b2, "soundTransform", korvex::kNullObjectAtom); }), 2007);
    });
    Atom sprite = made(ids::kClass_Sprite, 6);
    withCode(
        [&] { EXPECT_EQ(errorOf([&] { set(sprite, "soundTransform", korvex::kNullObjectAtom); }), 2007); });
  });
}

TEST_F(DisplayClassesTest, TheTimelineOnlyClassesRefuseScriptConstruction) {
  run([&] {
    for (int32_t cls : {ids::kClass_StaticText, ids::kClass_MorphShape}) {
      int32_t id = -1;
      withCode([&] { id = errorOf([&] { construct(platformClass(cls), {}); }); });
      EXPECT_EQ(id, 2012) << cls;
    }
  });
}

TEST_F(DisplayClassesTest, RefusalsNameTheirArgumentsAndSoundTransformsArePercentages) {
  tarro::support::SilentDebugger debugger(core);  // with one attached, messages carry their arguments
  core->setDebugger(&debugger);
  run([&] {
    auto message = [&] { return text(get(thrown, "message")); };
    EXPECT_EQ(callError(a, "addFrameScript", {integer(0), integer(1), integer(2)}), 2001);
    EXPECT_EQ(message(), "Error #2001: Too few arguments were specified; got 3, 4 expected.");
    EXPECT_EQ(writeError(a, "soundTransform", korvex::kNullObjectAtom), 2007);
    EXPECT_EQ(message(), "Error #2007: Parameter soundTransform must be non-null.");
    Atom button = made(ids::kClass_SimpleButton, 4);
    withCode([&] { errorOf([&] { set(button, "soundTransform", korvex::kNullObjectAtom); }); });
    EXPECT_EQ(message(), "Error #2007: Parameter sndTransform must be non-null.");
    // The record keeps whole percent, truncated toward zero.
    Atom transform = 0;
    withCode([&] {
      transform = construct(platformClass(ids::kClass_SoundTransform), {num(0.456), num(-0.337)});
    });
    keep[5] = object(transform);
    write(a, "soundTransform", transform);
    Atom back = read(a, "soundTransform");
    EXPECT_DOUBLE_EQ(number(get(back, "volume")), 0.45);
    EXPECT_NE(back, transform) << "a new object on each read";
  });
  core->setDebugger(nullptr);
}

TEST_F(DisplayClassesTest, TheHitTestsAskTheOneNative) {
  run([&] {
    // C covers 35..45 x 20..30 on the stage; D starts at 100, 100.
    EXPECT_EQ(invoke(c, "hitTestPoint", {num(40), num(25)}), korvex::kTrueAtom);
    EXPECT_EQ(invoke(c, "hitTestPoint", {num(46), num(25)}), korvex::kFalseAtom);
    EXPECT_EQ(invoke(c, "hitTestPoint", {num(40), num(25), korvex::kTrueAtom}), korvex::kTrueAtom)
        << "inside the square's fill";
    EXPECT_EQ(invoke(c, "hitTestObject", {atomOf(d)}), korvex::kFalseAtom);
    write(d, "x", num(40));
    write(d, "y", num(25));
    EXPECT_EQ(invoke(c, "hitTestObject", {atomOf(d)}), korvex::kTrueAtom);
    EXPECT_EQ(callError(c, "hitTestObject", {korvex::kNullObjectAtom}), 2007);
  });
}

TEST_F(DisplayClassesTest, MovieClipErrorsAndQueries) {
  run([&] {
    // A is a one-frame clip of the timeline.
    EXPECT_EQ(callError(a, "gotoAndStop", {integer(1), str("nowhere")}), 2108);
    EXPECT_EQ(callError(a, "addFrameScript", {integer(0), integer(1), integer(2)}), 2001);
    EXPECT_EQ(callError(a, "play", {}), -1);
    EXPECT_FALSE(korvex::AvmCore::toBoolean(read(a, "isPlaying"))) << "one frame never plays";
    Atom scenes = read(a, "scenes");
    EXPECT_EQ(number(get(scenes, "length")), 1);
    EXPECT_EQ(text(get(get(scenes, "0"), "name")), "");
  });
}

TEST_F(DisplayClassesTest, StartDragWithBoundsKeepsTheClipInsideThem) {
  run([&] {
    Atom bounds = rectangle(0, 0, 50, 40);
    keep[4] = object(bounds);
    ASSERT_EQ(callError(d, "startDrag", {korvex::kFalseAtom, bounds}), -1);
    coreplayer::SPOINT far{4000, 4000};
    player->pointerPosition = far;
    player->dragMove(&far);
    EXPECT_EQ(readNumber(d, "x"), 50);
    EXPECT_EQ(readNumber(d, "y"), 40);
    ASSERT_EQ(callError(d, "stopDrag", {}), -1);
    EXPECT_EQ(player->dragNode, nullptr);
  });
}

TEST_F(DisplayClassesTest, StageSettings) {
  run([&] {
    SObject* s = stage->node();
    auto readStage = [&](const char* name) { return read(s, name); };
    write(s, "frameRate", num(0));
    EXPECT_DOUBLE_EQ(number(readStage("frameRate")), 0.01);
    write(s, "frameRate", num(5000));
    EXPECT_DOUBLE_EQ(number(readStage("frameRate")), 1000);
    write(s, "align", str("tl"));
    EXPECT_EQ(text(readStage("align")), "TL");
    write(s, "align", str("RxB"));
    EXPECT_EQ(text(readStage("align")), "BR");
    EXPECT_EQ(writeError(s, "scaleMode", str("SHOWALL")), 2008);
    write(s, "scaleMode", str("noScale"));
    EXPECT_EQ(text(readStage("scaleMode")), "noScale");
    EXPECT_TRUE(korvex::isNull(readStage("colorCorrection")));
    EXPECT_EQ(text(readStage("colorCorrectionSupport")), "notSupported");
    EXPECT_EQ(writeError(s, "mouseLock", korvex::kTrueAtom), 3708);
    // Quality names are matched without case; the getter names the level.
    const struct {
      const char* written;
      const char* read;
    } qualities[] = {
        {"best", "BEST"}, {"AUTOHIGH", "HIGH"}, {"ultra", "HIGH"}, {"low", "LOW"}, {"16x16", "16X16"}};
    for (const auto& q : qualities) {
      write(s, "quality", str(q.written));
      EXPECT_EQ(text(readStage("quality")), q.read) << q.written;
    }
    // A width or height of 0 or below changes nothing.
    const double width = number(readStage("stageWidth")), height = number(readStage("stageHeight"));
    for (double v : {0.0, -5.0}) {
      write(s, "stageWidth", num(v));
      write(s, "stageHeight", num(v));
      EXPECT_EQ(number(readStage("stageWidth")), width) << v;
      EXPECT_EQ(number(readStage("stageHeight")), height) << v;
    }
  });
}

}  // namespace
}  // namespace natives_testing
