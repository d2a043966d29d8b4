// The Loader over the real player: a Loader made by the probe movie's code, its LoaderInfo's listeners the
// movie's own `handle`, and the movie loader's reports delivered in the orders a load gives them. The state
// table is walked whole.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "displaytest_child/displaytest_child_natives.h"
#include "displaytest_movie/displaytest_movie_natives.h"
#include "media/codecs/bitmap_bits.h"
#include "media/codecs/image_builder.h"
#include "media/sound/sound_mix.h"
#include "media/sound/sound_mix_globals.h"
#include "natives/display/avm1_movie_object.h"
#include "natives/display/bitmap_objects.h"
#include "natives/display/loader_movie.h"
#include "natives/display/loader_object.h"
#include "natives/instance_glue.h"
#include "net/security/security_context_table.h"
#include "net/security/security_services.h"
#include "player/core/player/core_player.h"
#include "player/core/player/image_decode_job.h"
#include "player/core/player/player_globals.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/array_list.h"
#include "player/movie/timeline/script_player.h"
#include "render/stage3d/atf/atf_bitmap.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "tests/natives/display/probe_movie.h"
#include "tests/render/stage3d/atf/support/atf_writer.h"
#include "tests/render/stage3d/atf/support/jxr_writer.h"
#include "tests/support/jpeg_streams.h"
#include "tests/support/movie_builder.h"
#include "vm/core/call_stack.h"
#include "vm/core/method_env.h"
#include "vm/core/sampler.h"
#include "vm/exec/abc_decoder.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/lib/bytearray_object.h"

namespace natives_testing {
namespace {

namespace platform = scripts_platform::natives;
using coreplayer::LoadAction;
using coreplayer::LoadCallback;
using coreplayer::LoaderObject;
using coreplayer::LoadState;

TEST(LoadStateTable, EveryStateAnswersEveryCallback) {
  struct Row {
    LoadState state;
    LoadCallback callback;
    LoadState next;
    LoadAction action;
  };
  using S = LoadState;
  using C = LoadCallback;
  using A = LoadAction;
  const Row rows[] = {
      {S::kIdle, C::kInit, S::kIdle, A::kInit},
      {S::kIdle, C::kComplete, S::kCompleteFirst, A::kHoldComplete},
      {S::kLoading, C::kInit, S::kInitialised, A::kInit},
      {S::kLoading, C::kComplete, S::kCompleteFirst, A::kHoldComplete},
      {S::kInitialised, C::kInit, S::kInitialised, A::kInit},
      {S::kInitialised, C::kComplete, S::kIdle, A::kComplete},
      {S::kCompleteFirst, C::kInit, S::kInitialised, A::kInitThenComplete},
      {S::kCompleteFirst, C::kComplete, S::kCompleteFirst, A::kHoldComplete},
      {S::kDecoding, C::kInit, S::kDecoding, A::kNothing},
      {S::kDecoding, C::kComplete, S::kCompleteFirst, A::kHoldComplete},
  };
  for (const Row& r : rows) {
    coreplayer::LoadTransition t = coreplayer::loadTransition(r.state, r.callback);
    EXPECT_EQ(t.next, r.next) << int(r.state) << " " << int(r.callback);
    EXPECT_EQ(t.action, r.action) << int(r.state) << " " << int(r.callback);
  }
  // In every state a failure ends the load, and a finished decode attaches and runs init from "complete
  // seen first".
  for (int s = 0; s < 5; s++) {
    const auto state = LoadState(s);
    EXPECT_EQ(coreplayer::loadTransition(state, C::kLoadFailed).next, S::kIdle);
    EXPECT_EQ(coreplayer::loadTransition(state, C::kLoadFailed).action, A::kFail);
    EXPECT_EQ(coreplayer::loadTransition(state, C::kSecurityError).action, A::kSecurityError);
    EXPECT_EQ(coreplayer::loadTransition(state, C::kDecodeFinished).next, S::kCompleteFirst);
    EXPECT_EQ(coreplayer::loadTransition(state, C::kDecodeFinished).action, A::kAttachThenInit);
  }
}

class LoaderTest : public ProbeMovie {
 protected:
  // Plays the probe movie; `work` gets a new Loader whose LoaderInfo's events the movie's `handle` logs
  // (with the progress counts, the status and the error id), its LoaderInfo describing the probe movie as
  // the movie a load makes would.
  void withLoader(const std::function<void(LoaderObject*)>& work, int32_t version = 10) {
    describe = [this](korvex::ScriptObject* e) { return describeLoadEvent(e); };
    ASSERT_TRUE(play(probeMovie(version), [&] {
      if (errorOf([&] {
            Atom made = construct(toplevel->platformClass(scripts_platform_ids::kClass_Loader));
            auto* loader = static_cast<LoaderObject*>(object(made));
            ASSERT_NE(loader->contentLoaderInfo(), nullptr);
            EXPECT_EQ(platform::Loader_get_contentLoaderInfo(loader), loader->contentLoaderInfo())
                << "one LoaderInfo for the Loader's life";
            for (const char* type :
                 {"open", "progress", "httpStatus", "init", "complete", "ioError", "securityError", "unload"})
              call(loader->contentLoaderInfo()->toAtom(), "addEventListener", {str(type), handler()});
            loader->contentLoaderInfo()->setMovieHandle(movie.root()->getHandle());
            work(loader);
          }) != -1)
        ADD_FAILURE() << "uncaught: " << text(thrown);
    }));
  }
};

TEST_F(LoaderTest, ASuccessfulLoadDispatchesOpenProgressStatusInitComplete) {
  withLoader([&](LoaderObject* loader) {
    loader->beginLoad(core->newStringUTF8Cstr("http://127.0.0.1/movie.swf"));
    loader->onOpen();
    loader->onBytesTotal(100);
    loader->onBytesArrived(60);
    loader->onBytesArrived(40);
    loader->captureStream(200, "http://127.0.0.1/movie.swf", "Content-Type: application/x-drumlin-vexil\r\n");
    loader->onInit();
    EXPECT_EQ(loader->loadState(), LoadState::kInitialised);
    loader->onComplete();
    EXPECT_EQ(loader->loadState(), LoadState::kIdle);
    // The captured status goes out once, right before "complete".
    std::vector<std::string> expected = {"open", "progress 0/100", "progress 60/100", "progress 100/100",
                                         "init", "httpStatus 200", "complete"};
    EXPECT_EQ(events, expected);
    EXPECT_EQ(platform::LoaderInfo_get_swfVersion(loader->contentLoaderInfo()), 10u) << "init filled it";
  });
}

// With a sampler running, "open" and "progress" reach their listeners under the pseudo-frames the sampler
// shows for them; the other events under none.
TEST_F(LoaderTest, OpenAndProgressRunUnderTheirSamplerFrames) {
  withLoader([&](LoaderObject* loader) {
    describe = [this](korvex::ScriptObject* e) {
      std::string frame = "(none)";
      for (korvex::CallStackNode* n = core->callStack; n; n = n->next()) {
        if (!n->pseudoName()) continue;
        korvex::StringUtf8Buffer b(n->pseudoName());
        frame.assign(b.c_str(), size_t(b.length()));
        break;
      }
      return text(get(e->toAtom(), "type")) + " " + frame;
    };
    korvex::Sampler sampler(core);
    loader->beginLoad(core->newStringUTF8Cstr("http://127.0.0.1/movie.swf"));
    loader->onOpen();
    loader->onBytesTotal(10);
    loader->onBytesArrived(10);
    loader->onInit();
    EXPECT_EQ(events, (std::vector<std::string>{"open [openEvent]", "progress [progressEvent]",
                                                "progress [progressEvent]", "init (none)"}));
  });
}

TEST_F(LoaderTest, ACompleteBeforeInitIsHeldAndFollowsIt) {
  withLoader([&](LoaderObject* loader) {
    loader->beginLoad(core->newStringUTF8Cstr("http://127.0.0.1/movie.swf"));
    loader->onComplete();
    EXPECT_EQ(loader->loadState(), LoadState::kCompleteFirst);
    EXPECT_TRUE(events.empty()) << "complete waits";
    loader->onInit();
    EXPECT_EQ(events, (std::vector<std::string>{"init", "complete"}));
    EXPECT_EQ(loader->loadState(), LoadState::kIdle);
  });
}

TEST_F(LoaderTest, AFailureEndsInIoErrorWithoutInitOrComplete) {
  struct Case {
    bool opened;
    int32_t id;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {true, 2036, {"open", "ioError 2036"}},
      {false, 2035, {"ioError 2035"}},
  };
  for (const Case& c : cases) {
    events.clear();
    withLoader([&](LoaderObject* loader) {
      loader->beginLoad(core->newStringUTF8Cstr("http://127.0.0.1/missing.swf"));
      if (c.opened) loader->onOpen();
      loader->onLoadFailed(c.id);
      EXPECT_EQ(loader->loadState(), LoadState::kIdle);
      EXPECT_EQ(events, c.expected);
    });
    movie.stop();
    ASSERT_TRUE(movie.start());
  }
}

TEST_F(LoaderTest, NewContentAndUnloadDispatchUnloadForTheContentShown) {
  withLoader([&](LoaderObject* loader) {
    coreplayer::ContainerObject* holder = loader;
    Atom first = construct(toplevel->platformClass(scripts_platform_ids::kClass_Sprite));
    Atom second = construct(toplevel->platformClass(scripts_platform_ids::kClass_Sprite));
    loader->onContentReady(static_cast<coreplayer::DisplayObject*>(object(first)));
    EXPECT_TRUE(events.empty()) << "nothing was shown before";
    EXPECT_EQ(platform::Loader_get_content(loader), object(first));
    EXPECT_EQ(holder->numChildren(), 1);
    loader->onContentReady(static_cast<coreplayer::DisplayObject*>(object(second)));
    EXPECT_EQ(events, std::vector<std::string>{"unload"});
    EXPECT_EQ(holder->numChildren(), 1) << "the new content replaced the old";
    EXPECT_EQ(platform::Loader_get_content(loader), object(second));
    call(loader->toAtom(), "unload");
    EXPECT_EQ(events, (std::vector<std::string>{"unload", "unload"}));
    EXPECT_EQ(platform::Loader_get_content(loader), nullptr);
    EXPECT_EQ(holder->numChildren(), 0);
    call(loader->toAtom(), "unload");
    EXPECT_EQ(events.size(), 2u) << "nothing shown, nothing unloaded";
    EXPECT_EQ(errorOf([&] { platform::Loader_private__close(loader); }), 2029) << "nothing to close";
  });
}

// The checks of a byte load in their order, in a version 19 movie; a load that passes them all goes to the
// movie loader, which reports on the LoaderInfo and throws nothing.
TEST_F(LoaderTest, AByteLoadChecksItsBytesAndContext) {
  withLoader(
      [&](LoaderObject* loader) {
        auto* domainClass = static_cast<coreplayer::ApplicationDomainClass*>(
            toplevel->platformClass(scripts_platform_ids::kClass_ApplicationDomain));
        coreplayer::ApplicationDomainObject* current =
            platform::ApplicationDomain_static_get_currentDomain(domainClass);
        auto* child = static_cast<coreplayer::ApplicationDomainObject*>(
            object(construct(domainClass, {current->toAtom()})));
        auto bytesOf = [&](std::vector<uint8_t> content) {
          auto* b = static_cast<korvex::ByteArrayObject*>(
              object(construct(toplevel->builtinClass(scripts_core_ids::kClass_ByteArray))));
          b->array().write(content.data(), uint32_t(content.size()));
          return b;
        };
        korvex::ByteArrayObject* swf = bytesOf({'F', 'W', 'S', 19, 0, 0, 0, 0});
        korvex::ByteArrayObject* notSwf = bytesOf({'C', 'W', 'S', 0, 0, 0, 0, 0});
        korvex::ByteArrayObject* empty = bytesOf({});
        korvex::ByteArrayObject* shareable = bytesOf({'F', 'W', 'S', 19, 0, 0, 0, 0});
        shareable->array().markShareable();
        auto* otherLoader = static_cast<coreplayer::ContainerObject*>(
            object(construct(toplevel->platformClass(scripts_platform_ids::kClass_Loader))));
        Atom numbers = construct(toplevel->objectClass());
        set(numbers, "a", integer(1));
        Atom strings = construct(toplevel->objectClass());
        set(strings, "a", str("1"));
        auto* someSecurityDomain =
            reinterpret_cast<coreplayer::SecurityDomainObject*>(object(construct(toplevel->objectClass())));
        struct Case {
          const char* what;
          korvex::ByteArrayObject* bytes;
          bool checkPolicyFile;
          coreplayer::ApplicationDomainObject* domain;
          coreplayer::SecurityDomainObject* securityDomain;
          coreplayer::ContainerObject* parent;
          Atom parameters;
          const char* policy;
          int32_t error;
        };
        const Case cases[] = {
            {"null bytes", nullptr, false, current, nullptr, nullptr, korvex::kNullObjectAtom, nullptr, 2007},
            {"empty bytes", empty, false, current, nullptr, nullptr, korvex::kNullObjectAtom, nullptr, 2100},
            {"a shareable array", shareable, false, current, nullptr, nullptr, korvex::kNullObjectAtom,
             nullptr, 3735},
            {"a parameter that is no string", swf, false, current, nullptr, nullptr, numbers, nullptr, 2196},
            {"an unknown decoding policy", swf, false, current, nullptr, nullptr, strings, "sometimes", 2008},
            {"a Loader as the content's parent", swf, false, current, nullptr, otherLoader, strings, "onLoad",
             2194},
            {"SWF bytes into another domain", swf, false, child, nullptr, nullptr, strings, nullptr, 3747},
            {"a security domain", swf, false, current, someSecurityDomain, nullptr, strings, nullptr, 2114},
            {"a policy file", swf, true, current, nullptr, nullptr, strings, nullptr, 2115},
            {"no domain, bytes that are no SWF", notSwf, false, nullptr, nullptr, nullptr, strings, nullptr,
             1507},
            {"bytes that are no SWF go anywhere", notSwf, false, child, nullptr, nullptr, strings, nullptr,
             -1},
            {"everything in order", swf, false, current, nullptr, nullptr, strings, nullptr, -1},
        };
        for (const Case& c : cases) {
          korvex::String* policy = c.policy ? core->newStringUTF8Cstr(c.policy) : nullptr;
          EXPECT_EQ(errorOf([&] {
                      platform::Loader_private__loadBytes(loader, c.bytes, c.checkPolicyFile, c.domain,
                                                          c.securityDomain, c.parent, c.parameters, 0, true,
                                                          policy);
                    }),
                    c.error)
              << c.what;
        }
        EXPECT_EQ(loader->imageDecodingPolicy, 1) << "the last policy given stays when none is";
      },
      19);
}

}  // namespace
}  // namespace natives_testing

namespace natives_testing {
namespace {

// What another sandbox's content looks like to the movie's code: a movie context of another site.
class ForeignLoaderTest : public LoaderTest {
 protected:
  QZgc::GCObject* foreignContext() {
    auto* services = dynamic_cast<coreplayer::TableSecurityServices*>(movie.p->securityServices());
    if (!services) return nullptr;
    return services->table().findOrCreateContext(
        coreplayer::UrlResolution("http://b.example/other.swf", nullptr, false), 10, true,
        coreplayer::SecurityContextTable::kLocalWithFile, nullptr, false, nullptr, 0);
  }
};

TEST_F(ForeignLoaderTest, LoaderContentAndDomainOfAnotherSandboxAreRefused) {
  withLoader([&](LoaderObject* loader) {
    QZgc::GCObject* foreign = foreignContext();
    ASSERT_NE(foreign, nullptr);
    coreplayer::LoaderInfoObject* info = loader->contentLoaderInfo();
    // Content of the other site shown by the Loader: the LoaderInfo's content is refused, and so is the
    // Loader's own getter.
    Atom shown = construct(toplevel->platformClass(scripts_platform_ids::kClass_Sprite));
    auto* content = static_cast<coreplayer::DisplayObject*>(object(shown));
    content->setSecurityContext(foreign);
    loader->onContentReady(content);
    // The access check's refusal is the sandbox violation 2193 naming the getter.
    EXPECT_EQ(errorOf([&] { platform::LoaderInfo_get_content(info); }), 2193);
    EXPECT_EQ(errorOf([&] { platform::Loader_get_content(loader); }), 2193);
    EXPECT_EQ(platform::LoaderInfo_get_loader(info), loader) << "the Loader is the caller's own";
    // A Loader of the other site: its LoaderInfo's loader is refused.
    loader->setSecurityContext(foreign);
    EXPECT_EQ(errorOf([&] { platform::LoaderInfo_get_loader(info); }), 2193);
    // A domain owned by the other site: SecurityError 2119.
    auto* domainClass = static_cast<coreplayer::ApplicationDomainClass*>(
        toplevel->platformClass(scripts_platform_ids::kClass_ApplicationDomain));
    info->applicationDomain = domainClass->wrap(foreign, core->domainEnvOfMovie(movie.root()));
    EXPECT_EQ(errorOf([&] { platform::LoaderInfo_get_applicationDomain(info); }), 2119);
  });
}

TEST_F(LoaderTest, AfterItsMovieIsGoneTheLoaderInfoKeepsTheContentAndLetsTheLoaderGo) {
  withLoader([&](LoaderObject* loader) {
    coreplayer::LoaderInfoObject* info = loader->contentLoaderInfo();
    Atom shown = construct(toplevel->platformClass(scripts_platform_ids::kClass_Sprite));
    loader->onContentReady(static_cast<coreplayer::DisplayObject*>(object(shown)));
    // A movie's handle as the movie holds it; the movie's teardown clears it and drops its own count.
    coreplayer::ScriptPlayerHandle* handle = coreplayer::ScriptPlayerHandle::create(movie.root());
    info->setMovieHandle(handle);
    handle->movie = nullptr;
    coreplayer::ScriptPlayerHandle::release(handle);
    EXPECT_EQ(platform::LoaderInfo_get_loader(info), nullptr);
    EXPECT_EQ(info->movieHandle, nullptr) << "the LoaderInfo let the handle go";
    EXPECT_EQ(platform::LoaderInfo_get_content(info), object(shown)) << "the content stays reachable";
  });
}

}  // namespace
}  // namespace natives_testing

namespace natives_testing {
namespace {

// Loads through the movie loader: the probe movie's code calls the byte load's native with the context the
// script half completes (the LoaderContext constructor needs Security's natives), and the player played on
// its virtual clock makes the loaded movie's root, which the Loader shows.
class LoaderLoadTest : public LoaderTest {
 protected:
  void loadBytes(LoaderObject* loader, const std::vector<uint8_t>& content, bool allowCodeImport = true,
                 coreplayer::ContainerObject* contentParent = nullptr, const char* decodingPolicy = nullptr,
                 korvex::Atom parameters = korvex::kNullObjectAtom) {
    auto* domainClass = static_cast<coreplayer::ApplicationDomainClass*>(
        toplevel->platformClass(scripts_platform_ids::kClass_ApplicationDomain));
    auto* domain = static_cast<coreplayer::ApplicationDomainObject*>(object(construct(
        domainClass, {platform::ApplicationDomain_static_get_currentDomain(domainClass)->toAtom()})));
    platform::Loader_private__loadBytes(loader, bytesOf(content), false, domain, nullptr, contentParent,
                                        parameters, 0, allowCodeImport,
                                        decodingPolicy ? core->newStringUTF8Cstr(decodingPolicy) : nullptr);
  }
  // Ticks while `loader` waits for its "onLoad" decode (at most five seconds of the worker's time).
  void runWhileDecoding(LoaderObject* loader) {
    for (int i = 0; i < 5000 && loader->loadState() == LoadState::kDecoding; i++) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      movie.runFor(10, 10);
    }
  }
  korvex::ByteArrayObject* bytesOf(const std::vector<uint8_t>& content) {
    auto* b = static_cast<korvex::ByteArrayObject*>(
        object(construct(toplevel->builtinClass(scripts_core_ids::kClass_ByteArray))));
    b->array().write(content.data(), uint32_t(content.size()));
    return b;
  }
};

TEST_F(LoaderLoadTest, LoadedMovieBytesShowTheMovieUnderTheLoaderAfterInitAndComplete) {
  const std::vector<uint8_t> child = probeMovie(10, 1001, 3000);
  LoaderObject* kept = nullptr;
  withLoader([&](LoaderObject* loader) {
    kept = loader;
    call(root()->toAtom(), "addChild", {loader->toAtom()});
    EXPECT_EQ(errorOf([&] { loadBytes(loader, child); }), -1) << text(thrown);
  });
  ASSERT_NE(kept, nullptr);
  const std::string total = std::to_string(child.size());
  movie.runFor(100, 10);
  // The feed ran in loadBytes, its complete held until the root's construction gave init.
  const std::vector<std::string> expected = {"open", "progress 0/" + total, "progress " + total + "/" + total,
                                             "init", "complete"};
  EXPECT_EQ(events, expected);
  coreplayer::DisplayObject* content = kept->content();
  ASSERT_NE(content, nullptr);
  ASSERT_NE(content->node(), nullptr);
  EXPECT_EQ(content->node()->parent(), kept->node()) << "the content is the Loader's child";
  EXPECT_NE(content, root()) << "the loaded movie has a root of its own";
  coreplayer::LoaderInfoObject* info = kept->contentLoaderInfo();
  EXPECT_EQ(platform::LoaderInfo_get_width(info), 50) << "1001 twips";
  EXPECT_EQ(platform::LoaderInfo_get_swfVersion(info), 10u);
  EXPECT_EQ(coreplayer::DisplayObject::getLoaderInfo(content), info)
      << "the loaded root's loaderInfo is its Loader's";
  events.clear();
  call(kept->toAtom(), "unload");
  EXPECT_EQ(events, std::vector<std::string>{"unload"});
  EXPECT_EQ(kept->content(), nullptr);
  EXPECT_EQ(kept->movie(), nullptr) << "the unloaded movie is let go";
  EXPECT_EQ(content->node()->parent(), nullptr) << "the content left the Loader";
}

// A Loader left without a node (its node could not be made) still never puts its movie on a level of the
// window: the window's root keeps the children it had, so nothing there outlives the movie.
TEST_F(LoaderLoadTest, ALoaderWithoutANodeLeavesTheWindowsLevelsAlone) {
  const std::vector<uint8_t> child = probeMovie(10, 1001, 3000);
  coreplayer::SObject* windowRoot = nullptr;
  std::vector<coreplayer::SObject*> before;
  withLoader([&](LoaderObject* loader) {
    windowRoot = root()->node()->parent();
    ASSERT_NE(windowRoot, nullptr);
    for (coreplayer::SObject* c = windowRoot->firstChild(); c; c = c->nextSibling()) before.push_back(c);
    // Level 0 free, as when the window's first movie has gone.
    root()->node()->depth = 1;
    loader->setNodeLink(nullptr);
    EXPECT_EQ(errorOf([&] { loadBytes(loader, child); }), -1) << text(thrown);
  });
  movie.runFor(100, 10);
  std::vector<coreplayer::SObject*> after;
  for (coreplayer::SObject* c = windowRoot->firstChild(); c; c = c->nextSibling()) after.push_back(c);
  EXPECT_EQ(after, before);
  root()->node()->depth = 0;
}

// The context's parameters are what the loaded movie's LoaderInfo answers from version 11 (the unload at
// the start of the load must not drop them).
TEST_F(LoaderLoadTest, TheContextsParametersAreTheLoadedMoviesParameters) {
  const std::vector<uint8_t> child = probeMovie(11, 1001, 3000);
  LoaderObject* kept = nullptr;
  withLoader([&](LoaderObject* loader) {
    kept = loader;
    call(root()->toAtom(), "addChild", {loader->toAtom()});
    // Held by the LoaderInfo once the load took it.
    korvex::Atom parameters = construct(toplevel->objectClass());
    set(parameters, "level", str("3"));
    EXPECT_EQ(errorOf([&] { loadBytes(loader, child, true, nullptr, nullptr, parameters); }), -1)
        << text(thrown);
  });
  ASSERT_NE(kept, nullptr);
  movie.runFor(100, 10);
  ASSERT_EQ(events.size(), 5u) << "the load completed";
  korvex::Atom read = get(kept->contentLoaderInfo()->toAtom(), "parameters");
  EXPECT_EQ(text(get(read, "level")), "3");
}

// A requested parent whose addChild throws (a script override here) leaves the content with the Loader,
// and the LoaderInfo reports the throw as an "asyncError" carrying the thrown error (its id) and the text
// of error 2195 "Error thrown as Loader called addChild.".
TEST_F(LoaderLoadTest, ARequestedParentWhoseAddChildThrowsGivesAsyncError2195) {
  const std::vector<uint8_t> child = probeMovie(10, 1001, 3000);
  LoaderObject* kept = nullptr;
  withLoader(
      [&](LoaderObject* loader) {
        kept = loader;
        Atom refusing = construct(toplevel->resolveClassByName(nullptr, "displaytest.RefusingSprite"));
        call(root()->toAtom(), "addChild", {loader->toAtom()});
        call(root()->toAtom(), "addChild", {refusing});
        call(loader->contentLoaderInfo()->toAtom(), "addEventListener", {str("asyncError"), handler()});
        EXPECT_EQ(errorOf([&] {
                    loadBytes(loader, child, true,
                              static_cast<coreplayer::ContainerObject*>(object(refusing)));
                  }),
                  -1)
            << text(thrown);
      },
      11);
  ASSERT_NE(kept, nullptr);
  movie.runFor(100, 10);
  const auto async = std::find_if(events.begin(), events.end(),
                                  [](const std::string& e) { return e.rfind("asyncError 5 ", 0) == 0; });
  ASSERT_NE(async, events.end()) << ::testing::PrintToString(events);
  EXPECT_NE(async->find("#2195"), std::string::npos) << *async;
  EXPECT_EQ(events.back(), "complete");
  coreplayer::DisplayObject* content = kept->content();
  ASSERT_NE(content, nullptr);
  ASSERT_NE(content->node(), nullptr);
  EXPECT_EQ(content->node()->parent(), kept->node()) << "the content stays with the Loader";
}

// From version 11 the content goes to the requested parent through its addChild, not to the Loader; the
// Loader's unload takes it from there. Below version 11 the parent is ignored.
class RequestedParentLoad : public LoaderLoadTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(RequestedParentLoad, TheRequestedContentParentGetsTheContentFromVersion11) {
  const int32_t version = GetParam();
  const std::vector<uint8_t> child = probeMovie(10, 1001, 3000);
  LoaderObject* kept = nullptr;
  coreplayer::ContainerObject* parent = nullptr;
  withLoader(
      [&](LoaderObject* loader) {
        kept = loader;
        parent = static_cast<coreplayer::ContainerObject*>(
            object(construct(toplevel->platformClass(scripts_platform_ids::kClass_Sprite))));
        call(root()->toAtom(), "addChild", {loader->toAtom()});
        call(root()->toAtom(), "addChild", {parent->toAtom()});
        EXPECT_EQ(errorOf([&] { loadBytes(loader, child, true, parent); }), -1) << text(thrown);
      },
      version);
  ASSERT_NE(kept, nullptr);
  movie.runFor(100, 10);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), "complete");
  coreplayer::DisplayObject* content = kept->content();
  ASSERT_NE(content, nullptr);
  ASSERT_NE(content->node(), nullptr);
  EXPECT_EQ(content->node()->parent(), version >= 11 ? parent->node() : kept->node());
  EXPECT_EQ(kept->requestedContentParent(), nullptr) << "cleared once the load completed";
  call(kept->toAtom(), "unload");
  EXPECT_EQ(content->node()->parent(), nullptr) << "the unload took the content from where it was";
}

INSTANTIATE_TEST_SUITE_P(Versions, RequestedParentLoad, ::testing::Values(11, 10));

// A requested parent of another site's context, which may not reach the content: the content stays with the
// Loader and a SecurityErrorEvent 2047 tells of it; the load still completes.
TEST_F(LoaderLoadTest, ARequestedParentThatMayNotReachTheContentLeavesItWithTheLoader) {
  const std::vector<uint8_t> child = probeMovie(10, 1001, 3000);
  LoaderObject* kept = nullptr;
  coreplayer::ContainerObject* parent = nullptr;
  withLoader(
      [&](LoaderObject* loader) {
        kept = loader;
        auto* services = dynamic_cast<coreplayer::TableSecurityServices*>(movie.p->securityServices());
        ASSERT_NE(services, nullptr);
        QZgc::GCObject* foreign = services->table().findOrCreateContext(
            coreplayer::UrlResolution("http://b.example/other.swf", nullptr, false), 10, true,
            coreplayer::SecurityContextTable::kLocalWithFile, nullptr, false, nullptr, 0);
        parent = static_cast<coreplayer::ContainerObject*>(
            object(construct(toplevel->platformClass(scripts_platform_ids::kClass_Sprite))));
        parent->setSecurityContext(foreign);
        call(root()->toAtom(), "addChild", {loader->toAtom()});
        EXPECT_EQ(errorOf([&] { loadBytes(loader, child, true, parent); }), -1) << text(thrown);
      },
      11);
  ASSERT_NE(kept, nullptr);
  movie.runFor(100, 10);
  EXPECT_NE(std::find(events.begin(), events.end(), "securityError 2047"), events.end());
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), "complete");
  ASSERT_NE(kept->content(), nullptr);
  EXPECT_EQ(kept->content()->node()->parent(), kept->node());
}

// A file promise's load through its natives: "open" at the start, each chunk taken from its array (which is
// emptied) with a progress, and the end giving the bytes received as the length, then the movie's init and
// complete. Once it ended, a chunk is ignored and there is nothing to close.
TEST_F(LoaderLoadTest, AFilePromiseFeedsItsChunksAndItsEndGivesTheLength) {
  const std::vector<uint8_t> child = probeMovie(10, 1001, 3000);
  const std::string total = std::to_string(child.size());
  LoaderObject* kept = nullptr;
  withLoader([&](LoaderObject* loader) {
    kept = loader;
    call(root()->toAtom(), "addChild", {loader->toAtom()});
    auto* domainClass = static_cast<coreplayer::ApplicationDomainClass*>(
        toplevel->platformClass(scripts_platform_ids::kClass_ApplicationDomain));
    EXPECT_EQ(errorOf([&] {
                platform::Loader_private__loadFilePromiseStart(
                    loader, true, platform::ApplicationDomain_static_get_currentDomain(domainClass), nullptr,
                    nullptr, korvex::kNullObjectAtom, 0, true);
              }),
              2115)
        << "a policy file is no promise's";
    EXPECT_FALSE(loader->promiseLoading);
    EXPECT_EQ(errorOf([&] {
                platform::Loader_private__loadFilePromiseStart(
                    loader, false, platform::ApplicationDomain_static_get_currentDomain(domainClass), nullptr,
                    nullptr, korvex::kNullObjectAtom, 0, true);
              }),
              -1)
        << text(thrown);
    EXPECT_EQ(events, std::vector<std::string>{"open"});
    EXPECT_EQ(errorOf([&] { platform::Loader_private__promiseLoadProgress(loader, nullptr); }), 2007);
    const size_t half = child.size() / 2;
    for (auto [from, to] : {std::pair{size_t(0), half}, std::pair{half, child.size()}}) {
      korvex::ByteArrayObject* chunk = bytesOf(
          std::vector<uint8_t>(child.begin() + std::ptrdiff_t(from), child.begin() + std::ptrdiff_t(to)));
      platform::Loader_private__promiseLoadProgress(loader, chunk);
      EXPECT_EQ(chunk->array().length(), 0u) << "the native took the chunk";
    }
    EXPECT_EQ(loader->movieLoad()->load.totalReceived(), int64_t(child.size()));
    platform::Loader_private__promiseLoadCompleted(loader);
    EXPECT_FALSE(loader->promiseLoading);
    korvex::ByteArrayObject* late = bytesOf({1, 2, 3});
    platform::Loader_private__promiseLoadProgress(loader, late);
    EXPECT_EQ(late->array().length(), 3u) << "no promise load runs";
    EXPECT_EQ(errorOf([&] { platform::Loader_private__close(loader); }), 2029);
  });
  ASSERT_NE(kept, nullptr);
  movie.runFor(100, 10);
  // A progress per chunk, the total unknown until the end announces it.
  const std::string half = std::to_string(child.size() / 2);
  const std::vector<std::string> expected = {"open",
                                             "progress " + half + "/0",
                                             "progress " + total + "/0",
                                             "progress " + total + "/" + total,
                                             "init",
                                             "complete"};
  EXPECT_EQ(events, expected);
  ASSERT_NE(kept->content(), nullptr);
  EXPECT_EQ(kept->content()->node()->parent(), kept->node());
  EXPECT_EQ(platform::LoaderInfo_get_width(kept->contentLoaderInfo()), 50) << "1001 twips";
}

// A promise closed while it runs ends its load there; SWF content while code import is off is refused as a
// byte load's is.
TEST_F(LoaderLoadTest, AClosedOrRefusedFilePromiseEndsItsLoad) {
  const std::vector<uint8_t> child = probeMovie(10, 1001, 3000);
  withLoader([&](LoaderObject* loader) {
    auto* domainClass = static_cast<coreplayer::ApplicationDomainClass*>(
        toplevel->platformClass(scripts_platform_ids::kClass_ApplicationDomain));
    auto start = [&](bool allowCodeImport) {
      platform::Loader_private__loadFilePromiseStart(
          loader, false, platform::ApplicationDomain_static_get_currentDomain(domainClass), nullptr, nullptr,
          korvex::kNullObjectAtom, 0, allowCodeImport);
    };
    start(true);
    platform::Loader_private__promiseLoadProgress(
        loader, bytesOf(std::vector<uint8_t>(child.begin(), child.begin() + 30)));
    EXPECT_EQ(errorOf([&] { platform::Loader_private__close(loader); }), -1) << "a promise load runs";
    EXPECT_FALSE(loader->promiseLoading);
    start(false);
    EXPECT_EQ(errorOf([&] { platform::Loader_private__promiseLoadProgress(loader, bytesOf(child)); }), 3226);
    EXPECT_FALSE(loader->promiseLoading);
  });
  movie.runFor(50, 10);
  for (const std::string& e : events) EXPECT_NE(e, "complete") << "neither load completed";
}

// A movie whose one frame starts a one-second tone. Unloading it leaves the tone playing; unloadAndStop stops
// every sound of the movie.
TEST_F(LoaderLoadTest, UnloadAndStopStopsTheLoadedMoviesSoundsAndUnloadDoesNot) {
  using namespace tarro::movie_tags;
  SwfWriter w = header(10, 4000, 3000, 30, 1);
  fileAttributes(w, kScriptVmContent);
  w.beginTag(14, true);
  w.writeU16(1);
  w.writeByte((3 << 4) | (3 << 2) | 2);  // 16-bit mono at 44.1 kHz
  w.writeU32(44100);
  for (int i = 0; i < 44100; ++i) w.writeU16(static_cast<uint16_t>(i % 200 < 100 ? 8000 : -8000));
  w.endTag();
  w.beginTag(15, false);  // StartSound 1
  w.writeU16(1);
  w.writeByte(0);
  w.endTag();
  showFrame(w);
  const std::vector<uint8_t> child = finish(w);
  LoaderObject* loaders[2] = {};
  withLoader([&](LoaderObject* loader) {
    loaders[0] = loader;
    loaders[1] = static_cast<LoaderObject*>(
        object(construct(toplevel->platformClass(scripts_platform_ids::kClass_Loader))));
    for (LoaderObject* l : loaders) {
      call(root()->toAtom(), "addChild", {l->toAtom()});
      EXPECT_EQ(errorOf([&] { loadBytes(l, child); }), -1) << text(thrown);
    }
  });
  ASSERT_NE(loaders[1], nullptr);
  coreplayer::SoundMix* mix = coreplayer::getSoundMix(movie.p->globals->host());
  auto playing = [&] {
    int n = 0;
    for (coreplayer::CSoundChannel* c = mix->channels(); c; c = c->next) n += !c->removed;
    return n;
  };
  movie.runFor(100, 10);
  EXPECT_EQ(playing(), 2) << "each loaded movie plays its tone";
  call(loaders[0]->toAtom(), "unload");
  movie.runFor(20, 10);
  EXPECT_EQ(playing(), 2) << "unload stops nothing";
  call(loaders[1]->toAtom(), "unloadAndStop");
  EXPECT_EQ(playing(), 1);
  EXPECT_EQ(loaders[1]->content(), nullptr);
}

// unloadAndStop stops the loaded movie's timeline; plain unload leaves it playing.
TEST_F(LoaderLoadTest, UnloadAndStopStopsTheLoadedMoviesTimeline) {
  using namespace tarro::movie_tags;
  SwfWriter w = header(10, 4000, 3000, 30, 3);
  fileAttributes(w, kScriptVmContent);
  for (int i = 0; i < 3; ++i) showFrame(w);
  const std::vector<uint8_t> child = finish(w);
  LoaderObject* loaders[2] = {};
  withLoader([&](LoaderObject* loader) {
    loaders[0] = loader;
    loaders[1] = static_cast<LoaderObject*>(
        object(construct(toplevel->platformClass(scripts_platform_ids::kClass_Loader))));
    for (LoaderObject* l : loaders) {
      call(root()->toAtom(), "addChild", {l->toAtom()});
      EXPECT_EQ(errorOf([&] { loadBytes(l, child); }), -1) << text(thrown);
    }
  });
  ASSERT_NE(loaders[1], nullptr);
  movie.runFor(100, 10);
  coreplayer::ScriptThread* timelines[2] = {};
  for (int i = 0; i < 2; ++i) {
    ASSERT_NE(loaders[i]->content(), nullptr);
    timelines[i] = loaders[i]->content()->node()->timeline();
    ASSERT_NE(timelines[i], nullptr);
    EXPECT_TRUE(timelines[i]->playing());
  }
  call(loaders[0]->toAtom(), "unload");
  call(loaders[1]->toAtom(), "unloadAndStop");
  EXPECT_TRUE(timelines[0]->playing());
  EXPECT_FALSE(timelines[1]->playing());
}

// Bytes of no known type end in ioError 2124, a cut movie in 2036; SWF bytes with code import refused throw
// 3226 at once.
TEST_F(LoaderLoadTest, BytesOfNoKnownTypeFailAndRefusedCodeThrows) {
  withLoader([&](LoaderObject* loader) {
    std::vector<uint8_t> junk(64, 'x');
    EXPECT_EQ(errorOf([&] { loadBytes(loader, junk); }), -1) << text(thrown);
    EXPECT_EQ(events.back(), "ioError 2124") << "known at the end of the feed";
    std::vector<uint8_t> cut = probeMovie();
    cut.resize(cut.size() / 2);
    EXPECT_EQ(errorOf([&] { loadBytes(loader, cut); }), -1) << text(thrown);
    EXPECT_EQ(events.back(), "ioError 2036") << "the movie's header announces more than it got";
    EXPECT_EQ(errorOf([&] { loadBytes(loader, probeMovie(), false); }), 3226);
  });
  movie.runFor(50, 10);
  for (const std::string& e : events) EXPECT_NE(e, "init") << "nothing was shown";
}

// A version-8 movie loaded into version-10 content is shown through an AVM1Movie: the legacy movie's root
// node under the Loader draws its red rectangle, the stand-in offers no interoperation, and unloading
// detaches it (its node leaves the display list once). A reachable stand-in keeps its node across a
// collection.
TEST_F(LoaderLoadTest, ALegacyMovieIsShownThroughAnAVM1MovieThatUnloadingDetaches) {
  using namespace tarro::movie_tags;
  SwfWriter w = header(8, 4000, 3000, 30, 1);
  rectangle(w, 1, 600, 400, 0xFF0000);
  place(w, 1, 1, 200, 200);
  showFrame(w);
  const std::vector<uint8_t> legacy = finish(w);
  LoaderObject* kept = nullptr;
  withLoader([&](LoaderObject* loader) {
    kept = loader;
    call(root()->toAtom(), "addChild", {loader->toAtom()});
    EXPECT_EQ(errorOf([&] { loadBytes(loader, legacy); }), -1) << text(thrown);
    for (const std::string& e : events) EXPECT_NE(e, "init") << "init waits for the core's next pass";
  });
  ASSERT_NE(kept, nullptr);
  movie.runFor(100, 10);
  const std::string total = std::to_string(legacy.size());
  EXPECT_EQ(events, (std::vector<std::string>{"open", "progress 0/" + total,
                                              "progress " + total + "/" + total, "init", "complete"}));
  auto* content = dynamic_cast<coreplayer::AVM1MovieObject*>(kept->content());
  ASSERT_NE(content, nullptr) << "the content is an AVM1Movie";
  {
    // As the probe movie's code reads it: the content belongs to the legacy movie, of the same domain.
    coreplayer::ScriptPlayer* probe = movie.root();
    korvex::MethodFrame code(
        core, coreplayer::PlayerCodeContext::create(core->gc(), core->domainEnvOfMovie(probe), probe,
                                                    probe->securityContext.get()));
    EXPECT_EQ(object(get(kept->toAtom(), "content")), content) << "script reads it as the Loader's content";
  }
  coreplayer::SObject* legacyRoot = content->node();
  ASSERT_NE(legacyRoot, nullptr);
  ASSERT_NE(kept->movie(), nullptr);
  EXPECT_EQ(legacyRoot, kept->movie()->displayNode) << "bound to the legacy movie's root node";
  EXPECT_EQ(legacyRoot->parent(), kept->node());
  EXPECT_EQ(static_cast<korvex::ScriptObject*>(legacyRoot->getScriptObject()), content);
  EXPECT_EQ(movie.pixel(12, 12), 0xFFFF0000u) << "the legacy movie's rectangle is drawn";
  EXPECT_EQ(movie.pixel(50, 12), 0xFFFFFFFFu);
  EXPECT_FALSE(platform::AVM1Movie_private_get__interopAvailable(content));
  EXPECT_EQ(errorOf([&] { call(content->toAtom(), "call", {str("f"), num(1)}); }), 2014);
  EXPECT_EQ(errorOf([&] {
              call(content->toAtom(), "addCallback", {str("f"), korvex::kNullObjectAtom});
            }),
            2014);
  EXPECT_EQ(coreplayer::AVM1MovieObject::firstOf(core), content) << "the core's list holds it";

  movie.p->gc->collect(false, false);
  EXPECT_EQ(content->node(), legacyRoot) << "the teardown pass leaves a reachable stand-in bound";

  events.clear();
  call(kept->toAtom(), "unload");
  EXPECT_EQ(events, std::vector<std::string>{"unload"});
  EXPECT_EQ(content->node(), nullptr) << "detached";
  EXPECT_EQ(legacyRoot->parent(), nullptr);
  EXPECT_NE(legacyRoot->flags & coreplayer::SObject::kRemoved, 0u) << "the node left the display list";
  auto children = [&] {
    int n = 0;
    for (coreplayer::SObject* c = kept->node()->firstChild(); c; c = c->nextSibling()) n++;
    return n;
  };
  const int childrenBefore = children();
  content->detach();
  EXPECT_EQ(children(), childrenBefore) << "a second detach does nothing";
  EXPECT_EQ(content->node(), nullptr);
  movie.runFor(50, 10);
  EXPECT_EQ(movie.pixel(12, 12), 0xFFFFFFFFu) << "nothing of the legacy movie is drawn";
}

// The core's list of AVM1Movies: each new one goes to the head; a collected middle one leaves its neighbours
// linked, a collected head leaves the next one at the head; with the core closing each one learns of it.
TEST_F(LoaderLoadTest, TheCoresListOfAVM1MoviesStaysLinkedAsTheyAreCollected) {
  coreplayer::AVM1MovieObject* made[3] = {};
  withLoader([&](LoaderObject*) {
    auto* cls = toplevel->platformClass(scripts_platform_ids::kClass_AVM1Movie);
    for (auto*& m : made)
      m = static_cast<coreplayer::AVM1MovieObject*>(
          korvex::createInstanceOf<coreplayer::AVM1MovieObject>(cls));
    // The root clip holds the first and the last; nothing holds the middle one.
    set(root()->toAtom(), "first", made[0]->toAtom());
    set(root()->toAtom(), "last", made[2]->toAtom());
    EXPECT_EQ(coreplayer::AVM1MovieObject::firstOf(core), made[2]);
    EXPECT_EQ(made[2]->nextMovie(), made[1]);
    EXPECT_EQ(made[1]->nextMovie(), made[0]);
    EXPECT_EQ(made[0]->previousMovie(), made[1]);
  });
  ASSERT_NE(made[2], nullptr);
  auto* first = made[0];
  auto* last = made[2];
  auto collect = [&] {
    movie.p->gc->reapZeroCountTable(false);
    movie.p->gc->collect(false, false);
    movie.p->gc->collect(false, false);
  };
  collect();
  EXPECT_EQ(coreplayer::AVM1MovieObject::firstOf(core), last);
  EXPECT_EQ(last->nextMovie(), first) << "the middle one is gone, its neighbours linked";
  EXPECT_EQ(first->previousMovie(), last);
  set(root()->toAtom(), "last", korvex::kNullObjectAtom);
  collect();
  EXPECT_EQ(coreplayer::AVM1MovieObject::firstOf(core), first)
      << "the head is gone: the next one heads the list";
  EXPECT_EQ(first->previousMovie(), nullptr);
  EXPECT_EQ(first->nextMovie(), nullptr);
  EXPECT_FALSE(first->coreClosing());
  coreplayer::AVM1MovieObject::tearDown(core, true);
  EXPECT_TRUE(first->coreClosing());
}

// A legacy movie loaded while script switched legacy loading off is refused with 2111.
TEST_F(LoaderLoadTest, ALegacyMovieIsRefusedWhileScriptDisabledLegacyLoading) {
  const std::vector<uint8_t> legacy =
      tarro::testing::MovieBuilder().version(8).frameCount(1).showFrame().end().plain();
  Atom security = 0;
  withLoader([&](LoaderObject* loader) {
    security = toplevel->platformClass(scripts_platform_ids::kClass_Security)->toAtom();
    EXPECT_EQ(errorOf([&] { set(security, "disableAVM1Loading", korvex::kTrueAtom); }), -1) << text(thrown);
    EXPECT_EQ(errorOf([&] { loadBytes(loader, legacy); }), -1) << text(thrown);
  });
  movie.runFor(50, 10);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), "ioError 2111");
  for (const std::string& e : events) EXPECT_NE(e, "init") << "nothing was shown";
}

// Images of each kind loaded as bytes: the Loader shows a Bitmap whose BitmapData holds the image's pixels,
// the LoaderInfo describes the image, and the events are those of a movie; an image that does not decode
// ends in ioError.
std::vector<uint8_t> pngImage4x1() {
  return {
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00,
      0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x96, 0xe7, 0x48, 0xb0, 0x00,
      0x00, 0x00, 0x02, 0x74, 0x52, 0x4e, 0x53, 0x00, 0x01, 0x01, 0x94, 0xfd, 0xae, 0x00, 0x00, 0x00, 0x0a,
      0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x90, 0x04, 0x00, 0x00, 0x1b, 0x00, 0x1a, 0x2e, 0xd2, 0x8d,
      0xad, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82,
  };
}
std::vector<uint8_t> gifImage13x10() {
  return {
      0x47, 0x49, 0x46, 0x38, 0x37, 0x61, 0x0d, 0x00, 0x0a, 0x00, 0x91, 0x00, 0x00, 0x36, 0x09,
      0x1c, 0xba, 0x72, 0x56, 0x48, 0x5f, 0x58, 0x32, 0x06, 0x98, 0x2c, 0x00, 0x00, 0x00, 0x00,
      0x0d, 0x00, 0x0a, 0x00, 0x00, 0x02, 0x22, 0x04, 0x36, 0x86, 0xc1, 0x9c, 0xf7, 0x5a, 0x43,
      0x46, 0x08, 0xd9, 0xa0, 0xbd, 0x38, 0xd4, 0xdd, 0x09, 0x09, 0x18, 0x22, 0x24, 0x26, 0x00,
      0x1b, 0x27, 0x59, 0xaa, 0xd5, 0x05, 0xd6, 0x70, 0xb6, 0x43, 0x01, 0x00, 0x3b,
  };
}

// An error thrown by the loaded movie's own code (its document class's frame 1, defined in the loaded
// movie's own domain) travels the loader levels: capture at the root's LoaderInfo then at the Loader, the
// target at the loaded movie's LoaderInfo, the bubble at the Loader then at the root's LoaderInfo; each
// level's uncaught-error object hears it once per phase it listens for.
// The error goes to the uncaughtErrorEvents of every level in order, and to the console unless a listener
// (here the root's LoaderInfo's, in the capture phase) prevented its default.
TEST_F(LoaderLoadTest, AnErrorOfTheLoadedMoviesCodeTravelsTheLoaderLevelsInOrder) {
  static korvex::CompiledLibraryRecord* const records[] = {&displaytest_movie::record,
                                                           &displaytest_child::record};
  korvex::setCompiledLibraryList(records, 2);
  for (bool prevent : {false, true}) {
    SCOPED_TRACE(prevent ? "prevented" : "not prevented");
    std::vector<std::string> seen;
    Atom levels[3] = {};
    const char* names[3] = {"root's LoaderInfo", "Loader", "loaded LoaderInfo"};
    movie.p->logLines.clear();
    withLoader([&](LoaderObject* loader) {
      call(root()->toAtom(), "addChild", {loader->toAtom()});
      auto* rootInfo = coreplayer::DisplayObject::getLoaderInfo(root());
      ASSERT_NE(rootInfo, nullptr);
      levels[0] = rootInfo->toAtom();
      levels[1] = loader->toAtom();
      levels[2] = loader->contentLoaderInfo()->toAtom();
      for (Atom level : levels) {
        Atom errors = get(level, "uncaughtErrorEvents");
        ASSERT_TRUE(korvex::isObject(errors) && !korvex::isNullOrUndefined(errors));
        auto* dispatcher = static_cast<coreplayer::EventDispatcherObject*>(object(errors));
        for (bool capture : {true, false})
          dispatcher->addEventListener(core->internConstantString("uncaughtError"), object(handler()),
                                       capture, 0, false);
      }
      describe = [&](korvex::ScriptObject* e) {
        const std::string type = text(get(e->toAtom(), "type"));
        if (type != "uncaughtError") return type;
        const Atom at = get(e->toAtom(), "currentTarget");
        std::string where = "elsewhere";
        for (int i = 0; i < 3; i++)
          if (at == levels[i] || at == get(levels[i], "uncaughtErrorEvents")) where = names[i];
        const std::string phase = text(get(e->toAtom(), "eventPhase"));
        if (prevent && phase == "1" && at == levels[0])
          static_cast<coreplayer::EventObject*>(e)->preventDefault();
        seen.push_back(phase + " " + where + " " + text(get(get(e->toAtom(), "error"), "errorID")));
        return type;
      };
      const std::vector<uint8_t> child =
          documentMovie(displaytest_child::record, "displaytestchild.ChildMain", 10, 1001, 3000);
      EXPECT_EQ(errorOf([&] { loadBytes(loader, child); }), -1) << text(thrown);
    });
    movie.runFor(100, 10);
    const std::vector<std::string> expected = {"1 root's LoaderInfo 1507", "1 Loader 1507",
                                               "2 loaded LoaderInfo 1507", "3 Loader 1507",
                                               "3 root's LoaderInfo 1507"};
    EXPECT_EQ(seen, expected);
    int reported = 0;
    for (const std::string& line : movie.p->logLines) reported += line.find("#1507") != std::string::npos;
    EXPECT_EQ(reported, prevent ? 0 : 1);
    movie.stop();
    ASSERT_TRUE(movie.start());
  }
}

struct ImageCase {
  const char* name;
  std::vector<uint8_t> (*bytes)();
  const char* type;  // null: the load fails
  int width;
  int height;
  int32_t rootVersion = 10;
  uint32_t rgb = 0;  // the colour of every pixel (0: not checked)
};

std::vector<uint8_t> jpegImage6x5() {
  return tarro::testing::jpegColourStream(6, 5, 200, 40, 40);
}
// The header reads, the pixels do not (the tRNS and IDAT chunks' bodies overwritten).
std::vector<uint8_t> pngWithBadPixels() {
  std::vector<uint8_t> b = pngImage4x1();
  for (size_t i = 0x2d; i < 0x45; i++) b[i] = 0xA5;
  return b;
}
// Cut inside the header: no image movie is made, which content of version 13 on reports as 2124.
std::vector<uint8_t> pngCutInHeader() {
  std::vector<uint8_t> b = pngImage4x1();
  b.resize(20);
  return b;
}

// Each image both ways: decoded on first use ("onDemand"), and on the background worker before init
// ("onLoad"), whose decode a damaged image fails there just the same.
class LoaderImageLoad : public LoaderLoadTest,
                        public ::testing::WithParamInterface<std::tuple<ImageCase, bool>> {};

TEST_P(LoaderImageLoad, ShowsABitmapOfTheImageOrEndsInIoError) {
  const ImageCase& c = std::get<0>(GetParam());
  const bool onLoad = std::get<1>(GetParam());
  const std::vector<uint8_t> bytes = c.bytes();
  LoaderObject* kept = nullptr;
  withLoader(
      [&](LoaderObject* loader) {
        kept = loader;
        call(root()->toAtom(), "addChild", {loader->toAtom()});
        EXPECT_EQ(errorOf([&] { loadBytes(loader, bytes, true, nullptr, onLoad ? "onLoad" : "onDemand"); }),
                  -1)
            << text(thrown);
      },
      c.rootVersion);
  ASSERT_NE(kept, nullptr);
  movie.runFor(100, 10);
  runWhileDecoding(kept);
  if (!c.type) {
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "ioError 2124");
    for (const std::string& e : events) EXPECT_NE(e, "init") << "nothing is shown";
    EXPECT_EQ(kept->content(), nullptr);
    return;
  }
  const std::string total = std::to_string(bytes.size());
  const std::vector<std::string> expected = {"open", "progress 0/" + total, "progress " + total + "/" + total,
                                             "init", "complete"};
  EXPECT_EQ(events, expected);
  auto* shown = dynamic_cast<coreplayer::BitmapObject*>(kept->content());
  ASSERT_NE(shown, nullptr) << "the content is a Bitmap";
  ASSERT_NE(shown->node()->parent(), nullptr);
  EXPECT_EQ(shown->node()->parent()->parent(), kept->node()) << "shown in the image's root under the Loader";
  coreplayer::BitmapDataObject* pixels = shown->bitmapData();
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(platform::BitmapData_get_width(pixels), c.width);
  EXPECT_EQ(platform::BitmapData_get_height(pixels), c.height);
  if (c.rgb) {
    const uint32_t got = platform::BitmapData_getPixel(pixels, c.width / 2, c.height / 2);
    for (int shift : {16, 8, 0})
      EXPECT_NEAR(int(got >> shift & 0xFF), int(c.rgb >> shift & 0xFF), 6) << std::hex << got;
  }
  coreplayer::LoaderInfoObject* info = kept->contentLoaderInfo();
  EXPECT_EQ(text(platform::LoaderInfo_get_contentType(info)->toAtom()), c.type);
  EXPECT_EQ(platform::LoaderInfo_get_width(info), c.width);
  EXPECT_EQ(platform::LoaderInfo_get_height(info), c.height);
  EXPECT_EQ(info->content.get(), shown);
  EXPECT_EQ(errorOf([&] { platform::LoaderInfo_get_swfVersion(info); }), 2098) << "not a movie";
  events.clear();
  call(kept->toAtom(), "unload");
  EXPECT_EQ(events, std::vector<std::string>{"unload"});
  EXPECT_EQ(kept->content(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LoaderImageLoad,
    ::testing::Combine(::testing::Values(ImageCase{"png", pngImage4x1, "image/png", 4, 1},
                                         ImageCase{"gif", gifImage13x10, "image/gif", 13, 10},
                                         ImageCase{"jpeg", jpegImage6x5, "image/jpeg", 6, 5, 10, 0xC82828},
                                         ImageCase{"pngWithBadPixels", pngWithBadPixels, nullptr, 0, 0},
                                         ImageCase{"pngCutInHeader", pngCutInHeader, nullptr, 0, 0, 13}),
                       ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<ImageCase, bool>>& i) {
      return std::string(std::get<0>(i.param).name) + (std::get<1>(i.param) ? "_onLoad" : "_onDemand");
    });

// Holds the background worker until the test opens its gate (at most five seconds), so that the decode
// jobs posted after it wait in the queue.
class WorkerGate final : public coreplayer::BackgroundWorkItem {
 public:
  WorkerGate(coreplayer::CorePlayer* p, std::atomic<bool>* open) : BackgroundWorkItem(p), open_(open) {}
  void run() override {
    for (int i = 0; i < 5000 && !open_->load(); i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void complete() override {}
  void abandon() override {}

 private:
  std::atomic<bool>* open_;
};

TEST_F(LoaderLoadTest, AnOnLoadImageDecodesOnTheWorkerWhileTheLoaderWaitsForIt) {
  std::atomic<bool> open{false};
  // However the test ends, the worker goes on.
  struct Opener {
    std::atomic<bool>& open;
    ~Opener() { open = true; }
  } opener{open};
  coreplayer::BackgroundWorkManager::instance().post(new WorkerGate(movie.p, &open));
  LoaderObject* first = nullptr;
  LoaderObject* second = nullptr;
  const std::vector<uint8_t> image = tarro::testing::jpegColourStream(6, 5, 200, 40, 40);
  withLoader([&](LoaderObject* loader) {
    first = loader;
    call(root()->toAtom(), "addChild", {loader->toAtom()});
    Atom made = construct(toplevel->platformClass(scripts_platform_ids::kClass_Loader));
    second = static_cast<LoaderObject*>(object(made));
    call(root()->toAtom(), "addChild", {made});
    for (const char* type : {"init", "complete", "ioError"})
      call(second->contentLoaderInfo()->toAtom(), "addEventListener", {str(type), handler()});
    for (LoaderObject* l : {first, second})
      EXPECT_EQ(errorOf([&] { loadBytes(l, image, true, nullptr, "onLoad"); }), -1) << text(thrown);
  });
  ASSERT_NE(second, nullptr);
  // Frames go on while the decodes wait for the worker: the renderer draws nothing of the images rather
  // than wait for it or decode them itself.
  movie.runFor(200, 10);
  ASSERT_EQ(first->loadState(), LoadState::kDecoding) << ::testing::PrintToString(events);
  EXPECT_EQ(second->loadState(), LoadState::kDecoding);
  EXPECT_EQ(first->content(), nullptr) << "no content while it decodes";
  for (const std::string& e : events) EXPECT_NE(e, "init") << "init waits for the decode";
  // The second Loader's decode is dropped by its unload: it never reports.
  call(second->toAtom(), "unload");
  EXPECT_EQ(second->loadState(), LoadState::kIdle);
  open = true;
  runWhileDecoding(first);
  movie.runFor(100, 10);
  EXPECT_EQ(std::count(events.begin(), events.end(), "init"), 1) << ::testing::PrintToString(events);
  EXPECT_EQ(events.back(), "complete") << "the complete held during the decode follows init";
  auto* shown = dynamic_cast<coreplayer::BitmapObject*>(first->content());
  ASSERT_NE(shown, nullptr);
  const uint32_t got = platform::BitmapData_getPixel(shown->bitmapData(), 3, 2);
  for (int shift : {16, 8, 0}) EXPECT_NEAR(int(got >> shift & 0xFF), int(0xC82828u >> shift & 0xFF), 6);
  EXPECT_EQ(second->content(), nullptr);
}

// The bitmap's pixel (x, y) of opaque premultiplied bits, as getPixel32 gives it.
uint32_t opaquePixelOf(coreplayer::BitmapBits& bits, int32_t x, int32_t y) {
  bits.lockBits(false);
  const uint8_t* p = bits.lockedPixels() + size_t(y) * bits.rowBytes() + size_t(x) * 4;
  const uint32_t argb = uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  bits.unlockBits();
  return argb;
}

// A JPEG XR file and a texture container loaded as content, with the decoders the runtime installs at
// start: each shows under the Loader as a Bitmap of its size, its content type and the decoder's pixels.
TEST_F(LoaderLoadTest, JpegXrAndTextureContainerBytesShowAsBitmaps) {
  coreplayer::installAtfImageDecoders();
  const std::vector<uint8_t> picture = atf_testing::randomBytes(24 * 16 * 3, 5);
  // A raw block container of 8 x 8: DXT1, PVRTC, ETC1 and ETC2 blocks, previewed side by side, all opaque
  // (DXT1 blocks of four colours, PVRTC colours with their opaque bits and without punch-through).
  atf_testing::AtfWriter texture(3, 3, 3, 1);
  for (uint32_t seed : {11u, 12u, 13u, 14u}) {
    std::vector<uint8_t> blocks = atf_testing::randomBytes(4 * 8, seed);
    for (size_t b = 0; b < blocks.size(); b += 8) {
      if (seed == 11) blocks[b + 1] |= 0x80, blocks[b + 3] &= 0x7F;
      if (seed == 12) blocks[b + 4] &= 0xFE, blocks[b + 5] |= 0x80, blocks[b + 7] |= 0x80;
    }
    texture.plane(blocks);
  }
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    coreplayer::ImageDecoderHooks& hooks;
    const char* contentType;
  } cases[] = {
      {"JPEG XR", atf_testing::jxrEncode(0x0C, 24, 16, picture), coreplayer::jpegXrDecoderHooks(),
       "image/jpegxr"},
      {"texture container", texture.finish(), coreplayer::textureContainerHooks(), "image/atf"},
  };
  // One Loader a file, both on the stage.
  LoaderObject* loaders[2] = {};
  withLoader([&](LoaderObject* loader) {
    loaders[0] = loader;
    loaders[1] = static_cast<LoaderObject*>(
        object(construct(toplevel->platformClass(scripts_platform_ids::kClass_Loader))));
    for (int i = 0; i < 2; ++i) {
      call(root()->toAtom(), "addChild", {loaders[i]->toAtom()});
      EXPECT_EQ(errorOf([&] { loadBytes(loaders[i], cases[i].bytes); }), -1) << text(thrown);
    }
  });
  ASSERT_NE(loaders[1], nullptr);
  movie.runFor(100, 10);
  EXPECT_EQ(events.back(), "complete") << ::testing::PrintToString(events);
  for (int i = 0; i < 2; ++i) {
    const Case& k = cases[i];
    coreplayer::BitmapBits want;
    ASSERT_TRUE(k.hooks.decode(k.bytes.data(), k.bytes.size(), &want, nullptr)) << k.what;
    auto* shown = dynamic_cast<coreplayer::BitmapObject*>(loaders[i]->content());
    ASSERT_NE(shown, nullptr) << k.what;
    coreplayer::LoaderInfoObject* info = loaders[i]->contentLoaderInfo();
    EXPECT_EQ(platform::LoaderInfo_get_width(info), want.getWidth()) << k.what;
    EXPECT_EQ(platform::LoaderInfo_get_height(info), want.getHeight()) << k.what;
    EXPECT_EQ(text(platform::LoaderInfo_get_contentType(info)->toAtom()), k.contentType);
    movie.p->enter([&] {
      for (int32_t y = 0; y < want.getHeight(); y += 3)
        for (int32_t x = 0; x < want.getWidth(); x += 5)
          EXPECT_EQ(
              uint32_t(number(call(shown->bitmapData()->toAtom(), "getPixel32", {integer(x), integer(y)}))),
              opaquePixelOf(want, x, y))
              << k.what << " at " << x << ", " << y;
    });
  }
}

}  // namespace
}  // namespace natives_testing

namespace displaytest_child::compiled {

// The loaded movie's frame 1 runs the test's script, or else throws ArgumentError 1507 from the movie's own
// code.
void ChildMain_frame1(korvex::MovieClipObject* self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  if (natives_testing::ProbeMovie::childFrame1) {
    natives_testing::ProbeMovie::childFrame1(reinterpret_cast<coreplayer::MovieClipObject*>(self));
    return;
  }
  reinterpret_cast<korvex::ScriptObject*>(self)->toplevel()->throwArgumentError(1507);
}

// The loaded movie's own method, for what it publishes: the test's script, else undefined.
korvex::Atom ChildMain_bridged(korvex::MovieClipObject* self, korvex::Atom value, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  if (!natives_testing::ProbeMovie::childBridged) return korvex::kUndefinedAtom;
  return natives_testing::ProbeMovie::childBridged(reinterpret_cast<coreplayer::MovieClipObject*>(self),
                                                   value);
}

}  // namespace displaytest_child::compiled
