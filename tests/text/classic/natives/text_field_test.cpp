// TextField's natives through the movie's code on script-made fields: construction, text in and out,
// replacing, formats of ranges and the runs, the style-sheet refusals, scrolling and measuring, the
// selection of an unfocused field, type, flags and appearance, and the tab-order default.
#include <cmath>
#include <string>

#include "net/security/security_context.h"
#include "net/security/security_context_table.h"
#include "player/core/player/player_display_list.h"
#include "render/soft/raster_context.h"
#include "render/soft/window.h"
#include "tests/support/silent_debugger.h"
#include "tests/text/classic/natives/text_world.h"
#include "text/classic/device/cg_text_device.h"
#include "vm/core/call_stack.h"
#include "vm/core/sampler.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/lib/vm_string.h"

namespace natives_testing {
namespace {

namespace ids = scripts_platform_ids;
using textclassic::RichEdit;

constexpr Atom kNull = korvex::kNullObjectAtom;

class TextFieldTest : public TextWorld {
 protected:
  Atom fieldWithText(const char* text) {
    Atom f = newField();
    writeOf(f, "text", str(text));
    return f;
  }
};

TEST_F(TextFieldTest, AScriptFieldIsADynamicHundredPixelSquareOfTheMoviesTextCharacter) {
  run([&] {
    Atom f = newField();
    EXPECT_EQ(textOf(f, "type"), "dynamic");
    EXPECT_EQ(number(readOf(f, "width")), 100);
    EXPECT_EQ(number(readOf(f, "height")), 100);
    auto* node = static_cast<coreplayer::TextFieldObject*>(object(f))->node();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->kind(), coreplayer::kEditTextChar);
    Atom g = newField(10);
    EXPECT_EQ(static_cast<coreplayer::TextFieldObject*>(object(g))->node()->character(), node->character())
        << "one reserved character per movie";
    EXPECT_EQ(node->character(), movie->findCharacter(coreplayer::kScriptTextFieldId));
    writeOf(f, "text", str("plain"));
    EXPECT_NE(textOf(f, "htmlText").find("<P"), std::string::npos) << textOf(f, "htmlText");
  });
}

TEST_F(TextFieldTest, CorruptContentRefusesNewFields) {
  run([&] {
    player->quitRequested = true;
    int32_t id = -1;
    withCode([&] { id = errorOf([&] { construct(platformClass(ids::kClass_TextField), {}); }); });
    player->quitRequested = false;
    EXPECT_EQ(id, 2136);
    EXPECT_TRUE(toplevel->platformClass(ids::kClass_InvalidSWFError)->isType(thrown));
  });
}

// The invalid-content error names the URL of the running code's security context.
TEST_F(TextFieldTest, CorruptContentNamesTheRunningCodesUrl) {
  tarro::support::SilentDebugger debugger(core);  // the message texts are written out with one attached
  core->setDebugger(&debugger);
  run([&] {
    coreplayer::SecurityContextTable table(player->gc, coreplayer::SecuritySettings{});
    coreplayer::UrlResolution u;
    u.set("http://a.example/fields.swf", nullptr, false);
    coreplayer::SecurityContext* context = table.findOrCreateContext(
        u, 10, true, coreplayer::SecurityContextTable::kLocalWithFile, nullptr, false, nullptr, 0);
    keep[20] = context;
    auto* code =
        coreplayer::PlayerCodeContext::create(player->gc, core->domainEnvOfMovie(movie), movie, context);
    player->quitRequested = true;
    int32_t id = -1;
    {
      korvex::MethodFrame frame(core, static_cast<korvex::CodeContext*>(code));
      id = errorOf([&] { construct(platformClass(ids::kClass_TextField), {}); });
    }
    player->quitRequested = false;
    keep[20] = nullptr;
    EXPECT_EQ(id, 2136);
    EXPECT_NE(message().find("The SWF file http://a.example/fields.swf contains invalid data."),
              std::string::npos)
        << message();
  });
  core->setDebugger(nullptr);
}

TEST_F(TextFieldTest, TextReadsParagraphEndsAsCarriageReturnsAndRawTextKeepsThem) {
  run([&] {
    Atom f = fieldWithText("a\nb");
    EXPECT_EQ(textOf(f, "text"), "a\rb");
    EXPECT_EQ(text(invokeOf(f, "getRawText", {})), "a\nb");
    EXPECT_EQ(number(readOf(f, "length")), 3);
    EXPECT_EQ(writeErrorOf(f, "text", kNull), 2007);
    EXPECT_TRUE(isErrorOf(korvex::kTypeErrorClassIndex));
    EXPECT_EQ(writeErrorOf(f, "htmlText", kNull), 2007);
    writeOf(f, "htmlText", str("<b>x</b>y"));
    EXPECT_EQ(textOf(f, "text"), "xy");
  });
}

TEST_F(TextFieldTest, ReplaceTextIgnoresBackwardRangesAndRestoresTheSelectionByItsNumbers) {
  run([&] {
    Atom f = fieldWithText("abcdefgh");
    RichEdit* r = fieldOf(f);
    r->setSelection(1, 3);
    EXPECT_EQ(callErrorOf(f, "replaceText", {integer(5), integer(2), str("X")}), -1);
    EXPECT_EQ(callErrorOf(f, "replaceText", {integer(-1), integer(3), str("X")}), -1);
    EXPECT_EQ(textOf(f, "text"), "abcdefgh");
    invokeOf(f, "replaceText", {integer(0), integer(2), str("XYZ")});
    EXPECT_EQ(textOf(f, "text"), "XYZcdefgh");
    EXPECT_EQ(r->selectionStart, 1);
    EXPECT_EQ(r->selectionEnd, 3);
    EXPECT_EQ(callErrorOf(f, "replaceText", {integer(0), integer(1), kNull}), 2007);
    r->setSelection(0, 1);
    invokeOf(f, "replaceSelectedText", {str("Q")});
    EXPECT_EQ(textOf(f, "text"), "QYZcdefgh");
  });
}

TEST_F(TextFieldTest, AStyleSheetRefusesTheEditingMethodsButNotText) {
  run([&] {
    Atom f = fieldWithText("abc");
    Atom format = newFormat();
    Atom sheet = newFormat(11);  // any script object stands for the sheet until the style-sheet natives
    fieldOf(f)->setStyleSheet(static_cast<korvex::ScriptObject*>(object(sheet)));
    EXPECT_EQ(callErrorOf(f, "replaceText", {integer(0), integer(1), str("x")}), 2009);
    EXPECT_EQ(callErrorOf(f, "replaceSelectedText", {str("x")}), 2009);
    EXPECT_EQ(callErrorOf(f, "setTextFormat", {format}), 2009);
    EXPECT_EQ(writeErrorOf(f, "defaultTextFormat", format), 2009);
    EXPECT_EQ(writeErrorOf(f, "text", str("new")), -1);
    EXPECT_EQ(textOf(f, "text"), "new");
  });
}

TEST_F(TextFieldTest, RestrictNullReadsNullAndMaxCharsIsStoredUnchanged) {
  run([&] {
    Atom f = newField();
    EXPECT_TRUE(korvex::isNull(readOf(f, "restrict")));
    writeOf(f, "restrict", str("a-z"));
    EXPECT_EQ(textOf(f, "restrict"), "a-z");
    writeOf(f, "restrict", kNull);
    EXPECT_TRUE(korvex::isNull(readOf(f, "restrict")));
    writeOf(f, "maxChars", integer(-4));
    EXPECT_EQ(number(readOf(f, "maxChars")), -4);
  });
}

TEST_F(TextFieldTest, FormatRangesAreCheckedAndDescribeTheirCharacters) {
  run([&] {
    Atom empty = newField();
    EXPECT_EQ(callErrorOf(empty, "getTextFormat", {}), -1);
    EXPECT_EQ(callErrorOf(empty, "getTextFormat", {integer(0)}), 2006);
    EXPECT_TRUE(isErrorOf(korvex::kRangeErrorClassIndex));
    Atom f = fieldWithText("abcdef");
    Atom bold = newFormat();
    writeOf(bold, "bold", korvex::kTrueAtom);
    EXPECT_EQ(callErrorOf(f, "setTextFormat", {bold, integer(0), integer(0)}), 2006);
    invokeOf(f, "setTextFormat", {bold, integer(3)});
    Atom three = invokeOf(f, "getTextFormat", {integer(3)});
    EXPECT_EQ(readOf(three, "bold"), korvex::kTrueAtom);
    Atom all = invokeOf(f, "getTextFormat", {});
    EXPECT_TRUE(korvex::isNull(readOf(all, "bold"))) << "mixed over the whole text";
    EXPECT_EQ(number(readOf(all, "size")), 12) << "shared by every character";
  });
}

TEST_F(TextFieldTest, TextRunsAreTheMaximalRunsOfEqualFormats) {
  run([&] {
    Atom f = fieldWithText("abcdefghijkl");
    Atom bold = newFormat();
    writeOf(bold, "bold", korvex::kTrueAtom);
    invokeOf(f, "setTextFormat", {bold, integer(2), integer(5)});
    Atom runs = invokeOf(f, "getTextRuns", {});
    ASSERT_EQ(number(get(runs, "length")), 3);
    withCode([&] {
      Atom second = get(runs, "1");
      EXPECT_EQ(number(get(second, "beginIndex")), 2);
      EXPECT_EQ(number(get(second, "endIndex")), 5);
      EXPECT_EQ(get(get(second, "textFormat"), "bold"), korvex::kTrueAtom);
    });
    EXPECT_EQ(callErrorOf(f, "getTextRuns", {integer(10), integer(5)}), 2005);
    EXPECT_TRUE(isErrorOf(korvex::kArgumentErrorClassIndex));
  });
}

TEST_F(TextFieldTest, ADefaultFormatAppliesToNewTextAndStopsFollowingTheSelection) {
  run([&] {
    Atom f = newField();
    Atom format = newFormat();
    writeOf(format, "size", integer(200));
    writeOf(format, "color", integer(0xFF0000));
    writeOf(f, "defaultTextFormat", format);
    EXPECT_FALSE(fieldOf(f)->formatsFromSelection);
    writeOf(f, "text", str("big"));
    Atom read = invokeOf(f, "getTextFormat", {integer(0)});
    EXPECT_EQ(number(readOf(read, "size")), 200) << "current content keeps sizes above 127 points";
    EXPECT_EQ(number(readOf(read, "color")), 0xFF0000);
    writeOf(format, "size", integer(0));
    writeOf(f, "defaultTextFormat", format);
    EXPECT_EQ(number(readOf(readOf(f, "defaultTextFormat"), "size")), 1) << "at least one point";
  });
}

TEST_F(TextFieldTest, ScrollingClampsToTheLinesAndALineFieldHasOnePage) {
  run([&] {
    Atom one = fieldWithText("one line");
    EXPECT_EQ(number(readOf(one, "maxScrollV")), 1);
    EXPECT_EQ(number(readOf(one, "bottomScrollV")), 1);
    Atom f = embeddedField(20, 10);
    writeOf(f, "multiline", korvex::kTrueAtom);
    std::string many;
    for (int i = 0; i < 40; i++) many += "line\n";
    writeOf(f, "text", str(many.c_str()));
    const double maxV = number(readOf(f, "maxScrollV"));
    EXPECT_GT(maxV, 1);
    for (int32_t v : {0, 1}) {
      writeOf(f, "scrollV", integer(v));
      EXPECT_EQ(number(readOf(f, "scrollV")), 1) << v;
    }
    writeOf(f, "scrollV", integer(1000));
    EXPECT_EQ(number(readOf(f, "scrollV")), maxV);
    writeOf(f, "scrollH", integer(5));
    EXPECT_TRUE(fieldOf(f)->flags & RichEdit::kScriptScrollH);
  });
}

TEST_F(TextFieldTest, LineQueriesCheckTheirLineAndCountLineEnds) {
  run([&] {
    Atom f = embeddedField();
    writeOf(f, "multiline", korvex::kTrueAtom);
    writeOf(f, "text", str("ab\ncd\n"));
    const double lines = number(readOf(f, "numLines"));
    EXPECT_EQ(callErrorOf(f, "getLineMetrics", {integer(-1)}), 2006);
    EXPECT_EQ(callErrorOf(f, "getLineMetrics", {integer(int32_t(lines))}), 2006);
    EXPECT_EQ(callErrorOf(f, "getLineLength", {integer(int32_t(lines))}), 2006);
    EXPECT_EQ(number(invokeOf(f, "getLineLength", {integer(1)})), 3) << "the break counts";
    EXPECT_EQ(text(invokeOf(f, "getLineText", {integer(0)})), "ab\r");
    Atom m = invokeOf(f, "getLineMetrics", {integer(0)});
    EXPECT_GT(number(readOf(m, "ascent")), 0);
    EXPECT_TRUE(korvex::isNull(invokeOf(f, "getCharBoundaries", {integer(6)}))) << "at length";
    EXPECT_TRUE(korvex::isNull(invokeOf(f, "getCharBoundaries", {integer(2)}))) << "a line end";
    EXPECT_EQ(number(readOf(m, "ascent")), 16);
    EXPECT_EQ(number(readOf(f, "textWidth")), 20) << "two glyphs of 10 pixels";
    Atom box = invokeOf(f, "getCharBoundaries", {integer(1)});
    ASSERT_FALSE(korvex::isNull(box));
    EXPECT_EQ(number(readOf(box, "width")), 10);
  });
}

TEST_F(TextFieldTest, AnUnfocusedFieldOnStageReportsAScriptSelectionWithoutShowingIt) {
  run([&] {
    Atom f = fieldWithText("abcdefgh");
    withCode([&] { call(stage->toAtom(), "addChild", {f}); });
    RichEdit* r = fieldOf(f);
    ASSERT_NE(static_cast<coreplayer::TextFieldObject*>(object(f))->node()->getWindow(), nullptr);
    // Content of SWF 10 has no select-while-unfocused bit.
    const uint32_t version = movie->swfVersion;
    movie->swfVersion = 10;
    invokeOf(f, "setSelection", {integer(2), integer(5)});
    movie->swfVersion = version;
    EXPECT_EQ(number(readOf(f, "selectionBeginIndex")), 2);
    EXPECT_EQ(number(readOf(f, "selectionEndIndex")), 5);
    EXPECT_EQ(r->selectionStart, r->selectionEnd) << "the live selection stays";
    writeOf(f, "alwaysShowSelection", korvex::kTrueAtom);
    EXPECT_EQ(r->selectionStart, 2);
    EXPECT_EQ(r->selectionEnd, 5);
    writeOf(f, "alwaysShowSelection", korvex::kFalseAtom);
    EXPECT_EQ(r->selectionStart, 0);
    EXPECT_EQ(r->selectionEnd, 0);
    writeOf(f, "alwaysShowSelection", korvex::kTrueAtom);
    EXPECT_EQ(r->selectionStart, 2) << "on again: the saved selection comes back";
    EXPECT_EQ(r->selectionEnd, 5);
    writeOf(f, "alwaysShowSelection", korvex::kFalseAtom);
    // Newer content selects at once.
    invokeOf(f, "setSelection", {integer(1), integer(4)});
    EXPECT_EQ(r->selectionStart, 1);
    EXPECT_EQ(r->selectionEnd, 4);
  });
}

// The object's accepts-text-input bit follows the type; turning embedded fonts off on a shown field redraws
// its whole window, since device glyphs cover other pixels than the outlines did.
TEST_F(TextFieldTest, TypeSetsTheTextInputBitAndDeviceFontsRedrawTheWindow) {
  run([&] {
    Atom f = fieldWithText("abc");
    auto* field = static_cast<coreplayer::TextFieldObject*>(object(f));
    using coreplayer::DisplayObject;
    EXPECT_FALSE(field->hasFlag(DisplayObject::kAcceptsTextInput)) << "a script-made field is dynamic";
    writeOf(f, "type", str("input"));
    EXPECT_TRUE(field->hasFlag(DisplayObject::kAcceptsTextInput));
    EXPECT_EQ(writeErrorOf(f, "type", str("Dynamic")), 2008);
    EXPECT_TRUE(field->hasFlag(DisplayObject::kAcceptsTextInput)) << "a refused value changes nothing";
    writeOf(f, "type", str("dynamic"));
    EXPECT_FALSE(field->hasFlag(DisplayObject::kAcceptsTextInput));

    withCode([&] { call(stage->toAtom(), "addChild", {f}); });
    auto* list = dynamic_cast<coreplayer::PlayerDisplayList*>(player->mainDisplayList.get());
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->window(), nullptr);
    coreplayer::RenderTarget& target = list->window()->mainList();
    // The world draws into no canvas: the list tracks its dirty region for this test only.
    const bool tracking = target.trackingEnabled;
    target.trackingEnabled = true;
    target.updateStageRect();
    writeOf(f, "embedFonts", korvex::kTrueAtom);
    target.dirty.clear();
    writeOf(f, "embedFonts", korvex::kFalseAtom);
    target.trackingEnabled = tracking;
    ASSERT_FALSE(target.dirty.isEmpty());
    coreplayer::SRECT covered = target.dirty.rects[0];
    for (int i = 1; i < target.dirty.count; i++)
      covered = coreplayer::SRECT::unionWith(covered, target.dirty.rects[i]);
    EXPECT_EQ(coreplayer::SRECT::intersect(covered, target.stageRect), target.stageRect)
        << "the whole stage is drawn again";
  });
}

// From content version 13 an embedded font's point size is taken per raster unit of where its node is
// drawn: a window drawing four raster units a pixel quarters it; device fonts and older content keep it.
TEST_F(TextFieldTest, AnEmbeddedFontsPointSizeIsPerRasterUnitFromVersion13) {
  run([&] {
    Atom f = embeddedField(40);
    withCode([&] { call(stage->toAtom(), "addChild", {f}); });
    RichEdit* r = fieldOf(f);
    auto* list = dynamic_cast<coreplayer::PlayerDisplayList*>(player->mainDisplayList.get());
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->window(), nullptr);
    coreplayer::RRaster* raster = list->window()->rasterContext();
    ASSERT_NE(raster, nullptr);
    const int32_t antialias = raster->antialias;
    raster->antialias = 4;
    ASSERT_EQ(r->node->rasterFactor(), 4);
    r->updateTextMatrix(coreplayer::MATRIX::scale(3277, 3277));  // twips to pixels
    const double at13 = textclassic::efontPointSize(r->charFormat, *r);
    const uint32_t version = movie->swfVersion;
    movie->swfVersion = 12;
    const double at12 = textclassic::efontPointSize(r->charFormat, *r);
    movie->swfVersion = version;
    r->flags &= ~RichEdit::kEmbedFonts;
    const double device = textclassic::efontPointSize(r->charFormat, *r);
    r->flags |= RichEdit::kEmbedFonts;
    raster->antialias = antialias;
    EXPECT_EQ(at12, 40);
    EXPECT_EQ(at13, 10);
    EXPECT_EQ(device, 40);
  });
}

TEST_F(TextFieldTest, TypeFlagsAndAppearanceSettersConvertAndRefuse) {
  run([&] {
    Atom f = fieldWithText("abc");
    EXPECT_EQ(writeErrorOf(f, "type", str("Input")), 2008);
    EXPECT_EQ(writeErrorOf(f, "type", kNull), 2007);
    EXPECT_EQ(textOf(f, "type"), "dynamic");
    writeOf(f, "gridFitType", str("x"));
    EXPECT_EQ(textOf(f, "gridFitType"), "none");
    writeOf(f, "antiAliasType", str("x"));
    EXPECT_EQ(textOf(f, "antiAliasType"), "normal");
    writeOf(f, "thickness", num(1000));
    EXPECT_EQ(number(readOf(f, "thickness")), 200);
    writeOf(f, "thickness", num(std::nan("")));
    EXPECT_EQ(number(readOf(f, "thickness")), 0);
    writeOf(f, "sharpness", num(-1000));
    EXPECT_EQ(number(readOf(f, "sharpness")), -400);
    writeOf(f, "borderColor", num(double(0x12345678u)));
    EXPECT_EQ(number(readOf(f, "borderColor")), 0x345678);
    EXPECT_EQ(writeErrorOf(f, "autoSize", str("Left")), 2008);
    writeOf(f, "selectable", korvex::kFalseAtom);
    EXPECT_TRUE(fieldOf(f)->flags & RichEdit::kNotSelectable);
    RichEdit* r = fieldOf(f);
    r->layoutDirty = false;
    writeOf(f, "wordWrap", korvex::kFalseAtom);
    EXPECT_FALSE(r->layoutDirty) << "the same value forces no layout";
    writeOf(f, "embedFonts", korvex::kFalseAtom);
    EXPECT_TRUE(r->layoutDirty) << "embedFonts false always re-measures";
    withCode([&] {
      Atom cls = platformClass(ids::kClass_TextField)->toAtom();
      EXPECT_EQ(call(cls, "isFontCompatible", {str(""), str("bold")}), korvex::kFalseAtom);
    });
  });
}

// A script moves and scales a field's parent and queries the field at once: each query takes the text
// matrix from the node's chain as it stands (embedded fonts: the twips chain; device fonts: the
// stage-to-device chain), not the one of the last frame drawn.
TEST_F(TextFieldTest, QueriesAfterTheScriptMovedTheParentUseTheParentsNewMatrix) {
  run([&] {
    Atom embedded = embeddedField(20, 8);
    writeOf(embedded, "text", str("ab cd"));
    Atom device = newField(10);
    writeOf(device, "text", str("ab cd"));
    Atom parent = korvex::kUndefinedAtom;
    withCode([&] {
      parent = construct(platformClass(ids::kClass_Sprite), {});
      keep[12] = object(parent);
      call(parent, "addChild", {embedded});
      call(parent, "addChild", {device});
      call(stage->toAtom(), "addChild", {parent});
    });
    struct Case {
      Atom field;
      bool deviceFonts;
    };
    for (const Case& c : {Case{embedded, false}, Case{device, true}}) {
      RichEdit* r = fieldOf(c.field);
      coreplayer::SObject* node = static_cast<coreplayer::TextFieldObject*>(object(c.field))->node();
      ASSERT_NE(node->getWindow(), nullptr);
      readOf(c.field, "textWidth");
      const coreplayer::MATRIX before = r->textToDevice;
      EXPECT_EQ(before.tx, node->deviceTransformChain(c.deviceFonts).tx);
      writeOf(parent, "x", num(30));
      writeOf(parent, "scaleY", num(3));
      Atom box = invokeOf(c.field, "getCharBoundaries", {integer(1)});
      ASSERT_FALSE(korvex::isNull(box)) << c.deviceFonts;
      const coreplayer::MATRIX chain = node->deviceTransformChain(c.deviceFonts);
      EXPECT_EQ(r->textToDevice.tx, chain.tx) << c.deviceFonts;
      EXPECT_EQ(r->textToDevice.d, chain.d) << c.deviceFonts;
      EXPECT_NE(r->textToDevice.tx, before.tx) << c.deviceFonts;
      EXPECT_NEAR(r->textToDevice.getD(), 3 * before.getD(), 1e-3) << c.deviceFonts;
      writeOf(parent, "x", num(0));
      writeOf(parent, "scaleY", num(1));
      readOf(c.field, "textHeight");
      EXPECT_EQ(r->textToDevice.tx, before.tx) << c.deviceFonts;
    }
    // Under an embedded font the answers stay in the field's own units whatever the parent's scale.
    writeOf(parent, "scaleX", num(4));
    EXPECT_EQ(number(readOf(embedded, "textWidth")), 50) << "five glyphs of 10 pixels";
  });
}

TEST_F(TextFieldTest, OnlyInputFieldsAreInTheTabOrderByDefault) {
  run([&] {
    Atom f = newField();
    EXPECT_EQ(readOf(f, "tabEnabled"), korvex::kFalseAtom);
    writeOf(f, "type", str("input"));
    EXPECT_EQ(readOf(f, "tabEnabled"), korvex::kTrueAtom);
  });
}

TEST_F(TextFieldTest, ChangeAndModeChangeBubbleAndScrollStaysAtTheField) {
  run([&] {
    Atom f = fieldWithText("abc");
    Atom parent = korvex::kUndefinedAtom;
    withCode([&] {
      parent = construct(platformClass(ids::kClass_Sprite), {});
      keep[12] = object(parent);
      call(parent, "addChild", {f});
    });
    Atom atField = newListener("field");
    keep[13] = object(atField);
    Atom atParent = newListener("parent");
    keep[14] = object(atParent);
    for (const char* type : {"change", "scroll", "textInteractionModeChange"}) {
      add(f, type, handlerOf(atField));
      add(parent, type, handlerOf(atParent));
    }
    auto* field = static_cast<coreplayer::TextFieldObject*>(object(f));
    withCode([&] {
      field->dispatchChangeEvent();
      field->dispatchScrollEvent();
      field->dispatchTextInteractionModeChange();
    });
    std::vector<std::string> seen;
    for (const Delivery& d : log) seen.push_back(d.listener + " " + d.type);
    EXPECT_EQ(seen, (std::vector<std::string>{"field change", "parent change", "field scroll",
                                              "field textInteractionModeChange",
                                              "parent textInteractionModeChange"}));
    log.clear();
    writeOf(f, "text", str("script edit"));
    invokeOf(f, "replaceText", {integer(0), integer(1), str("S")});
    EXPECT_TRUE(log.empty()) << "script edits dispatch no change";
  });
}

// With a sampler attached, "change" and "scroll" are heard inside their pseudo-frames; without one inside
// none; and with no listener on the path no event is made at all.
TEST_F(TextFieldTest, ChangeAndScrollRunInsideTheirSamplerFramesAndOnlyForAListener) {
  run([&] {
    Atom f = fieldWithText("abc");
    auto* field = static_cast<coreplayer::TextFieldObject*>(object(f));
    korvex::ClassClosure* eventClass = platformClass(ids::kClass_Event);
    countAllocations();
    withCode([&] {
      field->dispatchChangeEvent();
      field->dispatchScrollEvent();
    });
    EXPECT_EQ(constructed(eventClass), 0) << "no listener, no event";

    Atom listener = newListener("field");
    keep[12] = object(listener);
    add(f, "change", handlerOf(listener));
    add(f, "scroll", handlerOf(listener));
    std::vector<std::string> frames;
    actions["field"] = [&](coreplayer::EventObject*) {
      std::string name = "(none)";
      for (korvex::CallStackNode* n = core->callStack; n; n = n->next())
        if (n->pseudoName()) {
          korvex::StringUtf8Buffer b(n->pseudoName());
          name.assign(b.c_str(), size_t(b.length()));
          break;
        }
      frames.push_back(name);
    };
    withCode([&] { field->dispatchChangeEvent(); });
    EXPECT_EQ(constructed(eventClass), 1);
    korvex::Sampler sampler(core);
    withCode([&] {
      field->dispatchChangeEvent();
      field->dispatchScrollEvent();
    });
    EXPECT_EQ(frames, (std::vector<std::string>{"(none)", "[textChangeEvent]", "[textScrollEvent]"}));
  });
}

}  // namespace
}  // namespace natives_testing
