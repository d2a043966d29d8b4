// Class 600 as content reaches it through the "Selection" object: the indices of the focused field, the
// focus moved to fields and clips of the calling clip's window (the display list tells the "Selection"
// listeners), the focused object's dotted path, and the focused field's selection.
#include <gtest/gtest.h>

#include "legacy/natives/text_records.h"
#include "player/core/player/player_display_list.h"
#include "player/movie/node/sobject.h"
#include "tests/legacy/natives/natives_world.h"
#include "text/classic/model/rich_edit.h"
#include "text/classic/player_text_fields.h"

namespace tarro::testing {
namespace {

using coreplayer::atomObject;
using coreplayer::objectAtom;

class SelectionNativesTest : public NativesWorld {
 protected:
  LegacyPlayer& use(int32_t version) {
    LegacyPlayer& w = at(version);
    if (installedIn_ != &w) {
      installedIn_ = &w;
      for (const char* name : {"TextFormat", "TextField", "Selection"}) w.installCoreClass(name);
      textclassic::installClassicText(w.parts());
    }
    w.run([&] { w.callingClip = w.bridge().host().movieObject(w.playing().root()); });
    current_ = &w;
    return w;
  }
  void TearDown() override {
    if (!current_) return;
    current_->run([&] { window()->setFocus(nullptr, nullptr); });
    current_->callingClip = nullptr;
  }
  static LegacyPlayer& w() { return *current_; }
  static coreplayer::PlayerDisplayList* window() {
    return dynamic_cast<coreplayer::PlayerDisplayList*>(w().player()->mainDisplayList.get());
  }
  // A method of "Selection" called from the calling clip.
  static ScriptAtom selection(const char* method, const std::vector<ScriptAtom>& args = {}) {
    static constexpr const char* kMethods[] = {"getBeginIndex", "getEndIndex", "getCaretIndex",
                                               "getFocus",      "setFocus",    "setSelection"};
    uint64_t index = 0;
    while (std::string(kMethods[index]) != method) index++;
    return native(600, index, objectAtom(w().globalObjectNamed("Selection")), args);
  }
  static ScriptAtom root() { return objectAtom(w().callingClip); }
  static ScriptAtom field(const char* name, int32_t depth) {
    const ScriptAtom made =
        native(104, 200, root(), {str(name), num(depth), num(0), num(0), num(100), num(20)});
    return objectAtom(w().bridge().toScriptObject(made));
  }
  static ScriptAtom clip(const char* name, int32_t depth) {
    const ScriptAtom made = native(901, 0, root(), {str(name), num(depth)});
    return objectAtom(w().bridge().toScriptObject(made));
  }
  static std::string shown(ScriptAtom value) {
    const uint32_t kind = coreplayer::atomKind(value);
    return kind == coreplayer::kKindNull        ? "(null)"
           : kind == coreplayer::kKindUndefined ? "(undefined)"
                                                : text(value);
  }
  static inline LegacyPlayer* current_ = nullptr;
  static inline LegacyPlayer* installedIn_ = nullptr;
};

TEST_F(SelectionNativesTest, IndicesOfTheFocusedField) {
  use(8);
  w().run([&] {
    for (const char* m : {"getBeginIndex", "getEndIndex", "getCaretIndex"})
      EXPECT_EQ(shown(selection(m)), "-1") << m;
    const ScriptAtom f = field("entry", 1);
    atomObject(f)->setSlot(w().name16("text"), str("0123456789"), 0);
    EXPECT_EQ(shown(selection("setFocus", {str("entry")})), "true");
    EXPECT_EQ(window()->focus, atomObject(f)->getDisplayObject());
    selection("setSelection", {num(5), num(2)});
    EXPECT_EQ(shown(selection("getBeginIndex")), "2");
    EXPECT_EQ(shown(selection("getEndIndex")), "5");
    EXPECT_EQ(shown(selection("getCaretIndex")), "2");
    // Focusing it again changes nothing.
    EXPECT_EQ(shown(selection("setFocus", {str("entry")})), "false");
    EXPECT_EQ(shown(selection("setFocus", {coreplayer::kNullValue})), "true");
    EXPECT_EQ(window()->focus, nullptr);
    EXPECT_EQ(shown(selection("getFocus")), "(null)");
    EXPECT_EQ(shown(selection("setFocus", {})), "false");
  });
}

TEST_F(SelectionNativesTest, ClipsTakeTheFocusWhenFocusEnabled) {
  use(8);
  w().run([&] {
    const ScriptAtom c = clip("box", 2);
    ASSERT_NE(atomObject(c), nullptr);
    EXPECT_EQ(shown(selection("setFocus", {str("box")})), "false");
    atomObject(c)->setSlot(w().name16("focusEnabled"), coreplayer::kTrueValue, 0);
    EXPECT_EQ(shown(selection("setFocus", {str("box")})), "true");
    EXPECT_EQ(shown(selection("setFocus", {str("nothingHere")})), "false");
  });
}

TEST_F(SelectionNativesTest, TheFocusIsHeardAndNamedByItsDottedPath) {
  LegacyPlayer& w6 = use(6);
  const ScriptAtom heard = w6.recorder("onSetFocus");
  w6.run([&] {
    coreplayer::ScriptObject* listener = object();
    listener->setSlot(w6.name16("onSetFocus"), heard, 0);
    coreplayer::ScriptObject* listeners = w6.objectNamed(w6.globalObjectNamed("Selection"), "_listeners");
    w6.bridge().setElement(listeners, 0, objectAtom(listener));
    const ScriptAtom c = clip("named", 3);
    window()->setFocus(atomObject(c)->getDisplayObject(), nullptr);
    EXPECT_EQ(shown(selection("getFocus")), "_level0.named");
    EXPECT_EQ(w6.log.size(), 1u);
    selection("setFocus", {coreplayer::kNullValue});
    EXPECT_EQ(w6.log.size(), 2u);
    w6.bridge().setElement(listeners, 0, coreplayer::kUndefinedValue);
  });
}

}  // namespace
}  // namespace tarro::testing
