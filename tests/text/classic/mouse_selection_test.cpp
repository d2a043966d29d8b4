// The pointer on a field, at device points: a press places the caret, a double press selects
// the word (everything in a password field), a triple press the paragraph, a press inside the selection
// collapses it on release, links follow only a release within 4 units of the press ("event:" links become
// the script's event, others a navigation to "_self"), a surrogate pair is never split, and a drag over a
// field that cannot be selected scrolls it a line at a time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/text/classic/text_fixture.h"

namespace textclassic::testing {
namespace {

class LinkHost : public RecordingTextHost {
 public:
  bool dispatchLinkEvent(RichEdit*, const std::string& text) override {
    if (!scripted) return false;
    events.push_back(text);
    return true;
  }
  void navigate(RichEdit*, const std::string& url, const std::string& target) override {
    opened.push_back(url + " " + target);
  }
  bool scripted = true;
  std::vector<std::string> events, opened;
};

class MouseSelectionTest : public TextTest {
 protected:
  RichEdit* editor(const char* text, uint32_t flags = RichEdit::kMultiline, int asHtml = 0) {
    RichEdit* r =
        RichEdit::create(env_.gc(), &links, nullptr, 10, flags, std::make_unique<FixedAdvanceDevice>());
    keep(r);
    r->charFormat.setSize(-240);
    r->setBounds({0, 4000, 0, 2000});
    r->updateTextMatrix(MATRIX::scale(3276, 3276));
    r->setText(text, asHtml);
    return r;
  }
  // The device point over character `offset` of `line` (a device-font field lays out in device pixels).
  static coreplayer::SPOINT at(RichEdit* r, int32_t line, int32_t offset) {
    const int32_t x = static_cast<int32_t>(r->charX(line, offset)) + 4;
    int32_t y = r->viewRect.ymin + 2;
    for (int32_t i = 0; i < line; i++) y += r->lineMetrics(i).height;
    return {x, y};
  }
  static bool press(RichEdit* r, coreplayer::SPOINT p, int32_t clicks = 1) {
    return r->handleMouse(p.x, p.y, RichEdit::kMousePress, clicks);
  }
  static bool release(RichEdit* r, coreplayer::SPOINT p) {
    return r->handleMouse(p.x, p.y, RichEdit::kMouseRelease, 1);
  }
  static void click(RichEdit* r, coreplayer::SPOINT p, int32_t clicks = 1) {
    press(r, p, clicks);
    release(r, p);
  }
  LinkHost links;
};

TEST_F(MouseSelectionTest, PressesPlaceTheCaretAndSelectWordsAndParagraphs) {
  RichEdit* r = editor("one two-ish three\rsecond line");
  click(r, at(r, 0, 5));
  EXPECT_EQ(r->selectionStart, 5);
  EXPECT_EQ(r->selectionEnd, 5);
  click(r, at(r, 0, 5), 2);  // inside "two" of "two-ish": the word ends before the hyphen
  EXPECT_EQ(r->selectionStart, 4);
  EXPECT_EQ(r->selectionEnd, 7);
  click(r, at(r, 1, 2));
  click(r, at(r, 1, 2), 3);
  EXPECT_EQ(r->selectionStart, 18);
  EXPECT_EQ(r->selectionEnd, r->length);

  // A password field selects everything at a double press.
  RichEdit* secret = editor("one two", RichEdit::kPassword);
  click(secret, at(secret, 0, 1));
  click(secret, at(secret, 0, 1), 2);
  EXPECT_EQ(secret->selectionStart, 0);
  EXPECT_EQ(secret->selectionEnd, 7);
}

TEST_F(MouseSelectionTest, APressInsideTheSelectionCollapsesItWhereItIsReleased) {
  RichEdit* r = editor("abcdefgh");
  r->setSelection(1, 6);
  EXPECT_TRUE(press(r, at(r, 0, 3)));
  EXPECT_EQ(r->selectionStart, 1) << "the press alone keeps the selection";
  EXPECT_EQ(r->selectionEnd, 6);
  release(r, at(r, 0, 4));
  EXPECT_EQ(r->selectionStart, 4);
  EXPECT_EQ(r->selectionEnd, 4);
  // A release of a press somewhere else is not the field's.
  EXPECT_FALSE(release(r, at(r, 0, 2)));
}

TEST_F(MouseSelectionTest, LinksFollowAReleaseNearTheirPress) {
  RichEdit* r =
      editor("<a href=\"  EVENT:foo\">link</a> <a href=\"http://a.test/\">web</a> <a href=\"\">no</a>",
             RichEdit::kMultiline | RichEdit::kHtml, 1);
  ASSERT_EQ(r->currentText(), "link web no");
  const coreplayer::SPOINT onEvent = at(r, 0, 1);
  press(r, onEvent);
  release(r, {onEvent.x + 4, onEvent.y + 4});
  EXPECT_EQ(links.events, std::vector<std::string>{"foo"});
  press(r, onEvent);
  release(r, {onEvent.x + 5, onEvent.y});
  EXPECT_EQ(links.events.size(), 1u) << "5 units away is a drag, not a click";
  click(r, at(r, 0, 6));
  EXPECT_EQ(links.opened, std::vector<std::string>{"http://a.test/ _self"});
  click(r, at(r, 0, 9));  // an empty url is no link
  EXPECT_EQ(links.opened.size(), 1u);
  // Without a script object an event link is a navigation like any other.
  links.scripted = false;
  click(r, onEvent);
  EXPECT_EQ(links.opened.back(), "  EVENT:foo _self");
  // Plain text has no links, and a field that cannot be selected still follows them.
  RichEdit* fixed = editor("<a href=\"event:x\">x</a>", RichEdit::kHtml | RichEdit::kNotSelectable, 1);
  links.scripted = true;
  EXPECT_TRUE(press(fixed, at(fixed, 0, 0)));
  release(fixed, at(fixed, 0, 0));
  EXPECT_EQ(links.events.back(), "x");
}

TEST_F(MouseSelectionTest, TheCaretNeverLandsInsideASurrogatePair) {
  RichEdit* r = editor(
      "a\xF0\x9F\x98\x80"
      "bc");
  ASSERT_EQ(r->length, 5);
  for (int32_t offset = 0; offset < 5; offset++) {
    click(r, at(r, 0, offset));
    EXPECT_NE(r->selectionEnd, 2) << offset;
  }
}

TEST_F(MouseSelectionTest, ADragOverAFieldThatCannotBeSelectedScrollsItALineAtATime) {
  std::string many;
  for (int i = 0; i < 20; i++) many += "line" + std::to_string(i) + (i < 19 ? "\r" : "");
  RichEdit* r = editor(many.c_str(), RichEdit::kMultiline | RichEdit::kNotSelectable | RichEdit::kWordWrap);
  const coreplayer::SPOINT start = at(r, 3, 1);
  const int32_t lineHeight = r->lineMetrics(0).height;
  press(r, start);
  EXPECT_TRUE(r->handleMouse(start.x, start.y - lineHeight / 2, RichEdit::kMouseMove, 0));
  EXPECT_EQ(r->scrollV, 0) << "less than a line";
  r->handleMouse(start.x, start.y - lineHeight - 2, RichEdit::kMouseMove, 0);
  EXPECT_EQ(r->scrollV, 1);
  r->handleMouse(start.x - 20, start.y - lineHeight - 2, RichEdit::kMouseMove, 0);
  EXPECT_EQ(r->scrollH, 0) << "a word-wrapped field never scrolls sideways";
  r->handleMouse(start.x, start.y, RichEdit::kMouseMove, 0);
  EXPECT_EQ(r->scrollV, 0);
  release(r, start);
  // Moves without a press on the field do nothing.
  EXPECT_FALSE(r->handleMouse(start.x, start.y - 3 * lineHeight, RichEdit::kMouseMove, 0));
  EXPECT_EQ(r->scrollV, 0);
}

}  // namespace
}  // namespace textclassic::testing
