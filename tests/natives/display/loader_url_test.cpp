// Loader URL loads over the real stream: the probe movie, played from a URL of a server the test starts on
// 127.0.0.1 (or from a file), calls the URL load's native with the context the script half completes; the
// player's run loop and message drain carry the stream, and its play ticks on the virtual clock make the
// loaded movie's root, which the Loader shows. Events are the LoaderInfo's, logged by the movie's `handle`.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "displaytest_child/displaytest_child_natives.h"
#include "displaytest_movie/displaytest_movie_natives.h"
#include "media/sound/natives/sound_objects.h"
#include "media/sound/sound_mix.h"
#include "media/sound/sound_mix_globals.h"
#include "natives/display/bitmap_objects.h"
#include "natives/display/loader_object.h"
#include "natives/events/sandbox_bridge.h"
#include "natives/net/url_request_object.h"
#include "net/security/security_check_request.h"
#include "net/security/security_context_table.h"
#include "net/security/security_host.h"
#include "net/security/security_services.h"
#include "platform/host/net/url_connection.h"
#include "platform/host/runloop/run_loop.h"
#include "player/core/player/async_messages.h"
#include "player/core/player/core_player.h"
#include "player/movie/timeline/script_player.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "tests/natives/display/probe_movie.h"
#include "tests/support/audio_fixtures.h"
#include "tests/support/http_test_server.h"
#include "tests/support/jpeg_streams.h"
#include "vm/exec/abc_decoder.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"
#include "vm/lib/regexp_object.h"

namespace natives_testing {
namespace {

namespace platform = scripts_platform::natives;
using coreplayer::LoaderObject;
using tarro::testing::HttpTestServer;
using Route = HttpTestServer::Route;
using Events = std::vector<std::string>;

// FileAttributes bit 24: a movie that cannot be loaded again by the same Loader's toplevel.
constexpr uint32_t kNoReloadAttribute = 1u << 24;

class LoaderUrlLoad : public ProbeMovie {
 protected:
  void SetUp() override {
    host::net::setLoopbackOnly(true);
    ProbeMovie::SetUp();
  }
  void TearDown() override {
    // Streams still running end with the player.
    coreplayer::asyncRegistry().purge(nullptr);
    ProbeMovie::TearDown();
    coreplayer::asyncRegistry().purge(nullptr);
    host::net::setLoopbackOnly(false);
  }

  // Plays the probe movie (version `version`) as the movie at `rootUrl`; `work` gets a new Loader, shown
  // on the root, whose LoaderInfo's events are logged with their counts, status and error id.
  LoaderObject* withLoader(const std::string& rootUrl, const std::function<void(LoaderObject*)>& work,
                           int32_t version = 10) {
    describe = [this](korvex::ScriptObject* e) { return describeLoadEvent(e); };
    movie.root()->url = rootUrl;
    LoaderObject* made = nullptr;
    const bool played = play(probeMovie(version), [&] {
      if (errorOf([&] {
            made = static_cast<LoaderObject*>(
                object(construct(toplevel->platformClass(scripts_platform_ids::kClass_Loader))));
            for (const char* type :
                 {"open", "progress", "httpStatus", "init", "complete", "ioError", "securityError", "unload"})
              call(made->contentLoaderInfo()->toAtom(), "addEventListener", {str(type), handler()});
            call(root()->toAtom(), "addChild", {made->toAtom()});
            work(made);
          }) != -1)
        ADD_FAILURE() << "uncaught: " << text(thrown);
    });
    EXPECT_TRUE(played);
    return made;
  }
  // The URL load's native as the script half calls it: a new domain under the current one (or the current
  // domain itself, as version 19 content must use), no security domain, no parameters.
  void load(LoaderObject* loader, const std::string& url, bool currentDomain = false) {
    auto* domains = static_cast<coreplayer::ApplicationDomainClass*>(
        toplevel->platformClass(scripts_platform_ids::kClass_ApplicationDomain));
    coreplayer::ApplicationDomainObject* current =
        platform::ApplicationDomain_static_get_currentDomain(domains);
    auto* domain = currentDomain ? current
                                 : static_cast<coreplayer::ApplicationDomainObject*>(
                                       object(construct(domains, {current->toAtom()})));
    platform::Loader_private__load(loader, request(url), false, domain, nullptr, nullptr,
                                   korvex::kNullObjectAtom, 0, true, nullptr);
  }
  coreplayer::URLRequestObject* request(const std::string& url) {
    return static_cast<coreplayer::URLRequestObject*>(object(
        construct(toplevel->platformClass(scripts_platform_ids::kClass_URLRequest), {str(url.c_str())})));
  }
  // The same with the custom header "X-Probe: yes".
  coreplayer::URLRequestObject* requestWithHeader(const std::string& url) {
    coreplayer::URLRequestObject* r = request(url);
    Atom header = construct(toplevel->platformClass(scripts_platform_ids::kClass_URLRequestHeader),
                            {str("X-Probe"), str("yes")});
    korvex::ArrayObject* list = korvex::ArrayClass::of(toplevel)->newArray();
    list->setUintProperty(0, header);
    set(r->toAtom(), "requestHeaders", list->toAtom());
    return r;
  }
  // The player's turns: its run loop, its message drain and a play tick of 10 virtual milliseconds.
  void turn() {
    host::RunLoop::current().runFor(int64_t{10} * 1'000'000);
    movie.p->processAsyncMessages(1000);
    movie.tick(10);
  }
  void pumpUntil(const std::function<bool()>& done, int maxMs = 20000) {
    for (int waited = 0; waited < maxMs && !done(); waited += 10) turn();
    for (int i = 0; i < 5; i++) turn();  // whatever would still follow
  }
  static bool ended() {
    for (const std::string& e : events)
      if (e == "complete" || e.rfind("ioError", 0) == 0 || e.rfind("securityError", 0) == 0) return true;
    return false;
  }
  // The events without the progress reports.
  static Events withoutProgress() {
    Events out;
    for (const std::string& e : events)
      if (e.rfind("progress", 0) != 0) out.push_back(e);
    return out;
  }
  static std::string lastProgress() {
    std::string last;
    for (const std::string& e : events)
      if (e.rfind("progress", 0) == 0) last = e;
    return last;
  }
  static std::string chunks(const std::vector<uint8_t>& file, size_t at, size_t n) {
    return std::string(file.begin() + long(at), file.begin() + long(std::min(file.size(), at + n)));
  }

  // The movie of the child library's document class served at "/child.swf" (its classes come from a
  // library of its own, defined in its own domain), and the server started.
  void serveChildMovie() {
    static korvex::CompiledLibraryRecord* const records[] = {&displaytest_movie::record,
                                                             &displaytest_child::record};
    korvex::setCompiledLibraryList(records, 2);
    const std::vector<uint8_t> child =
        documentMovie(displaytest_child::record, "displaytestchild.ChildMain", 10, 1001, 3000);
    server.route("/child.swf", Route().chunk(chunks(child, 0, child.size())));
    ASSERT_TRUE(server.start());
  }

  HttpTestServer server;
};

TEST_F(LoaderUrlLoad, AMovieOverHttpOpensProgressesAndShowsItsRootAfterInitStatusAndComplete) {
  const std::vector<uint8_t> child = probeMovie(10, 1001, 3000);
  server.route("/child.swf",
               Route().chunk(chunks(child, 0, 40)).chunk(chunks(child, 40, child.size())).delayMs(20));
  ASSERT_TRUE(server.start());
  LoaderObject* loader = withLoader(server.url("/main.swf"), [&](LoaderObject* l) {
    EXPECT_EQ(errorOf([&] { load(l, server.url("/child.swf")); }), -1) << text(thrown);
    EXPECT_EQ(l->loadState(), coreplayer::LoadState::kLoading);
  });
  ASSERT_NE(loader, nullptr);
  EXPECT_TRUE(events.empty()) << "the stream starts after the calling script returned";
  pumpUntil([&] { return ended(); });
  const std::string total = std::to_string(child.size());
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front(), "open");
  EXPECT_EQ(events[1], "progress 0/" + total) << "the length first";
  EXPECT_EQ(lastProgress(), "progress " + total + "/" + total);
  EXPECT_EQ(withoutProgress(), (Events{"open", "init", "httpStatus 200", "complete"}));
  coreplayer::DisplayObject* content = loader->content();
  ASSERT_NE(content, nullptr);
  EXPECT_EQ(content->node()->parent(), loader->node()) << "the content is the Loader's child";
  EXPECT_EQ(platform::LoaderInfo_get_width(loader->contentLoaderInfo()), 50) << "1001 twips";
  EXPECT_EQ(text(platform::LoaderInfo_get_url(loader->contentLoaderInfo())->toAtom()),
            server.url("/child.swf"));
  EXPECT_EQ(loader->streamClient, nullptr) << "the finished stream let go of the Loader";
}

// An image over HTTP runs in its URL's context and shows a Bitmap of its pixels, with the movie's events.
TEST_F(LoaderUrlLoad, AnImageOverHttpShowsABitmapOfItsPixels) {
  const std::vector<uint8_t> image = tarro::testing::jpegColourStream(9, 7, 30, 90, 200);
  server.route("/photo.jpg", Route().chunk(chunks(image, 0, 100)).chunk(chunks(image, 100, image.size())));
  ASSERT_TRUE(server.start());
  LoaderObject* loader = withLoader(server.url("/main.swf"), [&](LoaderObject* l) {
    EXPECT_EQ(errorOf([&] { load(l, server.url("/photo.jpg")); }), -1) << text(thrown);
  });
  ASSERT_NE(loader, nullptr);
  pumpUntil([&] { return ended(); });
  EXPECT_EQ(withoutProgress(), (Events{"open", "init", "httpStatus 200", "complete"}));
  auto* shown = dynamic_cast<coreplayer::BitmapObject*>(loader->content());
  ASSERT_NE(shown, nullptr) << "the content is a Bitmap";
  ASSERT_NE(shown->bitmapData(), nullptr);
  EXPECT_EQ(platform::BitmapData_get_width(shown->bitmapData()), 9);
  EXPECT_EQ(platform::BitmapData_get_height(shown->bitmapData()), 7);
  EXPECT_EQ(text(platform::LoaderInfo_get_contentType(loader->contentLoaderInfo())->toAtom()), "image/jpeg");
  EXPECT_EQ(platform::LoaderInfo_get_width(loader->contentLoaderInfo()), 9);
  EXPECT_EQ(text(platform::LoaderInfo_get_url(loader->contentLoaderInfo())->toAtom()),
            server.url("/photo.jpg"))
      << "the image's own context";
  coreplayer::ApplicationDomainObject* domain = loader->contentLoaderInfo()->applicationDomain.get();
  ASSERT_NE(domain, nullptr);
  EXPECT_NE(domain->ownerContext.get(), loader->content()->securityContext())
      << "an image of the movie's own domain keeps the domain it was loaded into";
  EXPECT_EQ(loader->streamClient, nullptr);
}

// Failures, in the order a load ends: a response that is an error, a server that closes the body short,
// nobody listening on the port, a file that is not there.
TEST_F(LoaderUrlLoad, AFailedLoadEndsInItsIoErrorAfterAnyStatus) {
  const std::vector<uint8_t> child = probeMovie();
  server.route("/missing.swf", Route().status(404).chunk("not here"));
  server.route("/short.swf", Route().chunk(chunks(child, 0, child.size())).closeAfter(30));
  ASSERT_TRUE(server.start());
  // A port that nobody listens on any more.
  HttpTestServer gone;
  ASSERT_TRUE(gone.start());
  const std::string refused = gone.url("/none.swf");
  gone.stop();
  struct Case {
    std::string url;
    Events expected;
  };
  const Case cases[] = {
      {server.url("/missing.swf"), {"open", "httpStatus 404", "ioError 2036"}},
      {server.url("/short.swf"), {"open", "httpStatus 200", "ioError 2036"}},
      {refused, {"ioError 2035"}},
  };
  for (const Case& c : cases) {
    events.clear();
    LoaderObject* loader = withLoader(server.url("/main.swf"), [&](LoaderObject* l) {
      EXPECT_EQ(errorOf([&] { load(l, c.url); }), -1) << text(thrown);
    });
    pumpUntil([&] { return ended(); });
    EXPECT_EQ(withoutProgress(), c.expected) << c.url;
    EXPECT_EQ(loader->content(), nullptr) << c.url;
    EXPECT_EQ(loader->loadState(), coreplayer::LoadState::kIdle) << c.url;
    movie.stop();
    ASSERT_TRUE(movie.start());
  }
}

TEST_F(LoaderUrlLoad, AFileLoadsFromDiskAndAMissingFileEndsIn2035) {
  testaudio::ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  const std::vector<uint8_t> child = probeMovie(10, 1001, 3000);
  {
    std::ofstream out(dir.file("child.swf"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(child.data()), long(child.size()));
  }
  const std::string total = std::to_string(child.size());
  LoaderObject* loader = withLoader("file://" + dir.file("main.swf"), [&](LoaderObject* l) {
    EXPECT_EQ(errorOf([&] { load(l, "file://" + dir.file("child.swf")); }), -1) << text(thrown);
  });
  pumpUntil([&] { return ended(); });
  EXPECT_EQ(events,
            (Events{"open", "progress 0/" + total, "progress " + total + "/" + total, "init", "complete"}))
      << "a file has no status";
  ASSERT_NE(loader->content(), nullptr);
  EXPECT_EQ(platform::LoaderInfo_get_width(loader->contentLoaderInfo()), 50);

  events.clear();
  movie.stop();
  ASSERT_TRUE(movie.start());
  loader = withLoader("file://" + dir.file("main.swf"), [&](LoaderObject* l) {
    EXPECT_EQ(errorOf([&] { load(l, "file://" + dir.file("absent.swf")); }), -1) << text(thrown);
  });
  pumpUntil([&] { return ended(); });
  EXPECT_EQ(events, Events{"ioError 2035"}) << "it never opened";
  EXPECT_EQ(loader->content(), nullptr);
}

// From version 19 a ".swf" URL loaded again by a Loader of the same toplevel, whose movie marks itself as one
// that cannot be reloaded, ends in 3764 and shows nothing; its first load, and a movie without the mark
// loaded twice, load as usual.
TEST_F(LoaderUrlLoad, ReloadingAMovieThatRefusesReloadsEndsIn3764) {
  auto served = [&](uint32_t attributes) {
    const std::vector<uint8_t> m = probeMovie(19, 1001, 3000, attributes);
    return std::string(m.begin(), m.end());
  };
  server.route("/once.swf", Route().chunk(served(kNoReloadAttribute)));
  server.route("/plain.swf", Route().chunk(served(0)));
  ASSERT_TRUE(server.start());
  std::vector<LoaderObject*> loaders;
  withLoader(
      server.url("/main.swf"),
      [&](LoaderObject* l) {
        loaders.push_back(l);
        for (int i = 0; i < 3; i++) {
          auto* more = static_cast<LoaderObject*>(
              object(construct(toplevel->platformClass(scripts_platform_ids::kClass_Loader))));
          for (const char* type : {"init", "complete", "ioError"})
            call(more->contentLoaderInfo()->toAtom(), "addEventListener", {str(type), handler()});
          call(root()->toAtom(), "addChild", {more->toAtom()});
          loaders.push_back(more);
        }
        const char* urls[] = {"/once.swf", "/once.swf", "/plain.swf", "/plain.swf"};
        for (size_t i = 0; i < 4; i++)
          EXPECT_EQ(errorOf([&] { load(loaders[i], server.url(urls[i]), true); }), -1) << text(thrown);
      },
      19);
  ASSERT_EQ(loaders.size(), 4u);
  auto count = [](const std::string& type) { return std::count(events.begin(), events.end(), type); };
  pumpUntil([&] { return count("complete") + count("ioError 3764") >= 4; });
  EXPECT_EQ(count("ioError 3764"), 1);
  EXPECT_EQ(count("init"), 3);
  EXPECT_EQ(count("complete"), 3);
  EXPECT_NE(loaders[0]->content(), nullptr) << "the first load of the URL";
  EXPECT_EQ(loaders[1]->content(), nullptr) << "its reload";
  EXPECT_EQ(loaders[1]->movie(), nullptr) << "the refused movie is let go";
  EXPECT_NE(loaders[2]->content(), nullptr);
  EXPECT_NE(loaders[3]->content(), nullptr) << "a movie without the mark loads again";
}

// `close` while the stream runs (here from the "open" listener) ends the transfer: nothing more arrives, no
// content is shown; with no stream left a second close raises 2029.
TEST_F(LoaderUrlLoad, ClosingARunningLoadEndsItsStream) {
  const std::vector<uint8_t> child = probeMovie();
  server.route("/slow.swf",
               Route().chunk(chunks(child, 0, 20)).chunk(chunks(child, 20, child.size())).delayMs(100));
  ASSERT_TRUE(server.start());
  LoaderObject* loader = nullptr;
  std::vector<int32_t> closes;
  LoaderObject* made = withLoader(server.url("/main.swf"), [&](LoaderObject* l) {
    loader = l;
    EXPECT_EQ(errorOf([&] { load(l, server.url("/slow.swf")); }), -1) << text(thrown);
    auto log = describe;
    describe = [&, log](korvex::ScriptObject* e) {
      const std::string seen = log(e);
      if (seen == "open") {
        closes.push_back(errorOf([&] { platform::Loader_private__close(loader); }));
        closes.push_back(errorOf([&] { platform::Loader_private__close(loader); }));
      }
      return seen;
    };
  });
  ASSERT_EQ(made, loader);
  pumpUntil([&] { return !events.empty(); });
  for (int i = 0; i < 50; i++) turn();  // long enough for every chunk the server would still send
  EXPECT_EQ(events, Events{"open"});
  EXPECT_EQ(closes, (std::vector<int32_t>{-1, 2029}));
  EXPECT_EQ(loader->streamClient, nullptr);
  EXPECT_EQ(loader->content(), nullptr);
}

// The checks of a URL load before any stream: a null request, a digest, a URL the caller may not load.
TEST_F(LoaderUrlLoad, AURLLoadChecksItsRequestFirst) {
  withLoader(server.url("/main.swf"), [&](LoaderObject* l) {
    coreplayer::URLRequestObject* digested = request("http://127.0.0.1/child.swf");
    digested->hasDigest = true;
    struct Case {
      const char* what;
      coreplayer::URLRequestObject* request;
      int32_t error;
    };
    const Case cases[] = {
        {"no request", nullptr, 2007},
        {"a digest", digested, 2042},
        {"a local file from a network movie", request("file:///tmp/child.swf"), 2148},
    };
    auto* domains = static_cast<coreplayer::ApplicationDomainClass*>(
        toplevel->platformClass(scripts_platform_ids::kClass_ApplicationDomain));
    for (const Case& c : cases) {
      EXPECT_EQ(errorOf([&] {
                  platform::Loader_private__load(
                      l, c.request, false, platform::ApplicationDomain_static_get_currentDomain(domains),
                      nullptr, nullptr, korvex::kNullObjectAtom, 0, true, nullptr);
                }),
                c.error)
          << c.what;
      EXPECT_EQ(l->streamClient, nullptr) << c.what;
    }
  });
  for (int i = 0; i < 5; i++) turn();
  EXPECT_TRUE(events.empty());
}

// The load's context against the caller: an application domain of another site's context raises 2112; a
// security domain other than the caller's 2113, and any security domain from local content 2142; a URL the
// caller may not load raises the violation of its verdict. Nothing is asked of the server.
TEST_F(LoaderUrlLoad, DomainsOfAnotherPartyAndRefusedURLsAreRefusedByTheirErrors) {
  ASSERT_TRUE(server.start());
  auto loadWith = [&](LoaderObject* l, coreplayer::ApplicationDomainObject* domain,
                      coreplayer::SecurityDomainObject* securityDomain, const std::string& url) {
    return errorOf([&] {
      platform::Loader_private__load(l, request(url), false, domain, securityDomain, nullptr,
                                     korvex::kNullObjectAtom, 0, true, nullptr);
    });
  };
  auto domains = [&] {
    return static_cast<coreplayer::ApplicationDomainClass*>(
        toplevel->platformClass(scripts_platform_ids::kClass_ApplicationDomain));
  };
  auto securityDomains = [&] {
    return static_cast<coreplayer::SecurityDomainClass*>(
        toplevel->platformClass(scripts_platform_ids::kClass_SecurityDomain));
  };
  withLoader(server.url("/main.swf"), [&](LoaderObject* l) {
    auto* services = dynamic_cast<coreplayer::TableSecurityServices*>(movie.p->securityServices());
    ASSERT_NE(services, nullptr);
    auto* foreign = static_cast<coreplayer::SecurityContext*>(services->table().findOrCreateContext(
        coreplayer::UrlResolution("http://b.example/other.swf", nullptr, false), 10, true,
        coreplayer::SecurityContextTable::kLocalWithFile, nullptr, false, nullptr, 0));
    ASSERT_NE(foreign, nullptr);
    coreplayer::ApplicationDomainObject* current =
        platform::ApplicationDomain_static_get_currentDomain(domains());
    coreplayer::ApplicationDomainObject* theirs =
        domains()->wrap(foreign, core->domainEnvOfMovie(movie.root()));
    auto* otherSecurityDomain = korvex::ScriptObject::createOf<coreplayer::SecurityDomainObject>(
        securityDomains()->ivtable(), securityDomains()->prototypePtr());
    otherSecurityDomain->domain = foreign->getSecurityDomain(0);
    const std::string child = server.url("/child.swf");
    EXPECT_EQ(loadWith(l, theirs, nullptr, child), 2112);
    EXPECT_EQ(loadWith(l, current, otherSecurityDomain, child), 2113);
    EXPECT_EQ(loadWith(l, current, nullptr, "file:///tmp/child.swf"), 2148);
    EXPECT_EQ(loadWith(l, current, nullptr, "javascript:child()"), 2169);
    EXPECT_EQ(l->streamClient, nullptr);
  });
  movie.stop();
  ASSERT_TRUE(movie.start());
  withLoader("file:///tmp/main.swf", [&](LoaderObject* l) {
    coreplayer::SecurityDomainObject* own =
        platform::SecurityDomain_static_get_currentDomain(securityDomains());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(loadWith(l, platform::ApplicationDomain_static_get_currentDomain(domains()), own,
                       "file:///tmp/child.swf"),
              2142);
  });
  for (int i = 0; i < 5; i++) turn();
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(server.requests().empty());
}

// A second load while the first still runs: the first reports nothing more, the second loads. A redirect
// that climbs above the server's root ends the load.
TEST_F(LoaderUrlLoad, ANewLoadSilencesTheRunningOneAndARedirectAboveTheRootEndsTheLoad) {
  const std::vector<uint8_t> child = probeMovie(10, 1001, 3000);
  server.route("/slow.swf",
               Route().chunk(chunks(child, 0, 20)).chunk(chunks(child, 20, child.size())).delayMs(300));
  server.route("/child.swf", Route().chunk(chunks(child, 0, child.size())));
  // The redirect's target serves the movie: only the rule can end the load.
  server.route("/moved.swf", Route().status(302).header("Location", "/a/%2e%2e/other.swf"));
  server.route("/a/%2e%2e/other.swf", Route().chunk(chunks(child, 0, child.size())));
  server.route("/other.swf", Route().chunk(chunks(child, 0, child.size())));
  ASSERT_TRUE(server.start());
  LoaderObject* loader = withLoader(server.url("/main.swf"), [&](LoaderObject* l) {
    EXPECT_EQ(errorOf([&] { load(l, server.url("/slow.swf")); }), -1) << text(thrown);
    EXPECT_EQ(errorOf([&] { load(l, server.url("/child.swf")); }), -1) << text(thrown);
  });
  pumpUntil([&] { return ended(); });
  for (int i = 0; i < 60; i++) turn();  // the slow stream's chunks would have arrived by now
  EXPECT_EQ(withoutProgress(), (Events{"open", "init", "httpStatus 200", "complete"}));
  ASSERT_NE(loader->content(), nullptr);

  events.clear();
  movie.stop();
  ASSERT_TRUE(movie.start());
  loader = withLoader(server.url("/main.swf"), [&](LoaderObject* l) {
    EXPECT_EQ(errorOf([&] { load(l, server.url("/moved.swf")); }), -1) << text(thrown);
  });
  pumpUntil([&] { return ended(); });
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().rfind("ioError", 0), 0u) << events.back();
  for (const std::string& seen : events) EXPECT_NE(seen, "init");
  EXPECT_EQ(loader->content(), nullptr);
}

// Holds the access checks the test answers itself.
class HeldLoaderChecks : public coreplayer::SecurityHost {
 public:
  void submitSecurityCheck(coreplayer::SecurityCheckRequest* request) override { held.push_back(request); }
  std::vector<coreplayer::SecurityCheckRequest*> held;
};

// A request with custom headers waits for an access check before anything is sent: a refusal ends the load
// in "securityError" 2170 with no request at the server; an allowed check lets it load.
TEST_F(LoaderUrlLoad, CustomHeadersWaitForTheAccessCheck) {
  const std::vector<uint8_t> child = probeMovie(10, 1001, 3000);
  server.route("/child.swf", Route().chunk(chunks(child, 0, child.size())));
  ASSERT_TRUE(server.start());
  auto* services = dynamic_cast<coreplayer::TableSecurityServices*>(movie.p->securityServices());
  ASSERT_NE(services, nullptr);
  HeldLoaderChecks checks;
  services->table().setHost(&checks);
  for (bool allowed : {false, true}) {
    events.clear();
    checks.held.clear();
    LoaderObject* loader = withLoader(server.url("/main.swf"), [&](LoaderObject* l) {
      coreplayer::URLRequestObject* r = requestWithHeader(server.url("/child.swf"));
      auto* domains = static_cast<coreplayer::ApplicationDomainClass*>(
          toplevel->platformClass(scripts_platform_ids::kClass_ApplicationDomain));
      EXPECT_EQ(errorOf([&] {
                  platform::Loader_private__load(
                      l, r, false, platform::ApplicationDomain_static_get_currentDomain(domains), nullptr,
                      nullptr, korvex::kNullObjectAtom, 0, true, nullptr);
                }),
                -1)
          << text(thrown);
    });
    for (int i = 0; i < 20; i++) turn();
    ASSERT_EQ(checks.held.size(), 1u) << allowed;
    EXPECT_TRUE(server.requests().empty()) << "nothing is sent before the check";
    EXPECT_EQ(checks.held[0]->headerNames, std::vector<std::string>{"X-Probe"});
    movie.p->enter([&] { checks.held[0]->complete(allowed); });
    checks.held.clear();
    pumpUntil([&] { return ended(); });
    if (allowed) {
      EXPECT_EQ(withoutProgress(), (Events{"open", "init", "httpStatus 200", "complete"}));
      const std::vector<HttpTestServer::Request> received = server.requests();
      ASSERT_EQ(received.size(), 1u);
      const std::string* sent = received[0].header("X-Probe");
      EXPECT_TRUE(sent && *sent == "yes");
      EXPECT_NE(loader->content(), nullptr);
    } else {
      EXPECT_EQ(events, Events{"securityError 2170"});
      EXPECT_TRUE(server.requests().empty()) << "a refused load sends nothing";
      EXPECT_EQ(loader->content(), nullptr);
      EXPECT_EQ(loader->streamClient, nullptr);
    }
    movie.stop();
    ASSERT_TRUE(movie.start());
    services = dynamic_cast<coreplayer::TableSecurityServices*>(movie.p->securityServices());
    ASSERT_NE(services, nullptr);
    services->table().setHost(&checks);
  }
  services->table().setHost(nullptr);
}

// ---- cross-domain policy files, served by the test's server under a second name of 127.0.0.1

namespace policy {

std::string otherDomainUrl(const HttpTestServer& server, const std::string& path) {
  const std::string url = server.url(path);
  return "http://localhost" + url.substr(url.find(':', 5));
}

Route policyFile(const std::string& rules) {
  return Route()
      .header("Content-Type", "text/x-cross-domain-policy")
      .chunk("<?xml version=\"1.0\"?>\n<cross-domain-policy>\n" + rules + "</cross-domain-policy>\n");
}

int policyRequests(const HttpTestServer& server) {
  int n = 0;
  for (const HttpTestServer::Request& r : server.requests()) n += r.target == "/crossdomain.xml";
  return n;
}

}  // namespace policy

// An image of another domain loaded with checkPolicyFile by the movie at 127.0.0.1, with a second Loader of
// that domain asking while the policy file still loads: the policy file is fetched once, before the images.
// What the movie may then read: its LoaderInfo.bytes (refused: null and "securityError" 2121), the Loader's
// content, a draw of the Loader into a BitmapData, and the access code of its context towards the image's
// (1 allowed).
class LoaderPolicyLoad : public LoaderUrlLoad {
 protected:
  struct Outcome {
    bool bytes = false;
    bool content = false;
    int32_t contentError = -1;
    int32_t drawError = -1;
    int32_t access = 0;
    bool ownDomain = false;  // the LoaderInfo's application domain is the image's own, not the given one
    int policyFetches = 0;
    std::vector<HttpTestServer::Request> received;
  };
  Outcome loadImage(const std::string& rules, bool checkPolicyFile) {
    const std::vector<uint8_t> jpeg = tarro::testing::jpegColourStream(9, 7, 30, 90, 200);
    server.route("/photo.jpg", Route().chunk(chunks(jpeg, 0, jpeg.size())));
    server.route("/second.jpg", Route().chunk(chunks(jpeg, 0, jpeg.size())));
    server.route("/crossdomain.xml", policy::policyFile(rules));
    EXPECT_TRUE(server.start());
    Outcome out;
    LoaderObject* loader = withLoader(server.url("/main.swf"), [&](LoaderObject* l) {
      for (const char* path : {"/photo.jpg", "/second.jpg"}) {
        LoaderObject* into = l;
        if (path[1] == 's') {
          into = static_cast<LoaderObject*>(
              object(construct(toplevel->platformClass(scripts_platform_ids::kClass_Loader))));
          call(root()->toAtom(), "addChild", {into->toAtom()});
        }
        EXPECT_EQ(errorOf([&] {
                    platform::Loader_private__load(into, request(policy::otherDomainUrl(server, path)),
                                                   checkPolicyFile, currentDomain(), nullptr, nullptr,
                                                   korvex::kNullObjectAtom, 0, true, nullptr);
                  }),
                  -1)
            << text(thrown);
      }
    });
    if (!loader) return out;
    // At "complete" the movie's own listener reads the bytes, as the movie's code.
    describe = [&](korvex::ScriptObject* e) {
      const std::string type = describeLoadEvent(e);
      if (type == "complete") {
        out.bytes = platform::LoaderInfo_get_bytes(loader->contentLoaderInfo()) != nullptr;
        out.contentError = errorOf([&] { out.content = platform::Loader_get_content(loader) != nullptr; });
        out.drawError = errorOf([&] {
          Atom canvas =
              construct(toplevel->platformClass(scripts_platform_ids::kClass_BitmapData), {num(16), num(16)});
          call(canvas, "draw", {loader->toAtom()});
        });
      }
      return type;
    };
    pumpUntil([&] { return ended(); });
    for (int i = 0; i < 20; i++) turn();  // the second Loader
    describe = nullptr;
    auto* mine = coreplayer::SecurityContext::from(movie.p->movieSecurityContext(movie.root()));
    auto* image = loader->content() ? coreplayer::SecurityContext::from(
                                          static_cast<QZgc::GCObject*>(loader->content()->securityContext()))
                                    : nullptr;
    movie.p->enter([&] { out.access = coreplayer::SecurityContext::getAccessResult(mine, image); });
    coreplayer::ApplicationDomainObject* domain = loader->contentLoaderInfo()->applicationDomain.get();
    out.ownDomain = image && domain && domain->ownerContext.get() == static_cast<QZgc::GCObject*>(image);
    out.policyFetches = policy::policyRequests(server);
    out.received = server.requests();
    return out;
  }
  coreplayer::ApplicationDomainObject* currentDomain() {
    return platform::ApplicationDomain_static_get_currentDomain(
        static_cast<coreplayer::ApplicationDomainClass*>(
            toplevel->platformClass(scripts_platform_ids::kClass_ApplicationDomain)));
  }
  static bool asked(const Outcome& o, const char* path) {
    for (const HttpTestServer::Request& r : o.received)
      if (r.target == path) return true;
    return false;
  }
};

TEST_F(LoaderPolicyLoad, APolicyNamingTheMoviesHostOpensTheImageOfAnotherDomain) {
  const Outcome o = loadImage("<allow-access-from domain=\"127.0.0.1\"/>", true);
  EXPECT_EQ(withoutProgress(), (Events{"open", "init", "httpStatus 200", "complete"}));
  EXPECT_TRUE(o.bytes);
  EXPECT_EQ(o.contentError, -1) << text(thrown);
  EXPECT_TRUE(o.content) << "the Loader shows its content to the movie";
  EXPECT_EQ(o.drawError, -1) << text(thrown);
  EXPECT_EQ(o.access, 1);
  EXPECT_TRUE(o.ownDomain) << "an image of another domain gets an application domain of its own";
  EXPECT_EQ(o.policyFetches, 1) << "one policy file for both Loaders";
  ASSERT_FALSE(o.received.empty());
  EXPECT_EQ(o.received[0].target, "/crossdomain.xml") << "the policy comes before the images";
  EXPECT_TRUE(asked(o, "/second.jpg"));
}

TEST_F(LoaderPolicyLoad, APolicyForOtherHostsKeepsTheImageClosed) {
  const Outcome o = loadImage("<allow-access-from domain=\"*.example\"/>", true);
  EXPECT_FALSE(o.bytes);
  EXPECT_NE(std::find(events.begin(), events.end(), "securityError 2121"), events.end());
  EXPECT_EQ(o.contentError, 2193) << "Loader.content is a sandbox violation";
  EXPECT_FALSE(o.content);
  EXPECT_EQ(o.drawError, 2193) << "so is drawing it";
  EXPECT_NE(o.access, 1);
  EXPECT_EQ(o.policyFetches, 1);
  EXPECT_TRUE(asked(o, "/photo.jpg")) << "the image itself still loads and shows";
}

TEST_F(LoaderPolicyLoad, WithoutCheckPolicyFileNoPolicyIsFetched) {
  const Outcome o = loadImage("<allow-access-from domain=\"*\"/>", false);
  EXPECT_FALSE(o.bytes);
  EXPECT_NE(o.access, 1);
  EXPECT_EQ(o.policyFetches, 0);
}

// Security.loadPolicyFile names a policy file below the server's root: it governs only its directory, and,
// with no master file on the host, counts because it comes as a policy content type.
TEST_F(LoaderPolicyLoad, ALoadedPolicyFileGovernsItsDirectoryOnly) {
  const std::vector<uint8_t> jpeg = tarro::testing::jpegColourStream(9, 7, 30, 90, 200);
  server.route("/sub/pic.jpg", Route().chunk(chunks(jpeg, 0, jpeg.size())));
  server.route("/other/pic.jpg", Route().chunk(chunks(jpeg, 0, jpeg.size())));
  server.route("/sub/policy.xml", policy::policyFile("<allow-access-from domain=\"127.0.0.1\"/>"));
  ASSERT_TRUE(server.start());
  LoaderObject* other = nullptr;
  LoaderObject* loader = withLoader(server.url("/main.swf"), [&](LoaderObject* l) {
    platform::Security_static_loadPolicyFile(
        static_cast<coreplayer::SecurityClass*>(
            toplevel->platformClass(scripts_platform_ids::kClass_Security)),
        core->newStringUTF8Cstr(policy::otherDomainUrl(server, "/sub/policy.xml").c_str()));
    other = static_cast<LoaderObject*>(
        object(construct(toplevel->platformClass(scripts_platform_ids::kClass_Loader))));
    keep[0] = other;
    call(root()->toAtom(), "addChild", {other->toAtom()});
    for (auto [into, path] : {std::pair{l, "/sub/pic.jpg"}, std::pair{other, "/other/pic.jpg"}})
      platform::Loader_private__load(into, request(policy::otherDomainUrl(server, path)), true,
                                     currentDomain(), nullptr, nullptr, korvex::kNullObjectAtom, 0, true,
                                     nullptr);
  });
  ASSERT_NE(loader, nullptr);
  pumpUntil([&] { return ended() && other->loadState() == coreplayer::LoadState::kIdle; });
  EXPECT_TRUE(loader->policyAllowed) << "covered by the loaded file";
  EXPECT_FALSE(other->policyAllowed) << "outside its directory";
  bool loadedFirst = false;
  for (const HttpTestServer::Request& r : server.requests()) {
    if (r.target == "/sub/policy.xml") loadedFirst = true;
    if (r.target == "/sub/pic.jpg") EXPECT_TRUE(loadedFirst);
  }
  EXPECT_EQ(policy::policyRequests(server), 1) << "the master was asked for once (and is missing)";
}

// A movie of another domain (localhost) loaded by the movie at 127.0.0.1: its own frame script decides with
// Security.allowDomain whether the loading movie may reach it. Granted, the loader's code reads the Loader's
// and the LoaderInfo's content and draws it; refused, each is the sandbox violation of its name, and the
// loaded movie still reaches its loader only when the loader's side granted it too.
class CrossDomainMovie : public LoaderUrlLoad, public ::testing::WithParamInterface<bool> {};

TEST_P(CrossDomainMovie, AllowDomainInTheLoadedMovieOpensItsContentToTheLoader) {
  const bool granted = GetParam();
  ASSERT_NO_FATAL_FAILURE(serveChildMovie());
  LoaderObject* loader = withLoader(server.url("/main.swf"), [&](LoaderObject* l) {
    EXPECT_EQ(errorOf([&] { load(l, policy::otherDomainUrl(server, "/child.swf")); }), -1) << text(thrown);
  });
  ASSERT_NE(loader, nullptr);
  bool childRan = false;
  int32_t childToLoader = -1;
  childFrame1 = [&](coreplayer::MovieClipObject* childRoot) {
    childRan = true;
    auto* childTop = static_cast<coreplayer::PlayerToplevel*>(childRoot->toplevel());
    auto* security = static_cast<coreplayer::SecurityClass*>(
        childTop->platformClass(scripts_platform_ids::kClass_Security));
    if (granted) {
      Atom domain = str(server.url("/").substr(7, server.url("/").find(':', 7) - 7).c_str());
      platform::Security_static_allowDomain(security, &domain, 1);
    }
    // The loaded movie's code towards its loader's (which granted nothing).
    childToLoader = errorOf([&] {
      platform::LoaderInfo_get_loader(
          static_cast<coreplayer::LoaderInfoObject*>(object(get(childRoot->toAtom(), "loaderInfo"))));
    });
  };
  struct Seen {
    int32_t content = -2, infoContent = -2, draw = -2;
    bool shown = false;
  } seen;
  describe = [&](korvex::ScriptObject* e) {
    const std::string type = describeLoadEvent(e);
    if (type == "complete") {
      seen.content = errorOf([&] { seen.shown = platform::Loader_get_content(loader) != nullptr; });
      seen.infoContent = errorOf([&] { platform::LoaderInfo_get_content(loader->contentLoaderInfo()); });
      seen.draw = errorOf([&] {
        Atom canvas =
            construct(toplevel->platformClass(scripts_platform_ids::kClass_BitmapData), {num(16), num(16)});
        call(canvas, "draw", {loader->toAtom()});
      });
    }
    return type;
  };
  pumpUntil([&] { return ended(); });
  describe = nullptr;
  childFrame1 = nullptr;
  EXPECT_TRUE(childRan);
  EXPECT_EQ(withoutProgress(), (Events{"open", "init", "httpStatus 200", "complete"}));
  EXPECT_EQ(childToLoader, 2193) << "the grant goes one way";
  if (granted) {
    EXPECT_EQ(seen.content, -1) << text(thrown);
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.infoContent, -1) << text(thrown);
    EXPECT_EQ(seen.draw, -1) << text(thrown);
  } else {
    EXPECT_EQ(seen.content, 2193);
    EXPECT_FALSE(seen.shown);
    EXPECT_NE(seen.infoContent, -1);
    EXPECT_EQ(seen.draw, 2193);
  }
}

INSTANTIATE_TEST_SUITE_P(GrantedOrNot, CrossDomainMovie, ::testing::Bool());

// Each security domain runs its movies' code in a toplevel of its own. A movie loaded from another domain
// (localhost) by the movie at 127.0.0.1 gets one: its classes are its own (the Sprite its code finds by
// name is not the loader's), and so are its global objects (a property the loader's code put on its
// Object prototype is not seen there). A movie loaded from the loader's own domain shares the loader's.
class ToplevelPerDomain : public LoaderUrlLoad, public ::testing::WithParamInterface<bool> {};

TEST_P(ToplevelPerDomain, AMovieOfAnotherDomainRunsInAToplevelOfItsOwn) {
  const bool otherDomain = GetParam();
  ASSERT_NO_FATAL_FAILURE(serveChildMovie());
  const std::string url =
      otherDomain ? policy::otherDomainUrl(server, "/child.swf") : server.url("/child.swf");
  LoaderObject* loader = withLoader(server.url("/main.swf"), [&](LoaderObject* l) {
    set(toplevel->objectClass()->prototypePtr()->toAtom(), "probeMark", str("the loader's"));
    EXPECT_EQ(errorOf([&] { load(l, url); }), -1) << text(thrown);
  });
  ASSERT_NE(loader, nullptr);
  coreplayer::PlayerToplevel* childTop = nullptr;
  std::string markSeen;
  Atom spriteByName = 0, ownSprite = 0;
  childFrame1 = [&](coreplayer::MovieClipObject* childRoot) {
    childTop = static_cast<coreplayer::PlayerToplevel*>(childRoot->toplevel());
    markSeen = text(get(childTop->objectClass()->prototypePtr()->toAtom(), "probeMark"));
    spriteByName = childTop->getDefinitionByName(nullptr, core->newStringUTF8Cstr("vexil.display.Sprite"));
    ownSprite = childTop->platformClass(scripts_platform_ids::kClass_Sprite)->toAtom();
  };
  pumpUntil([&] { return ended(); });
  childFrame1 = nullptr;
  ASSERT_NE(childTop, nullptr) << "the loaded movie's frame script ran";
  EXPECT_EQ(childTop == toplevel, !otherDomain);
  EXPECT_EQ(markSeen, otherDomain ? "undefined" : "the loader's");
  EXPECT_EQ(spriteByName, ownSprite) << "a name the movie's code looks up is its toplevel's";
  EXPECT_EQ(spriteByName == toplevel->platformClass(scripts_platform_ids::kClass_Sprite)->toAtom(),
            !otherDomain);
  EXPECT_EQ(withoutProgress(), (Events{"open", "init", "httpStatus 200", "complete"}));
}

INSTANTIATE_TEST_SUITE_P(SameOrOtherDomain, ToplevelPerDomain, ::testing::Bool());

// LoaderInfo.getLoaderInfoByDefinition, asked by a local trusted movie: an object of the movie loaded from
// another domain is answered with that movie's Loader's LoaderInfo, an object of the root movie with the
// root's own, each by the toplevel its class was defined in.
TEST_F(LoaderUrlLoad, GetLoaderInfoByDefinitionAnswersByTheDomainOfTheObjectsToplevel) {
  ASSERT_NO_FATAL_FAILURE(serveChildMovie());
  auto* services = dynamic_cast<coreplayer::TableSecurityServices*>(movie.p->securityServices());
  ASSERT_NE(services, nullptr);
  services->table().settings().localSecurityEnforced = false;  // a local movie is trusted
  LoaderObject* loader = withLoader("file:///var/tarro/main.swf", [&](LoaderObject* l) {
    EXPECT_EQ(errorOf([&] { load(l, policy::otherDomainUrl(server, "/child.swf")); }), -1) << text(thrown);
  });
  ASSERT_NE(loader, nullptr);
  ASSERT_TRUE(core->debuggerEnabled());
  childFrame1 = [&](coreplayer::MovieClipObject* childRoot) { keep[1] = childRoot; };
  struct Answer {
    int32_t error = -2;
    korvex::ScriptObject* info = nullptr;
  } ofChild, ofChildObject, ofRoot;
  korvex::ScriptObject* rootInfo = nullptr;
  describe = [&](korvex::ScriptObject* e) {
    const std::string type = describeLoadEvent(e);
    if (type != "complete") return type;
    auto* infos = static_cast<coreplayer::LoaderInfoClass*>(
        toplevel->platformClass(scripts_platform_ids::kClass_LoaderInfo));
    auto ask = [&](Answer* a, Atom object) {
      a->error =
          errorOf([&] { a->info = platform::LoaderInfo_static_getLoaderInfoByDefinition(infos, object); });
    };
    auto* childRoot = static_cast<coreplayer::MovieClipObject*>(keep[1]);
    if (childRoot) {
      ask(&ofChild, childRoot->toAtom());
      auto* childTop = static_cast<coreplayer::PlayerToplevel*>(childRoot->toplevel());
      ask(&ofChildObject, construct(childTop->objectClass()));
    }
    ask(&ofRoot, root()->toAtom());
    rootInfo = object(get(root()->toAtom(), "loaderInfo"));
    return type;
  };
  pumpUntil([&] { return ended(); });
  describe = nullptr;
  childFrame1 = nullptr;
  ASSERT_NE(keep[1], nullptr) << "the loaded movie's frame script ran";
  EXPECT_EQ(ofChild.error, -1) << text(thrown);
  EXPECT_EQ(ofChild.info, loader->contentLoaderInfo()) << "the loaded movie's object";
  EXPECT_EQ(ofChildObject.error, -1) << text(thrown);
  EXPECT_EQ(ofChildObject.info, loader->contentLoaderInfo()) << "any object made by its classes";
  EXPECT_EQ(ofRoot.error, -1) << text(thrown);
  ASSERT_NE(rootInfo, nullptr);
  EXPECT_EQ(ofRoot.info, rootInfo) << "the root movie's object";
  keep[1] = nullptr;
}

// A movie loaded from another domain and the movie that loaded it publish objects to each other through
// the sandbox bridges of the loaded movie's LoaderInfo, and share its `sharedEvents`. Each side reads the
// other's bridge as a new proxy on every read (the side that set it reads the object itself); every value
// crossing a proxy is a copy made in the receiving toplevel: property values, the arguments and result of a
// call, a RegExp argument (its written properties on a new RegExp), a thrown error (an Error of the caller's
// toplevel with the thrown one's properties) and functions (wrapped, still bound to the published object).
// Writes and deletes through a proxy do nothing; its names are the published object's.
TEST_F(LoaderUrlLoad, SandboxBridgesCrossBetweenDomainsOnlyAsCopiesThroughProxies) {
  ASSERT_NO_FATAL_FAILURE(serveChildMovie());
  Atom parentBridge = 0;
  LoaderObject* loader = withLoader(server.url("/main.swf"), [&](LoaderObject* l) {
    // The loader's side: a plain object with a text and the movie's `handle`, which takes an Event.
    parentBridge = construct(toplevel->objectClass());
    set(parentBridge, "greeting", str("from the loader"));
    set(parentBridge, "handle", handler());
    Atom info = l->contentLoaderInfo()->toAtom();
    set(info, "parentSandboxBridge", parentBridge);
    EXPECT_EQ(get(info, "parentSandboxBridge"), parentBridge) << "the setter's own side reads the object";
    call(get(info, "sharedEvents"), "addEventListener", {str("ping"), handler()});
    EXPECT_EQ(errorOf([&] { load(l, policy::otherDomainUrl(server, "/child.swf")); }), -1) << text(thrown);
  });
  ASSERT_NE(loader, nullptr);
  coreplayer::MovieClipObject* childRoot = nullptr;
  coreplayer::PlayerToplevel* childTop = nullptr;
  // What the loaded movie's code sees of the loader's bridge.
  struct ChildSide {
    bool proxy = false, newProxyEachRead = false, handleErrorIsOwn = false;
    std::string greeting, greetingAfterWrite, handleError;
    bool deleted = true;
    int32_t publish = -2;
    bool readsOwnBridge = false;
  } child;
  childFrame1 = [&](coreplayer::MovieClipObject* self) {
    childRoot = self;
    keep[0] = self;
    childTop = static_cast<coreplayer::PlayerToplevel*>(self->toplevel());
    Atom info = get(self->toAtom(), "loaderInfo");
    Atom bridge = get(info, "parentSandboxBridge");
    child.proxy = bridge != parentBridge && dynamic_cast<coreplayer::SandboxBridgeProxy*>(object(bridge));
    child.newProxyEachRead = get(info, "parentSandboxBridge") != bridge;
    child.greeting = text(get(bridge, "greeting"));
    set(bridge, "greeting", str("changed"));
    child.deleted = object(bridge)->deleteAtomProperty(str("greeting"));
    child.greetingAfterWrite = text(get(bridge, "greeting"));
    // A plain object's copy fails `handle`'s coercion to Event in the loader's toplevel; the TypeError
    // arrives here as an Error of this toplevel that carries its name and message.
    errorOf([&] { call(bridge, "handle", {construct(childTop->objectClass())}); });
    if (korvex::isObject(thrown) && !korvex::isNullOrUndefined(thrown)) {
      child.handleErrorIsOwn = object(thrown)->toplevel() == childTop &&
                               childTop->builtinClass(korvex::kErrorClassIndex)->isType(thrown);
      child.handleError = text(get(thrown, "name")) + ": " + text(get(thrown, "message"));
    }
    call(get(info, "sharedEvents"), "dispatchEvent",
         {construct(childTop->platformClass(coreplayer::kEventClass), {str("ping")})});
    // Its root is the Loader's content from "init" on, when `bridged` hears it.
    call(info, "addEventListener", {str("init"), get(self->toAtom(), "bridged")});
  };
  // `bridged` on the loaded side: at "init" the movie publishes its own root, with a number beside this
  // method; called through the bridge, a string "fail" throws an Error with a property of its own, a RegExp
  // is described, and an object argument is changed and answered with a new object that holds it.
  struct Call {
    bool onRoot = false, argumentIsOwn = false;
    std::string seen;
  };
  std::vector<Call> calls;
  childBridged = [&](coreplayer::MovieClipObject* self, Atom value) -> Atom {
    if (childTop->platformClass(coreplayer::kEventClass)->isType(value)) {
      Atom info = get(self->toAtom(), "loaderInfo");
      set(self->toAtom(), "count", integer(7));
      child.publish = errorOf([&] { set(info, "childSandboxBridge", self->toAtom()); });
      child.readsOwnBridge = get(info, "childSandboxBridge") == self->toAtom();
      return korvex::kUndefinedAtom;
    }
    Call c;
    c.onRoot = self == childRoot;
    c.argumentIsOwn = korvex::isObject(value) && object(value)->toplevel() == childTop;
    if (text(value) == "fail") {
      calls.push_back(c);
      Atom error = construct(childTop->builtinClass(korvex::kErrorClassIndex), {str("refused")});
      set(error, "reason", str("the loaded side's"));
      core->throwAtom(error);
    }
    if (childTop->builtinClass(korvex::kRegExpClassIndex)->isType(value)) {
      // A new RegExp of this toplevel with the properties the object encoding wrote of the caller's.
      c.seen = "RegExp " + text(get(value, "lastIndex")) + " " + text(get(value, "note"));
      calls.push_back(c);
      return korvex::kUndefinedAtom;
    }
    c.seen = "value " + text(get(value, "value"));
    calls.push_back(c);
    Atom answer = construct(childTop->objectClass());
    set(answer, "got", get(value, "value"));
    set(value, "value", integer(99));
    set(answer, "argument", value);
    return answer;
  };
  // What the loader's code sees of the loaded movie's bridge, once the load completed.
  struct ParentSide {
    bool proxy = false, newProxyEachRead = false, resultIsOwn = false, methodIsOwn = false;
    bool errorIsOwn = false;
    std::string count, countAfterWrite, names, has, argumentAfter, result, error, manyArguments;
  } seen;
  describe = [&](korvex::ScriptObject* e) {
    const std::string type = describeLoadEvent(e);
    if (type != "complete" || !childRoot) return type;
    Atom info = loader->contentLoaderInfo()->toAtom();
    Atom bridge = get(info, "childSandboxBridge");
    seen.proxy =
        bridge != childRoot->toAtom() && dynamic_cast<coreplayer::SandboxBridgeProxy*>(object(bridge));
    seen.newProxyEachRead = get(info, "childSandboxBridge") != bridge;
    seen.count = text(get(bridge, "count"));
    set(bridge, "count", integer(9));
    seen.countAfterWrite = text(get(bridge, "count"));
    korvex::ScriptObject* proxy = object(bridge);
    for (int32_t i = proxy->nextNameIndex(0); i > 0; i = proxy->nextNameIndex(i))
      seen.names += text(proxy->nextName(i)) + "=" + text(proxy->nextValue(i)) + ";";
    const korvex::Multiname count(core->findPublicNamespace(), core->internStringLatin1("count"));
    const korvex::Multiname missing(core->findPublicNamespace(), core->internStringLatin1("missing"));
    seen.has =
        std::string(proxy->hasMultinameProperty(&count) ? "count" : "-") +
        (proxy->hasAtomProperty(str("missing")) || proxy->hasMultinameProperty(&missing) ? " missing" : "");
    // A call: the argument goes over as a copy and the answer comes back as one.
    Atom argument = construct(toplevel->objectClass());
    set(argument, "value", integer(5));
    Atom answer = call(bridge, "bridged", {argument});
    seen.argumentAfter = text(get(argument, "value"));
    seen.resultIsOwn = korvex::isObject(answer) && object(answer)->toplevel() == toplevel;
    Atom returned = get(answer, "argument");
    seen.result = text(get(answer, "got")) + " " + text(get(returned, "value")) +
                  (returned == argument ? " the caller's own" : " a copy");
    // The method read as a property is a function of this side, bound to the published root.
    Atom method = get(bridge, "bridged");
    seen.methodIsOwn = korvex::isObject(method) && object(method)->toplevel() == toplevel &&
                       method != get(childRoot->toAtom(), "bridged");
    Atom pattern = construct(toplevel->builtinClass(korvex::kRegExpClassIndex), {str("a+b"), str("g")});
    set(pattern, "lastIndex", integer(3));
    set(pattern, "note", str("kept"));
    apply(method, korvex::kNullObjectAtom, {pattern});
    errorOf([&] { call(bridge, "bridged", {str("fail")}); });
    if (korvex::isObject(thrown) && !korvex::isNullOrUndefined(thrown)) {
      seen.errorIsOwn = object(thrown)->toplevel() == toplevel &&
                        toplevel->builtinClass(korvex::kErrorClassIndex)->isType(thrown);
      seen.error = text(get(thrown, "message")) + ", " + text(get(thrown, "reason"));
    }
    // 600 arguments are copied beyond the native stack's room; the method takes one, and its
    // ArgumentError arrives as a copy too.
    QZgc::AllocaArray<Atom> many(core->gc(), 601);
    many[0] = bridge;
    for (size_t i = 1; i < many.size(); i++) many[i] = integer(int32_t(i));
    const korvex::Multiname bridged(core->findPublicNamespace(), core->internStringLatin1("bridged"));
    errorOf([&] { proxy->callProperty(&bridged, 600, many.data()); });
    if (korvex::isObject(thrown) && !korvex::isNullOrUndefined(thrown) &&
        object(thrown)->toplevel() == toplevel)
      seen.manyArguments = text(get(thrown, "name"));
    return type;
  };
  pumpUntil([&] { return ended(); });
  describe = nullptr;
  childFrame1 = nullptr;
  childBridged = nullptr;
  ASSERT_NE(childTop, nullptr) << "the loaded movie's frame script ran";
  ASSERT_NE(childTop, toplevel) << "the loaded movie runs in a toplevel of its own";
  EXPECT_EQ(withoutProgress(), (Events{"open", "ping", "init", "httpStatus 200", "complete"}))
      << "the loaded movie's ping reached the loader's listener on the shared dispatcher";
  // The loaded side.
  EXPECT_TRUE(child.proxy);
  EXPECT_TRUE(child.newProxyEachRead);
  EXPECT_EQ(child.greeting, "from the loader");
  EXPECT_FALSE(child.deleted);
  EXPECT_EQ(child.greetingAfterWrite, "from the loader") << "writes and deletes do nothing";
  EXPECT_EQ(text(get(parentBridge, "greeting")), "from the loader");
  EXPECT_TRUE(child.handleErrorIsOwn);
  EXPECT_EQ(child.handleError.substr(0, 22), "TypeError: Error #1034") << child.handleError;
  EXPECT_EQ(child.publish, -1) << text(thrown);
  EXPECT_TRUE(child.readsOwnBridge);
  // The loader's side.
  EXPECT_TRUE(seen.proxy);
  EXPECT_TRUE(seen.newProxyEachRead);
  EXPECT_EQ(seen.count, "7");
  EXPECT_EQ(seen.countAfterWrite, "7");
  EXPECT_EQ(text(get(childRoot->toAtom(), "count")), "7");
  EXPECT_EQ(seen.names, "count=7;") << "the published object's own enumerable names";
  EXPECT_EQ(seen.has, "count");
  EXPECT_EQ(seen.argumentAfter, "5") << "the callee changed its copy";
  EXPECT_TRUE(seen.resultIsOwn);
  EXPECT_EQ(seen.result, "5 99 a copy");
  EXPECT_TRUE(seen.methodIsOwn);
  EXPECT_TRUE(seen.errorIsOwn);
  EXPECT_EQ(seen.error, "refused, the loaded side's");
  EXPECT_EQ(seen.manyArguments, "ArgumentError");
  ASSERT_EQ(calls.size(), 3u);
  const std::string expected[] = {"value 5", "RegExp 3 kept", ""};
  for (size_t i = 0; i < calls.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(calls[i].onRoot) << "every call runs on the published root";
    EXPECT_EQ(calls[i].seen, expected[i]);
    EXPECT_EQ(calls[i].argumentIsOwn, i < 2) << "arguments arrive as the loaded side's own objects";
  }
  keep[0] = nullptr;
}

// A movie of another domain plays a Sound of its own from its frame script. Until that movie grants the
// loader's domain, the loader's code may neither stop it with SoundMixer.stopAll nor read the mixer's
// spectrum while it sounds, and sees it as inaccessible; granted, all three reach it. Either way the
// Loader's unloadAndStop stops it, as a sound the loaded movie's code made, and the loaded movie may not
// change the global sound settings, which are the root movie's (SecurityError 2070).
class SoundAcrossDomains : public LoaderUrlLoad, public ::testing::WithParamInterface<bool> {};

TEST_P(SoundAcrossDomains, TheLoadersCodeReachesTheLoadedMoviesSoundOnlyOnceItsDomainGrantsIt) {
  const bool granted = GetParam();
  ASSERT_NO_FATAL_FAILURE(serveChildMovie());
  LoaderObject* loader = withLoader(server.url("/main.swf"), [&](LoaderObject* l) {
    EXPECT_EQ(errorOf([&] { load(l, policy::otherDomainUrl(server, "/child.swf")); }), -1) << text(thrown);
    call(root()->toAtom(), "addEventListener", {str("enterFrame"), handler()});
  });
  ASSERT_NE(loader, nullptr);
  coreplayer::SoundMix* mix = coreplayer::getSoundMix(movie.p->globals->host());
  coreplayer::SoundChannelObject* played = nullptr;
  QZgc::GCObject* childContext = nullptr;
  int32_t childSettings[2] = {-2, -2};
  childFrame1 = [&](coreplayer::MovieClipObject* childRoot) {
    auto* childTop = static_cast<coreplayer::PlayerToplevel*>(childRoot->toplevel());
    if (granted) {
      Atom domain = str(server.url("/").substr(7, server.url("/").find(':', 7) - 7).c_str());
      platform::Security_static_allowDomain(static_cast<coreplayer::SecurityClass*>(childTop->platformClass(
                                                scripts_platform_ids::kClass_Security)),
                                            &domain, 1);
    }
    // A second of a 441 Hz square wave, as floats the movie's code wrote.
    auto* bytes = static_cast<korvex::ByteArrayObject*>(
        object(construct(childTop->builtinClass(scripts_core_ids::kClass_ByteArray))));
    for (int i = 0; i < 44100; ++i) bytes->array().writeFloat(i % 100 < 50 ? 0.5f : -0.5f);
    bytes->array().setPosition(0);
    auto* sound = static_cast<coreplayer::SoundObject*>(
        object(construct(childTop->platformClass(scripts_platform_ids::kClass_Sound))));
    platform::Sound_loadPCMFromByteArray(sound, bytes, 44100, core->newStringUTF8Cstr("float"), false, 44100);
    played = platform::Sound_play(sound, 0, 0, nullptr);
    childContext = sound->creatorContext.get();
    // The global settings are the root movie's, which this movie may not access.
    auto* childMixer = static_cast<coreplayer::SoundMixerClass*>(
        childTop->platformClass(scripts_platform_ids::kClass_SoundMixer));
    childSettings[0] = errorOf([&] {
      platform::SoundMixer_static_set_soundTransform(
          childMixer,
          static_cast<coreplayer::SoundTransformObject*>(object(
              construct(childTop->platformClass(scripts_platform_ids::kClass_SoundTransform), {num(0.5)}))));
    });
    childSettings[1] = errorOf([&] { platform::SoundMixer_static_set_bufferTime(childMixer, 5); });
  };
  struct Seen {
    bool checked = false, inaccessible = false, stillPlaying = false;
    int32_t spectrum = -2;
  } seen;
  auto playing = [&] {
    for (coreplayer::CSoundChannel* c = mix->channels(); c; c = c->next)
      if (!c->removed && c->securityContext == childContext) return true;
    return false;
  };
  // Once a pass has mixed the child's sound, the loader's frame code asks the mixer.
  describe = [&](korvex::ScriptObject* e) {
    const std::string type = describeLoadEvent(e);
    if (type != "enterFrame") return type;
    int16_t samples[2 * coreplayer::SoundMix::kSnapshotFrames];
    QZgc::GCObject* contexts[coreplayer::SoundMix::kMaxChannels];
    mix->copySnapshot(samples, contexts);
    if (seen.checked || !childContext ||
        std::find(std::begin(contexts), std::end(contexts), childContext) == std::end(contexts))
      return std::string();
    seen.checked = true;
    auto* mixer = static_cast<coreplayer::SoundMixerClass*>(
        toplevel->platformClass(scripts_platform_ids::kClass_SoundMixer));
    seen.inaccessible = platform::SoundMixer_static_areSoundsInaccessible(mixer);
    auto* out = static_cast<korvex::ByteArrayObject*>(
        object(construct(toplevel->builtinClass(scripts_core_ids::kClass_ByteArray))));
    seen.spectrum = errorOf([&] { platform::SoundMixer_static_computeSpectrum(mixer, out, false, 0); });
    platform::SoundMixer_static_stopAll(mixer);
    seen.stillPlaying = playing();
    return std::string();
  };
  pumpUntil([&] { return seen.checked; });
  describe = nullptr;
  childFrame1 = nullptr;
  ASSERT_NE(played, nullptr) << "the loaded movie's sound plays";
  ASSERT_TRUE(seen.checked) << "a pass mixed the sound";
  EXPECT_EQ(seen.inaccessible, !granted);
  EXPECT_EQ(seen.spectrum, granted ? -1 : 2193) << text(thrown);
  EXPECT_EQ(seen.stillPlaying, !granted) << "stopAll stops only what the caller may access";
  EXPECT_EQ(childSettings[0], 2070) << "the transform";
  EXPECT_EQ(childSettings[1], 2070) << "the buffer time";
  EXPECT_EQ(movie.p->globalSoundXform.volume, 100);
  if (!granted) {
    call(loader->toAtom(), "unloadAndStop");
    EXPECT_FALSE(playing()) << "the unload stops the sound the loaded movie's code made";
  }
}

INSTANTIATE_TEST_SUITE_P(GrantedOrNot, SoundAcrossDomains, ::testing::Bool());

// unloadAndStop takes from the stage the listeners that the loaded movie's code put there.
TEST_F(LoaderUrlLoad, UnloadAndStopTakesTheLoadedMoviesStageListeners) {
  ASSERT_NO_FATAL_FAILURE(serveChildMovie());
  LoaderObject* loader = withLoader(server.url("/main.swf"), [&](LoaderObject* l) {
    EXPECT_EQ(errorOf([&] { load(l, server.url("/child.swf")); }), -1) << text(thrown);
  });
  ASSERT_NE(loader, nullptr);
  Atom stage = 0;
  childFrame1 = [&](coreplayer::MovieClipObject* childRoot) {
    stage = get(childRoot->toAtom(), "stage");
    call(stage, "addEventListener", {str("keyDown"), get(childRoot->toAtom(), "frame1")});
  };
  pumpUntil([&] { return ended(); });
  childFrame1 = nullptr;
  ASSERT_NE(stage, 0u);
  EXPECT_EQ(call(stage, "hasEventListener", {str("keyDown")}), korvex::kTrueAtom);
  call(loader->toAtom(), "unloadAndStop");
  EXPECT_EQ(call(stage, "hasEventListener", {str("keyDown")}), korvex::kFalseAtom);
}

// A URLStream of another domain: its policy file decides at the start, and a refusal is its
// "securityError" 2048 with nothing read.
class StreamPolicyLoad : public LoaderUrlLoad, public ::testing::WithParamInterface<bool> {};

TEST_P(StreamPolicyLoad, AURLStreamOfAnotherDomainAsksItsPolicy) {
  const bool granted = GetParam();
  server.route("/data.txt", Route().chunk("the data"));
  server.route("/crossdomain.xml", policy::policyFile(granted ? "<allow-access-from domain=\"127.0.0.1\"/>"
                                                              : "<allow-access-from domain=\"*.example\"/>"));
  ASSERT_TRUE(server.start());
  Atom stream = 0;
  withLoader(server.url("/main.swf"), [&](LoaderObject*) {
    stream = construct(toplevel->platformClass(scripts_platform_ids::kClass_URLStream));
    keep[0] = object(stream);
    for (const char* type : {"complete", "ioError", "securityError"})
      call(stream, "addEventListener", {str(type), handler()});
    call(stream, "load", {request(policy::otherDomainUrl(server, "/data.txt"))->toAtom()});
  });
  pumpUntil([&] { return ended(); });
  EXPECT_EQ(events, Events{granted ? "complete" : "securityError 2048"});
  int dataRequests = 0;
  for (const HttpTestServer::Request& r : server.requests()) dataRequests += r.target == "/data.txt";
  EXPECT_EQ(dataRequests, granted ? 1 : 0);
  EXPECT_EQ(policy::policyRequests(server), 1);
}

INSTANTIATE_TEST_SUITE_P(GrantedOrNot, StreamPolicyLoad, ::testing::Bool());

// A movie loaded into the caller's own security domain from another domain needs that domain's policy:
// granted, it loads; refused, the Loader hears 2048 and the movie is never asked for.
class SecurityDomainPolicy : public LoaderUrlLoad, public ::testing::WithParamInterface<bool> {};

TEST_P(SecurityDomainPolicy, ALoadIntoTheCallersSecurityDomainAsksThePolicy) {
  const bool granted = GetParam();
  const std::vector<uint8_t> child = probeMovie(10, 1001, 3000);
  server.route("/child.swf", Route().chunk(chunks(child, 0, child.size())));
  server.route("/crossdomain.xml", policy::policyFile(granted ? "<allow-access-from domain=\"127.0.0.1\"/>"
                                                              : "<allow-access-from domain=\"*.example\"/>"));
  ASSERT_TRUE(server.start());
  withLoader(server.url("/main.swf"), [&](LoaderObject* l) {
    auto* domains = static_cast<coreplayer::ApplicationDomainClass*>(
        toplevel->platformClass(scripts_platform_ids::kClass_ApplicationDomain));
    coreplayer::SecurityDomainObject* own =
        platform::SecurityDomain_static_get_currentDomain(static_cast<coreplayer::SecurityDomainClass*>(
            toplevel->platformClass(scripts_platform_ids::kClass_SecurityDomain)));
    EXPECT_EQ(errorOf([&] {
                platform::Loader_private__load(l, request(policy::otherDomainUrl(server, "/child.swf")),
                                               false,
                                               platform::ApplicationDomain_static_get_currentDomain(domains),
                                               own, nullptr, korvex::kNullObjectAtom, 0, true, nullptr);
              }),
              -1)
        << text(thrown);
  });
  pumpUntil([&] { return ended(); });
  int movieRequests = 0;
  for (const HttpTestServer::Request& r : server.requests()) movieRequests += r.target == "/child.swf";
  if (granted) {
    EXPECT_EQ(withoutProgress(), (Events{"open", "init", "httpStatus 200", "complete"}));
    EXPECT_EQ(movieRequests, 1);
  } else {
    EXPECT_EQ(events, Events{"securityError 2048"});
    EXPECT_EQ(movieRequests, 0);
  }
  EXPECT_EQ(policy::policyRequests(server), 1);
}

INSTANTIATE_TEST_SUITE_P(GrantedOrNot, SecurityDomainPolicy, ::testing::Bool());

// A multipart body with a file part, posted to another domain, needs that domain's policy: refused, the
// Loader hears 2049 and nothing is posted.
TEST_F(LoaderPolicyLoad, AMultipartPostToAnotherDomainWaitsForItsPolicy) {
  server.route("/upload.swf", Route().chunk("never"));
  server.route("/crossdomain.xml", policy::policyFile("<allow-access-from domain=\"*.example\"/>"));
  ASSERT_TRUE(server.start());
  withLoader(server.url("/main.swf"), [&](LoaderObject* l) {
    coreplayer::URLRequestObject* r = request(policy::otherDomainUrl(server, "/upload.swf"));
    set(r->toAtom(), "method", str("POST"));
    set(r->toAtom(), "contentType", str("multipart/form-data; boundary=b"));
    set(r->toAtom(), "data",
        str("--b\r\nContent-Disposition: form-data; name=\"f\"; filename=\"x.txt\"\r\n\r\nv\r\n--b--\r\n"));
    platform::Loader_private__load(l, r, false, currentDomain(), nullptr, nullptr, korvex::kNullObjectAtom, 0,
                                   true, nullptr);
  });
  pumpUntil([&] { return ended(); });
  EXPECT_EQ(events, Events{"securityError 2049"});
  for (const HttpTestServer::Request& r : server.requests()) EXPECT_NE(r.target, "/upload.swf");
}

// Custom headers to another domain need the header rules of its policy file: granted, the load goes out
// with the header; refused, it ends in 2170 and only the policy file was asked for.
class LoaderHeaderPolicy : public LoaderUrlLoad, public ::testing::WithParamInterface<bool> {};

TEST_P(LoaderHeaderPolicy, CustomHeadersToAnotherDomainNeedItsPolicysHeaderRule) {
  const bool granted = GetParam();
  const std::vector<uint8_t> child = probeMovie(10, 1001, 3000);
  server.route("/child.swf", Route().chunk(chunks(child, 0, child.size())));
  server.route("/crossdomain.xml",
               policy::policyFile(std::string("<allow-access-from domain=\"*\"/>") +
                                  (granted ? "<allow-http-request-headers-from domain=\"127.0.0.1\" "
                                             "headers=\"X-Pro*\"/>"
                                           : "")));
  ASSERT_TRUE(server.start());
  withLoader(server.url("/main.swf"), [&](LoaderObject* l) {
    coreplayer::URLRequestObject* r = requestWithHeader(policy::otherDomainUrl(server, "/child.swf"));
    auto* domains = static_cast<coreplayer::ApplicationDomainClass*>(
        toplevel->platformClass(scripts_platform_ids::kClass_ApplicationDomain));
    platform::Loader_private__load(l, r, false, platform::ApplicationDomain_static_get_currentDomain(domains),
                                   nullptr, nullptr, korvex::kNullObjectAtom, 0, true, nullptr);
  });
  pumpUntil([&] { return ended(); });
  const std::vector<HttpTestServer::Request> received = server.requests();
  ASSERT_FALSE(received.empty());
  EXPECT_EQ(received[0].target, "/crossdomain.xml");
  if (granted) {
    EXPECT_EQ(withoutProgress(), (Events{"open", "init", "httpStatus 200", "complete"}));
    ASSERT_EQ(received.size(), 2u);
    const std::string* sent = received[1].header("X-Probe");
    EXPECT_TRUE(sent && *sent == "yes");
  } else {
    EXPECT_EQ(events, Events{"securityError 2170"});
    EXPECT_EQ(received.size(), 1u) << "the load itself is never sent";
  }
}

INSTANTIATE_TEST_SUITE_P(GrantedOrNot, LoaderHeaderPolicy, ::testing::Bool());

// A Sound loaded by the movie at 127.0.0.1 from its other name, as the movie's code: its "complete"
// listener reads what the movie may see of the sound's URL and its tags.
class SoundPolicyLoad : public LoaderUrlLoad {
 protected:
  struct Seen {
    std::string url;
    bool inaccessible = false;
    int32_t id3Error = -1;
  };
  // `shape` may add a body or header lines to the request.
  Seen loadSound(
      const std::string& url, bool checkPolicyFile,
      const std::function<coreplayer::URLRequestObject*(coreplayer::URLRequestObject*)>& shape = nullptr) {
    Seen seen;
    coreplayer::SoundObject* sound = nullptr;
    withLoader(server.url("/main.swf"), [&](LoaderObject*) {
      sound = static_cast<coreplayer::SoundObject*>(
          object(construct(toplevel->platformClass(scripts_platform_ids::kClass_Sound))));
      keep[0] = sound;
      for (const char* type : {"complete", "ioError", "securityError"})
        call(sound->toAtom(), "addEventListener", {str(type), handler()});
      coreplayer::URLRequestObject* r = shape ? shape(request(url)) : request(url);
      EXPECT_EQ(errorOf([&] { platform::Sound_private__load(sound, r, checkPolicyFile, 1000); }), -1)
          << text(thrown);
    });
    describe = [&](korvex::ScriptObject* e) {
      const std::string type = describeLoadEvent(e);
      if (type == "complete") {
        seen.url = text(platform::Sound_get_url(sound)->toAtom());
        seen.inaccessible = platform::Sound_get_isURLInaccessible(sound);
        seen.id3Error = errorOf([&] { platform::Sound_get_id3(sound); });
      }
      return type;
    };
    pumpUntil([&] { return ended(); });
    describe = nullptr;
    return seen;
  }
  void serveSound(const char* rules) {
    server.route("/tone.mp3", Route().chunk(std::string(3000, 'x')));
    server.route("/moved.mp3", Route().status(302).header("Location", "http://localhost:{port}/tone.mp3"));
    if (rules) server.route("/crossdomain.xml", policy::policyFile(rules));
    ASSERT_TRUE(server.start());
  }
};

TEST_F(SoundPolicyLoad, CheckPolicyFileLetsTheMovieReadASoundOfAnotherDomain) {
  serveSound("<allow-access-from domain=\"127.0.0.1\"/>");
  const Seen seen = loadSound(policy::otherDomainUrl(server, "/tone.mp3"), true);
  EXPECT_EQ(events, Events{"complete"});
  EXPECT_EQ(seen.url, policy::otherDomainUrl(server, "/tone.mp3"));
  EXPECT_FALSE(seen.inaccessible);
  EXPECT_EQ(seen.id3Error, -1);
  const std::vector<HttpTestServer::Request> received = server.requests();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].target, "/crossdomain.xml") << "the policy file comes first";
}

// Without a policy the tags of another domain's sound are a sandbox violation; once a redirect took the
// load there, the URL itself is reduced to its page domain.
TEST_F(SoundPolicyLoad, ARedirectToAnotherDomainHidesTheUrlWithoutAPolicy) {
  serveSound(nullptr);
  const Seen seen = loadSound(server.url("/moved.mp3"), false);
  EXPECT_EQ(events, Events{"complete"});
  EXPECT_TRUE(seen.inaccessible);
  const std::string full = policy::otherDomainUrl(server, "/tone.mp3");
  EXPECT_EQ(seen.url, full.substr(0, full.find('/', 7) + 1)) << "scheme, host and port";
  EXPECT_NE(seen.id3Error, -1);
  EXPECT_EQ(policy::policyRequests(server), 0);
}

// A network URL that redirects to a local file ends the load with IOErrorEvent 2032, and the sound never
// holds the file's bytes.
TEST_F(SoundPolicyLoad, ARedirectFromTheNetworkToALocalFileIsAnIOError) {
  const std::string local = (std::filesystem::temp_directory_path() / "tarro_sound_redirect.mp3").string();
  std::ofstream(local, std::ios::binary) << std::string(3000, 'L');
  server.route("/local.mp3", Route().status(302).header("Location", "file://" + local));
  ASSERT_TRUE(server.start());
  coreplayer::SoundObject* sound = nullptr;
  withLoader(server.url("/main.swf"), [&](LoaderObject*) {
    sound = static_cast<coreplayer::SoundObject*>(
        object(construct(toplevel->platformClass(scripts_platform_ids::kClass_Sound))));
    keep[0] = sound;
    for (const char* type : {"complete", "ioError", "securityError"})
      call(sound->toAtom(), "addEventListener", {str(type), handler()});
    EXPECT_EQ(errorOf([&] {
                platform::Sound_private__load(sound, request(server.url("/local.mp3")), false, 1000);
              }),
              -1)
        << text(thrown);
  });
  pumpUntil([&] { return ended(); });
  std::filesystem::remove(local);
  EXPECT_EQ(events, Events{"ioError 2032"});
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->bytesLoaded, 0u);
}

TEST_F(SoundPolicyLoad, ASoundURLOfAForbiddenSchemeIsRefusedAtOnce) {
  ASSERT_TRUE(server.start());
  int32_t error = -1;
  withLoader(server.url("/main.swf"), [&](LoaderObject*) {
    auto* sound = static_cast<coreplayer::SoundObject*>(
        object(construct(toplevel->platformClass(scripts_platform_ids::kClass_Sound))));
    error =
        errorOf([&] { platform::Sound_private__load(sound, request("file:///tmp/tone.mp3"), false, 1000); });
  });
  EXPECT_EQ(error, 2148) << "a remote movie may not load a local file";
  EXPECT_EQ(text(get(thrown, "name")), "SecurityError");
}

// A body or custom header lines sent with a Sound's request to another domain wait for its policy file: a
// refused body is "securityError" 2049, refused headers 2170 (also when a redirect of the movie's own host
// leads there), and then the sound itself was never asked for; granted, the sound's request goes out with
// its method, body and header.
struct SoundSendCase {
  const char* name;
  bool post;
  bool header;
  const char* rules;
  const char* event;
  bool redirected = false;  // asked of the movie's own host, which redirects to the other name
};

class SoundSendPolicy : public SoundPolicyLoad, public ::testing::WithParamInterface<SoundSendCase> {};

TEST_P(SoundSendPolicy, ABodyOrHeadersToAnotherDomainNeedItsPolicy) {
  const SoundSendCase& c = GetParam();
  serveSound(c.rules);
  const std::string url =
      c.redirected ? server.url("/moved.mp3") : policy::otherDomainUrl(server, "/tone.mp3");
  loadSound(url, false, [&](coreplayer::URLRequestObject* r) {
    if (c.header) r = requestWithHeader(url);
    if (c.post) {
      set(r->toAtom(), "method", str("POST"));
      set(r->toAtom(), "data", str("score=10"));
    }
    return r;
  });
  EXPECT_EQ(events, Events{c.event});
  EXPECT_EQ(policy::policyRequests(server), 1);
  const std::vector<HttpTestServer::Request> received = server.requests();
  const HttpTestServer::Request* sent = nullptr;
  for (const HttpTestServer::Request& r : received)
    if (r.target == "/tone.mp3") sent = &r;
  if (std::string(c.event) != "complete") {
    EXPECT_EQ(sent, nullptr) << "a refused load sends nothing";
    return;
  }
  ASSERT_NE(sent, nullptr);
  EXPECT_EQ(sent->method, c.post ? "POST" : "GET");
  if (c.post) EXPECT_EQ(sent->body, "score=10");
  if (c.header) EXPECT_TRUE(sent->header("X-Probe") && *sent->header("X-Probe") == "yes");
}

constexpr const char* kDataOnly = "<allow-access-from domain=\"127.0.0.1\"/>";
constexpr const char* kDataAndHeaders =
    "<allow-access-from domain=\"127.0.0.1\"/>"
    "<allow-http-request-headers-from domain=\"127.0.0.1\" headers=\"X-Probe\"/>";

INSTANTIATE_TEST_SUITE_P(
    Cases, SoundSendPolicy,
    ::testing::Values(
        SoundSendCase{"RefusedBody", true, false, "<allow-access-from domain=\"*.example\"/>",
                      "securityError 2049"},
        SoundSendCase{"GrantedBody", true, false, kDataOnly, "complete"},
        SoundSendCase{"RefusedHeaders", false, true, kDataOnly, "securityError 2170"},
        SoundSendCase{"GrantedHeaders", false, true, kDataAndHeaders, "complete"},
        SoundSendCase{"RefusedHeadersAfterARedirect", false, true, kDataOnly, "securityError 2170", true},
        SoundSendCase{"GrantedHeadersAfterARedirect", false, true, kDataAndHeaders, "complete", true}),
    [](const ::testing::TestParamInfo<SoundSendCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace natives_testing
