// Text blocks and their lines over the real natives and the real font engine (device fonts: DejaVu Sans):
// the chain of lines a block makes and how edits, reuse and release change it, the boundary queries, tab
// stops, the paragraph's states, line validity, metrics and bounds, the display state of a reused line,
// the atoms of a line, and what paragraph building takes from formats and content.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "player/core/avm/player_toplevel.h"
#include "player/movie/swf/engine_font.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/script_player.h"
#include "tests/scripts/platform/text_world.h"
#include "tests/support/silent_debugger.h"
#include "tests/text/engine/player/font_files.h"
#include "text/classic/device/text_line_node.h"
#include "text/engine/fontengine/face/font_face.h"
#include "text/engine/layout/glyph_buffer.h"
#include "text/engine/natives/classes/engine_natives.h"
#include "text/engine/natives/classes/text_block_object.h"
#include "text/engine/natives/classes/text_dump.h"
#include "text/engine/natives/classes/text_line_object.h"
#include "text/engine/natives/engine_context.h"
#include "text/engine/player/engine_font_manager.h"
#include "vm/core/method_env.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/lib/array_class.h"
#include "vm/lib/vector_class.h"
#include "vm/lib/vector_object.h"

namespace scripts_platform::testing {
namespace {

using coreplayer::TextBlockObject;
using coreplayer::TextLineObject;

// The colours the line's glyphs are drawn in, in walk order.
struct ColourWalker : textclassic::TextLineWalker {
  void glyph(const textclassic::TextLineFace&, uint32_t, int32_t, uint32_t color, const uint32_t[2], int32_t,
             int32_t, int32_t) override {
    colours.push_back(color);
  }
  void runStart(int32_t, int32_t, int32_t, int32_t, int32_t) override {}
  void runEnd() override {}
  std::vector<uint32_t> colours;
};

class TextEngineLinesTest : public EngineWorld {
 protected:
  // The glyph colours of the one line of "a中" in black DejaVu Sans.
  std::vector<uint32_t> colours() {
    std::vector<uint32_t> out;
    asMovie([&] {
      Atom l = line(block(u"a\u4E2D"), korvex::kNullObjectAtom, 500);
      ColourWalker walker;
      native(l)->walk(walker);
      out = walker.colours;
    });
    return out;
  }
  // Work done as code of a movie of the content version.
  void asVersion(uint32_t version, const std::function<void()>& work) {
    run([&] {
      const uint32_t kept = movie->swfVersion;
      movie->swfVersion = version;
      auto* context =
          coreplayer::PlayerCodeContext::create(player->gc, core->domainEnvOfMovie(movie), movie, movie);
      movie->swfVersion = kept;
      korvex::MethodFrame frame(core, static_cast<korvex::CodeContext*>(context));
      work();
    });
  }
  // Work done as the movie's code (display objects are made only for code of a movie).
  void asMovie(const std::function<void()>& work) {
    run([&] {
      auto* context =
          coreplayer::PlayerCodeContext::create(player->gc, core->domainEnvOfMovie(movie), movie, movie);
      korvex::MethodFrame frame(core, static_cast<korvex::CodeContext*>(context));
      work();
    });
  }
  // An ElementFormat in a device font (kept in keep[slot], its description in keep[slot + 1]).
  Atom format(double size, const char* font = "DejaVu Sans", int slot = 4) {
    Atom description = make("FontDescription", {str(font)}, slot + 1);
    return make("ElementFormat", {description, num(size)}, slot);
  }
  Atom textElement(const char16_t* units, Atom elementFormat, int slot) {
    std::u16string s(units);
    Atom t = core->newStringUTF16(s.data(), int32_t(s.size()))->toAtom();
    return make("TextElement", {t, elementFormat}, slot);
  }
  // A block (keep[3]) of one text element in DejaVu Sans at the size.
  Atom block(const char16_t* units, double size = 20) {
    return make("TextBlock", {textElement(units, format(size), 6)});
  }
  Atom vectorOf(const char* cls, std::initializer_list<Atom> entries, int slot) {
    korvex::VectorObject* v = korvex::VectorClass::newVector(toplevel, engineClass(cls), 0);
    keep[slot] = v;
    for (Atom a : entries) v->push(&a, 1);
    return v->toAtom();
  }
  Atom line(Atom b, Atom previous, double width, bool fit = false, double offset = 0) {
    return call(movieClass("probe.LineMaker")->toAtom(), "createAt",
                {b, previous, num(width), num(offset), boolean(fit)});
  }
  Atom recreate(Atom b, Atom reused, Atom previous, double width) {
    return call(movieClass("probe.LineMaker")->toAtom(), "recreate", {b, reused, previous, num(width)});
  }
  // Every line of the block at the width, until creation answers null.
  std::vector<Atom> allLines(Atom b, double width) {
    std::vector<Atom> lines;
    Atom previous = korvex::kNullObjectAtom;
    for (int guard = 0; guard < 100; ++guard) {
      Atom made = line(b, previous, width);
      if (korvex::isNull(made)) break;
      lines.push_back(made);
      previous = made;
    }
    return lines;
  }
  // A block (keep[13]) of a group of "a" and a graphic element without a graphic.
  Atom letterAndEmptyGraphic() {
    Atom elements =
        vectorOf("ContentElement",
                 {textElement(u"a", format(20), 6),
                  make("GraphicElement",
                       {korvex::kNullObjectAtom, num(15), num(15), format(20, "DejaVu Sans", 8)}, 10)},
                 11);
    return make("TextBlock", {make("GroupElement", {elements}, 12)}, 13);
  }
  TextLineObject* native(Atom line) { return static_cast<TextLineObject*>(object(line)); }
  TextBlockObject* blockOf(Atom b) { return static_cast<TextBlockObject*>(object(b)); }
  int32_t length(Atom line) { return korvex::AvmCore::toInt32(get(line, "rawTextLength")); }
  int32_t begin(Atom line) { return korvex::AvmCore::toInt32(get(line, "textBlockBeginIndex")); }
  std::string validity(Atom line) { return text(get(line, "validity")); }
  std::string result(Atom b) {
    Atom r = get(b, "textLineCreationResult");
    return korvex::isNull(r) ? "null" : text(r);
  }
  // The id of the error f raises when it is of the builtin class, else -2.
  int32_t errorOfClass(int32_t errorClass, const std::function<void()>& f) {
    const int32_t id = errorOf(f);
    if (id < 0) return id;
    return toplevel->builtinClass(errorClass)->isType(thrown) ? id : -2;
  }
  // The console lines written since `from` that contain `part`.
  bool logged(size_t from, const std::string& part) {
    for (size_t i = from; i < player->logLines.size(); ++i)
      if (player->logLines[i].find(part) != std::string::npos) return true;
    for (size_t i = from; i < player->logLines.size(); ++i)
      ADD_FAILURE() << "logged: " << player->logLines[i];
    return false;
  }
  // A DefineFont4 font character of FreeSans (the bytes) in the movie, bound and registered as the font's tag
  // reader does it under the style bits; null when the character cannot be made.
  coreplayer::CharacterDef* freeSans(const std::vector<uint8_t>& bytes, uint16_t id, uint32_t style) {
    static textengine::EngineFontManager manager;
    coreplayer::CharacterDef* font = movie->createCharacter(id);
    if (!font) return nullptr;
    font->kind = coreplayer::kFontChar;
    font->kindData.font.engine = new coreplayer::EngineFont(&manager, bytes.data(), int32_t(bytes.size()));
    font->kindData.font.engine->character = font;
    movie->registerFont(font, "FreeSans", style, true);
    return font;
  }
  double width(Atom line) { return number(get(line, "textWidth")); }
  // The width of one line of the text in a format of the font at the size.
  double widthOf(const char16_t* units, double size, const char* font = "DejaVu Sans") {
    Atom b = make("TextBlock", {textElement(units, format(size, font, 8), 7)}, 10);
    Atom l = line(b, korvex::kNullObjectAtom, 100000);
    return korvex::isNull(l) ? -1 : width(l);
  }
};

TEST_F(TextEngineLinesTest, LinesCoverTheTextUntilComplete) {
  asMovie([&] {
    const std::u16string text = u"one two three four five six seven";
    Atom b = block(text.c_str());
    std::vector<Atom> lines = allLines(b, 90);
    ASSERT_GT(lines.size(), 2u);
    EXPECT_EQ(result(b), "complete");
    int32_t position = 0;
    for (Atom l : lines) {
      EXPECT_EQ(begin(l), position);
      EXPECT_EQ(validity(l), "valid");
      EXPECT_LE(width(l), 90);
      position += length(l);
    }
    EXPECT_EQ(position, int32_t(text.size()));
    EXPECT_EQ(get(b, "firstLine"), lines.front());
    EXPECT_EQ(get(b, "lastLine"), lines.back());
    EXPECT_EQ(call(b, "getTextLineAtCharIndex", {integer(begin(lines[1]))}), lines[1]);
    EXPECT_EQ(errorOfClass(korvex::kRangeErrorClassIndex,
                           [&] { call(b, "getTextLineAtCharIndex", {integer(int32_t(text.size()))}); }),
              2006);

    // After the last line: null, "complete", nothing changed.
    EXPECT_TRUE(korvex::isNull(line(b, lines.back(), 90)));
    EXPECT_EQ(result(b), "complete");
    EXPECT_EQ(get(b, "lastLine"), lines.back());
    EXPECT_EQ(validity(lines.back()), "valid");
  });
}

TEST_F(TextEngineLinesTest, AFontSizeOfZeroLaysOutAtTwelvePoints) {
  asMovie([&] {
    const double zero = widthOf(u"Hello", 0);
    EXPECT_GT(zero, 0);
    EXPECT_EQ(zero, widthOf(u"Hello", 12));
    EXPECT_NE(zero, widthOf(u"Hello", 24));
  });
}

TEST_F(TextEngineLinesTest, LineCreationWithoutContentIsReportedAsUncaught) {
  asMovie([&] {
    Atom b = block(u"text");
    Atom l = line(b, korvex::kNullObjectAtom, 200);
    keep[12] = object(l);
    set(b, "content", korvex::kNullObjectAtom);
    const size_t before = player->logLines.size();
    EXPECT_TRUE(korvex::isNull(recreate(b, l, korvex::kNullObjectAtom, 200)));
    EXPECT_TRUE(logged(before, "2005")) << "ArgumentError 2005 reported as uncaught";
    EXPECT_EQ(result(b), "null");
  });
}

TEST_F(TextEngineLinesTest, ReusingALineAtWidthZeroEmptiesIt) {
  asMovie([&] {
    Atom b = block(u"some text");
    Atom l = line(b, korvex::kNullObjectAtom, 200);
    keep[12] = object(l);
    ASSERT_GT(length(l), 0);
    EXPECT_TRUE(korvex::isNull(recreate(b, l, korvex::kNullObjectAtom, 0)));
    EXPECT_EQ(length(l), 0);
    EXPECT_EQ(validity(l), "invalid");
    EXPECT_EQ(result(b), "insufficientWidth");
    EXPECT_TRUE(korvex::isNull(get(b, "firstLine")));
  });
}

TEST_F(TextEngineLinesTest, RecreatingAMiddleLineKeepsTheChainInStep) {
  asMovie([&] {
    Atom b = block(u"aaaa bbbbbbbb cccc dddd");
    std::vector<Atom> lines = allLines(b, 120);
    ASSERT_GE(lines.size(), 3u);
    keep[12] = object(lines[1]);
    // The same text again: the line after it was only possibly invalid and becomes valid.
    Atom same = line(b, lines[0], 120);
    EXPECT_EQ(length(same), length(lines[1]));
    EXPECT_EQ(validity(lines[1]), "invalid");
    EXPECT_EQ(validity(lines[2]), "valid");
    EXPECT_EQ(get(same, "nextLine"), lines[2]);
    EXPECT_EQ(get(lines[2], "previousLine"), same);

    // A narrower line ends inside the old one's text: the rest stays with the next line.
    const int32_t old = length(same);
    Atom shorter = line(b, lines[0], 40, true);
    ASSERT_LT(length(shorter), old);
    EXPECT_EQ(get(shorter, "nextLine"), same);
    EXPECT_EQ(length(same), old - length(shorter));
  });
}

TEST_F(TextEngineLinesTest, ReleasingLinesInEitherOrder) {
  asMovie([&] {
    for (bool reverse : {false, true}) {
      Atom b = block(u"aa bb cc dd ee");
      std::vector<Atom> lines = allLines(b, 30);
      ASSERT_GE(lines.size(), 4u);
      keep[12] = object(lines[1]);
      keep[13] = object(lines[2]);
      if (reverse)
        call(b, "releaseLines", {lines[2], lines[1]});
      else
        call(b, "releaseLines", {lines[1], lines[2]});
      for (int k : {1, 2}) {
        EXPECT_TRUE(korvex::isNull(get(lines[k], "textBlock")));
        EXPECT_TRUE(korvex::isNull(get(lines[k], "nextLine")));
        EXPECT_EQ(validity(lines[k]), "invalid");
      }
      EXPECT_EQ(get(lines[0], "nextLine"), lines[3]);
      EXPECT_EQ(get(lines[3], "previousLine"), lines[0]);
      for (size_t k = 3; k < lines.size(); ++k) EXPECT_EQ(validity(lines[k]), "invalid");
      EXPECT_EQ(validity(lines[0]), "valid");
      EXPECT_EQ(get(b, "firstInvalidLine"), lines[3]);
      EXPECT_EQ(errorOf([&] { call(b, "releaseLines", {lines[0], korvex::kNullObjectAtom}); }), 2007);
      EXPECT_EQ(errorOf([&] { call(b, "releaseLines", {lines[0], lines[1]}); }), 2004);
    }
  });
}

TEST_F(TextEngineLinesTest, BoundaryQueries) {
  asMovie([&] {
    Atom b = block(u"one two");
    EXPECT_EQ(number(call(b, "findNextWordBoundary", {integer(0)})), 3);
    EXPECT_EQ(number(call(b, "findNextAtomBoundary", {integer(0)})), 1);
    EXPECT_EQ(number(call(b, "findPreviousAtomBoundary", {integer(2)})), 1);
    EXPECT_EQ(
        errorOfClass(korvex::kRangeErrorClassIndex, [&] { call(b, "findNextWordBoundary", {integer(7)}); }),
        2006);
    EXPECT_EQ(errorOfClass(korvex::kArgumentErrorClassIndex,
                           [&] { call(b, "findPreviousAtomBoundary", {integer(0)}); }),
              2006);
    Atom l = line(b, korvex::kNullObjectAtom, 500);
    set(l, "validity", str("invalid"));
    EXPECT_EQ(errorOfClass(korvex::kIllegalOperationErrorClassIndex,
                           [&] { call(b, "findNextWordBoundary", {integer(0)}); }),
              2160);
  });
}

TEST_F(TextEngineLinesTest, TabStops) {
  asMovie([&] {
    Atom b = block(u"a\tb", 20);
    Atom stops = vectorOf(
        "TabStop",
        {make("TabStop", {str("start"), num(100)}, 12), make("TabStop", {str("start"), num(50)}, 13)}, 14);
    EXPECT_EQ(errorOf([&] { set(b, "tabStops", stops); }), 2004);
    // Without stops a tab goes to the next multiple of 48 pixels of the absolute position.
    for (double offset : {0.0, 10.0, 60.0}) {
      Atom l = line(b, korvex::kNullObjectAtom, 500, false, offset);
      ASSERT_FALSE(korvex::isNull(l));
      EXPECT_EQ(get(l, "hasTabs"), korvex::kTrueAtom);
      Atom bounds = call(l, "getAtomBounds", {integer(2)});
      const double expected = std::floor(offset / 48.0) * 48.0 + 48.0 - offset;
      EXPECT_NEAR(number(get(bounds, "x")), expected, 1.0 / 2048) << "offset " << offset;
    }
    // A stop of the list.
    Atom stop = vectorOf("TabStop", {make("TabStop", {str("start"), num(70)}, 12)}, 14);
    set(b, "tabStops", stop);
    Atom l = line(b, korvex::kNullObjectAtom, 500);
    EXPECT_NEAR(number(get(call(l, "getAtomBounds", {integer(2)}), "x")), 70, 1.0 / 2048);
  });
}

TEST_F(TextEngineLinesTest, TheParagraphGoesThroughItsStates) {
  asMovie([&] {
    Atom b = block(u"one two");
    TextBlockObject* n = blockOf(b);
    EXPECT_EQ(n->state, 0);
    call(b, "findNextWordBoundary", {integer(0)});
    EXPECT_EQ(n->state, 1);
    Atom l = line(b, korvex::kNullObjectAtom, 500);
    EXPECT_EQ(n->state, 2);
    call(b, "releaseLineCreationData");
    EXPECT_EQ(n->state, 0);
    EXPECT_EQ(n->paragraph, nullptr);
    // The line keeps its engine line.
    EXPECT_EQ(number(call(l, "getAtomTextBlockBeginIndex", {integer(4)})), 4);
    // Every layout setting starts the paragraph again.
    line(b, korvex::kNullObjectAtom, 500);
    EXPECT_EQ(n->state, 2);
    set(b, "bidiLevel", integer(1));
    EXPECT_EQ(n->state, 0);
    EXPECT_EQ(result(b), "null");
  });
}

TEST_F(TextEngineLinesTest, ValidityTransitions) {
  struct Case {
    const char* from;
    const char* to;
    bool accepted;
  };
  const Case cases[] = {
      {"valid", "possiblyInvalid", false}, {"valid", "invalid", true},
      {"valid", "static", true},           {"valid", "bogus", false},
      {"possiblyInvalid", "valid", false}, {"possiblyInvalid", "invalid", true},
      {"possiblyInvalid", "static", true}, {"invalid", "valid", false},
      {"invalid", "static", true},         {"static", "valid", false},
      {"static", "invalid", false},        {"static", "possiblyInvalid", false},
  };
  asMovie([&] {
    for (const Case& c : cases) {
      Atom b = block(u"aa bb");
      std::vector<Atom> lines = allLines(b, 30);
      ASSERT_EQ(lines.size(), 2u);
      Atom l = lines[1];
      if (std::string(c.from) == "possiblyInvalid") {
        // A narrower first line: the second line is left possibly invalid.
        line(b, korvex::kNullObjectAtom, 5, true);
        ASSERT_EQ(validity(l), "possiblyInvalid");
      } else if (std::string(c.from) != "valid") {
        set(l, "validity", str(c.from));
      }
      keep[12] = object(l);
      const int32_t error = errorOf([&] { set(l, "validity", str(c.to)); });
      EXPECT_EQ(error, c.accepted ? -1 : 2008) << c.from << " -> " << c.to;
      EXPECT_EQ(validity(l), c.accepted ? c.to : c.from);
      if (std::string(c.to) == "static" && c.accepted) EXPECT_TRUE(korvex::isNull(get(l, "textBlock")));
    }
    Atom b = block(u"aa");
    Atom l = line(b, korvex::kNullObjectAtom, 100);
    EXPECT_EQ(errorOf([&] { set(l, "validity", korvex::kNullObjectAtom); }), 2007);
  });
}

TEST_F(TextEngineLinesTest, GraphicsInALine) {
  asMovie([&] {
    Atom shape = construct(classNamed("vexil.display::Shape"));
    keep[11] = object(shape);
    Atom graphic = make("GraphicElement", {shape, num(30), num(100), format(20)}, 12);
    Atom lone = make("TextBlock", {graphic}, 13);
    Atom l = line(lone, korvex::kNullObjectAtom, 500);
    ASSERT_FALSE(korvex::isNull(l));
    const coreplayer::SRECT ink = native(l)->ink;
    EXPECT_EQ(ink.xmin, 0x7FFFFFF) << "a line without glyphs has no ink";
    EXPECT_EQ(ink.xmax, 0x7FFFFFF);
    EXPECT_EQ(ink.ymin, 0x7FFFFFF);
    EXPECT_EQ(ink.ymax, 0x7FFFFFF);
    EXPECT_EQ(get(l, "hasGraphicElement"), korvex::kTrueAtom);
    EXPECT_EQ(number(get(l, "totalAscent")), 100) << "the graphic is taller than the font's ascent";
    EXPECT_LT(number(get(l, "ascent")), 100);
    EXPECT_EQ(call(l, "getAtomGraphic", {integer(0)}), shape);
    Atom bounds = call(l, "getAtomBounds", {integer(0)});
    EXPECT_GE(number(get(bounds, "height")), 100);
    EXPECT_EQ(number(get(bounds, "y")), -100);
    EXPECT_EQ(number(get(bounds, "width")), 30);
    EXPECT_EQ(number(call(l, "getChildIndex", {shape})), 0) << "the graphic is a child of its line";
  });
}

TEST_F(TextEngineLinesTest, AReusedLineLosesItsDisplayState) {
  asMovie([&] {
    Atom b = block(u"some text");
    Atom l = line(b, korvex::kNullObjectAtom, 200);
    keep[12] = object(l);
    Atom child = construct(classNamed("vexil.display::Sprite"));
    keep[13] = object(child);
    call(l, "addChild", {child});
    set(l, "x", num(40));
    set(l, "scaleX", num(2));
    set(l, "rotation", num(30));
    set(l, "alpha", num(0.5));
    Atom mask = construct(classNamed("vexil.display::Sprite"));
    keep[14] = object(mask);
    set(l, "mask", mask);
    Atom blur = construct(classNamed("vexil.filters::BlurFilter"));
    korvex::ArrayObject* filters = korvex::ArrayClass::of(toplevel)->newArray(0);
    filters->push(blur);
    set(l, "filters", filters->toAtom());
    EXPECT_EQ(recreate(b, l, korvex::kNullObjectAtom, 200), l);
    EXPECT_EQ(number(get(l, "numChildren")), 0);
    EXPECT_EQ(number(get(l, "x")), 0);
    EXPECT_EQ(number(get(l, "scaleX")), 1);
    EXPECT_EQ(number(get(l, "rotation")), 0);
    EXPECT_EQ(number(get(l, "alpha")), 1);
    EXPECT_TRUE(korvex::isNull(get(l, "mask")));
    EXPECT_EQ(number(get(get(l, "filters"), "length")), 0);
    EXPECT_EQ(validity(l), "valid");
  });
}

TEST_F(TextEngineLinesTest, RotatedLines) {
  asMovie([&] {
    Atom b = block(u"abc");
    set(b, "lineRotation", str("rotate90"));
    Atom l = line(b, korvex::kNullObjectAtom, 500);
    ASSERT_FALSE(korvex::isNull(l));
    const coreplayer::SRECT logical = native(l)->logical;
    EXPECT_EQ(logical.ymin, 0);
    EXPECT_EQ(logical.ymax, int32_t(std::ceil(width(l) * 20)));
    // An atom's centre is measured along y.
    Atom bounds = call(l, "getAtomBounds", {integer(1)});
    const double centre = number(call(l, "getAtomCenter", {integer(1)}));
    EXPECT_GE(centre, number(get(bounds, "y")));
    EXPECT_LE(centre, number(get(bounds, "y")) + number(get(bounds, "height")));
    EXPECT_GT(number(get(bounds, "height")), 0);
    EXPECT_EQ(text(call(l, "getAtomTextRotation", {integer(1)})), "rotate90");

    // A justified line of width 100 spans 0 to 2000 twips.
    Atom justified = block(u"aa bb cc dd ee ff gg hh");
    set(justified, "lineRotation", str("rotate90"));
    set(justified, "textJustifier", make("SpaceJustifier", {str("en"), str("allIncludingLast")}, 12));
    Atom full = line(justified, korvex::kNullObjectAtom, 100);
    EXPECT_EQ(width(full), 100);
    EXPECT_EQ(native(full)->logical.ymin, 0);
    EXPECT_EQ(native(full)->logical.ymax, 2000);
  });
}

TEST_F(TextEngineLinesTest, ACharacterOfAnotherKindIsRefused) {
  asMovie([&] {
    coreplayer::CharacterDef* c = movie->createCharacter(0xFFF1);
    ASSERT_NE(c, nullptr);
    c->kind = coreplayer::kShapeChar;
    Atom b = block(u"text");
    const size_t before = player->logLines.size();
    EXPECT_TRUE(korvex::isNull(line(b, korvex::kNullObjectAtom, 500)));
    EXPECT_TRUE(logged(before, "2161"));
  });
}

TEST_F(TextEngineLinesTest, AtomQuestions) {
  asMovie([&] {
    Atom b = block(u"ab cd");
    std::vector<Atom> lines = allLines(b, 30);
    ASSERT_EQ(lines.size(), 2u);
    Atom first = lines[0];
    const int32_t count = korvex::AvmCore::toInt32(get(first, "atomCount"));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(
        errorOfClass(korvex::kRangeErrorClassIndex, [&] { call(first, "getAtomBounds", {integer(count)}); }),
        2006);
    EXPECT_EQ(
        errorOfClass(korvex::kRangeErrorClassIndex, [&] { call(first, "getAtomBounds", {integer(-1)}); }),
        2006);
    EXPECT_EQ(number(call(first, "getAtomIndexAtCharIndex", {integer(4)})), -1) << "on the other line";
    EXPECT_EQ(number(call(first, "getAtomIndexAtCharIndex", {integer(1)})), 1);

    // A point on the edge two atoms share answers the first; NaN counts as 0.
    Atom a0 = call(first, "getAtomBounds", {integer(0)});
    const double edge = number(get(a0, "x")) + number(get(a0, "width"));
    EXPECT_EQ(number(call(first, "getAtomIndexAtPoint", {num(edge), num(-2)})), 0);
    EXPECT_EQ(number(call(first, "getAtomIndexAtPoint", {num(edge + 0.5), num(-2)})), 1);
    EXPECT_EQ(number(call(first, "getAtomIndexAtPoint", {num(std::nan("")), num(-2)})),
              number(call(first, "getAtomIndexAtPoint", {num(0), num(-2)})));
    EXPECT_EQ(number(call(first, "getAtomIndexAtPoint", {num(500), num(-2)})), -1);

    // Questions about one atom walk the line once.
    TextLineObject* n = native(first);
    const uint32_t walks = n->atomWalks;
    call(first, "getAtomBounds", {integer(2)});
    call(first, "getAtomCenter", {integer(2)});
    call(first, "getAtomBidiLevel", {integer(2)});
    EXPECT_EQ(call(first, "getAtomWordBoundaryOnLeft", {integer(2)}), korvex::kTrueAtom);
    EXPECT_EQ(n->atomWalks, walks + 1);
    EXPECT_EQ(call(first, "getAtomWordBoundaryOnLeft", {integer(1)}), korvex::kFalseAtom);
    EXPECT_EQ(call(lines[1], "getAtomWordBoundaryOnLeft", {integer(0)}), korvex::kTrueAtom);
  });
}

TEST_F(TextEngineLinesTest, RightToLeftAtomsKeepTheirIndicesInOrder) {
  asMovie([&] {
    Atom b = block(u"\u05E9\u05DC\u05D5\u05DD abc");
    Atom l = line(b, korvex::kNullObjectAtom, 1000);
    const int32_t count = korvex::AvmCore::toInt32(get(l, "atomCount"));
    ASSERT_GE(count, 8);
    bool sawOdd = false;
    for (int32_t i = 0; i < count; ++i) {
      const double first = number(call(l, "getAtomTextBlockBeginIndex", {integer(i)}));
      const double end = number(call(l, "getAtomTextBlockEndIndex", {integer(i)}));
      EXPECT_LE(first, end) << "atom " << i;
      sawOdd = sawOdd || (korvex::AvmCore::toInt32(call(l, "getAtomBidiLevel", {integer(i)})) & 1);
    }
    EXPECT_TRUE(sawOdd);
  });
}

TEST_F(TextEngineLinesTest, ASoftHyphenBreakShowsAHyphen) {
  asMovie([&] {
    const double shown = widthOf(u"W-", 40);
    const double whole = widthOf(u"WW", 40);
    ASSERT_GT(whole, shown);
    Atom b = block(u"W\u00ADW", 40);
    std::vector<Atom> lines = allLines(b, (shown + whole) / 2);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(length(lines[0]), 2) << "the letter and the soft hyphen";
    EXPECT_NEAR(width(lines[0]), shown, 0.01);
    EXPECT_EQ(korvex::AvmCore::toInt32(get(lines[0], "atomCount")), 2);
    EXPECT_EQ(number(call(lines[0], "getAtomTextBlockBeginIndex", {integer(1)})), 1)
        << "the hyphen stands at the soft hyphen's position";
    EXPECT_EQ(begin(lines[1]), 2);
    EXPECT_EQ(length(lines[1]), 1);
  });
}

TEST_F(TextEngineLinesTest, TheRootGroupDecidesTheJunction) {
  asMovie([&] {
    auto pairWidth = [&](bool groupFormat) {
      Atom left = make("ElementFormat", {make("FontDescription", {str("DejaVu Sans")}, 5), num(40)}, 4);
      set(left, "kerning", str("off"));
      Atom right = call(left, "clone");
      keep[6] = object(right);
      Atom elements =
          vectorOf("ContentElement", {textElement(u"A", left, 7), textElement(u"V", right, 8)}, 9);
      Atom group = make("GroupElement", {elements}, 10);
      if (groupFormat) {
        Atom kerned = call(left, "clone");
        set(kerned, "kerning", str("on"));
        set(group, "elementFormat", kerned);
      }
      Atom b = make("TextBlock", {group}, 11);
      return width(line(b, korvex::kNullObjectAtom, 1000));
    };
    EXPECT_LT(pairWidth(true), pairWidth(false)) << "the group's kerning joins A and V";
  });
}

TEST_F(TextEngineLinesTest, FontNameListsTryEachName) {
  asMovie([&] {
    const double dejavu = widthOf(u"Hello", 20, "DejaVu Sans");
    EXPECT_EQ(widthOf(u"Hello", 20, "  NoSuchFontX , DejaVu Sans "), dejavu);
    const double fallback = widthOf(u"Hello", 20, "NoSuchFontX,NoSuchFontY");
    EXPECT_GT(fallback, 0);
    EXPECT_NE(fallback, dejavu) << "neither name: the default font";
  });
}

TEST_F(TextEngineLinesTest, ParagraphErrorsAndTheGate) {
  tarro::support::SilentDebugger debugger(core);
  asMovie([&] {
    core->setDebugger(&debugger);
    // A format-less element deep in the content.
    Atom inner = vectorOf("ContentElement", {make("TextElement", {str("bare")}, 4)}, 5);
    Atom outer = vectorOf(
        "ContentElement",
        {textElement(u"ok ", format(20, "DejaVu Sans", 6), 8), make("GroupElement", {inner}, 9)}, 10);
    Atom b = make("TextBlock", {make("GroupElement", {outer}, 11)}, 12);
    size_t before = player->logLines.size();
    EXPECT_TRUE(korvex::isNull(line(b, korvex::kNullObjectAtom, 500)));
    EXPECT_TRUE(logged(before,
                       "Error #2175: One or more elements of the content of the TextBlock has a null "
                       "ElementFormat."));
    bool acquired = false;
    std::thread other([&] {
      textengine::TextEngineGateScope gate(coreplayer::engine_natives::gateOf(object(b)), true);
      acquired = gate.acquired();
    });
    other.join();
    EXPECT_TRUE(acquired) << "the failed creation released the gate";
    set(call(call(get(b, "content"), "getElementAt", {integer(1)}), "getElementAt", {integer(0)}),
        "elementFormat", format(20, "DejaVu Sans", 13));
    EXPECT_FALSE(korvex::isNull(line(b, korvex::kNullObjectAtom, 500))) << "built on the next call";

    // An unpaired surrogate.
    Atom broken = block(u"a\xD800z");
    before = player->logLines.size();
    EXPECT_TRUE(korvex::isNull(line(broken, korvex::kNullObjectAtom, 500)));
    EXPECT_TRUE(logged(before, "Error #2192: An unpaired Unicode surrogate was encountered in the input."));
    core->setDebugger(nullptr);
  });
}

// A description looking up "embeddedCFF" fonts finds a DefineFont4 font of the movie (its engine font made
// through the player's font manager): the line measures with that face's own advances, and the block lists
// the font once however many elements use it.
TEST_F(TextEngineLinesTest, AnEmbeddedCffFontMeasuresWithItsOwnAdvances) {
  const std::vector<uint8_t> sans =
      textengine::managertest::fontFileBytes(textengine::managertest::kFreeSansPath);
  if (sans.empty()) GTEST_SKIP() << "fonts-freefont-otf is not installed";
  asMovie([&] {
    coreplayer::CharacterDef* font = freeSans(sans, 60, 0);
    ASSERT_NE(font, nullptr);
    auto* face = static_cast<fontengine::FontFace*>(font->kindData.font.engine->getFace());
    ASSERT_NE(face, nullptr);

    Atom description =
        make("FontDescription",
             {str("NoSuchFont, FreeSans"), str("normal"), str("normal"), str("embeddedCFF")}, 5);
    Atom elementFormat = make("ElementFormat", {description, num(24)}, 4);
    set(elementFormat, "kerning", str("off"));
    Atom elements = vectorOf(
        "ContentElement", {textElement(u"Hamb", elementFormat, 6), textElement(u"urg", elementFormat, 7)}, 8);
    Atom b = make("TextBlock", {make("GroupElement", {elements}, 9)}, 10);
    Atom l = line(b, korvex::kNullObjectAtom, 1000);
    ASSERT_FALSE(korvex::isNull(l));

    fontengine::EngineError status = 0;
    const double upem = fontengine::FontFace::unitsPerEm(&status, face);
    double expected = 0;
    for (char16_t c : std::u16string(u"Hamburg")) {
      const uint32_t glyph = fontengine::FontFace::glyphIndex(&status, face, c);
      ASSERT_NE(glyph, 0u);
      expected += fontengine::FontFace::advanceWidth(&status, face, glyph) * 24.0 / upem;
    }
    EXPECT_NEAR(width(l), expected, 7.0 / 2048);
    EXPECT_EQ(native(l)->glyphCounts[1], 7);
    EXPECT_EQ(native(l)->glyphCounts[0], 0);
    EXPECT_EQ(blockOf(b)->usedFonts, (std::vector<coreplayer::CharacterDef*>{font}));
  });
}

// The compatibility bits come from the running code's content version: version 1 clears bits 1, 2 and 16,
// version 10 sets them.
TEST_F(TextEngineLinesTest, CompatibilityBitsFollowTheContentVersion) {
  for (uint32_t version : {1u, 10u}) {
    SCOPED_TRACE(version);
    asVersion(version, [&] {
      Atom b = letterAndEmptyGraphic();
      // Bit 16: every character item has the context's fallback table of its own.
      call(b, "findNextAtomBoundary", {integer(0)});
      const fontengine::GlyphBuffer* paragraph = blockOf(b)->paragraph;
      ASSERT_NE(paragraph, nullptr);
      EXPECT_EQ(fontengine::GlyphBuffer::fallbackTable(paragraph, 0) != nullptr, version == 10);
      // Bit 2: the graphic element without a graphic flows only in the later content.
      Atom l = call(b, "createTextLine", {korvex::kNullObjectAtom, num(500)});
      ASSERT_FALSE(korvex::isNull(l));
      EXPECT_EQ(korvex::AvmCore::toInt32(get(l, "atomCount")), version == 10 ? 2 : 1);
      // Bit 1 clear: the line draws through the advanced renderer.
      EXPECT_EQ(native(l)->renderingMode, version == 1);
    });
  }
}

// Bit 19 (set by version 10, clear in version 1): a tab that would advance less than a pixel, here at the
// end of a line of width 0 made to fit something, advances one pixel.
TEST_F(TextEngineLinesTest, ATabBelowOnePixelAdvancesOneInLaterContent) {
  for (uint32_t version : {1u, 10u}) {
    SCOPED_TRACE(version);
    asVersion(version, [&] {
      // Line creation called from this frame, whose content version decides.
      Atom l =
          call(block(u"\tb"), "createTextLine", {korvex::kNullObjectAtom, num(0), num(0), korvex::kTrueAtom});
      ASSERT_FALSE(korvex::isNull(l));
      EXPECT_EQ(get(l, "hasTabs"), korvex::kTrueAtom);
      EXPECT_EQ(number(get(call(l, "getAtomBounds", {integer(0)}), "width")), version == 10 ? 1 : 0);
    });
  }
}

// A line reports its dispatcher's memory, its display node's own report and the extra bytes on top.
TEST_F(TextEngineLinesTest, ALinesMemoryReportHoldsItsDisplayNode) {
  asMovie([&] {
    Atom l = line(block(u"abc"), korvex::kNullObjectAtom, 500);
    ASSERT_FALSE(korvex::isNull(l));
    TextLineObject* shown = native(l);
    auto* node = dynamic_cast<textclassic::TextLineNode*>(shown->node());
    ASSERT_NE(node, nullptr);
    const size_t before = shown->bytesUsed();
    EXPECT_EQ(before, shown->EventDispatcherObject::bytesUsed() + node->memoryUsed());
    node->canvasWidth = 30;
    node->canvasHeight = 10;
    shown->extraBytes = 100;
    EXPECT_EQ(shown->bytesUsed(), before + 30 * 10 * 4 + 100);
    node->canvasWidth = node->canvasHeight = 0;
    shown->extraBytes = 0;
  });
}

// The face of a line's first glyph and that glyph's offsets.
struct FaceWalker : textclassic::TextLineWalker {
  void glyph(const textclassic::TextLineFace& f, uint32_t, int32_t, uint32_t, const uint32_t[2], int32_t,
             int32_t, int32_t) override {
    if (!face) face = f.face, italic = f.syntheticItalic;
  }
  void runStart(int32_t, int32_t, int32_t, int32_t, int32_t) override {}
  void runEnd() override {}
  fontengine::FontFace* face = nullptr;
  bool italic = false;
};

// A device font without bold or italic faces (Droid Sans Fallback) is drawn in synthetic styles, whose ink
// reaches beyond the head box: bold widens the box on both sides and raises it, italic leans it right
// (further out at the top, less at the bottom); the node is told the face's synthetic italic.
TEST_F(TextEngineLinesTest, SyntheticStylesWidenTheInk) {
  asMovie([&] {
    auto inkOf = [&](const char* weight, const char* posture, FaceWalker* walker) {
      Atom description = make("FontDescription", {str("Droid Sans Fallback"), str(weight), str(posture)}, 5);
      Atom f = make("ElementFormat", {description, num(20)}, 4);
      Atom l = line(make("TextBlock", {textElement(u"\u4E2D", f, 6)}), korvex::kNullObjectAtom, 500);
      EXPECT_FALSE(korvex::isNull(l));
      if (korvex::isNull(l)) return coreplayer::SRECT{};
      native(l)->walk(*walker);
      return native(l)->ink;
    };
    FaceWalker plainFace, boldFace, italicFace;
    const coreplayer::SRECT plain = inkOf("normal", "normal", &plainFace);
    const coreplayer::SRECT bold = inkOf("bold", "normal", &boldFace);
    const coreplayer::SRECT italic = inkOf("normal", "italic", &italicFace);
    ASSERT_TRUE(plainFace.face && boldFace.face && italicFace.face);
    ASSERT_TRUE(fontengine::FontFace::syntheticBold(boldFace.face));
    ASSERT_TRUE(fontengine::FontFace::syntheticItalic(italicFace.face));
    EXPECT_FALSE(plainFace.italic);
    EXPECT_TRUE(italicFace.italic);
    EXPECT_LT(bold.xmin, plain.xmin);
    EXPECT_GT(bold.xmax, plain.xmax);
    EXPECT_LT(bold.ymin, plain.ymin) << "raised by the stroke";
    EXPECT_EQ(bold.ymax, plain.ymax);
    EXPECT_GT(italic.xmax, plain.xmax);
    EXPECT_EQ(italic.ymin, plain.ymin);
    EXPECT_EQ(italic.ymax, plain.ymax);
    // The head box's depth below the baseline moves its left side left.
    fontengine::EngineError status = 0;
    int32_t yMin = 0;
    fontengine::FontFace::headBox(&status, italicFace.face, nullptr, &yMin, nullptr, nullptr);
    if (yMin < 0) EXPECT_LT(italic.xmin, plain.xmin);
  });
}

TEST_F(TextEngineLinesTest, AGraphicWithoutAGraphicStillFlowsInThisContent) {
  asMovie([&] {
    // This movie's version sets compatibility bit 2: the empty graphic element is one atom.
    Atom b = letterAndEmptyGraphic();
    Atom l = line(b, korvex::kNullObjectAtom, 500);
    EXPECT_EQ(korvex::AvmCore::toInt32(get(l, "atomCount")), 2);
    EXPECT_EQ(length(l), 2);
  });
}

}  // namespace
}  // namespace scripts_platform::testing

namespace scripts_platform::testing {
namespace {

// The user configuration turns on the fallback colour: characters the format's font lacks are drawn in it.
class TextEngineFallbackColourTest : public TextEngineLinesTest {
 protected:
  static void SetUpTestSuite() {
    directory = std::filesystem::temp_directory_path() / ("tarro_vte_" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory);
    std::ofstream(directory / "qz.cfg") << "VTEShowFontFallbackEnable=1\nVTEShowFontFallbackColor=00ff00\n";
    configurationDirectory = directory.string();
  }
  static void TearDownTestSuite() {
    configurationDirectory.clear();
    std::filesystem::remove_all(directory);
  }
  inline static std::filesystem::path directory;
};

TEST_F(TextEngineFallbackColourTest, FallbackGlyphsTakeTheConfiguredColour) {
  EXPECT_EQ(colours(), (std::vector<uint32_t>{0xFF000000u, 0xFF00FF00u}));
}

TEST_F(TextEngineLinesTest, WithoutTheSwitchFallbackGlyphsKeepTheirColour) {
  EXPECT_EQ(colours(), (std::vector<uint32_t>{0xFF000000u, 0xFF000000u}));
}

namespace dumps {

// The values of an attribute in a dump, in order.
std::vector<std::string> attributes(const std::string& dump, const std::string& element, const char* name) {
  std::vector<std::string> out;
  const std::string open = "<" + element + " ", key = std::string(" ") + name + "='";
  for (size_t at = dump.find(open); at != std::string::npos; at = dump.find(open, at + 1)) {
    const size_t end = dump.find('>', at);
    const size_t k = dump.find(key, at);
    if (k == std::string::npos || k > end) continue;
    const size_t v = k + key.size();
    out.push_back(dump.substr(v, dump.find('\'', v) - v));
  }
  return out;
}

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

}  // namespace dumps

TEST(TextLineDumpForm, FixedValuesPrintElevenExactDecimals) {
  const std::pair<int32_t, const char*> cases[] = {
      {3072, "1.50000000000"},
      {1, "0.00048828125"},
      {-1, "-0.00048828125"},
      {-2048, "-1.00000000000"},
      {0, "0.00000000000"},
      {2047, "0.99951171875"},
      {INT32_MIN, "-1048576.00000000000"},
      {INT32_MAX, "1048575.99951171875"},
  };
  for (const auto& [value, printed] : cases) EXPECT_EQ(coreplayer::formatDumpFixed(value), printed) << value;
}

// A block dumps its lines from the first while they are valid; an invalid line dumps as null. A device font's
// glyph names the face's family, not embedded; the colour word prints with its alpha first.
TEST_F(TextEngineLinesTest, DumpsListValidLinesWithTheirGlyphs) {
  asMovie([&] {
    Atom elementFormat = format(20);
    set(elementFormat, "color", integer(0x00FF00));
    Atom b = make("TextBlock", {textElement(u"one two three", elementFormat, 6)});
    std::vector<Atom> lines = allLines(b, 60);
    ASSERT_GE(lines.size(), 2u);
    const std::string whole = text(call(b, "dump"));
    EXPECT_EQ(whole.rfind("<?xml version='1.0' encoding='UTF-8'?>\n<block>\n  <line ascent='", 0), 0u)
        << whole;
    EXPECT_EQ(dumps::count(whole, "\n  <line "), lines.size());
    EXPECT_TRUE(whole.ends_with("  </line>\n</block>\n")) << whole;
    EXPECT_EQ(dumps::attributes(whole, "glyph", "fontName").front(), "DejaVu Sans");
    for (const std::string& v : dumps::attributes(whole, "glyph", "isEmbedded")) EXPECT_EQ(v, "n");
    for (const std::string& v : dumps::attributes(whole, "glyph", "color")) EXPECT_EQ(v, "#FF00FF00");
    EXPECT_EQ(dumps::attributes(whole, "glyph", "pointSize").front(), "20.00000000000");
    EXPECT_EQ(dumps::count(whole, "<cluster "), dumps::count(whole, "<glyph "))
        << "one cluster per glyph here";

    const std::string first = text(call(lines[0], "dump"));
    EXPECT_EQ(first.rfind("<?xml version='1.0' encoding='UTF-8'?>\n<line ascent='", 0), 0u) << first;
    EXPECT_NE(whole.find(first.substr(first.find("<line ") + 6, 40)), std::string::npos);

    set(lines[1], "validity", str("invalid"));
    EXPECT_TRUE(korvex::isNull(call(lines[1], "dump")));
    EXPECT_EQ(dumps::count(text(call(b, "dump")), "\n  <line "), 1u)
        << "the invalid second line ends the list";
  });
}

// A rotate90 line turns each glyph's place: the pen's x along the baseline prints as y, and x is 0.
TEST_F(TextEngineLinesTest, ARotatedLineDumpsTurnedPositions) {
  asMovie([&] {
    Atom upright = block(u"abc");
    const std::string plain = text(call(line(upright, korvex::kNullObjectAtom, 500), "dump"));
    Atom turned = block(u"abc");
    set(turned, "lineRotation", str("rotate90"));
    const std::string rotated = text(call(line(turned, korvex::kNullObjectAtom, 500), "dump"));
    EXPECT_EQ(dumps::attributes(rotated, "line", "rotation"), std::vector<std::string>{"90"});
    const std::vector<std::string> xs = dumps::attributes(plain, "glyph", "x");
    ASSERT_EQ(xs.size(), 3u);
    EXPECT_NE(xs[1], "0.00000000000");
    EXPECT_EQ(dumps::attributes(rotated, "glyph", "y"), xs);
    EXPECT_EQ(dumps::attributes(rotated, "glyph", "x"), std::vector<std::string>(3, "0.00000000000"));
    EXPECT_EQ(dumps::attributes(rotated, "glyph", "rotation"), std::vector<std::string>(3, "90"));
  });
}

// The whole dump of a two-line block whose second line holds a rotated run in an embedded DefineFont4 font
// (named and bold as its movie registered it).
constexpr const char* kExpected = R"xml(<?xml version='1.0' encoding='UTF-8'?>
<block>
  <line ascent='12.15625000000' descent='3.84375000000' rotation='0'>
    <elements>
      <glyph isEmbedded='n' fontName='DejaVu Sans' isBold='n' isItalic='n' gid='68' pointSize='16.00000000000' x='0.00000000000' y='0.00000000000' rotation='0' color='#FF000000'/>
      <glyph isEmbedded='n' fontName='DejaVu Sans' isBold='n' isItalic='n' gid='69' pointSize='16.00000000000' x='9.80468750000' y='0.00000000000' rotation='0' color='#FF000000'/>
      <glyph isEmbedded='n' fontName='DejaVu Sans' isBold='n' isItalic='n' gid='3' pointSize='16.00000000000' x='19.96093750000' y='0.00000000000' rotation='0' color='#FF000000'/>
      <glyph isEmbedded='n' fontName='DejaVu Sans' isBold='n' isItalic='n' gid='70' pointSize='16.00000000000' x='25.04687500000' y='0.00000000000' rotation='0' color='#FF000000'/>
      <glyph isEmbedded='n' fontName='DejaVu Sans' isBold='n' isItalic='n' gid='71' pointSize='16.00000000000' x='33.84375000000' y='0.00000000000' rotation='0' color='#FF000000'/>
      <glyph isEmbedded='n' fontName='DejaVu Sans' isBold='n' isItalic='n' gid='3' pointSize='16.00000000000' x='44.00000000000' y='0.00000000000' rotation='0' color='#FF000000'/>
    </elements>
    <clusters>
      <cluster xLeft='0.00000000000' xCenter='4.90234375000' xRight='9.80468750000' cursorOnLeft='n' cursorOnRight='y' wordBoundaryOnLeft='y' wordBoundaryOnRight='n'/>
      <cluster xLeft='9.80468750000' xCenter='14.88281250000' xRight='19.96093750000' cursorOnLeft='y' cursorOnRight='y' wordBoundaryOnLeft='n' wordBoundaryOnRight='y'/>
      <cluster xLeft='19.96093750000' xCenter='22.50390625000' xRight='25.04687500000' cursorOnLeft='y' cursorOnRight='y' wordBoundaryOnLeft='y' wordBoundaryOnRight='y'/>
      <cluster xLeft='25.04687500000' xCenter='29.44531250000' xRight='33.84375000000' cursorOnLeft='y' cursorOnRight='y' wordBoundaryOnLeft='y' wordBoundaryOnRight='n'/>
      <cluster xLeft='33.84375000000' xCenter='38.92187500000' xRight='44.00000000000' cursorOnLeft='y' cursorOnRight='y' wordBoundaryOnLeft='n' wordBoundaryOnRight='y'/>
      <cluster xLeft='44.00000000000' xCenter='46.54296875000' xRight='49.08593750000' cursorOnLeft='y' cursorOnRight='y' wordBoundaryOnLeft='y' wordBoundaryOnRight='y'/>
    </clusters>
  </line>
  <line ascent='12.79980468750' descent='3.20019531250' rotation='0'>
    <elements>
      <embeddedRun x='3.20019531250' y='-13.69580078125'>
        <line ascent='12.79980468750' descent='3.20019531250' rotation='90'>
          <elements>
            <glyph isEmbedded='y' fontName='FreeSans' isBold='y' isItalic='n' gid='18' pointSize='16.00000000000' x='3.20019531250' y='-13.69580078125' rotation='90' color='#FF000000'/>
            <glyph isEmbedded='y' fontName='FreeSans' isBold='y' isItalic='n' gid='19' pointSize='16.00000000000' x='3.20019531250' y='-4.79980468750' rotation='90' color='#FF000000'/>
          </elements>
        </line>
      </embeddedRun>
    </elements>
    <clusters>
      <cluster xLeft='0.00000000000' xCenter='4.44775390625' xRight='8.89599609375' cursorOnLeft='y' cursorOnRight='y' wordBoundaryOnLeft='y' wordBoundaryOnRight='n'/>
      <cluster xLeft='8.89599609375' xCenter='13.34375000000' xRight='17.79199218750' cursorOnLeft='y' cursorOnRight='y' wordBoundaryOnLeft='n' wordBoundaryOnRight='y'/>
      <cluster xLeft='0.00000000000' xCenter='8.00000000000' xRight='16.00000000000' cursorOnLeft='y' cursorOnRight='y' wordBoundaryOnLeft='y' wordBoundaryOnRight='y'/>
    </clusters>
  </line>
</block>
)xml";

TEST_F(TextEngineLinesTest, TheDumpOfABlockWithAnEmbeddedRun) {
  const std::vector<uint8_t> sans =
      textengine::managertest::fontFileBytes(textengine::managertest::kFreeSansPath);
  if (sans.empty()) GTEST_SKIP() << "fonts-freefont-otf is not installed";
  asMovie([&] {
    ASSERT_NE(freeSans(sans, 61, 1), nullptr);
    Atom embedded =
        make("ElementFormat",
             {make("FontDescription", {str("FreeSans"), str("bold"), str("normal"), str("embeddedCFF")}, 5),
              num(16)},
             4);
    set(embedded, "kerning", str("off"));
    Atom run = textElement(u"12", embedded, 7);
    set(run, "textRotation", str("rotate90"));
    Atom elements =
        vectorOf("ContentElement", {textElement(u"ab cd ", format(16, "DejaVu Sans", 8), 6), run}, 9);
    Atom b = make("TextBlock", {make("GroupElement", {elements}, 10)}, 11);
    ASSERT_EQ(allLines(b, 45).size(), 2u);
    const std::string dump = text(call(b, "dump"));
    EXPECT_EQ(dump, kExpected);
  });
}

// ---- event mirrors

class TextEngineMirrorsTest : public TextEngineLinesTest {
 protected:
  Atom dispatcher(int slot) {
    Atom d = construct(classNamed("vexil.events::EventDispatcher"));
    keep[slot] = object(d);
    return d;
  }
  Atom mirrored(const char16_t* units, Atom mirror, int slot) {
    Atom e = textElement(units, format(20, "DejaVu Sans", slot + 1), slot);
    set(e, "eventMirror", mirror);
    return e;
  }
  Atom regions(Atom l) { return get(l, "mirrorRegions"); }
  Atom region(Atom l, uint32_t i) { return object(regions(l))->getUintProperty(i); }
  uint32_t regionCount(Atom l) {
    Atom r = regions(l);
    return korvex::isNull(r) ? 0 : uint32_t(number(get(r, "length")));
  }
  double bound(Atom r, const char* name) { return number(get(get(r, "bounds"), name)); }
  // A mouse event of the type at a point of the line, dispatched on the line.
  void mouse(Atom l, const char* type, double x, double y) {
    Atom e = construct(classNamed("vexil.events::MouseEvent"),
                       {str(type), korvex::kTrueAtom, korvex::kFalseAtom, num(x), num(y)});
    keep[2] = object(e);
    call(l, "dispatchEvent", {e});
  }
  Atom recorder() { return movieClass("probe.Recorder")->toAtom(); }
  int32_t recorded() { return korvex::AvmCore::toInt32(get(recorder(), "count")); }
  Atom last() { return get(recorder(), "last"); }
};

// One element over two lines: a region in each, linked in text order.
TEST_F(TextEngineMirrorsTest, AnElementOverTwoLinesHasLinkedRegions) {
  asMovie([&] {
    Atom m = dispatcher(0);
    Atom b = make("TextBlock", {mirrored(u"one two three", m, 6)});
    std::vector<Atom> lines = allLines(b, 60);
    ASSERT_GE(lines.size(), 2u);
    ASSERT_EQ(regionCount(lines[0]), 1u);
    ASSERT_EQ(regionCount(lines[1]), 1u);
    Atom first = region(lines[0], 0), second = region(lines[1], 0);
    EXPECT_EQ(get(first, "nextRegion"), second);
    EXPECT_EQ(get(second, "previousRegion"), first);
    EXPECT_TRUE(korvex::isNull(get(first, "previousRegion")));
    EXPECT_EQ(get(first, "mirror"), m);
    EXPECT_EQ(get(first, "textLine"), lines[0]);
    EXPECT_EQ(call(lines[1], "getMirrorRegion", {m}), second);
    EXPECT_GT(bound(first, "width"), 20) << "the atoms of the first line merge into one rectangle";
    EXPECT_NEAR(bound(first, "width"), number(get(lines[0], "textWidth")), 0.1);

    set(lines[0], "validity", str("invalid"));
    tarro::support::SilentDebugger debugger(core);
    core->setDebugger(&debugger);
    EXPECT_EQ(errorOfClass(korvex::kIllegalOperationErrorClassIndex, [&] { get(first, "element"); }), 2160);
    EXPECT_EQ(text(get(thrown, "message")),
              "Error #2160: The TextLine is INVALID and cannot be used to access the current state of the "
              "TextBlock.");
    core->setDebugger(nullptr);
    EXPECT_FALSE(korvex::isNull(get(second, "element")));
  });
}

// A mirrored group gets regions for the text of children without mirrors; a line without mirrored text has
// none, and a line with regions wants "mouseMove" and "rollOut".
TEST_F(TextEngineMirrorsTest, AMirroredGroupCoversItsChildren) {
  asMovie([&] {
    Atom m = dispatcher(0);
    Atom elements = vectorOf("ContentElement",
                             {textElement(u"ab", format(20, "DejaVu Sans", 9), 8),
                              textElement(u"cd", format(20, "DejaVu Sans", 11), 10)},
                             12);
    Atom group = make("GroupElement", {elements, format(20, "DejaVu Sans", 14), m}, 13);
    Atom b = make("TextBlock", {group}, 15);
    Atom l = line(b, korvex::kNullObjectAtom, 500);
    ASSERT_EQ(regionCount(l), 2u) << "one region per child's run, each on behalf of the group";
    Atom r0 = region(l, 0), r1 = region(l, 1);
    EXPECT_EQ(get(r0, "element"), group);
    EXPECT_EQ(get(r1, "element"), group);
    EXPECT_EQ(get(r0, "nextRegion"), r1);
    EXPECT_EQ(get(r1, "previousRegion"), r0);
    EXPECT_NEAR(bound(r1, "x"), bound(r0, "x") + bound(r0, "width"), 0.1);
    EXPECT_NEAR(bound(r0, "width") + bound(r1, "width"), number(get(l, "textWidth")), 0.1);
    auto* native = static_cast<coreplayer::TextLineObject*>(object(l));
    EXPECT_TRUE(native->hasListenersFor(core->internConstantString("mouseMove"), false));
    EXPECT_TRUE(native->hasListenersFor(core->internConstantString("rollOut"), false));
    EXPECT_FALSE(native->hasListenersFor(core->internConstantString("click"), false));

    Atom plain = line(block(u"ab"), korvex::kNullObjectAtom, 500);
    EXPECT_TRUE(korvex::isNull(regions(plain)));
  });
}

// The pointer moving from one region to the next of a line: "mouseOut" to the first mirror, "mouseOver" to
// the second, both made by the line; "rollOut" tells the mirror under the pointer; a click reaches only a
// mirror that listens for it.
TEST_F(TextEngineMirrorsTest, MirrorsHearThePointerMoveOverTheirText) {
  asMovie([&] {
    Atom first = dispatcher(0), second = dispatcher(1);
    Atom elements = vectorOf("ContentElement", {mirrored(u"aaa", first, 6), mirrored(u"bbb", second, 8)}, 12);
    Atom b = make("TextBlock", {make("GroupElement", {elements}, 13)}, 14);
    Atom l = line(b, korvex::kNullObjectAtom, 500);
    ASSERT_EQ(regionCount(l), 2u);
    Atom r0 = region(l, 0), r1 = region(l, 1);
    const double y = bound(r0, "y") + 1;
    const double x0 = bound(r0, "x") + 1, x1 = bound(r1, "x") + 1;
    listen(first, str("mouseOut"));
    listen(second, str("mouseOver"));
    listen(first, str("click"));

    const int32_t start = recorded();
    mouse(l, "mouseMove", x0, y);
    EXPECT_EQ(recorded(), start) << "the first mirror has no mouseOver listener";
    mouse(l, "mouseMove", x1, y);
    ASSERT_EQ(recorded(), start + 2);
    Atom over = last();
    EXPECT_EQ(text(get(over, "type")), "mouseOver");
    EXPECT_EQ(get(over, "relatedObject"), l);
    EXPECT_EQ(get(over, "target"), l);
    EXPECT_EQ(number(get(over, "eventPhase")), 2);
    EXPECT_EQ(get(over, "bubbles"), korvex::kFalseAtom);
    EXPECT_EQ(get(over, "ctrlKey"), korvex::kFalseAtom);
    EXPECT_EQ(get(over, "shiftKey"), korvex::kFalseAtom);
    EXPECT_EQ(number(get(over, "localX")), x1);

    mouse(l, "mouseMove", x0,
          y);  // back: "mouseOut" to the second has no listener, "mouseOver" to the first neither
    EXPECT_EQ(recorded(), start + 2);
    mouse(l, "rollOut", x0, y);
    ASSERT_EQ(recorded(), start + 3);
    EXPECT_EQ(text(get(last(), "type")), "mouseOut");
    mouse(l, "rollOut", x0, y);
    EXPECT_EQ(recorded(), start + 3) << "the pointer is over no region any more";

    mouse(l, "click", x1, y);
    EXPECT_EQ(recorded(), start + 3) << "the second mirror does not listen for clicks";
    mouse(l, "click", x0, y);
    ASSERT_EQ(recorded(), start + 4);
    EXPECT_EQ(text(get(last(), "type")), "click");
    mouse(l, "click", x1 + 1000, y);
    EXPECT_EQ(recorded(), start + 4) << "outside every region";
  });
}

// A mirrored graphic element's region is its atom with each edge cut to whole twips; one without a graphic
// has none.
TEST_F(TextEngineMirrorsTest, AGraphicsRegionIsItsAtomInWholeTwips) {
  asMovie([&] {
    Atom m = dispatcher(0);
    Atom shape = construct(classNamed("vexil.display::Shape"));
    keep[1] = object(shape);
    Atom graphic =
        make("GraphicElement", {shape, num(15.337), num(11.119), format(20, "DejaVu Sans", 7), m}, 6);
    Atom empty = make("GraphicElement",
                      {korvex::kNullObjectAtom, num(15), num(15), format(20, "DejaVu Sans", 9), m}, 8);
    Atom elements = vectorOf("ContentElement", {graphic, empty}, 10);
    Atom b = make("TextBlock", {make("GroupElement", {elements}, 11)}, 12);
    Atom l = line(b, korvex::kNullObjectAtom, 500);
    ASSERT_EQ(regionCount(l), 1u);
    Atom atom = call(l, "getAtomBounds", {integer(0)});
    for (const char* edge : {"x", "y"}) {
      EXPECT_EQ(bound(region(l, 0), edge), std::trunc(number(get(atom, edge)) * 20) / 20) << edge;
    }
    const double right = std::trunc((number(get(atom, "x")) + number(get(atom, "width"))) * 20) / 20;
    EXPECT_EQ(bound(region(l, 0), "x") + bound(region(l, 0), "width"), right);
    EXPECT_EQ(get(region(l, 0), "element"), graphic);
  });
}

}  // namespace
}  // namespace scripts_platform::testing
