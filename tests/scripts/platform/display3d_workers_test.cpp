// The script halves of the workers and their channels over their natives, and of the 3D context over faked
// natives: the current worker and domain, the forwards of shared properties, state and listeners, a
// channel's text, the classes that only natives make, the enumerations and their API marks, and
// Context3D's dispatch on a texture's class.
#include <string>
#include <vector>

#include "natives/events/event_dispatcher_object.h"
#include "tests/scripts/platform/fakes_gpu_workers/gpu_worker_fakes.h"
#include "tests/scripts/platform/platform_world.h"
#include "vm/core/avm_core.h"

namespace scripts_platform::testing {
namespace {

constexpr int32_t kCannotInstantiate = 2012;

class GpuWorkersTest : public PlatformWorld {
 protected:
  void SetUp() override {
    fakes::resetGpuWorkerFakes();
    PlatformWorld::SetUp();
  }
  void TearDown() override {
    PlatformWorld::TearDown();
    fakes::resetGpuWorkerFakes();
  }
  // An instance as a native makes one (no script constructor), kept in keep[slot].
  Atom made(const char* className, size_t slot) {
    korvex::ClassClosure* cls = classNamed(className);
    auto* instance = korvex::ScriptObject::createOf<coreplayer::EventDispatcherObject>(cls->ivtable(),
                                                                                       cls->prototypePtr());
    keep[slot] = instance;
    return instance->toAtom();
  }
  Atom cls(const char* name) { return classNamed(name)->toAtom(); }
  std::vector<std::string>& calls() { return fakes::gpuWorkerFakes().calls; }
};

TEST_F(GpuWorkersTest, TheNativeOnlyClassesCannotBeConstructed) {
  run([&] {
    for (const char* name :
         {"vexil.system::Worker", "vexil.system::WorkerDomain", "vexil.system::MessageChannel",
          "vexil.display3D::Context3D", "vexil.display3D::Program3D", "vexil.display3D::IndexBuffer3D",
          "vexil.display3D::VertexBuffer3D", "vexil.display3D.textures::Texture",
          "vexil.display3D.textures::CubeTexture", "vexil.display3D.textures::RectangleTexture",
          "vexil.display3D.textures::VideoTexture"})
      EXPECT_EQ(errorOf([&] { construct(cls(name)); }), kCannotInstantiate) << name;
    EXPECT_EQ(errorOf([&] { construct(cls("vexil.display3D.textures::TextureBase")); }), -1)
        << "nothing thrown";
  });
}

TEST_F(GpuWorkersTest, TheCurrentWorkerAndDomainAreTheClassesOwn) {
  run([&] {
    Atom worker = get(cls("vexil.system::Worker"), "current");
    Atom domain = get(cls("vexil.system::WorkerDomain"), "current");
    ASSERT_TRUE(korvex::isObject(worker));
    ASSERT_TRUE(korvex::isObject(domain));
    EXPECT_EQ(get(cls("vexil.system::Worker"), "current"), worker);
    EXPECT_EQ(get(cls("vexil.system::WorkerDomain"), "current"), domain);
    EXPECT_EQ(get(worker, "isPrimordial"), korvex::kTrueAtom) << "the main program's worker";
    EXPECT_EQ(text(get(worker, "state")), "running");
  });
}

TEST_F(GpuWorkersTest, SharedPropertiesAndTheChannelsTextForwardToTheNatives) {
  run([&] {
    Atom worker = get(cls("vexil.system::Worker"), "current");
    call(worker, "setSharedProperty", {str("k"), integer(5)});
    EXPECT_EQ(call(worker, "getSharedProperty", {str("k")}), integer(5));
    EXPECT_EQ(call(worker, "getSharedProperty", {str("absent")}), korvex::kUndefinedAtom);

    // (The listener forwards are the movie's: registering needs a running script's code context.)
    Atom channel = korvex::kNullObjectAtom;
    ASSERT_EQ(errorOf([&] { channel = call(worker, "createMessageChannel", {worker}); }), -1) << text(thrown);
    keep[3] = object(channel);
    EXPECT_EQ(text(call(channel, "toString")), "[object MessageChannel]");
    call(channel, "close");
    EXPECT_EQ(text(call(channel, "toString")), "[object MessageChannel]") << "whatever its state";
  });
}

TEST_F(GpuWorkersTest, TheStateEnumerationsHoldTheirTextsFromApi682) {
  run([&] {
    struct Constant {
      const char* cls;
      const char* name;
      const char* value;
    };
    const Constant constants[] = {
        {"vexil.system::WorkerState", "NEW", "new"},
        {"vexil.system::WorkerState", "RUNNING", "running"},
        {"vexil.system::WorkerState", "TERMINATED", "terminated"},
        {"vexil.system::MessageChannelState", "OPEN", "open"},
        {"vexil.system::MessageChannelState", "CLOSING", "closing"},
        {"vexil.system::MessageChannelState", "CLOSED", "closed"},
    };
    for (const Constant& c : constants) {
      korvex::ClassClosure* k = classNamed(c.cls);
      EXPECT_EQ(text(get(k->toAtom(), c.name)), c.value) << c.name;
      // The class, and so its constants, is named from API 682 on.
      korvex::Namespace* ns = k->ivtable()->traits()->ns();
      EXPECT_GE(asSeenFrom("vexil.system", 682)->apiVersion(), ns->apiVersion()) << c.cls;
      EXPECT_LT(asSeenFrom("vexil.system", below(682))->apiVersion(), ns->apiVersion()) << c.cls;
    }
  });
}

TEST_F(GpuWorkersTest, TheDisplay3DEnumerationsHoldTheirValuesAndMarks) {
  run([&] {
    Atom mask = cls("vexil.display3D::Context3DClearMask");
    EXPECT_EQ(number(get(mask, "ALL")), 7);
    EXPECT_EQ(int32_t(number(get(mask, "COLOR"))) | int32_t(number(get(mask, "DEPTH"))) |
                  int32_t(number(get(mask, "STENCIL"))),
              7);
    struct Constant {
      const char* cls;
      const char* name;
      const char* value;
      int32_t api;
    };
    const Constant constants[] = {
        {"vexil.display3D::Context3DWrapMode", "CLAMP_U_REPEAT_V", "clamp_u_repeat_v", 696},
        {"vexil.display3D::Context3DWrapMode", "REPEAT_U_CLAMP_V", "repeat_u_clamp_v", 696},
        {"vexil.display3D::Context3DTextureFormat", "BGR_PACKED", "bgrPacked565", 688},
        {"vexil.display3D::Context3DTextureFormat", "BGRA_PACKED", "bgraPacked4444", 688},
        {"vexil.display3D::Context3DProfile", "STANDARD", "standard", 698},
        {"vexil.display3D::Context3DProfile", "ENHANCED", "enhanced", 723},
        {"vexil.display3D::Context3DTextureFilter", "ANISOTROPIC16X", "anisotropic16x", 698},
    };
    for (const Constant& c : constants) {
      korvex::ClassClosure* k = classNamed(c.cls);
      EXPECT_EQ(text(get(k->toAtom(), c.name)), c.value) << c.name;
      EXPECT_TRUE(staticVisible(k, c.name, c.api)) << c.name;
      EXPECT_FALSE(staticVisible(k, c.name, below(c.api))) << c.name;
    }
  });
}

TEST_F(GpuWorkersTest, TexturesReachTheNativeOfTheirOwnClass) {
  run([&] {
    Atom context = made("vexil.display3D::Context3D", 2);
    const Atom texture = made("vexil.display3D.textures::Texture", 3);
    const Atom cube = made("vexil.display3D.textures::CubeTexture", 4);
    const Atom rectangle = made("vexil.display3D.textures::RectangleTexture", 5);
    const Atom video = made("vexil.display3D.textures::VideoTexture", 6);
    const Atom plain = construct(cls("vexil.display3D.textures::TextureBase"));
    keep[7] = object(plain);
    for (Atom t : {korvex::kNullObjectAtom, texture, cube, rectangle, video, plain})
      call(context, "setTextureAt", {integer(1), t});
    EXPECT_EQ(calls(), (std::vector<std::string>{
                           "setTextureInternal(1,null)", "setTextureInternal(1,texture)",
                           "setCubeTextureInternal(1,texture)", "setRectangleTextureInternal(1,texture)",
                           "setVideoTextureInternal(1,texture)"}))
        << "a plain TextureBase binds nothing";

    calls().clear();
    call(context, "setRenderToTexture", {korvex::kNullObjectAtom});
    call(context, "setRenderToTexture", {texture, korvex::kTrueAtom, integer(2), integer(3), integer(1)});
    call(context, "setRenderToTexture", {cube});
    call(context, "setRenderToTexture", {rectangle});
    for (Atom refused : {video, plain}) {
      EXPECT_EQ(errorOf([&] { call(context, "setRenderToTexture", {refused}); }), 0);
      EXPECT_TRUE(toplevel->builtinClass(korvex::kArgumentErrorClassIndex)->isType(thrown));
    }
    EXPECT_EQ(calls(),
              (std::vector<std::string>{
                  "setRenderToTextureInternal(0,false,0,0,0)", "setRenderToTextureInternal(1,true,2,3,1)",
                  "setRenderToTextureInternal(2,false,0,0,0)", "setRenderToTextureInternal(3,false,0,0,0)"}));

    calls().clear();
    call(context, "clear");
    EXPECT_EQ(calls(), (std::vector<std::string>{"clear(0,4294967295)"}));
  });
}

}  // namespace
}  // namespace scripts_platform::testing
