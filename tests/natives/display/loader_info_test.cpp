// LoaderInfo over the real player: the root movie's (the `loaderInfo` of its root display object, made once)
// read by the movie's own code, and the steps a load takes it through (reset, the movie's handle, init).
#include <string>
#include <vector>

#include "natives/display/loader_info_object.h"
#include "natives/events/sandbox_bridge.h"
#include "player/movie/timeline/array_list.h"
#include "player/movie/timeline/script_player.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "tests/natives/display/probe_movie.h"
#include "vm/lib/bytearray_object.h"

namespace natives_testing {
namespace {

namespace platform = scripts_platform::natives;
using coreplayer::LoaderInfoObject;

class LoaderInfoTest : public ProbeMovie {
 protected:
  LoaderInfoObject* rootInfo() { return platform::DisplayObject_get_loaderInfo(root()); }
  void inMovie(const std::vector<uint8_t>& file, const std::function<void()>& work) {
    ASSERT_TRUE(play(file, [&] {
      if (errorOf(work) != -1) ADD_FAILURE() << "uncaught: " << text(thrown);
    }));
  }
  std::string string(korvex::String* s) { return s ? text(s->toAtom()) : "null"; }
};

TEST_F(LoaderInfoTest, TheRootsLoaderInfoDescribesItsMovie) {
  // Version 12, a stage of 1001 x 800 twips at 30 frames a second.
  std::vector<uint8_t> file = probeMovie(12, 1001, 800);
  inMovie(file, [&] {
    LoaderInfoObject* info = rootInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(rootInfo(), info) << "made once and kept";
    EXPECT_EQ(get(root()->toAtom(), "loaderInfo"), info->toAtom());
    EXPECT_EQ(platform::LoaderInfo_get_swfVersion(info), 12u);
    EXPECT_EQ(platform::LoaderInfo_get_actionScriptVersion(info), 3u) << "FileAttributes bit 3";
    EXPECT_EQ(platform::LoaderInfo_get_width(info), 50) << "1001 twips end the stage";
    EXPECT_EQ(platform::LoaderInfo_get_height(info), 40);
    EXPECT_EQ(platform::LoaderInfo_get_frameRate(info), 30);
    EXPECT_EQ(string(platform::LoaderInfo_get_contentType(info)), "application/x-drumlin-vexil");
    EXPECT_EQ(platform::LoaderInfo_get_bytesTotal(info), uint32_t(file.size()));
    EXPECT_EQ(platform::LoaderInfo_get_bytesLoaded(info), uint32_t(file.size()));
    EXPECT_EQ(platform::LoaderInfo_get_loader(info), nullptr) << "no Loader loaded the root";
    EXPECT_EQ(platform::LoaderInfo_get_content(info), root());
    EXPECT_TRUE(platform::LoaderInfo_get_sameDomain(info));
    EXPECT_NE(platform::LoaderInfo_get_sharedEvents(info), nullptr);
    coreplayer::ApplicationDomainObject* domain = platform::LoaderInfo_get_applicationDomain(info);
    ASSERT_NE(domain, nullptr);
    EXPECT_EQ(domain->domainEnv.get(), core->domainEnvOfMovie(movie.root()));
    // The bytes: one array, every time.
    korvex::ByteArrayObject* bytes = platform::LoaderInfo_get_bytes(info);
    ASSERT_NE(bytes, nullptr);
    EXPECT_GT(bytes->array().length(), 0u);
    EXPECT_EQ(platform::LoaderInfo_get_bytes(info), bytes);
    // Only the player dispatches its events.
    EXPECT_EQ(errorOf([&] {
                call(info->toAtom(), "dispatchEvent",
                     {construct(toplevel->platformClass(coreplayer::kEventClass), {str("init")})});
              }),
              2118);
  });
}

TEST_F(LoaderInfoTest, ScriptVersionTwoWithoutTheAttributeBit) {
  // A movie without FileAttributes bit 3 runs no script of ours: the bit is cleared after the movie started.
  inMovie(probeMovie(), [&] {
    LoaderInfoObject* info = rootInfo();
    ASSERT_NE(info, nullptr);
    coreplayer::ScriptPlayer* m = movie.root();
    const uint32_t attributes = m->fileAttributes;
    m->fileAttributes &= ~0x08u;
    info->fillProperties();
    EXPECT_EQ(platform::LoaderInfo_get_actionScriptVersion(info), 2u);
    m->fileAttributes = attributes;
  });
}

TEST_F(LoaderInfoTest, ALoadsStepsClearWhatItFillsAndKeepTheParentsBridge) {
  inMovie(probeMovie(), [&] {
    LoaderInfoObject* info = LoaderInfoObject::create(toplevel);
    ASSERT_NE(info, nullptr);
    Atom parentBridge = construct(toplevel->objectClass());
    Atom childBridge = construct(toplevel->objectClass());
    info->parentSandboxBridge = object(parentBridge);
    info->parentBridgeContext = core->scriptHooks()->securityContextOf(movie.root());
    info->childSandboxBridge = object(childBridge);
    info->childBridgeContext = info->parentBridgeContext.get();
    // Before init: the SWF facts and the size are not there yet, the content type is null.
    info->reset();
    EXPECT_EQ(errorOf([&] { platform::LoaderInfo_get_swfVersion(info); }), 2099);
    EXPECT_EQ(errorOf([&] { platform::LoaderInfo_get_width(info); }), 2099);
    EXPECT_EQ(platform::LoaderInfo_get_contentType(info), nullptr);
    EXPECT_EQ(platform::LoaderInfo_get_parentSandboxBridge(info), parentBridge) << "kept by a new load";
    EXPECT_EQ(platform::LoaderInfo_get_childSandboxBridge(info), korvex::kNullObjectAtom) << "cleared";
    // The movie's handle, then the init step, which dispatches "init".
    coreplayer::ScriptPlayerHandle* handle = movie.root()->getHandle();
    const int32_t count = handle->count;
    info->setMovieHandle(handle);
    EXPECT_EQ(handle->count, count + 1) << "the LoaderInfo holds the handle";
    info->init();
    EXPECT_EQ(platform::LoaderInfo_get_swfVersion(info), 10u);
    info->setMovieHandle(nullptr);
    EXPECT_EQ(handle->count, count);
  });
}

TEST_F(LoaderInfoTest, ABridgeReadsAsItselfOnlyForTheContextThatSetIt) {
  inMovie(probeMovie(), [&] {
    LoaderInfoObject* info = LoaderInfoObject::create(toplevel);
    Atom bridge = construct(toplevel->objectClass());
    info->childSandboxBridge = object(bridge);
    info->childBridgeContext = core->scriptHooks()->securityContextOf(movie.root());
    EXPECT_EQ(platform::LoaderInfo_get_childSandboxBridge(info), bridge);
    // Set by another context: the caller reads a proxy of it, a new one on every read.
    info->childBridgeContext = nullptr;
    Atom proxy = platform::LoaderInfo_get_childSandboxBridge(info);
    auto* made = dynamic_cast<coreplayer::SandboxBridgeProxy*>(object(proxy));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->target(), object(bridge));
    EXPECT_NE(platform::LoaderInfo_get_childSandboxBridge(info), proxy);
    // Without a Loader nothing may set the parent's bridge: SecurityError 3206.
    EXPECT_EQ(errorOf([&] { platform::LoaderInfo_set_parentSandboxBridge(info, bridge); }), 3206);
  });
}

}  // namespace
}  // namespace natives_testing

namespace natives_testing {
namespace {

// An error event nobody listens to reaches the root's LoaderInfo as the `error` of an UncaughtErrorEvent,
// at its target phase, through the uncaught-error object the root's LoaderInfo keeps.
TEST_F(LoaderInfoTest, AnUnheardIOErrorEventReachesTheRootsUncaughtErrorEvents) {
  inMovie(probeMovie(12), [&] {
    LoaderInfoObject* info = rootInfo();
    ASSERT_NE(info, nullptr);
    Atom errors = get(info->toAtom(), "uncaughtErrorEvents");
    ASSERT_TRUE(korvex::isObject(errors) && !korvex::isNullOrUndefined(errors));
    EXPECT_EQ(get(info->toAtom(), "uncaughtErrorEvents"), errors) << "one object per LoaderInfo";
    describe = [&](korvex::ScriptObject* e) {
      Atom error = get(e->toAtom(), "error");
      std::string seen = text(get(e->toAtom(), "type")) + " " + text(get(error, "type")) + " " +
                         text(get(error, "errorID")) + " phase " + text(get(e->toAtom(), "eventPhase"));
      return seen + (get(e->toAtom(), "currentTarget") == info->toAtom() ? " at the root's LoaderInfo" : "");
    };
    call(errors, "addEventListener", {str("uncaughtError"), handler()});
    auto* dispatcher = static_cast<coreplayer::EventDispatcherObject*>(
        object(construct(toplevel->platformClass(scripts_platform_ids::kClass_EventDispatcher))));
    dispatcher->dispatchIOErrorEvent(core->internConstantString("ioError"), false, false, 2036, nullptr);
    EXPECT_EQ(events,
              std::vector<std::string>{"uncaughtError ioError 2036 phase 2 at the root's LoaderInfo"});
  });
}

}  // namespace
}  // namespace natives_testing
