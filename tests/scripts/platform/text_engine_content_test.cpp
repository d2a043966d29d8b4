// The text engine's content elements over their real natives: the tree's raw text and positions, the
// formats they lock, the text and list edits with their checks, and the invalidations each edit asks of
// the element's block (recorded through block hooks that stand in for the block's own while a test runs).
#include <string>
#include <vector>

#include "tests/scripts/platform/text_world.h"
#include "text/engine/natives/classes/content_objects.h"
#include "vm/lib/vector_class.h"
#include "vm/lib/vector_object.h"

namespace scripts_platform::testing {
namespace {

std::vector<std::string>& invalidations() {
  static std::vector<std::string> calls;
  return calls;
}

void recordRange(korvex::ScriptObject*, int32_t position, int32_t length) {
  invalidations().push_back("range " + std::to_string(position) + " " + std::to_string(length));
}
void recordFrom(korvex::ScriptObject*, int32_t position) {
  invalidations().push_back("from " + std::to_string(position));
}
void recordAll(korvex::ScriptObject*) {
  invalidations().push_back("all");
}

const coreplayer::ContentBlockHooks kRecordingHooks{recordRange, recordFrom, recordAll};

class TextEngineContentTest : public EngineWorld {
 protected:
  void SetUp() override {
    EngineWorld::SetUp();
    invalidations().clear();
    blockHooks = coreplayer::contentBlockHooks();
    coreplayer::setContentBlockHooks(&kRecordingHooks);
  }
  void TearDown() override {
    coreplayer::setContentBlockHooks(blockHooks);
    EngineWorld::TearDown();
  }
  const coreplayer::ContentBlockHooks* blockHooks = nullptr;
  // A Vector.<ContentElement> of the elements, kept in keep[slot].
  Atom elementVector(std::initializer_list<Atom> elements, int slot) {
    korvex::VectorObject* v = korvex::VectorClass::newVector(toplevel, engineClass("ContentElement"), 0);
    keep[slot] = v;
    for (Atom a : elements) v->push(&a, 1);
    return v->toAtom();
  }
  Atom textElement(const char* text, int slot) { return make("TextElement", {str(text)}, slot); }
  // A group of "ab", a graphic and "cde" (slots 4 to 8) as a block's content (slot 9).
  Atom groupInBlock() {
    Atom group = make(
        "GroupElement",
        {elementVector({textElement("ab", 4), make("GraphicElement", {}, 5), textElement("cde", 6)}, 7)}, 8);
    make("TextBlock", {group}, 9);
    invalidations().clear();
    return group;
  }
  Atom child(Atom group, int index) { return call(group, "getElementAt", {integer(index)}); }
};

TEST_F(TextEngineContentTest, AFormatIsLockedByItsElementAndMayBeShared) {
  run([&] {
    Atom format = make("ElementFormat", {}, 4);
    Atom first = make("TextElement", {str("a"), format}, 5);
    EXPECT_EQ(get(format, "locked"), korvex::kTrueAtom);
    Atom second = textElement("b", 6);
    set(second, "elementFormat", format);
    EXPECT_EQ(get(second, "elementFormat"), get(first, "elementFormat"));
    EXPECT_TRUE(invalidations().empty()) << "no block, nothing to invalidate";
  });
}

TEST_F(TextEngineContentTest, PositionsAndRawTextOfTheTree) {
  run([&] {
    Atom lone = textElement("free", 3);
    EXPECT_EQ(number(get(lone, "textBlockBeginIndex")), -1) << "a root in no block";
    EXPECT_TRUE(korvex::isNull(get(lone, "textBlock")));
    Atom group = groupInBlock();
    EXPECT_EQ(number(get(group, "textBlockBeginIndex")), 0);
    const int starts[] = {0, 2, 3};
    for (int i = 0; i < 3; i++) {
      EXPECT_EQ(number(get(child(group, i), "textBlockBeginIndex")), starts[i]) << i;
      EXPECT_EQ(get(child(group, i), "textBlock"), get(group, "textBlock"));
      EXPECT_EQ(get(child(group, i), "groupElement"), group);
    }
    EXPECT_EQ(text(get(group, "rawText")), std::string("ab") + "\xEF\xB7\xAF" + "cde");
    EXPECT_EQ(text(get(group, "text")), "abcde");
    EXPECT_EQ(number(get(group, "elementCount")), 3);
    struct Case {
      int position;
      int child;  // -1: RangeError 2006
    };
    const Case cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {5, 2}, {6, -1}, {-1, -1}};
    for (const Case& c : cases) {
      if (c.child < 0) {
        EXPECT_EQ(errorOf([&] { call(group, "getElementAtCharIndex", {integer(c.position)}); }), 2006)
            << c.position;
      } else {
        EXPECT_EQ(call(group, "getElementAtCharIndex", {integer(c.position)}), child(group, c.child))
            << c.position;
      }
    }
    EXPECT_EQ(errorOf([&] { child(group, 3); }), 2006);
    EXPECT_TRUE(korvex::isNull(get(make("GroupElement", {}, 10), "rawText"))) << "null without elements";
  });
}

TEST_F(TextEngineContentTest, ReplaceTextEditsAndChecksItsRange) {
  struct Case {
    int begin, end;
    const char* replacement;  // null: a null String
    const char* result;       // null: RangeError 2006
  };
  const Case cases[] = {
      {1, 3, "XY", "hXYlo"},    {5, 5, "!", "hello!"}, {2, 2, "", "hello"},
      {2, 2, nullptr, "hello"}, {0, 5, nullptr, ""},   {3, 1, "-", nullptr} /* would repeat "l" */,
      {-1, 2, "x", nullptr},    {0, 6, "x", nullptr},
  };
  run([&] {
    for (const Case& c : cases) {
      Atom element = textElement("hello", 4);
      Atom replacement = c.replacement ? str(c.replacement) : korvex::kNullObjectAtom;
      int32_t error = errorOf([&] {
        call(element, "replaceText", {integer(c.begin), integer(c.end), replacement});
      });
      if (c.result) {
        EXPECT_EQ(error, -1) << c.begin << " " << c.end;
        EXPECT_EQ(text(get(element, "text")), c.result) << c.begin << " " << c.end;
      } else {
        EXPECT_EQ(error, 2006) << c.begin << " " << c.end;
        EXPECT_EQ(text(get(element, "text")), "hello");
      }
    }
    Atom empty = make("TextElement", {}, 5);
    EXPECT_EQ(errorOf([&] { call(empty, "replaceText", {integer(0), integer(1), str("a")}); }), 2006);
    call(empty, "replaceText", {integer(0), integer(0), str("new")});
    EXPECT_EQ(text(get(empty, "text")), "new");
  });
}

// Content of file version 25 invalidates from the line holding the change, version 26 from the first line.
TEST_F(TextEngineContentTest, ReplaceTextInvalidatesByContentVersion) {
  run([&] {
    Atom group = groupInBlock();
    Atom last = child(group, 2);
    const uint32_t version = movie->swfVersion;
    movie->swfVersion = 25;
    call(last, "replaceText", {integer(1), integer(2), str("Z")});
    movie->swfVersion = 26;
    call(last, "replaceText", {integer(1), integer(2), str("Y")});
    movie->swfVersion = version;
    EXPECT_EQ(invalidations(), (std::vector<std::string>{"from 4", "all"}));
    EXPECT_EQ(text(get(group, "text")), "abcYe");
  });
}

TEST_F(TextEngineContentTest, EditsInvalidateTheirRange) {
  run([&] {
    Atom group = groupInBlock();
    set(child(group, 2), "elementFormat", make("ElementFormat", {}, 10));
    set(child(group, 1), "elementWidth", num(30));
    set(child(group, 0), "textRotation", str("rotate90"));
    set(child(group, 0), "text", str("xyz"));
    set(child(group, 0), "eventMirror", korvex::kNullObjectAtom);
    EXPECT_EQ(invalidations(), (std::vector<std::string>{"range 3 3", "range 2 1", "range 0 2", "from 0"}));
    EXPECT_EQ(text(get(child(group, 0), "textRotation")), "rotate90");
    EXPECT_EQ(errorOf([&] { set(child(group, 0), "textRotation", str("auto")); }), 2008);
    EXPECT_EQ(errorOf([&] { set(child(group, 0), "textRotation", korvex::kNullObjectAtom); }), 2007);
  });
}

TEST_F(TextEngineContentTest, SplitAtZeroInsertsAnEmptyElementBefore) {
  run([&] {
    Atom format = make("ElementFormat", {}, 3);
    Atom element = make("TextElement", {str("hello"), format}, 4);
    Atom group = make("GroupElement", {elementVector({element}, 5)}, 6);
    EXPECT_EQ(call(group, "splitTextElement", {integer(0), integer(0)}), element);
    EXPECT_EQ(number(get(group, "elementCount")), 2);
    EXPECT_EQ(text(get(child(group, 0), "text")), "");
    EXPECT_EQ(get(child(group, 0), "elementFormat"), format);
    EXPECT_EQ(child(group, 1), element);
    EXPECT_EQ(text(get(element, "text")), "hello");
    EXPECT_EQ(call(group, "splitTextElement", {integer(1), integer(3)}), element);
    EXPECT_EQ(text(get(child(group, 1), "text")), "hel");
    EXPECT_EQ(text(get(element, "text")), "lo");
    EXPECT_EQ(child(group, 2), element);
    EXPECT_EQ(errorOf([&] { call(group, "splitTextElement", {integer(2), integer(2)}); }), 2006);
    EXPECT_EQ(errorOf([&] { call(group, "splitTextElement", {integer(3), integer(0)}); }), 2006);
    EXPECT_TRUE(invalidations().empty());
  });
}

TEST_F(TextEngineContentTest, InvalidElementListsAreRefused) {
  run([&] {
    Atom a = textElement("a", 3);
    Atom group = make("GroupElement", {}, 4);
    EXPECT_EQ(errorOf([&] { call(group, "setElements", {elementVector({a, a}, 5)}); }), 2004) << "twice";
    EXPECT_EQ(errorOf([&] { call(group, "setElements", {elementVector({group}, 5)}); }), 2004) << "itself";
    EXPECT_EQ(errorOf([&] { call(group, "setElements", {elementVector({korvex::kNullObjectAtom}, 5)}); }),
              2004);
    make("GroupElement", {elementVector({a}, 6)}, 7);
    EXPECT_EQ(errorOf([&] { call(group, "setElements", {elementVector({a}, 5)}); }), 2004) << "has a parent";
    Atom content = textElement("c", 8);
    make("TextBlock", {content}, 9);
    EXPECT_EQ(errorOf([&] { call(group, "setElements", {elementVector({content}, 5)}); }), 2004)
        << "a block's content";
    EXPECT_EQ(number(get(group, "elementCount")), 0);
    // An empty vector leaves the elements, null clears them.
    call(group, "setElements", {elementVector({textElement("x", 10)}, 5)});
    call(group, "setElements", {elementVector({}, 11)});
    EXPECT_EQ(number(get(group, "elementCount")), 1);
    call(group, "setElements", {korvex::kNullObjectAtom});
    EXPECT_EQ(number(get(group, "elementCount")), 0);
  });
}

TEST_F(TextEngineContentTest, RotatedTextAndRotatedGroupsExcludeEachOther) {
  run([&] {
    Atom rotated =
        make("TextElement", {str("r"), korvex::kNullObjectAtom, korvex::kNullObjectAtom, str("rotate90")}, 3);
    Atom rotatedGroup = make("GroupElement", {}, 4);
    set(rotatedGroup, "textRotation", str("rotate180"));
    EXPECT_EQ(errorOf([&] { call(rotatedGroup, "setElements", {elementVector({rotated}, 5)}); }), 2004);
    Atom plain = make("GroupElement", {elementVector({rotated}, 6)}, 7);
    EXPECT_EQ(errorOf([&] { set(plain, "textRotation", str("rotate90")); }), 2004);
    EXPECT_EQ(text(get(plain, "textRotation")), "rotate0");
    // A child of a rotated group cannot take a rotation.
    Atom upright = textElement("u", 8);
    call(rotatedGroup, "setElements", {elementVector({upright}, 9)});
    EXPECT_EQ(errorOf([&] { set(upright, "textRotation", str("rotate270")); }), 2004);
  });
}

TEST_F(TextEngineContentTest, GroupUngroupAndMerge) {
  run([&] {
    Atom group = groupInBlock();
    Atom first = child(group, 0);
    Atom made = call(group, "groupElements", {integer(0), integer(2)});
    keep[10] = object(made);
    EXPECT_EQ(number(get(group, "elementCount")), 2);
    EXPECT_EQ(child(group, 0), made);
    EXPECT_EQ(get(made, "groupElement"), group);
    EXPECT_EQ(get(first, "groupElement"), made);
    EXPECT_EQ(get(first, "textBlock"), get(group, "textBlock")) << "the new group joins the block";
    EXPECT_EQ(number(get(child(group, 1), "textBlockBeginIndex")), 3);
    EXPECT_EQ(errorOf([&] { call(group, "ungroupElements", {integer(1)}); }), 2004) << "not a group";
    call(group, "ungroupElements", {integer(0)});
    EXPECT_EQ(number(get(group, "elementCount")), 3);
    EXPECT_EQ(child(group, 0), first);
    EXPECT_EQ(get(first, "groupElement"), group);
    EXPECT_TRUE(korvex::isNull(get(made, "groupElement")));
    EXPECT_TRUE(invalidations().empty()) << "grouping keeps the text";

    EXPECT_EQ(errorOf([&] {
                call(group, "mergeTextElements", {integer(0), integer(3)});
              }),
              2004)
        << "a graphic in the range";
    Atom tail = make("TextElement", {str("fg")}, 11);
    call(group, "replaceElements", {integer(3), integer(3), elementVector({tail}, 12)});
    EXPECT_EQ(invalidations(), (std::vector<std::string>{"from 6"}));
    Atom merged = call(group, "mergeTextElements", {integer(2), integer(4)});
    EXPECT_EQ(text(get(merged, "text")), "cdefg");
    EXPECT_EQ(number(get(group, "elementCount")), 3);
    EXPECT_TRUE(korvex::isNull(get(tail, "groupElement")));
    EXPECT_TRUE(korvex::isNull(get(tail, "textBlock")));
    EXPECT_EQ(invalidations().back(), "from 3") << "the merged text is set through the text setter";
    EXPECT_EQ(call(group, "mergeTextElements", {integer(0), integer(0)}), first);
    EXPECT_EQ(errorOf([&] { call(group, "mergeTextElements", {integer(1), integer(1)}); }), 2004);
    EXPECT_EQ(errorOf([&] { call(group, "mergeTextElements", {integer(3), integer(3)}); }), 2006);
    EXPECT_EQ(errorOf([&] { call(group, "groupElements", {integer(1), integer(0)}); }), 2006);
  });
}

TEST_F(TextEngineContentTest, ReplaceElementsAnswersTheRemovedOnes) {
  run([&] {
    Atom group = groupInBlock();
    Atom graphic = child(group, 1);
    Atom removed = call(group, "replaceElements", {integer(1), integer(2), korvex::kNullObjectAtom});
    keep[10] = object(removed);
    EXPECT_EQ(number(get(removed, "length")), 1);
    EXPECT_TRUE(korvex::isNull(get(graphic, "groupElement")));
    EXPECT_TRUE(korvex::isNull(get(graphic, "textBlock")));
    EXPECT_EQ(text(get(group, "text")), "abcde");
    EXPECT_EQ(invalidations(), (std::vector<std::string>{"from 2"}));
    EXPECT_EQ(errorOf([&] {
                call(group, "replaceElements", {integer(1), integer(3), korvex::kNullObjectAtom});
              }),
              2006);
    Atom empty = make("GroupElement", {}, 11);
    EXPECT_EQ(errorOf([&] {
                call(empty, "replaceElements", {integer(0), integer(1), korvex::kNullObjectAtom});
              }),
              2006);
    EXPECT_TRUE(korvex::isNull(
        call(empty, "replaceElements", {integer(0), integer(0), elementVector({graphic}, 12)})));
    EXPECT_EQ(number(get(empty, "elementCount")), 1);
  });
}

// The list edits build new vectors and strings that only the edit holds until it stores them: a collection
// at any of their allocations must leave the tree whole.
TEST_F(TextEngineContentTest, EditsKeepTheTreeThroughCollectionsAtEveryAllocation) {
  run([&] {
    Atom group = groupInBlock();
    struct Stress {
      QZgc::GC* gc;
      ~Stress() { gc->testKnobs().stressInterval = 0; }
    } stress{player->gc};
    stress.gc->testKnobs().stressInterval = 1;
    call(group, "splitTextElement", {integer(2), integer(1)});
    Atom made = call(group, "groupElements", {integer(0), integer(2)});
    keep[10] = object(made);
    call(group, "ungroupElements", {integer(0)});
    call(group, "mergeTextElements", {integer(2), integer(4)});
    call(child(group, 0), "replaceText", {integer(1), integer(1), str("-")});
    stress.gc->testKnobs().stressInterval = 0;
    EXPECT_EQ(number(get(group, "elementCount")), 3);
    EXPECT_EQ(text(get(group, "text")), "a-bcde");
    EXPECT_EQ(number(get(child(group, 2), "textBlockBeginIndex")), 4);
  });
}

// A deep tree: each level is held only by its parent's element list, so the list and the elements must be
// counted references (an uncounted one is freed by the reaper while still reachable), and building level on
// level stays linear (a constructor's format and rotation setters must not walk the subtree when there is no
// block to tell).
TEST_F(TextEngineContentTest, ADeepTreeKeepsEveryLevel) {
  run([&] {
    Atom inner = textElement("x", 3);
    Atom top = inner;
    korvex::ClassClosure* groupClass =
        engineClass("GroupElement");  // looked up once: a look-up walks the pool
    korvex::ClassClosure* elementClass = engineClass("ContentElement");
    for (int i = 0; i < 2000; i++) {
      korvex::VectorObject* list = korvex::VectorClass::newVector(toplevel, elementClass, 0);
      keep[4] = list;
      list->push(&top, 1);
      top = construct(groupClass, {list->toAtom()});
      keep[5] = object(top);
    }
    player->gc->collect();
    EXPECT_EQ(text(get(top, "rawText")), "x");
    EXPECT_EQ(number(get(inner, "textBlockBeginIndex")), -1);
    make("TextBlock", {top}, 6);
    EXPECT_EQ(number(get(inner, "textBlockBeginIndex")), 0);
    EXPECT_EQ(get(inner, "textBlock"), get(top, "textBlock"));
  });
}

}  // namespace
}  // namespace scripts_platform::testing
