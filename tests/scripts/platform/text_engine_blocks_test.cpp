// The text engine's blocks, lines, content elements and justifiers: line creation's checks, the copies of
// the block's justifier and tab stops, the justifier chosen by locale, the abstract-class guards and the
// refused line members, over the real natives of the blocks, lines, elements, formats and justifiers.
#include <cmath>
#include <string>
#include <vector>

#include "tests/scripts/platform/text_world.h"
#include "vm/lib/vector_class.h"
#include "vm/lib/vector_object.h"

namespace scripts_platform::testing {
namespace {

class TextEngineBlocksTest : public EngineWorld {
 protected:
  // A block with one text element (formatted, so that its lines can be made).
  Atom blockWithText(int slot = 3) {
    Atom element = make("TextElement", {str("text"), make("ElementFormat", {}, slot + 2)}, slot + 1);
    return make("TextBlock", {element}, slot);
  }
  // block.createTextLine(previous, width, 0, fit) from the movie's code: a line is a display object, made in
  // the code context of a movie.
  Atom line(Atom block, Atom previous = korvex::kNullObjectAtom, double width = 1000000, bool fit = false) {
    return call(movieClass("probe.LineMaker")->toAtom(), "create",
                {block, previous, num(width), boolean(fit)});
  }
  Atom recreate(Atom block, Atom reused, Atom previous = korvex::kNullObjectAtom, double width = 1000000) {
    return call(movieClass("probe.LineMaker")->toAtom(), "recreate", {block, reused, previous, num(width)});
  }
  Atom result(Atom block) { return get(block, "textLineCreationResult"); }
};

TEST_F(TextEngineBlocksTest, CreateTextLineChecksItsArguments) {
  run([&] {
    Atom empty = make("TextBlock");
    EXPECT_TRUE(korvex::isNull(line(empty, korvex::kNullObjectAtom, -5)));

    // Width 0 without fitting never reaches the native: no result is recorded.
    Atom block = blockWithText();
    EXPECT_TRUE(korvex::isNull(line(block, korvex::kNullObjectAtom, 0)));
    EXPECT_TRUE(korvex::isNull(result(block)));
    Atom fitted = line(block, korvex::kNullObjectAtom, 0, true);
    EXPECT_FALSE(korvex::isNull(fitted));
    EXPECT_EQ(text(result(block)), "emergency") << "a line that fits nothing breaks anywhere";
    EXPECT_EQ(errorOf([&] { line(block, korvex::kNullObjectAtom, -5, true); }), -1);
    EXPECT_EQ(errorOf([&] { line(block, korvex::kNullObjectAtom, -5); }), 2004);
    for (bool fit : {false, true})
      EXPECT_EQ(errorOf([&] { line(block, korvex::kNullObjectAtom, 1000001, fit); }), 2004);
    EXPECT_EQ(errorOf([&] { line(block, korvex::kNullObjectAtom, std::nan("")); }), -1) << "NaN passes";

    Atom previous = line(block);
    keep[6] = object(previous);
    EXPECT_EQ(errorOf([&] { line(block, previous, 100); }), -1);
    set(previous, "validity", str("invalid"));
    EXPECT_EQ(errorOf([&] { line(block, previous, 100); }), 2004);
    Atom other = blockWithText(7);
    Atom foreign = line(other);
    keep[10] = object(foreign);
    EXPECT_EQ(errorOf([&] { line(block, foreign, 100); }), 2004);
  });
}

TEST_F(TextEngineBlocksTest, RecreateTextLineReusesALine) {
  run([&] {
    Atom block = blockWithText();
    Atom reused = line(block);
    keep[6] = object(reused);
    EXPECT_EQ(errorOf([&] { recreate(block, reused, reused); }), 2004);
    EXPECT_EQ(errorOf([&] { recreate(block, korvex::kNullObjectAtom); }), 2004);
    set(reused, "userData", str("kept"));
    Atom again = recreate(block, reused);
    EXPECT_EQ(again, reused);
    EXPECT_TRUE(korvex::isNull(get(reused, "userData")));
    EXPECT_EQ(get(block, "firstLine"), reused);
    // The line refuses the members it does not implement.
    EXPECT_EQ(errorOf([&] { set(reused, "tabIndex", integer(1)); }), 2181);
    EXPECT_EQ(errorOf([&] { set(reused, "focusRect", korvex::kNullObjectAtom); }), 2181);
  });
}

TEST_F(TextEngineBlocksTest, TheBlockKeepsCopiesOfItsJustifierAndTabStops) {
  run([&] {
    Atom block = make("TextBlock");
    Atom first = get(block, "textJustifier");
    keep[4] = object(first);
    Atom second = get(block, "textJustifier");
    EXPECT_NE(first, second);
    EXPECT_EQ(
        qualifiedName(object(first)->vtable()->traits() == engineClass("SpaceJustifier")->ivtable()->traits()
                          ? engineClass("SpaceJustifier")
                          : engineClass("TextJustifier")),
        "vexil.text.engine::SpaceJustifier");
    EXPECT_EQ(text(get(first, "locale")), "en");
    EXPECT_EQ(text(get(second, "lineJustification")), "unjustified");
    set(first, "lineJustification", str("allButLast"));
    EXPECT_EQ(text(get(get(block, "textJustifier"), "lineJustification")), "unjustified");

    korvex::VectorObject* stops = korvex::VectorClass::newVector(toplevel, engineClass("TabStop"), 0);
    keep[5] = stops;
    Atom stop = make("TabStop", {str("center"), num(40)}, 6);
    stops->push(&stop, 1);
    set(block, "tabStops", stops->toAtom());
    set(stop, "position", num(80));
    Atom read = get(block, "tabStops");
    auto* readStops = static_cast<korvex::VectorObject*>(object(read));
    ASSERT_EQ(readStops->length(), 1u);
    Atom copy = readStops->getUintProperty(0);
    EXPECT_NE(copy, stop);
    EXPECT_EQ(number(get(copy, "position")), 40);
    EXPECT_EQ(text(get(copy, "alignment")), "center");
    Atom nullStop = korvex::kNullObjectAtom;
    stops->push(&nullStop, 1);
    EXPECT_EQ(errorOf([&] { set(block, "tabStops", stops->toAtom()); }), 1009);
  });
}

TEST_F(TextEngineBlocksTest, JustifiersByLocale) {
  run([&] {
    Atom cls = engineClass("TextJustifier")->toAtom();
    Atom east = call(cls, "getJustifierForLocale", {str("ja_JP")});
    EXPECT_TRUE(engineClass("EastAsianJustifier")->isType(east));
    EXPECT_EQ(text(get(east, "lineJustification")), "allButLast");
    EXPECT_EQ(text(get(east, "justificationStyle")), "pushInKinsoku");
    Atom space = call(cls, "getJustifierForLocale", {str("JA")});
    EXPECT_TRUE(engineClass("SpaceJustifier")->isType(space));
    EXPECT_EQ(text(get(space, "locale")), "JA");
    for (Atom bad : {str("j"), str(""), korvex::kNullObjectAtom})
      EXPECT_EQ(errorOf([&] { call(cls, "getJustifierForLocale", {bad}); }), 2004);
    // The clones copy every setting.
    Atom copy = call(east, "clone");
    EXPECT_NE(copy, east);
    EXPECT_EQ(text(get(copy, "locale")), "ja_JP");
    Atom spaced = make("SpaceJustifier", {str("fr"), str("allIncludingLast"), korvex::kTrueAtom}, 7);
    set(spaced, "minimumSpacing", num(0.25));
    Atom spacedCopy = call(spaced, "clone");
    EXPECT_EQ(get(spacedCopy, "letterSpacing"), korvex::kTrueAtom);
    EXPECT_EQ(number(get(spacedCopy, "minimumSpacing")), 0.25);
  });
}

TEST_F(TextEngineBlocksTest, AbstractClassesRefuseConstruction) {
  run([&] {
    EXPECT_EQ(errorOf([&] { make("ContentElement"); }), 2012);
    EXPECT_EQ(errorOf([&] { make("TextJustifier", {str("en"), str("unjustified")}); }), 2012);
    EXPECT_EQ(errorOf([&] { make("TextElement"); }), -1);
    // The element constructors assign through the setters.
    Atom graphic = make("GraphicElement");
    EXPECT_EQ(number(get(graphic, "elementWidth")), 15);
    EXPECT_EQ(number(get(graphic, "elementHeight")), 15);
    EXPECT_TRUE(korvex::isNull(get(graphic, "graphic")));
    EXPECT_EQ(text(get(graphic, "textRotation")), "rotate0");
  });
}

TEST_F(TextEngineBlocksTest, GetElementIndexFindsTheVeryElement) {
  run([&] {
    Atom a = make("TextElement", {str("a")}, 4);
    Atom b = make("TextElement", {str("b")}, 5);
    Atom outside = make("TextElement", {str("a")}, 6);
    korvex::VectorObject* elements =
        korvex::VectorClass::newVector(toplevel, engineClass("ContentElement"), 0);
    keep[7] = elements;
    elements->push(&a, 1);
    elements->push(&b, 1);
    Atom group = make("GroupElement", {elements->toAtom()}, 8);
    EXPECT_EQ(number(call(group, "getElementIndex", {b})), 1);
    EXPECT_EQ(number(call(group, "getElementIndex", {outside})), -1);
    EXPECT_EQ(number(call(group, "getElementIndex", {korvex::kNullObjectAtom})), -1);
  });
}

}  // namespace
}  // namespace scripts_platform::testing
