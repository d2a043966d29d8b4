// The platform clipboard over the process's pasteboards: plain text under "tarro:text" and nothing else,
// a private clipboard's own pasteboard, and the deferred text handler, which runs only from outside the
// player and whose exception is dropped.
#include "natives/events/platform_clipboard.h"

#include <memory>
#include <string>

#include "platform/host/ui/pasteboard.h"
#include "tests/natives/events/utils/utils_world.h"
#include "vm/lib/array_object.h"

namespace natives_testing {
namespace {

using coreplayer::PlatformClipboard;
using host::ui::Pasteboard;

class PlatformClipboardTest : public UtilsWorld {
 protected:
  void SetUp() override {
    UtilsWorld::SetUp();
    run([&] { keep[9] = object(construct(classNamed("Object"))); });
    Pasteboard::general()->clearContents();
  }
  // The script object a clipboard serves (kept in keep[9]).
  korvex::ScriptObject* owner() { return static_cast<korvex::ScriptObject*>(keep[9]); }
  korvex::String* s(const char* utf8) {
    return reinterpret_cast<korvex::String*>(korvex::atomPointer(str(utf8)));
  }
  std::string formatsOf(PlatformClipboard& c) {
    korvex::ArrayObject* list = c.formats();
    std::string out;
    for (uint32_t i = 0; i < list->getLength(); i++) out += text(list->getUintProperty(i)) + ";";
    return out;
  }
  // An array [1, 2, 3] in keep[slot] and its bound `pop`, which shortens it each time it runs.
  Atom shorteningHandler(size_t slot) {
    Atom list = construct(classNamed("Array"), {num(1), num(2), num(3)});
    keep[slot] = object(list);
    return get(list, "pop", packageNs("http://tarro.org/AS3/2006/builtin"));
  }
  uint32_t lengthOf(size_t slot) { return static_cast<korvex::ArrayObject*>(keep[slot])->getLength(); }
};

TEST_F(PlatformClipboardTest, TextIsTheOneFormatAndEmptyTextReadsAsTheEmptyString) {
  asMovie([&] {
    PlatformClipboard clipboard(owner(), false);
    korvex::String* nothing = clipboard.getString();
    ASSERT_NE(nothing, nullptr) << "never null";
    EXPECT_EQ(text(nothing->toAtom()), "");
    EXPECT_EQ(formatsOf(clipboard), "");
    clipboard.putString(s("h\xC3\xA9llo"));
    EXPECT_EQ(text(clipboard.getString()->toAtom()), "h\xC3\xA9llo");
    EXPECT_EQ(formatsOf(clipboard), "tarro:text;");
    EXPECT_EQ(Pasteboard::general()->string().value_or("?"), "h\xC3\xA9llo") << "the general pasteboard";
    struct Case {
      const char* format;
      bool clears;
    };
    for (const Case& c : {Case{"text/plain", false}, Case{"tarro:tex", false}, Case{"TARRO:TEXT", false},
                          Case{"tarro:text.extra", true}, Case{"tarro:text", true}}) {
      clipboard.putString(s("kept"));
      clipboard.clearData(s(c.format));
      EXPECT_EQ(text(clipboard.getString()->toAtom()), c.clears ? "" : "kept") << c.format;
    }
  });
}

// An image is no format of the runtime's: a pasteboard holding only one lists none.
TEST_F(PlatformClipboardTest, APasteboardHoldingOnlyAnImageHasNoFormat) {
  asMovie([&] {
    PlatformClipboard clipboard(owner(), false);
    clipboard.putString(s("text"));
    EXPECT_EQ(formatsOf(clipboard), "tarro:text;");
    Pasteboard::general()->setImage(std::make_shared<host::ui::Image>(1, 1, 1.0, std::vector<uint32_t>{0}));
    EXPECT_EQ(formatsOf(clipboard), "");
    EXPECT_EQ(text(clipboard.getString()->toAtom()), "");
    clipboard.putString(s("again"));
    EXPECT_EQ(Pasteboard::general()->image(), nullptr) << "the text replaced the image";
    EXPECT_EQ(formatsOf(clipboard), "tarro:text;");
  });
}

TEST_F(PlatformClipboardTest, OtherFormatsAreAbsentAndTheirSettersChangeNothing) {
  asMovie([&] {
    PlatformClipboard clipboard(owner(), false);
    clipboard.putString(s("text"));
    korvex::String* f = s("tarro:html");
    EXPECT_EQ(clipboard.getHTML(), nullptr);
    EXPECT_EQ(clipboard.getRTF(), nullptr);
    EXPECT_EQ(clipboard.getURL(), nullptr);
    EXPECT_EQ(clipboard.getBitmapData(), nullptr);
    EXPECT_EQ(clipboard.getByteArray(f), nullptr);
    EXPECT_EQ(clipboard.getFileList(), nullptr);
    EXPECT_EQ(clipboard.getObjectReference(f), korvex::kUndefinedAtom);
    clipboard.putHTML(s("<b>x</b>"));
    keep[8] = object(construct(classNamed("vexil.utils::ByteArray")));
    clipboard.putRTF(static_cast<korvex::ScriptObject*>(keep[8]));
    clipboard.putURL(s("http://example.org/"));
    clipboard.putObjectReference(f, str("x"));
    EXPECT_EQ(text(clipboard.getString()->toAtom()), "text");
    EXPECT_EQ(formatsOf(clipboard), "tarro:text;");
  });
}

// A private clipboard's clear empties its own pasteboard only, and its end removes that one alone.
TEST_F(PlatformClipboardTest, APrivateClipboardKeepsToItsOwnPasteboard) {
  std::string name;
  asMovie([&] {
    Pasteboard::general()->setString("general");
    auto clipboard = std::make_unique<PlatformClipboard>(owner(), true);
    name = clipboard->pasteboard()->name();
    EXPECT_NE(clipboard->pasteboard(), Pasteboard::general());
    EXPECT_EQ(Pasteboard::named(name), clipboard->pasteboard());
    EXPECT_EQ(text(clipboard->getString()->toAtom()), "");
    clipboard->putString(s("mine"));
    EXPECT_EQ(Pasteboard::general()->string().value_or("?"), "general");
    EXPECT_NE(PlatformClipboard(owner(), true).pasteboard()->name(), name) << "unique names";
    clipboard->clear();
    EXPECT_EQ(clipboard->pasteboard(), Pasteboard::named(name));
    EXPECT_EQ(Pasteboard::named(name)->string().value_or("?"), "");
    EXPECT_EQ(Pasteboard::general()->string().value_or("?"), "general") << "the general one is left alone";
    clipboard.reset();
    EXPECT_EQ(Pasteboard::named(name), nullptr);
    auto general = std::make_unique<PlatformClipboard>(owner(), false);
    general.reset();
    EXPECT_EQ(Pasteboard::general()->string().value_or("?"), "general")
        << "kept by a general clipboard's end";
    auto second = std::make_unique<PlatformClipboard>(owner(), true);
    const std::string secondName = second->pasteboard()->name();
    second.reset();
    EXPECT_EQ(Pasteboard::named(secondName), nullptr) << "removed with its clipboard";
    EXPECT_NE(Pasteboard::named(Pasteboard::general()->name()), nullptr) << "the general one stays";
  });
}

TEST_F(PlatformClipboardTest, TheTextHandlerRunsOnlyFromOutsideThePlayerAndItsExceptionIsDropped) {
  std::unique_ptr<PlatformClipboard> clipboard;
  run([&] {
    clipboard = std::make_unique<PlatformClipboard>(owner(), false);
    clipboard->setHandler(s("tarro:text"), object(shorteningHandler(10)));
    clipboard->setHandler(s("tarro:text"), object(shorteningHandler(11)));
    clipboard->setHandler(s("text/plain"), object(shorteningHandler(12)));
    clipboard->putString(s("pasted"));
    // A script's read, inside the player, never runs it.
    EXPECT_EQ(text(clipboard->getString()->toAtom()), "pasted");
  });
  EXPECT_EQ(lengthOf(11), 3u);
  clipboard->runDeferredHandler();
  EXPECT_EQ(lengthOf(11), 2u) << "the latest handler for the text format ran, from outside";
  EXPECT_EQ(lengthOf(10), 3u) << "the one it replaced did not";
  EXPECT_EQ(lengthOf(12), 3u) << "nor the one of another format";
  // A handler that throws (a read past the end of an empty ByteArray): dropped, the text still reads.
  run([&] {
    Atom bytes = construct(classNamed("vexil.utils.ByteArray"));
    keep[13] = object(bytes);
    clipboard->setHandler(s("tarro:text"), object(get(bytes, "readByte")));
  });
  clipboard->runDeferredHandler();
  run([&] {
    EXPECT_EQ(text(clipboard->getString()->toAtom()), "pasted");
    clipboard.reset();
  });
}

}  // namespace
}  // namespace natives_testing
