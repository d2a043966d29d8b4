// Inline images of HTML text in device-mode fields (a layout unit is a pixel): the margins of the lines
// beside an image, the stacking of images on one side from SWF 9, the link of an image under the pointer,
// images following their placeholders through edits, and a loaded medium's size.
#include <string>
#include <vector>

#include "tests/text/classic/text_fixture.h"

namespace textclassic::testing {
namespace {

constexpr uint32_t kHtmlMultiline = RichEdit::kMultiline | RichEdit::kWordWrap | RichEdit::kHtml;

class ChangeHost : public RecordingTextHost {
 public:
  void dispatchFieldEvent(RichEdit*, const char* type) override { events.push_back(type); }
  std::vector<std::string> events;
};

class InlineImagesTest : public TextTest {
 protected:
  RichEdit* htmlField(int32_t version, const std::string& markup) {
    RichEdit* r = field(version, kHtmlMultiline, {0, 8000, 0, 4000});
    EXPECT_TRUE(r->setText(markup.c_str(), 1));
    return r;
  }
  // The test world's text matrix maps a pixel (20 twips) to about one layout unit: pixel figures are turned
  // into layout units through the field's own conversion.
  int32_t units(RichEdit* r, int32_t pixels, bool vertical = false) {
    return r->toLayoutUnits(pixels * 20, vertical);
  }

  // The top of every line, in layout units.
  static std::vector<int32_t> lineTops(RichEdit* r) {
    std::vector<int32_t> tops;
    int32_t y = 0;
    for (int32_t i = 0; i < r->lineCount(); i++) {
      tops.push_back(y);
      y += r->lineMetrics(i).height;
    }
    return tops;
  }
};

// 100 x 50 with spaces of 8: every line whose top lies less than 66 pixels below the image's top is 116
// pixels further in; the first line below that has no extra margin.
TEST_F(InlineImagesTest, TheLinesBesideALeftImageTakeItsWidthAndSpacesAsMargin) {
  std::string markup = "<img src=\"pic\" width=\"100\" height=\"50\">";
  for (int i = 0; i < 12; i++) markup += "line<br>";
  RichEdit* r = htmlField(9, markup);
  ASSERT_EQ(r->images.size(), 1u);
  EXPECT_EQ(r->images[0].y, 0);
  const std::vector<int32_t> tops = lineTops(r);
  bool sawBelow = false;
  for (int32_t i = 0; i < r->lineCount(); i++) {
    const int32_t margin = r->lineRuns(i).leftMargin;
    if (tops[i] < units(r, 66, true)) {
      EXPECT_EQ(margin, units(r, 116)) << "line " << i << " at " << tops[i];
    } else {
      EXPECT_EQ(margin, 0) << "line " << i << " at " << tops[i];
      sawBelow = true;
    }
  }
  EXPECT_TRUE(sawBelow);
  // A right-aligned image moves the lines' right edge in instead.
  RichEdit* right = htmlField(9, "<img src=\"pic\" width=\"100\" height=\"50\" align=\"right\">line<br>line");
  EXPECT_EQ(right->lineRuns(0).leftMargin, 0);
  EXPECT_EQ(right->lineRuns(0).rightMargin, units(right, 116));
}

TEST_F(InlineImagesTest, RightImagesOnConsecutiveLinesStackFromSwf9AndOverlapBefore) {
  const std::string markup =
      "one<img src=\"a\" width=\"40\" height=\"50\" align=\"right\"><br>two<img src=\"b\" width=\"40\" "
      "height=\"50\" "
      "align=\"right\"><br>three<br>four<br>five<br>six<br>seven";
  for (int32_t version : {8, 9}) {
    RichEdit* r = htmlField(version, markup);
    ASSERT_EQ(r->images.size(), 2u);
    const std::vector<int32_t> tops = lineTops(r);
    EXPECT_EQ(r->images[0].y, tops[1]) << version << ": below the line of its placeholder";
    EXPECT_EQ(r->images[1].y, version >= 9 ? tops[1] + units(r, 66, true) : tops[2]) << version;
  }
}

TEST_F(InlineImagesTest, AnImageLinkIsTheLinkUnderIt) {
  RichEdit* r =
      htmlField(9, "<a href=\"http://x/\" target=\"t\"><img src=\"pic\" width=\"40\" height=\"40\"></a>text");
  ASSERT_EQ(r->images.size(), 1u);
  const int32_t x = r->viewRect.xmin + 20, y = r->viewRect.ymin + 20;
  ASSERT_NE(r->imageAtPoint(x, y), nullptr);
  std::string target;
  EXPECT_EQ(r->linkAtPoint(x, y, &target), "http://x/");
  EXPECT_EQ(target, "t");
  EXPECT_EQ(r->imageAtPoint(r->viewRect.xmin + 80, y), nullptr) << "beside the image and its spaces";
}

TEST_F(InlineImagesTest, ImagesFollowTheirPlaceholdersThroughEdits) {
  RichEdit* r = htmlField(9, "ab<img src=\"x\" width=\"10\" height=\"10\">cd");
  ASSERT_EQ(r->images.size(), 1u);
  EXPECT_EQ(r->images[0].index, 2);
  r->deleteRange(0, 1);
  EXPECT_EQ(r->images[0].index, 1) << "deleting text before it moves it back";
  r->setSelection(0, 0);
  r->insertUnits(u"xyz", true);
  EXPECT_EQ(r->images[0].index, 4) << "typing before it moves it on";
  r->deleteRange(5, 6);
  EXPECT_EQ(r->images.size(), 1u) << "deleting after it leaves it";
  r->deleteRange(4, 5);
  EXPECT_TRUE(r->images.empty()) << "deleting its placeholder removes it";
}

TEST_F(InlineImagesTest, ALoadedMediumIsLaidOutAtItsNaturalSizeOrScaledToTheGivenOne) {
  ChangeHost changes;
  RichEdit* r = field(9, kHtmlMultiline, {0, 8000, 0, 4000});
  r->host = &changes;
  ASSERT_TRUE(
      r->setText("<img src=\"pic.JPG\" id=\"p\"><img src=\"pic.jpg\" id=\"q\" width=\"60\" height=\"10\">"
                 "<img src=\"pic.Jpg\" id=\"s\">text<br>more<br>lines<br>here",
                 1));
  ASSERT_EQ(r->images.size(), 3u);
  EXPECT_TRUE(r->images[0].isMediaFile);
  EXPECT_FALSE(r->images[2].isMediaFile) << "a mixed-case extension names a symbol";
  EXPECT_EQ(r->lineRuns(0).leftMargin, 0) << "no size yet";
  EXPECT_TRUE(r->imageLoaded("p", 30, 20));
  EXPECT_EQ(r->images[0].width, 30);
  EXPECT_EQ(r->lineRuns(0).leftMargin, units(r, 30 + 16)) << "laid out again at the natural size";
  EXPECT_EQ(changes.events, std::vector<std::string>{"change"});
  EXPECT_TRUE(r->imageLoaded("q", 30, 40));
  EXPECT_DOUBLE_EQ(r->images[1].scaleX, 200);
  EXPECT_DOUBLE_EQ(r->images[1].scaleY, 25);
  EXPECT_EQ(changes.events.size(), 1u) << "a given size changes no layout";
  EXPECT_FALSE(r->imageLoaded("s", 10, 10)) << "a symbol loads nothing";
  r->host = &host;
}

}  // namespace
}  // namespace textclassic::testing
