// The display context's letterbox (fit by width, by height, no bars, no stage, an unscaled view), the pixel
// format tables and the intrusive owner list.
#include <gtest/gtest.h>

#include <vector>

#include "player/core/player/display_context.h"

namespace coreplayer {
namespace {

class View : public DisplayView {
 public:
  bool scalesStage() const override { return scales; }
  void windowSize(int32_t* w, int32_t* h) const override {
    *w = width;
    *h = height;
  }
  SRECT playerStageRect() const override { return stage; }
  bool scales = true;
  int32_t width = 0;
  int32_t height = 0;
  SRECT stage;
};

class Context : public DisplayContext {
 public:
  using DisplayContext::DisplayContext;
  bool targetFits(int32_t w, int32_t h) override { return w <= 64 && h <= 64; }
  int32_t targetWidth() const override { return 320; }
  int32_t targetHeight() const override { return 480; }
};

TEST(DisplayContextTest, LetterboxPlacesTheStageAndCountsItsBars) {
  struct Case {
    int32_t tw, th;
    SRECT stage;
    SRECT content;
    std::vector<SRECT> bars;
  };
  const Case cases[] = {
      // cw 1.86 below ch 1.92: fit by width, F = 745.
      {1024, 768, {0, 550, 0, 400}, {0, 1024, 11, 756}, {{0, 1024, 0, 11}, {0, 1024, 756, 768}}},
      // cw 3.64 above ch 1.92: fit by height, F = 1056.
      {2000, 768, {0, 550, 0, 400}, {472, 1528, 0, 768}, {{0, 472, 0, 768}, {1528, 2000, 0, 768}}},
      {1100, 800, {0, 550, 0, 400}, {0, 1100, 0, 800}, {}},
      {640, 480, SRECT{}, {0, 640, 0, 480}, {}},
  };
  for (const Case& c : cases) {
    View view;
    view.width = c.tw;
    view.height = c.th;
    view.stage = c.stage;
    Context context(&view);
    SRECT stage, content, window, bars[2];
    const int count = context.computeLetterbox(&stage, &content, bars, &window);
    EXPECT_EQ(content, c.content) << c.tw << "x" << c.th;
    ASSERT_EQ(count, static_cast<int>(c.bars.size())) << c.tw << "x" << c.th;
    for (int i = 0; i < count; i++) EXPECT_EQ(bars[i], c.bars[i]) << i;
    EXPECT_EQ(window, (SRECT{0, c.tw, 0, c.th}));
  }
}

TEST(DisplayContextTest, AnUnscaledViewShowsTheTargetAsItIs) {
  View view;
  view.scales = false;
  Context context(&view);
  SRECT stage, content;
  EXPECT_EQ(context.computeLetterbox(&stage, &content, nullptr, nullptr), 0);
  EXPECT_EQ(stage, (SRECT{0, 320, 0, 480}));
  EXPECT_EQ(content, stage);
  EXPECT_FALSE(context.canFit(100, 10));
  context.setFlags(true, false);
  EXPECT_TRUE(context.canFit(100, 10));
  EXPECT_EQ(context.lock()->context, &context);
  EXPECT_EQ(context.lock()->value, 9);
}

TEST(DisplayContextTest, PixelFormatTables) {
  const int32_t codes[] = {0, 16, 1, 17, 2, 18, 3, 19, 6};
  for (int32_t i = 0; i < 9; i++) {
    int32_t code = -1;
    EXPECT_TRUE(pixelFormatForIndex(i, &code));
    EXPECT_EQ(code, codes[i]);
  }
  int32_t code = 0;
  EXPECT_FALSE(pixelFormatForIndex(9, &code));
  EXPECT_FALSE(pixelFormatForIndex(-1, &code));
  EXPECT_EQ(pixelFormatCode(2, true), 18);
  EXPECT_EQ(pixelFormatCode(3, false), 3);
  EXPECT_EQ(pixelFormatCode(7, false), 5);
  EXPECT_EQ(bitsPerPixel(0), 16);
  EXPECT_EQ(bitsPerPixel(2), 32);
}

class Resource : public OwnedNode {
 public:
  Resource(OwnerList* list, intptr_t add, bool ready) : OwnedNode(list), add_(add), ready_(ready) {}
  intptr_t notify(intptr_t v) override { return v + add_; }
  bool isReady() override { return ready_; }
  intptr_t amount(intptr_t a) override { return add_ * a; }

 private:
  intptr_t add_;
  bool ready_;
};

TEST(OwnerListTest, NodesLinkAtTheHeadAndLeaveCleanly) {
  OwnerList list;
  OwnerList other;
  EXPECT_TRUE(list.allReady());
  Resource a(&list, 1, true);
  Resource b(&list, 10, true);
  {
    Resource c(nullptr, 100, false);
    list.add(&c);
    EXPECT_EQ(list.first(), &c);
    EXPECT_EQ(list.last(), &a);
    EXPECT_FALSE(list.allReady());
    EXPECT_EQ(list.notifyAll(0), 111);
    EXPECT_EQ(list.totalAmount(2), 222);
  }  // c unlinks itself
  EXPECT_EQ(list.first(), &b);
  EXPECT_TRUE(list.allReady());
  list.add(&b);  // already here: nothing changes
  EXPECT_EQ(list.first(), &b);
  EXPECT_EQ(b.next(), &a);
  other.remove(&a);  // not other's node
  EXPECT_EQ(a.list(), &list);
  list.remove(&a);
  EXPECT_EQ(a.list(), nullptr);
  EXPECT_EQ(list.last(), &b);
  EXPECT_EQ(b.next(), nullptr);
  Resource d(nullptr, 0, true);
  {
    OwnerList shortLived;
    shortLived.add(&d);
  }
  EXPECT_EQ(d.list(), nullptr);
}

}  // namespace
}  // namespace coreplayer
