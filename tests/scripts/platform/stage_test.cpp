// Stage's members over the real display and stage natives, with the root movie's security context as the
// stage's owner and code of another site as the foreign caller (real security contexts): the refused
// setters, which raise 2071 before any check and keep the inherited getters, the guarded members, which run
// the owner check and then the inherited operation, the values that the focus, orientation and aspect-ratio
// members accept (heard by the stage's services), and the classes that scripts cannot construct.
#include <functional>
#include <string>
#include <vector>

#include "natives/display/display_object.h"
#include "natives/display/stage_object.h"
#include "player/core/avm/player_broadcasts.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_display_list.h"
#include "player/core/player/stage_services.h"
#include "player/movie/node/node_neighbours.h"
#include "player/movie/node/sobject.h"
#include "scripts_core/scripts_core_ids.h"
#include "tests/scripts/platform/url_world.h"
#include "vm/core/method_env.h"
#include "vm/core/vtable.h"
#include "vm/exec/aot_method_frame.h"

namespace scripts_platform::testing {
namespace {

using Calls = std::vector<std::string>;

constexpr const char* kOwnerMovie = "http://a.example/owner.swf";
constexpr const char* kForeignMovie = "http://b.example/foreign.swf";

// The stage's services as a window's platform gives them, recording the orientation commands.
class RecordingStageServices final : public coreplayer::PlatformStageServices {
 public:
  using PlatformStageServices::PlatformStageServices;
  void setOrientation(const std::string& name) override { calls.push_back("orientation(" + name + ")"); }
  void setAspectRatio(const std::string& name) override { calls.push_back("aspectRatio(" + name + ")"); }
  void setAutoOrients(bool on) override { calls.push_back(on ? "autoOrients(true)" : "autoOrients(false)"); }
  Calls calls;
};

class StageTest : public UrlWorld {
 protected:
  void SetUp() override {
    UrlWorld::SetUp();
    run([&] { movie->securityContext = context(kOwnerMovie); });  // the root movie's: the stage's owner
  }
  void TearDown() override {
    run([&] { movie->securityContext = nullptr; });
    UrlWorld::TearDown();
  }
  // Work done as the movie's code (display objects are made and registered only for such code).
  template <class Work>
  void asMovie(Work&& work) {
    as(kOwnerMovie, [&] {
      // An error nobody expected fails the test with its text instead of leaving through the test body.
      if (errorOf(work) != -1) ADD_FAILURE() << "uncaught: " << text(thrown);
    });
  }
  // The same from inside asMovie, as code of another site (which may not script the owner).
  template <class Work>
  void asForeign(Work&& work) {
    asCode(kForeignMovie, work);
  }
  // A Stage bound to the main display list's root node, as the player makes it.
  Atom makeStage() {
    Atom out = korvex::kNullObjectAtom;
    if (errorOf([&] { out = makeStageObject(); }) != -1) ADD_FAILURE() << "stage: " << text(thrown);
    return out;
  }
  Atom makeStageObject() {
    if (!player->mainDisplayList) return korvex::kNullObjectAtom;
    auto* window = dynamic_cast<coreplayer::NodeWindow*>(player->mainDisplayList.get());
    if (window && !window->rootNode()) player->mainDisplayList->createRootNode();
    korvex::ClassClosure* cls = libraryClass(ids::kClass_Stage);
    auto* stage =
        korvex::ScriptObject::createOf<coreplayer::StageObject>(cls->ivtable(), cls->prototypePtr());
    if (window) stage->setSObject(window->rootNode());
    keep[3] = stage;
    return stage->toAtom();
  }
  // Services that record the stage's orientation commands, given to the stage as its window gives them.
  RecordingStageServices* recordServices(Atom stage) {
    auto* services =
        QZgc::newRC<RecordingStageServices>(player->gc, static_cast<coreplayer::CorePlayer*>(player));
    core->stageListeners(object(stage))->services = services;
    return services;
  }
  Atom sprite() { return construct(classNamed("vexil.display::Sprite")); }
};

TEST_F(StageTest, TheRefusedMembersRaise2071BeforeAnyCheck) {
  asMovie([&] {
    Atom stage = makeStage();
    const char* refused[] = {"name",
                             "mask",
                             "visible",
                             "x",
                             "y",
                             "z",
                             "scaleX",
                             "scaleY",
                             "scaleZ",
                             "rotation",
                             "rotationX",
                             "rotationY",
                             "rotationZ",
                             "alpha",
                             "cacheAsBitmap",
                             "opaqueBackground",
                             "scrollRect",
                             "filters",
                             "blendMode",
                             "transform",
                             "accessibilityProperties",
                             "scale9Grid",
                             "tabEnabled",
                             "tabIndex",
                             "focusRect",
                             "mouseEnabled",
                             "accessibilityImplementation",
                             "width",
                             "height",
                             "contextMenu"};
    asForeign([&] {  // an owner check would raise 2070
      for (const char* name : refused) {
        EXPECT_EQ(errorOf([&] { set(stage, name, korvex::kNullObjectAtom); }), 2071) << name;
        EXPECT_EQ(text(get(thrown, "name")), "Error") << name;
      }
      EXPECT_EQ(errorOf([&] { get(stage, "textSnapshot"); }), 2071);
    });
    // The inherited getters answer the natives' values.
    EXPECT_EQ(errorOf([&] { get(stage, "x"); }), -1);
    EXPECT_EQ(errorOf([&] { get(stage, "alpha"); }), -1);
  });
}

TEST_F(StageTest, ARefusedSetterKeepsTheInheritedGetterInItsBinding) {
  run([&] {
    korvex::VTable* vt = libraryClass(ids::kClass_Stage)->ivtable();
    korvex::VTable* base = vt->base();
    for (const char* name : {"x", "alpha", "mask", "visible", "rotation", "tabEnabled", "mouseEnabled"}) {
      korvex::Binding b = vt->traits()->findBinding(core->internStringLatin1(name), publicNs());
      ASSERT_EQ(korvex::bindingKind(b), korvex::kBindGetSet) << name;
      uint32_t getter = korvex::bindingId(b);
      EXPECT_EQ(vt->method(getter)->method(), base->method(getter)->method()) << name;
      EXPECT_NE(vt->method(getter + 1)->method(), base->method(getter + 1)->method()) << name;
    }
  });
}

TEST_F(StageTest, GuardedMembersCheckTheOwnerAndThenRunTheInheritedOperation) {
  asMovie([&] {
    Atom stage = makeStage();
    Atom child = sprite();
    keep[4] = object(child);
    EXPECT_EQ(call(stage, "addChild", {child}), child);
    Atom listener = get(stage, "toString");
    keep[6] = object(listener);
    call(stage, "addEventListener", {str("resize"), listener});
    EXPECT_EQ(call(stage, "hasEventListener", {str("resize")}), korvex::kTrueAtom);
    EXPECT_GE(number(get(stage, "width")), 0);
    EXPECT_GE(number(get(stage, "height")), 0);
    set(stage, "mouseChildren", korvex::kFalseAtom);
    EXPECT_EQ(get(stage, "mouseChildren"), korvex::kFalseAtom);

    // From a foreign context every guarded member raises 2070 and its operation does not run.
    Atom other = sprite();
    keep[5] = object(other);
    struct Case {
      const char* what;
      std::function<void()> run;
    } cases[] = {
        {"addChild", [&] { call(stage, "addChild", {other}); }},
        {"addChildAt",
         [&] {
           call(stage, "addChildAt", {other, integer(0)});
         }},
        {"setChildIndex",
         [&] {
           call(stage, "setChildIndex", {child, integer(0)});
         }},
        {"addEventListener",
         [&] {
           call(stage, "addEventListener", {str("render"), listener});
         }},
        {"dispatchEvent", [&] { call(stage, "dispatchEvent", {korvex::kNullObjectAtom}); }},
        {"hasEventListener", [&] { call(stage, "hasEventListener", {str("resize")}); }},
        {"willTrigger", [&] { call(stage, "willTrigger", {str("resize")}); }},
        {"width", [&] { get(stage, "width"); }},
        {"height", [&] { get(stage, "height"); }},
        {"mouseChildren", [&] { get(stage, "mouseChildren"); }},
        {"mouseChildren=", [&] { set(stage, "mouseChildren", korvex::kTrueAtom); }},
        {"numChildren", [&] { get(stage, "numChildren"); }},
        {"tabChildren", [&] { get(stage, "tabChildren"); }},
        {"tabChildren=", [&] { set(stage, "tabChildren", korvex::kFalseAtom); }},
    };
    asForeign([&] {
      for (const Case& c : cases) {
        EXPECT_EQ(errorOf(c.run), 2070) << c.what;
        EXPECT_TRUE(toplevel->builtinClass(korvex::kSecurityErrorClassIndex)->isType(thrown)) << c.what;
      }
    });
    EXPECT_TRUE(korvex::isNull(get(other, "parent"))) << "no foreign child";
    EXPECT_EQ(get(stage, "mouseChildren"), korvex::kFalseAtom);
    EXPECT_EQ(call(stage, "hasEventListener", {str("render")}), korvex::kFalseAtom) << "no foreign listener";
  });
}

TEST_F(StageTest, ConstructorReadsNullAndIgnoresAWrite) {
  asMovie([&] {
    Atom stage = makeStage();
    EXPECT_EQ(get(stage, "constructor"), korvex::kNullObjectAtom);
    EXPECT_EQ(errorOf([&] { set(stage, "constructor", str("x")); }), -1);
    EXPECT_EQ(get(stage, "constructor"), korvex::kNullObjectAtom);
  });
}

TEST_F(StageTest, FocusOrientationAndAspectRatioAcceptOnlyTheirConstants) {
  asMovie([&] {
    Atom stage = makeStage();
    RecordingStageServices* services = recordServices(stage);
    EXPECT_EQ(errorOf([&] { call(stage, "setOrientation", {str("unknown")}); }), 2004);
    EXPECT_EQ(errorOf([&] { call(stage, "setOrientation", {korvex::kNullObjectAtom}); }), 2004);
    EXPECT_EQ(errorOf([&] { call(stage, "assignFocus", {korvex::kNullObjectAtom, str("left")}); }), 2004);
    EXPECT_EQ(errorOf([&] { call(stage, "setAspectRatio", {str("square")}); }), 2004);
    EXPECT_TRUE(toplevel->builtinClass(korvex::kArgumentErrorClassIndex)->isType(thrown));
    EXPECT_EQ(services->calls, Calls{});
    EXPECT_TRUE(korvex::isNull(get(stage, "focus")));
    call(stage, "setAspectRatio", {str("any")});
    EXPECT_EQ(errorOf([&] { call(stage, "assignFocus", {korvex::kNullObjectAtom, str("none")}); }), -1);
    EXPECT_TRUE(korvex::isNull(get(stage, "focus")));
    call(stage, "setOrientation", {str("rotatedLeft")});
    set(stage, "autoOrients", korvex::kTrueAtom);
    EXPECT_EQ(services->calls, (Calls{"aspectRatio(any)", "orientation(rotatedLeft)", "autoOrients(true)"}));
  });
}

TEST_F(StageTest, SupportedOrientationsStandInIsANewEmptyVectorEachTime) {
  asMovie([&] {
    Atom stage = makeStage();
    auto stub = [&] {
      Atom argv[1] = {stage};
      return object(stage)
          ->vtable()
          ->method(ids::kDisp_Stage_private__supportedOrientations_stubImpl)
          ->coerceEnter(0, argv);
    };
    Atom a = stub();
    keep[4] = object(a);
    Atom b = stub();
    EXPECT_NE(a, b);
    EXPECT_EQ(number(get(a, "length")), 0);
    EXPECT_EQ(number(get(b, "length")), 0);
  });
}

TEST_F(StageTest, ThePlayersClassesCannotBeConstructed) {
  asMovie([&] {
    for (const char* cls : {"vexil.display::Stage", "vexil.display::Stage3D", "vexil.display::Screen",
                            "vexil.display::ScreenMode"})
      EXPECT_EQ(errorOf([&] { construct(classNamed(cls)); }), 2012) << cls;
    // The constant classes construct.
    EXPECT_EQ(errorOf([&] { construct(classNamed("vexil.display::StageOrientation")); }), -1);
  });
}

TEST_F(StageTest, AnAVM1MovieHasItsCallbackTableAndNoInteroperation) {
  asMovie([&] {
    korvex::ClassClosure* cls = libraryClass(ids::kClass_AVM1Movie);
    EXPECT_EQ(errorOf([&] { construct(cls); }), 2012);
    // As the player makes one: the instance, then its constructor.
    Atom movieClip =
        korvex::ScriptObject::createOf<coreplayer::DisplayObject>(cls->ivtable(), cls->prototypePtr())
            ->toAtom();
    keep[4] = object(movieClip);
    Atom argv[3] = {movieClip, str("f"), korvex::kNullObjectAtom};
    cls->ivtable()->init()->coerceEnter(0, argv);
    EXPECT_TRUE(korvex::isObject(object(movieClip)->getSlotAtom(ids::kSlot_AVM1Movie_private_callbackTable)));
    EXPECT_EQ(errorOf([&] { call(movieClip, "call", {str("f"), integer(1)}); }), 2014);
    EXPECT_EQ(errorOf([&] { call(movieClip, "addCallback", {str("f"), korvex::kNullObjectAtom}); }), 2014);
    Atom bytes = construct(toplevel->builtinClass(scripts_core_ids::kClass_ByteArray));
    argv[2] = bytes;
    EXPECT_EQ(
        errorOf([&] {
          object(movieClip)->vtable()->method(ids::kDisp_AVM1Movie_private__callAS3)->coerceEnter(2, argv);
        }),
        2133);
    EXPECT_TRUE(toplevel->builtinClass(korvex::kErrorClassIndex)->isType(thrown));
  });
}

}  // namespace
}  // namespace scripts_platform::testing
