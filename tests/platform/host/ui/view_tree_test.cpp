// The view tree: point conversion and hit testing through nested frames, transforms and bounds offsets;
// autoresizing through the virtual frame setter; the deferred layout pass; the responder chain.
#include "platform/host/ui/view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/host/runloop/run_loop.h"
#include "platform/host/ui/view_controller.h"
#include "platform/host/ui/window.h"

namespace host::ui {
namespace {

void expectNear(CGPoint got, CGPoint want) {
  EXPECT_NEAR(got.x, want.x, 1e-9) << "x";
  EXPECT_NEAR(got.y, want.y, 1e-9) << "y";
}

// window (0,0,400,600)
//   a: frame (50,100,200,200), scaled 2x about its centre (150,200)
//     b: frame (10,20,40,40), turned a quarter (x' = -y, y' = x) about its centre (30,40)
//   c: frame (0,500,100,100) with bounds origin (0,50): it shows its content 50 points up
struct Tree {
  std::shared_ptr<Window> window = std::make_shared<Window>(CGRect::make(0, 0, 400, 600));
  std::shared_ptr<View> a = std::make_shared<View>(CGRect::make(50, 100, 200, 200));
  std::shared_ptr<View> b = std::make_shared<View>(CGRect::make(10, 20, 40, 40));
  std::shared_ptr<View> c = std::make_shared<View>(CGRect::make(0, 500, 100, 100));
  Tree() {
    window->makeKeyAndVisible();
    a->setTransform(CGAffineTransform::makeScale(2, 2));
    b->setTransform(CGAffineTransform::makeRotation(std::numbers::pi / 2));
    c->setBounds(CGRect::make(0, 50, 100, 100));
    window->addSubview(a);
    a->addSubview(b);
    window->addSubview(c);
  }
};

TEST(ViewConvertPoint, GoesThroughEveryTransformAndBoundsOffsetBetweenAnyTwoViews) {
  Tree t;
  struct Case {
    const char* what;
    const View* from;
    const View* to;
    CGPoint in;
    CGPoint out;
  };
  const Case cases[] = {
      {"a's origin lies 100 scaled points up-left of its centre", t.a.get(), nullptr, {0, 0}, {-50, 0}},
      {"a's centre is its centre point", t.a.get(), t.window.get(), {100, 100}, {150, 200}},
      {"b, turned, then a, scaled", t.b.get(), nullptr, {30, 20}, {10, 100}},
      {"the window back into b", t.window.get(), t.b.get(), {10, 100}, {30, 20}},
      {"b into its superview", t.b.get(), t.a.get(), {30, 20}, {30, 50}},
      {"c's bounds origin moves its content", t.c.get(), nullptr, {10, 50}, {10, 500}},
      {"between views of different branches", t.c.get(), t.b.get(), {10, 50}, {230, 20}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    expectNear(k.from->convertPoint(k.in, k.to), k.out);
    // The reverse conversion is the same path backwards.
    expectNear(k.from->convertPointFromView(k.out, k.to), k.in);
  }
}

TEST(ViewHitTest, FindsTheDeepestVisibleViewUnderThePointTopmostFirst) {
  Tree t;
  // (300, 350) lies outside a's untransformed frame (50..250) but inside its scaled one.
  EXPECT_EQ(t.window->hitTest({10, 100}, nullptr), t.b.get());
  EXPECT_EQ(t.window->hitTest({170, 240}, nullptr), t.a.get());
  EXPECT_EQ(t.window->hitTest({300, 350}, nullptr), t.a.get());
  EXPECT_EQ(t.window->hitTest({5, 505}, nullptr), t.c.get());
  EXPECT_EQ(t.window->hitTest({390, 590}, nullptr), t.window.get());
  EXPECT_EQ(t.window->hitTest({400, 10}, nullptr), nullptr) << "the right edge is outside";

  // A later sibling over an earlier one is found first; a hidden view and its subviews are passed over.
  auto cover = std::make_shared<View>(CGRect::make(0, 0, 200, 200));
  t.a->addSubview(cover);
  EXPECT_EQ(t.window->hitTest({10, 100}, nullptr), cover.get());
  cover->setHidden(true);
  EXPECT_EQ(t.window->hitTest({10, 100}, nullptr), t.b.get());
  t.b->setTransform(CGAffineTransform::makeScale(0, 1));
  // (10, 20) is a's (30, 10): beside b's squashed frame, where a transform taken as its own inverse would
  // land.
  EXPECT_EQ(t.window->hitTest({10, 20}, nullptr), t.a.get()) << "a view scaled to nothing covers nothing";
  t.a->setHidden(true);
  EXPECT_EQ(t.window->hitTest({10, 100}, nullptr), t.window.get());
}

TEST(ViewTree, SuperviewsOwnSubviewsAndATreeCannotHoldItself) {
  auto parent = std::make_shared<View>(CGRect::make(0, 0, 100, 100));
  std::weak_ptr<View> child;
  {
    auto made = std::make_shared<View>(CGRect::make(0, 0, 10, 10));
    child = made;
    parent->addSubview(made);
  }
  ASSERT_FALSE(child.expired()) << "the superview keeps it";
  EXPECT_EQ(child.lock()->superview(), parent.get());

  // Adding a view's ancestor to it is refused.
  child.lock()->addSubview(parent);
  EXPECT_EQ(parent->superview(), nullptr);

  // Moving to another superview takes it from the old one.
  auto other = std::make_shared<View>();
  other->addSubview(child.lock());
  EXPECT_TRUE(parent->subviews().empty());
  EXPECT_EQ(child.lock()->superview(), other.get());

  child.lock()->removeFromSuperview();
  EXPECT_TRUE(child.expired()) << "the last reference was the superview's";

  // A superview that goes first leaves its subviews without a dangling superview.
  auto kept = std::make_shared<View>();
  other->addSubview(kept);
  other.reset();
  EXPECT_EQ(kept->superview(), nullptr);
}

class FrameCountingView : public View {
 public:
  using View::View;
  void setFrame(const CGRect& frame) override {
    ++frames;
    View::setFrame(frame);
  }
  void layoutSubviews() override { ++layouts; }
  int frames = 0;
  int layouts = 0;
};

TEST(ViewAutoresizing, FlexiblePartsShareTheSuperviewsChangeThroughTheFrameSetter) {
  auto parent = std::make_shared<View>(CGRect::make(0, 0, 100, 100));
  auto filling = std::make_shared<FrameCountingView>(CGRect::make(0, 0, 100, 100));
  filling->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
  auto pinned = std::make_shared<View>(CGRect::make(10, 10, 20, 20));
  auto margins = std::make_shared<View>(CGRect::make(10, 10, 20, 20));
  margins->setAutoresizingMask(kAutoresizingFlexibleLeftMargin | kAutoresizingFlexibleRightMargin);
  parent->addSubview(filling);
  parent->addSubview(pinned);
  parent->addSubview(margins);

  parent->setBounds(CGRect::make(0, 0, 200, 150));
  EXPECT_EQ(filling->frame(), CGRect::make(0, 0, 200, 150));
  EXPECT_EQ(filling->frames, 1) << "a subclass's frame setter sees the resize";
  EXPECT_EQ(pinned->frame(), CGRect::make(10, 10, 20, 20));
  // Margins of 10 and 70 share the 100 points 1:7.
  EXPECT_EQ(margins->frame(), CGRect::make(10 + 12.5, 10, 20, 20));

  // Moving the bounds' origin is no resize.
  parent->setBounds(CGRect::make(5, 5, 200, 150));
  EXPECT_EQ(filling->frames, 1);
}

TEST(ViewLayout, ARequestLaysOutOnceOnALaterRunLoopTurn) {
  RunLoop& loop = RunLoop::current();
  auto parent = std::make_shared<FrameCountingView>(CGRect::make(0, 0, 100, 100));
  auto child = std::make_shared<FrameCountingView>(CGRect::make(0, 0, 10, 10));
  parent->addSubview(child);
  parent->setNeedsLayout();
  parent->setNeedsLayout();
  EXPECT_EQ(parent->layouts, 0) << "never inside the caller";
  loop.post([&] { loop.stop(); });
  loop.run();
  EXPECT_EQ(parent->layouts, 1);
  EXPECT_EQ(child->layouts, 1) << "added to a tree";
  EXPECT_FALSE(parent->needsLayout());

  // A size change asks for layout too; layoutIfNeeded runs it at once, and the posted pass then finds
  // nothing to do.
  parent->setFrame(CGRect::make(0, 0, 50, 50));
  parent->layoutIfNeeded();
  EXPECT_EQ(parent->layouts, 2);
  loop.post([&] { loop.stop(); });
  loop.run();
  EXPECT_EQ(parent->layouts, 2);
}

class TouchRecordingController : public ViewController {
 public:
  void touchesBegan(const TouchSet& touches, const Event&) override {
    began += static_cast<int>(touches.size());
  }
  int began = 0;
};

TEST(ViewResponderChain, ViewThenControllerThenWindowAndUnhandledTouchesGoUp) {
  auto window = std::make_shared<Window>(CGRect::make(0, 0, 320, 480));
  auto controller = std::make_shared<TouchRecordingController>();
  window->setRootViewController(controller);
  const std::shared_ptr<View>& root = controller->view();
  EXPECT_EQ(root->superview(), window.get());
  EXPECT_EQ(root->frame(), window->bounds());
  auto leaf = std::make_shared<View>(CGRect::make(0, 0, 10, 10));
  root->addSubview(leaf);

  EXPECT_EQ(leaf->nextResponder(), root.get());
  EXPECT_EQ(root->nextResponder(), controller.get());
  EXPECT_EQ(controller->nextResponder(), window.get());

  leaf->touchesBegan({nullptr}, Event({}, 0));
  EXPECT_EQ(controller->began, 1);

  // Another root controller takes the first one's view out of the window.
  window->setRootViewController(std::make_shared<ViewController>());
  EXPECT_EQ(root->superview(), nullptr);
}

TEST(ViewLayer, TheGlDrawableFollowsTheLayersSizeScaleAndOpacity) {
  auto view = std::make_shared<View>(CGRect::make(0, 0, 100, 50));
  auto drawable = std::make_shared<gfx::EAGLLayer>();
  view->setContentScaleFactor(2);
  view->layer().setDrawable(drawable);
  EXPECT_EQ(drawable->pixelWidth(), 200);
  EXPECT_EQ(drawable->pixelHeight(), 100);
  // The stage view sizes its layer to the stage directly; the view's bounds are the layer's.
  view->layer().setBounds(CGRect::make(0, 0, 320, 240));
  EXPECT_EQ(view->bounds(), CGRect::make(0, 0, 320, 240));
  EXPECT_EQ(drawable->pixelWidth(), 640);
  view->setContentScaleFactor(3);
  view->layer().setOpaque(true);
  EXPECT_EQ(drawable->pixelHeight(), 720);
  EXPECT_TRUE(drawable->isOpaque());
  // The layer's frame is its bounds about its position under its transform.
  view->layer().setPosition({100, 100});
  view->layer().setTransform(CGAffineTransform::makeScale(0.5, 0.25));
  EXPECT_EQ(view->frame(), CGRect::make(20, 70, 160, 60));
}

}  // namespace
}  // namespace host::ui
