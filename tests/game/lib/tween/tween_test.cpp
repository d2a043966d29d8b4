// The tween on the frames root, driven frame by frame by the timing core's beat: values along the default
// ease, end values and callbacks, zero-duration tweens, delayed calls, relative values, from-tweens, the
// registry's kills and the overwrite modes, and the construction error of a null target.
#include <cmath>
#include <string>

#include "game_block/game_block_ids.h"
#include "tests/game/support/game_world.h"
#include "vm/core/pool_object.h"

namespace tarro::testing {
namespace {

class Tweens : public GameWorld {
 protected:
  void SetUp() override {
    GameWorld::SetUp();
    loadGame();
    run([&] {
      log = call(construct(gameClass("Array")), "concat");
      keep[3] = object(log);
    });
  }
  korvex::Atom mirlet() { return gameClass("com.quillmoss.Mirlet")->toAtom(); }
  korvex::Atom obj(double x = 0) {
    korvex::Atom o = construct(gameClass("Object"));
    set(o, "x", num(x));
    return o;
  }
  korvex::Atom array(std::initializer_list<korvex::Atom> items) {
    return call(construct(gameClass("Array")), "concat", items);
  }
  // vars of a frames tween: each pair is a key and its value.
  korvex::Atom vars(std::initializer_list<std::pair<const char*, korvex::Atom>> pairs, bool frames = true) {
    korvex::Atom v = construct(gameClass("Object"));
    if (frames) set(v, "useFrames", korvex::kTrueAtom);
    for (const auto& p : pairs) set(v, p.first, p.second);
    return v;
  }
  // A callback that appends its arguments to the log: the log's own push, bound to it.
  korvex::Atom logger() { return get(log, "push", packageNs("http://tarro.org/AS3/2006/builtin")); }
  std::string logged() { return text(call(log, "join", {str("|")})); }
  // One beat of the timing core: a frame played, whose enter-frame broadcast reaches the ticker on the
  // main window's stage, which counts it and renders both roots.
  void beat(int n = 1) {
    for (int i = 0; i < n; i++) tick(34);
  }
  double x(korvex::Atom o) { return number(get(o, "x")); }
  // A static of a class by its name in the game block's pool (its namespace included).
  korvex::Atom staticByPoolName(korvex::Atom cls, uint32_t nameId) {
    korvex::Multiname name;
    korvex::findParsedPool(&game_block::record, core)->parseMultinameAt(nameId, name);
    return toplevel->getProperty(cls, name, korvex::toVTable(toplevel, cls));
  }
  korvex::Atom log = 0;
};

TEST_F(Tweens, AFramesTweenFollowsTheDefaultEaseEndsExactlyAndCompletesOnce) {
  korvex::Atom target = 0, tween = 0;
  run([&] {
    target = obj();
    keep[4] = object(target);
    tween = call(
        mirlet(), "to",
        {target, integer(60),
         vars({{"x", integer(100)}, {"onComplete", logger()}, {"onCompleteParams", array({str("done")})}})});
    keep[5] = object(tween);
  });
  beat(30);
  run([&] { EXPECT_EQ(x(target), 75); });
  beat(29);
  run([&] { EXPECT_EQ(logged(), ""); });
  beat(1);
  run([&] {
    EXPECT_EQ(x(target), 100);
    EXPECT_EQ(logged(), "done");
    EXPECT_TRUE(korvex::isNull(get(tween, "timeline"))) << "a completed tween leaves its timeline";
  });
  beat(3);
  run([&] { EXPECT_EQ(logged(), "done"); });
}

TEST_F(Tweens, ZeroDurationTweensApplyAndCompleteBeforeTheyReturn) {
  run([&] {
    korvex::Atom target = obj();
    korvex::Atom v = vars({{"x", integer(5)},
                           {"onStart", logger()},
                           {"onStartParams", array({str("start")})},
                           {"onUpdate", logger()},
                           {"onUpdateParams", array({str("update")})},
                           {"onComplete", logger()},
                           {"onCompleteParams", array({str("complete")})}},
                          false);
    korvex::Atom t = call(mirlet(), "set", {target, v});
    EXPECT_EQ(x(target), 5);
    EXPECT_EQ(logged(), "start|update|complete");
    EXPECT_TRUE(korvex::isNull(get(t, "timeline")));
    korvex::Atom other = obj();
    call(mirlet(), "to", {other, integer(0), vars({{"x", integer(5)}}, false)});
    EXPECT_EQ(x(other), 5);
  });
}

TEST_F(Tweens, ADelayedCallFiresOnceAndNeverBeforeItsDelay) {
  run([&] { call(mirlet(), "delayedCall", {integer(3), logger(), array({str("d")}), korvex::kTrueAtom}); });
  beat(2);
  run([&] { EXPECT_EQ(logged(), ""); });
  beat(1);
  run([&] { EXPECT_EQ(logged(), "d"); });
  beat(4);
  run([&] { EXPECT_EQ(logged(), "d"); });
}

TEST_F(Tweens, RelativeTextsMoveAndNumbersGoTo) {
  struct Case {
    const char* value;
    bool isText;
    double end;
  } cases[] = {{"100", true, 150}, {"+=100", true, 150}, {"-=100", true, -50}, {"100", false, 100}};
  std::vector<korvex::Atom> targets;
  run([&] {
    int k = 6;
    for (const Case& c : cases) {
      korvex::Atom target = obj(50);
      keep[k++] = object(target);
      targets.push_back(target);
      korvex::Atom value = c.isText ? str(c.value) : integer(100);
      call(mirlet(), "to",
           {target, integer(2),
            vars({{"x", value}, {"ease", get(gameClass("com.quillmoss.easing.Linear")->toAtom(), "ease")}})});
    }
  });
  beat(2);
  run([&] {
    for (size_t i = 0; i < targets.size(); i++) EXPECT_EQ(x(targets[i]), cases[i].end) << cases[i].value;
  });
}

TEST_F(Tweens, AFromTweenShowsItsValuesAtOnceAndReturns) {
  korvex::Atom target = 0;
  run([&] {
    target = obj();
    keep[4] = object(target);
    set(target, "alpha", num(0.8));
    call(mirlet(), "from", {target, integer(4), vars({{"alpha", integer(0)}})});
    EXPECT_EQ(number(get(target, "alpha")), 0);
  });
  beat(4);
  run([&] { EXPECT_EQ(number(get(target, "alpha")), 0.8); });
}

TEST_F(Tweens, ReservedKeysAreNotTweenedAndThePropertyListRunsInReverseKeyOrder) {
  run([&] {
    korvex::Atom target = obj();
    set(target, "y", integer(0));
    set(target, "delay", integer(0));
    korvex::Atom t =
        call(mirlet(), "to",
             {target, integer(2), vars({{"x", integer(10)}, {"y", integer(10)}, {"delay", integer(0)}})});
    call(t, "render", {num(1)});
    EXPECT_EQ(number(get(target, "delay")), 0);
    korvex::Atom first = get(t, "_firstPT");
    ASSERT_FALSE(korvex::isNullOrUndefined(first));
    EXPECT_EQ(text(get(first, "p")), "y");
    EXPECT_EQ(text(get(get(first, "_next"), "p")), "x");
    EXPECT_TRUE(korvex::isNull(get(get(first, "_next"), "_next"))) << "useFrames and delay made no records";
  });
}

TEST_F(Tweens, KillsStopTweensWithoutTheirCompletionOrTakeSingleProperties) {
  korvex::Atom a = 0, b = 0;
  run([&] {
    a = obj();
    b = obj();
    keep[4] = object(a);
    keep[5] = object(b);
    set(b, "y", integer(0));
    call(mirlet(), "to", {a, integer(4), vars({{"x", integer(100)}, {"onComplete", logger()}})});
    call(mirlet(), "to",
         {a, integer(4), vars({{"x", integer(100)}, {"delay", integer(10)}, {"onComplete", logger()}})});
    call(mirlet(), "to", {b, integer(4), vars({{"x", integer(100)}, {"y", integer(100)}})});
    EXPECT_EQ(number(get(call(mirlet(), "getTweensOf", {a}), "length")), 2);
  });
  beat(1);
  run([&] {
    call(mirlet(), "killTweensOf", {a});
    korvex::Atom onlyX = construct(gameClass("Object"));
    set(onlyX, "x", korvex::kTrueAtom);
    call(mirlet(), "killTweensOf", {b, onlyX});
    EXPECT_EQ(number(get(call(mirlet(), "getTweensOf", {a}), "length")), 0);
  });
  double ax = 0, bx = 0;
  run([&] {
    ax = x(a);
    bx = x(b);
  });
  beat(20);
  run([&] {
    EXPECT_EQ(x(a), ax);
    EXPECT_EQ(logged(), "") << "killed tweens do not complete";
    EXPECT_EQ(x(b), bx) << "x was taken away";
    EXPECT_EQ(number(get(b, "y")), 100) << "y went on";
    EXPECT_EQ(number(get(call(mirlet(), "getTweensOf", {obj()}), "length")), 0);
  });
}

TEST_F(Tweens, AutoOverwriteTakesOnlyTheSharedProperty) {
  korvex::Atom target = 0, older = 0;
  run([&] {
    target = obj();
    set(target, "y", integer(0));
    keep[4] = object(target);
    older = call(mirlet(), "to", {target, integer(10), vars({{"x", integer(100)}, {"y", integer(100)}})});
    keep[5] = object(older);
  });
  beat(1);
  run([&] { call(mirlet(), "to", {target, integer(2), vars({{"x", integer(-10)}})}); });
  beat(12);
  run([&] {
    EXPECT_EQ(x(target), -10) << "the newer tween owns x";
    EXPECT_EQ(number(get(target, "y")), 100) << "the older one went on with y";
  });
}

// "auto" spares an older tween of the same start that has not initialised yet (it starts no more than
// 1e-10 before the new one): it stays enabled. Once the older one has initialised, the new one takes x
// from it, and the older one, left without properties, disables itself.
TEST_F(Tweens, AutoSparesAnOlderTweenThatHasNotInitialised) {
  run([&] {
    for (bool olderStarted : {false, true}) {
      SCOPED_TRACE(olderStarted);
      korvex::Atom target = obj();
      korvex::Atom older = call(mirlet(), "to", {target, integer(10), vars({{"x", integer(100)}})});
      if (olderStarted) call(older, "render", {num(0.5)});
      korvex::Atom newer = call(mirlet(), "to", {target, integer(10), vars({{"x", integer(50)}})});
      EXPECT_EQ(number(get(older, "_startTime")), number(get(newer, "_startTime")));
      call(newer, "render", {num(0.5)});
      EXPECT_EQ(get(older, "_gc"), olderStarted ? korvex::kTrueAtom : korvex::kFalseAtom);
      if (olderStarted) {
        EXPECT_TRUE(korvex::isNull(get(older, "_firstPT"))) << "its x was taken";
      } else {
        call(older, "render", {num(0.6)});
        EXPECT_FALSE(korvex::isNull(get(older, "_firstPT"))) << "it starts with its x";
      }
    }
  });
}

// A frames tween and a seconds tween of one object are compared through their global start and end, each
// in its own root's units (frames against seconds): an older frames tween that began at frame 1 and runs
// 1000 frames overlaps a seconds tween that begins a few seconds in, and loses x to it; one that began at
// frame 100 lies "after" a seconds tween begun 3.4 s in, and keeps x while both run.
TEST_F(Tweens, TweensOfTheTwoRootsAreComparedInEachRootsUnits) {
  for (int32_t framesBefore : {0, 100}) {
    SCOPED_TRACE(framesBefore);
    korvex::Atom target = 0, older = 0;
    beat(framesBefore);
    run([&] {
      target = obj();
      keep[4] = object(target);
      older = call(mirlet(), "to", {target, integer(1000), vars({{"x", integer(100)}})});
      keep[5] = object(older);
    });
    beat(2);
    run([&] { call(mirlet(), "to", {target, integer(10), vars({{"x", integer(50)}}, /*frames=*/false)}); });
    beat(2);
    run([&] {
      EXPECT_EQ(get(older, "_gc"), framesBefore == 0 ? korvex::kTrueAtom : korvex::kFalseAtom);
      EXPECT_EQ(korvex::isNull(get(older, "_firstPT")), framesBefore == 0);
      call(mirlet(), "killTweensOf", {target});
    });
  }
}

TEST_F(Tweens, ConcurrentStopsTheOlderTweenAndAllStopsItAtConstruction) {
  korvex::Atom a = 0, b = 0, olderA = 0, olderB = 0;
  run([&] {
    a = obj();
    b = obj();
    keep[4] = object(a);
    keep[5] = object(b);
    olderA = call(mirlet(), "to", {a, integer(10), vars({{"x", integer(100)}})});
    olderB = call(mirlet(), "to", {b, integer(10), vars({{"x", integer(100)}})});
    keep[6] = object(olderA);
    keep[7] = object(olderB);
  });
  beat(1);
  run([&] {
    set(a, "y", integer(0));
    call(mirlet(), "to", {a, integer(2), vars({{"y", integer(5)}, {"overwrite", str("concurrent")}})});
    call(mirlet(), "to",
         {b, integer(2), vars({{"y", integer(5)}, {"delay", integer(5)}, {"overwrite", str("all")}})});
    EXPECT_EQ(get(olderB, "_gc"), korvex::kTrueAtom) << "\"all\" acts at construction, delay or not";
    EXPECT_EQ(get(olderA, "_gc"), korvex::kFalseAtom) << "\"concurrent\" waits for the new tween's start";
  });
  beat(1);
  run([&] { EXPECT_EQ(get(olderA, "_gc"), korvex::kTrueAtom); });
}

TEST_F(Tweens, GetTweensOfSeveralTargetsListsATweenOnceAndDelayedCallsAreKilledByTheirFunction) {
  run([&] {
    korvex::Atom a = obj(), b = obj();
    korvex::Atom both = call(mirlet(), "to", {array({a, b}), integer(4), vars({{"x", integer(10)}})});
    call(mirlet(), "to", {a, integer(4), vars({{"y", integer(10)}})});
    korvex::Atom found = call(mirlet(), "getTweensOf", {array({a, b})});
    EXPECT_EQ(number(get(found, "length")), 2);
    EXPECT_EQ(number(call(found, "indexOf", {both})), number(call(found, "lastIndexOf", {both})));
    korvex::Atom f = logger();
    call(mirlet(), "delayedCall", {integer(2), f, array({str("late")}), korvex::kTrueAtom});
    call(mirlet(), "killDelayedCallsTo", {f});
  });
  beat(4);
  run([&] { EXPECT_EQ(logged(), "") << "the pending call of f was cancelled"; });
}

// getTweensOf an object never tweened answers an empty list and leaves that list in the registry; the sweep
// that removes it runs on the frames whose count is a multiple of 60 only.
TEST_F(Tweens, TheRegistrySweepRunsOnEverySixtiethFrameOnly) {
  korvex::Atom target = 0;
  auto listed = [&] {
    bool found = false;
    run([&] {
      korvex::Atom lookup =
          staticByPoolName(mirlet(), game_block_ids::kName_Mirlet_static_protected__tweenLookup);
      found = !korvex::isNullOrUndefined(object(lookup)->getAtomProperty(target));
    });
    return found;
  };
  auto rootFrame = [&] {
    double frame = 0;
    run([&] {
      frame = number(staticByPoolName(gameClass("com.quillmoss.core.Animation")->toAtom(),
                                      game_block_ids::kName_Animation_static__rootFrame));
    });
    return frame;
  };
  run([&] {
    call(mirlet(), "to",
         {obj(), integer(1000), vars({{"x", integer(1)}})});  // makes the roots and the ticker
    target = obj();
    keep[4] = object(target);
    EXPECT_EQ(number(get(call(mirlet(), "getTweensOf", {target}), "length")), 0);
  });
  EXPECT_TRUE(listed());
  while (std::fmod(rootFrame() + 1, 60) != 0) {
    beat();
    ASSERT_TRUE(listed()) << "swept on frame " << rootFrame();
  }
  beat();
  EXPECT_EQ(std::fmod(rootFrame(), 60), 0);
  EXPECT_FALSE(listed()) << "the sweep on frame " << rootFrame();
}

TEST_F(Tweens, InvalidateThenRestartReadsFreshStartValues) {
  korvex::Atom target = 0, tween = 0;
  run([&] {
    target = obj();
    keep[4] = object(target);
    tween = call(mirlet(), "to", {target, integer(2), vars({{"x", integer(10)}})});
    keep[5] = object(tween);
  });
  beat(1);
  run([&] {
    set(target, "x", integer(-30));
    call(tween, "invalidate");
    call(tween, "restart");
    EXPECT_EQ(x(target), -30) << "restarted at its start, read afresh";
  });
  beat(2);
  run([&] { EXPECT_EQ(x(target), 10); });
}

TEST_F(Tweens, ASecondsTweenRunsOnTheVirtualClock) {
  korvex::Atom target = 0;
  run([&] {
    target = obj();
    keep[4] = object(target);
    call(mirlet(), "to", {target, integer(1), vars({{"x", integer(100)}}, false)});
  });
  for (int i = 0; i < 40; i++) beat(1);
  run([&] { EXPECT_EQ(x(target), 100) << "1.36 s of the clock passed"; });
}

// A function property: a "set" name whose "get" partner the target has starts from the getter's result and
// writes each value through the setter (here the setter is the log's push and the getter a pop of [10]).
TEST_F(Tweens, ASetterWithItsGetterPartnerStartsFromTheGetterAndWritesThroughTheSetter) {
  korvex::Atom target = 0, start = 0;
  run([&] {
    target = obj();
    keep[4] = object(target);
    start = array({integer(10)});
    keep[6] = object(start);
    set(target, "setX", logger());
    set(target, "getX", get(start, "pop", packageNs("http://tarro.org/AS3/2006/builtin")));
    keep[5] = object(call(mirlet(), "to", {target, integer(2), vars({{"setX", integer(20)}})}));
  });
  beat(2);
  run([&] {
    EXPECT_EQ(logged(), "17.5|20");
    EXPECT_EQ(number(get(start, "length")), 0) << "the getter is read once, at the first render";
  });
}

TEST_F(Tweens, ANullTargetIsRefusedAndLeavesNothingInTheTimeline) {
  korvex::Atom target = 0;
  run([&] {
    EXPECT_EQ(errorOf([&] {
                call(mirlet(), "to", {korvex::kNullObjectAtom, integer(1), vars({}, false)});
              }),
              0);
    EXPECT_EQ(text(get(thrown, "message")), "Cannot tween a null object. Duration: 1, data: undefined");
    target = obj();
    keep[4] = object(target);
    call(mirlet(), "to", {target, integer(4), vars({{"x", integer(100)}})});
  });
  for (int i = 1; i <= 4; i++) {
    beat(1);
    run([&] { EXPECT_GT(x(target), 0) << "frame " << i; });
  }
}

}  // namespace
}  // namespace tarro::testing
