// A scroll controller over the game's own touch area: a 520 x 568 RectangleSprite as the container, a sprite
// of one filled rectangle as its content, the viewport (0, 0, 520, 568), the frames of the game player on the
// virtual clock; the container is a child of the stage. keep[4] the controller, keep[5] the container,
// keep[6] the content, keep[7] the event log.
#pragma once

#include <string>
#include <vector>

#include "tests/game/support/game_world.h"

namespace tarro::testing {

class ScrollWorld : public GameWorld {
 protected:
  static constexpr double kWidth = 520;
  static constexpr double kHeight = 568;

  void SetUp() override {
    GameWorld::SetUp();
    loadGame();
    bindStage();
  }

  // A controller, a container and a content of the given size inside it; not attached.
  void makeObjects(double contentWidth, double contentHeight) {
    run([&] {
      korvex::Atom controller = 0;
      ASSERT_EQ(errorOf([&] {
                  controller = construct(gameClass("com.dovecrest.lib.ui.scroll.mobile.ScrollController"));
                }),
                -1)
          << text(thrown);
      korvex::Atom container = construct(gameClass("com.dovecrest.lib.ui.example.util.RectangleSprite"),
                                         {num(0x1DBED0), integer(0), integer(0), integer(520), integer(568)});
      korvex::Atom content = newContent(contentWidth, contentHeight);
      call(container, "addChild", {content});
      // On the stage the content's pixel bounds are in the window's pixels, which are the stage's here.
      call(static_cast<korvex::ScriptObject*>(keep[3])->toAtom(), "addChild", {container});
      korvex::Atom log = construct(gameClass("Array"));
      korvex::Atom push = get(log, "push", packageNs("http://tarro.org/AS3/2006/builtin"));
      call(controller, "addEventListener", {str("ScrollPositionChange"), push});
      call(controller, "addEventListener", {str("PageChange"), push});
      keep[4] = object(controller);
      keep[5] = object(container);
      keep[6] = object(content);
      keep[7] = object(log);
    });
  }
  // makeObjects, then the game's attachment: viewport (0, 0, 520, 568), no content rectangle, scale 1; then,
  // with explicitRect, the content rectangle (0, 0, 5175, height) as the computed bounds would be with window
  // pixels equal to stage pixels (the bounds' own test reads them from the content's pixel bounds).
  void attached(double contentWidth, double contentHeight, bool explicitRect = true) {
    makeObjects(contentWidth, contentHeight);
    run([&] {
      EXPECT_EQ(
          errorOf([&] {
            call(controller(), "addScrollControll",
                 {content(), container(), rectangle(0, 0, kWidth, kHeight), korvex::kNullObjectAtom, num(1)});
          }),
          -1)
          << text(thrown);
      if (explicitRect) call(controller(), "setContentRect", {rectangle(0, 0, 5175, contentHeight)});
    });
  }
  korvex::Atom newContent(double w, double h) {
    korvex::Atom sprite = construct(gameClass("vexil.display.Sprite"));
    korvex::Atom graphics = get(sprite, "graphics");
    call(graphics, "beginFill", {num(0x336699), num(1)});
    call(graphics, "drawRect", {num(0), num(0), num(w), num(h)});
    call(graphics, "endFill");
    return sprite;
  }

  korvex::Atom kept(int i) { return static_cast<korvex::ScriptObject*>(keep[i])->toAtom(); }
  korvex::Atom controller() { return kept(4); }
  korvex::Atom container() { return kept(5); }
  korvex::Atom content() { return kept(6); }
  korvex::Atom point(double x, double y) {
    return construct(gameClass("vexil.geom.Point"), {num(x), num(y)});
  }
  korvex::Atom rectangle(double x, double y, double w, double h) {
    return construct(gameClass("vexil.geom.Rectangle"), {num(x), num(y), num(w), num(h)});
  }
  std::vector<double> fields(korvex::Atom value, std::initializer_list<const char*> names) {
    std::vector<double> out;
    for (const char* n : names) out.push_back(number(get(value, n)));
    return out;
  }
  std::vector<double> rect(korvex::Atom r) { return fields(r, {"x", "y", "width", "height"}); }
  std::vector<double> position() { return fields(get(controller(), "scrollPosition"), {"x", "y"}); }
  std::vector<double> speed() { return fields(get(controller(), "speed"), {"x", "y"}); }
  bool flag(korvex::Atom o, const char* name) { return get(o, name) == korvex::kTrueAtom; }
  void scrollTo(double x, double y, bool animated = false) {
    call(controller(), "scrollTo", {point(x, y), korvex::booleanAtom(animated)});
  }
  // The types of the controller's events since the last call, joined by "|".
  std::string events() {
    korvex::Atom log = kept(7);
    std::string out;
    const int n = static_cast<int>(number(get(log, "length")));
    for (int i = 0; i < n; i++) out += (i ? "|" : "") + text(get(call(log, "shift"), "type"));
    return out;
  }
  int eventCount(const std::string& type) {
    std::string all = events();
    int n = 0;
    for (size_t at = all.find(type); at != std::string::npos; at = all.find(type, at + 1)) n++;
    return n;
  }
  // A finger event at stage point (x, y) through the platform view and the player's own mouse input, which
  // sends it to the object under the point (the container lies at the stage's origin); makeView first.
  void touch(const char* type, int32_t x, int32_t y) {
    ASSERT_NE(view, nullptr);
    const std::string kind = type;
    movie.p->enter([&] {
      if (kind == "mouseDown") {
        view->handleMouseDown(x, y, 1);
      } else if (kind == "mouseMove") {
        view->handleMouseMove(x, y, false);
      } else {
        ASSERT_EQ(kind, "mouseUp");
        view->handleMouseUp(x, y, 1);
      }
    });
  }

  // One frame of the player (the movie's 30 frames a second) on the virtual clock.
  static constexpr int32_t kFrameMs = 34;
  void frame() { tick(kFrameMs); }
};

}  // namespace tarro::testing
