// Class 104 as content reaches it: fields made by the clip's createTextField in the calling clip's movie,
// their property accessors (installed by the "TextField" constructor that every new field's node runs),
// formats through class 110's records, removal by depth, the render settings by the field's version, the
// font list, variable-bound fields, and the style-sheet refresh of class 113.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "legacy/natives/text_records.h"
#include "player/core/player/legacy_filter_objects.h"
#include "player/movie/node/sobject.h"
#include "render/soft/filter_blur.h"
#include "render/soft/filter_core.h"
#include "tests/legacy/natives/natives_world.h"
#include "text/classic/model/rich_edit.h"
#include "text/classic/player_text_fields.h"

namespace tarro::testing {
namespace {

using coreplayer::atomObject;
using coreplayer::objectAtom;
using coreplayer::ScriptObject;

class TextFieldNativesTest : public NativesWorld {
 protected:
  static constexpr uint32_t kField = coreplayer::kLegacyTextFieldClass;

  LegacyPlayer& use(int32_t version) {
    LegacyPlayer& w = at(version);
    if (!w.globalObjectNamed("TextField")) {
      w.installCoreClass("TextFormat");
      w.installCoreClass("TextField");
      textclassic::installClassicText(w.parts());
    }
    w.run([&] { w.callingClip = w.bridge().host().movieObject(w.playing().root()); });
    current_ = &w;
    return w;
  }
  void TearDown() override {
    if (current_) current_->callingClip = nullptr;
  }
  static LegacyPlayer& w() { return *current_; }
  static ScriptAtom root() { return objectAtom(w().callingClip); }
  // createTextField(name, depth, x, y, width, height) on the root clip: the field's object.
  static ScriptAtom create(const char* name, int32_t depth, int32_t x = 10, int32_t y = 20,
                           int32_t width = 200, int32_t height = 50) {
    const ScriptAtom made =
        native(kField, 200, root(), {str(name), num(depth), num(x), num(y), num(width), num(height)});
    return objectAtom(w().bridge().toScriptObject(made));
  }
  static ScriptAtom read(ScriptAtom o, const char* name) {
    ScriptAtom value = coreplayer::kUndefinedValue;
    w().bridge().getPropertyByName(atomObject(o), name, &value, 0, nullptr);
    return value;
  }
  static void write(ScriptAtom o, const char* name, ScriptAtom value) {
    atomObject(o)->setSlot(w().name16(name), value, 0);
  }
  static std::string shown(ScriptAtom value) {
    const uint32_t kind = coreplayer::atomKind(value);
    return kind == coreplayer::kKindNull        ? "(null)"
           : kind == coreplayer::kKindUndefined ? "(undefined)"
                                                : text(value);
  }
  static textclassic::RichEdit* fieldOf(ScriptAtom o) { return coreplayer::legacyTextFieldOf(atomObject(o)); }
  static ScriptAtom format(const std::vector<ScriptAtom>& args) { return construct("TextFormat", args); }
  static inline LegacyPlayer* current_ = nullptr;
};

TEST_F(TextFieldNativesTest, CreateTextFieldPlacesAScriptFieldInTwips) {
  use(8);
  w().run([&] {
    const ScriptAtom f = create("label", 3, 10, 20, 200, 50);
    ASSERT_NE(fieldOf(f), nullptr);
    coreplayer::SObject* node = atomObject(f)->getDisplayObject();
    EXPECT_EQ(node->depth, 3 + 16384);
    EXPECT_EQ(node->matrix().tx, 200);
    EXPECT_EQ(node->matrix().ty, 400);
    const coreplayer::SRECT bounds = fieldOf(f)->getBounds();
    EXPECT_EQ(bounds.xmax - bounds.xmin, 4000);
    EXPECT_EQ(bounds.ymax - bounds.ymin, 1000);
    EXPECT_TRUE(fieldOf(f)->isReadOnly());
    EXPECT_EQ(shown(read(f, "type")), "dynamic");
    EXPECT_EQ(shown(native(kField, 106, f, {})), "3");
    EXPECT_EQ(shown(read(f, "tabIndex")), "(undefined)");
    EXPECT_EQ(shown(read(f, "scroll")), "1");
    EXPECT_EQ(w().text(ScriptAtom(node->name())), "label");
    ScriptAtom listener = coreplayer::kUndefinedValue;
    ASSERT_NE(atomObject(read(f, "_listeners")), nullptr);
    atomObject(read(f, "_listeners"))->getElement(0, &listener);
    EXPECT_EQ(w().bridge().toScriptObject(listener), atomObject(f));
  });
}

TEST_F(TextFieldNativesTest, PropertiesReadWhatTheirSettersStored) {
  use(8);
  w().run([&] {
    const ScriptAtom f = create("props", 1);
    const struct {
      const char* name;
      ScriptAtom value;
      const char* read;
    } cases[] = {
        {"autoSize", coreplayer::kTrueValue, "left"},
        {"autoSize", str("CENTER"), "center"},
        {"autoSize", str("middle"), "none"},
        {"autoSize", coreplayer::kFalseValue, "none"},
        {"type", str("Input"), "input"},
        {"type", str("other"), "input"},
        {"borderColor", num(0x123456), "1193046"},
        {"backgroundColor", num(0xABCDEF), "11259375"},
        {"textColor", num(0xFF00), "65280"},
        {"tabIndex", num(4), "4"},
        {"tabIndex", coreplayer::kNullValue, "(undefined)"},
        {"maxChars", num(12), "12"},
        {"maxChars", coreplayer::kNullValue, "(null)"},
        {"variable", str("v1"), "v1"},
        {"variable", coreplayer::kUndefinedValue, "(null)"},
        {"restrict", str("a-z"), "a-z"},
        {"restrict", coreplayer::kNullValue, "(null)"},
        {"selectable", coreplayer::kFalseValue, "false"},
        {"border", coreplayer::kTrueValue, "true"},
        {"wordWrap", coreplayer::kTrueValue, "true"},
        {"condenseWhite", num(1), "true"},
        {"text", str("one\rtwo"), "one\rtwo"},
    };
    for (const auto& c : cases) {
      write(f, c.name, c.value);
      EXPECT_EQ(shown(read(f, c.name)), c.read) << c.name << " " << shown(c.value);
    }
    EXPECT_EQ(fieldOf(f)->flags & textclassic::RichEdit::kNotSelectable,
              textclassic::RichEdit::kNotSelectable);
    EXPECT_EQ(shown(read(f, "length")), "7");
    // scroll 1 shows the first line.
    write(f, "scroll", num(1));
    EXPECT_EQ(fieldOf(f)->scrollV, 0);
  });
}

TEST_F(TextFieldNativesTest, FormatsOfRangesAndOfNewText) {
  use(8);
  w().run([&] {
    const ScriptAtom f = create("formats", 2);
    write(f, "text", str("abcdef"));
    native(kField, 102, f,
           {num(0), num(3),
            format({coreplayer::kNullValue, coreplayer::kNullValue, coreplayer::kNullValue,
                    coreplayer::kTrueValue})});
    EXPECT_EQ(shown(read(native(kField, 101, f, {num(0), num(3)}), "bold")), "true");
    EXPECT_EQ(shown(read(native(kField, 101, f, {num(4)}), "bold")), "false");
    // A range half bold has no common bold.
    EXPECT_EQ(shown(read(native(kField, 101, f, {num(0), num(6)}), "bold")), "(null)");
    EXPECT_EQ(shown(read(native(kField, 101, f, {}), "bold")), "(null)");
    // Applied sizes stop at 127 points here (no script VM, version 8) and start at 1.
    native(kField, 102, f, {format({coreplayer::kNullValue, num(200)})});
    EXPECT_EQ(shown(read(native(kField, 101, f, {num(1)}), "size")), "127");
    native(kField, 102, f, {num(2), format({coreplayer::kNullValue, num(0)})});
    EXPECT_EQ(shown(read(native(kField, 101, f, {num(2)}), "size")), "1");
    // One argument to the new-text format leaves the text as it is.
    native(kField, 105, f, {format({coreplayer::kNullValue, coreplayer::kNullValue, num(0xFF)})});
    EXPECT_EQ(shown(read(native(kField, 104, f, {}), "color")), "255");
    EXPECT_NE(shown(read(native(kField, 101, f, {num(0)}), "color")), "255");
    native(kField, 100, f, {str("Z")});
    EXPECT_EQ(shown(read(f, "length")), "7");
    // The formats made are TextFormat objects of the global class.
    EXPECT_EQ(atomObject(native(kField, 104, f, {}))->kind, coreplayer::kObjectTextFormat);
    // replaceText puts the text in place of the range.
    native(kField, 107, f, {num(0), num(1), str("xy")});
    EXPECT_EQ(text(read(f, "text")).substr(0, 2), "xy");
    native(kField, 107, f, {num(3), num(1), str("never")});
    EXPECT_EQ(text(read(f, "text")).find("never"), std::string::npos);
  });
}

TEST_F(TextFieldNativesTest, OnlyScriptDepthsAreRemoved) {
  use(8);
  w().run([&] {
    const ScriptAtom made = create("gone", 7);
    coreplayer::ScriptObject* clip = w().callingClip;
    coreplayer::ScriptThread* timeline = clip->getDisplayObject()->timeline();
    coreplayer::CharacterDef* def = coreplayer::scriptTextCharacter(w().player(), w().playing().root());
    coreplayer::SObject* low = coreplayer::placeTextField(w().bridge(), timeline, def, 5, w().name16("kept"));
    ASSERT_NE(low, nullptr);
    native(kField, 103,
           w().bridge().host().nodeObject(low) ? objectAtom(w().bridge().host().nodeObject(low))
                                               : coreplayer::kUndefinedValue,
           {});
    native(kField, 103, made, {});
    bool gone = true, kept = false;
    for (coreplayer::SObject* n = clip->getDisplayObject()->firstChild(); n; n = n->nextSibling()) {
      if (n->depth == 7 + 16384) gone = false;
      if (n == low) kept = true;
    }
    EXPECT_TRUE(gone);
    EXPECT_TRUE(kept);
  });
}

TEST_F(TextFieldNativesTest, ThicknessIsClampedFromTheFieldsVersion9) {
  for (const auto& c : {std::pair{9, "200"}, {8, "500"}}) {
    const int32_t version = c.first;
    const char* stored = c.second;
    use(version);
    w().run([&] {
      const ScriptAtom f = create("thick", 1);
      native(kField, 305, f, {num(500)});
      EXPECT_EQ(shown(native(kField, 304, f, {})), stored) << version;
      native(kField, 301, f, {str("pixel")});
      EXPECT_EQ(shown(native(kField, 300, f, {})), "pixel");
      native(kField, 301, f, {str("Pixel")});
      EXPECT_EQ(shown(native(kField, 300, f, {})), "pixel");
    });
  }
}

// A field's filters are its node's, read back as new objects of the content's filter class.
TEST_F(TextFieldNativesTest, FiltersAreTheFieldNodes) {
  use(8);
  const ScriptAtom blurClass = w().recorder("BlurFilter");
  w().run([&] {
    ScriptObject* vexil = w().globalObjectNamed("vexil");
    if (!vexil) {
      vexil = w().keep(w().bridge().createScriptObject());
      w().global()->setSlot(w().name16("vexil"), objectAtom(vexil), 0);
    }
    ScriptObject* filters = w().keep(w().bridge().createScriptObject());
    vexil->setSlot(w().name16("filters"), objectAtom(filters), 0);
    filters->setSlot(w().name16("BlurFilter"), blurClass, 0);
    atomObject(blurClass)->setSlot(w().name16("prototype"),
                                   objectAtom(w().keep(w().bridge().createScriptObject())), 0);

    const ScriptAtom f = create("soft", 2);
    ScriptObject* none = atomObject(native(kField, 308, f, {}));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->getLength(), 0) << "no filters yet";
    coreplayer::BlurFilterCore blur;
    blur.setFromScript(4.0, 2.0, 1);
    ScriptObject* list = w().keep(w().bridge().newArray(0));
    w().bridge().setElement(list, 0, objectAtom(coreplayer::legacyFilterObject(w().player(), blur)));
    native(kField, 309, f, {objectAtom(list)});
    coreplayer::SObject* node = atomObject(f)->getDisplayObject();
    ASSERT_NE(node->cachedSurface(), nullptr);
    const auto* applied = static_cast<const coreplayer::FilterList*>(node->cachedSurface()->filters);
    ASSERT_NE(applied, nullptr);
    EXPECT_EQ(applied->count, 1);
    ScriptObject* read = atomObject(native(kField, 308, f, {}));
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->getLength(), 1);
    ScriptAtom first = coreplayer::kUndefinedValue;
    read->getElement(0, &first);
    const coreplayer::BitmapFilterCore* copy = coreplayer::legacyFilterCoreOf(first);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->equals(blur));
  });
}

TEST_F(TextFieldNativesTest, TheFontListIsSortedWithoutHiddenNames) {
  use(8);
  w().run([&] {
    const std::string list = elements(native(kField, 201, coreplayer::kUndefinedValue, {}));
    ASSERT_FALSE(list.empty());
    std::vector<std::string> names;
    for (size_t at = 0; at <= list.size();) {
      const size_t bar = std::min(list.find('|', at), list.size());
      names.push_back(list.substr(at, bar - at));
      at = bar + 1;
    }
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << list;
    for (const std::string& n : names) EXPECT_NE(n.substr(0, 1), ".");
  });
}

// The administrator's DisableDeviceFontEnumeration closes the list to remote content: it is empty.
TEST(TextFieldFontList, EmptyWhenTheAdministratorClosesEnumeration) {
  const std::filesystem::path config =
      std::filesystem::temp_directory_path() / ("legacy-fonts-config-" + std::to_string(::getpid()));
  std::filesystem::create_directories(config);
  std::ofstream(config / "qzs.cfg") << "DisableDeviceFontEnumeration=1\n";
  TestHome home("legacy-fonts");
  LegacyPlayer p(home.path, 8, {}, "http://b.test/game.swf", config.string());
  ASSERT_TRUE(p.started());
  p.installCoreClass("Array");
  const ScriptAtom list = p.call(104, 201, coreplayer::kUndefinedValue, {});
  ASSERT_NE(atomObject(list), nullptr);
  EXPECT_EQ(atomObject(list)->getLength(), 0);
  std::filesystem::remove_all(config);
}

TEST_F(TextFieldNativesTest, ABoundFieldIsBroughtUpToDateBeforeAMethod) {
  use(8);
  w().run([&] {
    const ScriptAtom f = create("bound", 4);
    write(f, "variable", str("score"));
    write(root(), "score", str("42"));
    EXPECT_EQ(shown(read(f, "text")), "42");
  });
}

TEST_F(TextFieldNativesTest, TheSheetRefreshRestylesTheFieldsThatHoldIt) {
  use(8);
  w().run([&] {
    const ScriptAtom f = create("styled", 5);
    const ScriptAtom sheet = objectAtom(object());
    coreplayer::ScriptObject* styles = object();
    const ScriptAtom plain = format({});
    styles->setSlot(w().name16("p"), plain, 0);
    atomObject(sheet)->setSlot(w().name16("_styles"), objectAtom(styles), 0);
    write(f, "styleSheet", sheet);
    EXPECT_EQ(atomObject(read(f, "styleSheet")), atomObject(sheet));
    write(f, "htmlText", str("<p>hi</p>"));
    EXPECT_EQ(shown(read(native(kField, 101, f, {num(0)}), "bold")), "false");
    write(plain, "bold", coreplayer::kTrueValue);
    EXPECT_EQ(shown(read(native(kField, 101, f, {num(0)}), "bold")), "false");
    native(113, 100, sheet, {});
    EXPECT_EQ(shown(read(native(kField, 101, f, {num(0)}), "bold")), "true");
    write(f, "styleSheet", coreplayer::kNullValue);
    EXPECT_EQ(shown(read(f, "styleSheet")), "(undefined)");
  });
}

}  // namespace
}  // namespace tarro::testing
