// The URL request queue, loads and getURL over recording services: script URLs, replacement and dropping at
// queueing, refusals the script sees, the multipart refusal, the URL length limit, the root load and the
// level and window targets.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "player/core/player/navigation.h"
#include "player/core/player/url_request.h"
#include "tests/player/test_player.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

class Context : public UrlSecurityContext {
 public:
  explicit Context(std::string url, int32_t sandbox = kSandboxRemote)
      : url_(std::move(url)), sandbox_(sandbox) {}
  int32_t sandboxType() const override { return sandbox_; }
  std::string url() const override { return url_; }

 private:
  std::string url_;
  int32_t sandbox_;
};

class DataObject : public UrlTargetObject {
 public:
  bool isDataObject() const override { return true; }
};

class Listener : public UrlLoadListener {
 public:
  explicit Listener(int* released) : released_(released) {}
  void release() override {
    ++*released_;
    delete this;
  }

 private:
  int* released_;
};

class Loader : public StreamLoader {
 public:
  bool start() override { return true; }
};

class Services : public NavigationServices {
 public:
  int32_t contentVersion() override { return version; }
  bool callMethodByName(const std::optional<std::string>&, const std::string& name,
                        const std::optional<std::string>& argument, bool) override {
    calls.push_back(name + (argument ? "(" + *argument + ")" : "()"));
    return false;
  }
  void callOnData(UrlTargetObject*) override { log.push_back("onData"); }
  void broadcastLoadError(UrlLoadListener*, const std::optional<std::string>&) override {
    log.push_back("onLoadError IllegalRequest");
  }
  void reportUrlRefusal(const std::string& url, const std::string&, int32_t) override {
    log.push_back("refused " + url);
  }
  void performUrlRequest(URLRequest* r, bool, const UrlSecurityContext*) override {
    log.push_back("perform " + *r->url);
  }
  StreamLoader* createLoader(const StreamLoadRequest& r) override {
    requests.push_back(r);
    loaders.push_back(std::make_unique<Loader>());
    if (r.listener) r.listener->release();
    return loaders.back().get();
  }
  bool findTarget(const std::string& path, const UrlSecurityContext*,
                  std::shared_ptr<UrlSecurityContext>*) override {
    return path == "clip";
  }
  void unloadLevel(int32_t level) override { log.push_back("unload level " + std::to_string(level)); }
  void navigate(const std::string& url, const std::string& target, const URLRequest&) override {
    log.push_back("navigate " + url + " in " + target);
  }

  int32_t version = 10;
  std::vector<std::string> calls;
  std::vector<std::string> log;
  std::vector<StreamLoadRequest> requests;
  std::vector<std::unique_ptr<Loader>> loaders;
};

class UrlRequestTest : public ::testing::Test {
 protected:
  void SetUp() override { player = world.makePlayer(); }
  void TearDown() override { player->closeProtected(); }
  URLRequest* request(const char* url, const char* target) {
    auto* r = new URLRequest;
    if (url) r->url = url;
    if (target) r->target = target;
    r->requestContext = context;
    return r;
  }
  void queue(URLRequest* r) { queueUrlRequest(*player, services, r); }
  void process() { processUrlRequests(*player, services, false); }

  TestPlayerWorld world;
  TestPlayer* player = nullptr;
  Services services;
  std::shared_ptr<Context> context = std::make_shared<Context>("http://www.example.org/movie.swf");
};

TEST_F(UrlRequestTest, ScriptUrlsCallTheirFunctionOnlyWhenUserInitiated) {
  for (const char* url : {"asfunction:foo", "asfunction:foo,a,b", "  ASFUNCTION:bar,", "asfunction:quiet"}) {
    URLRequest* r = request(url, nullptr);
    r->userInitiated = std::string(url) != "asfunction:quiet";
    queue(r);
  }
  process();
  EXPECT_EQ(services.calls, (std::vector<std::string>{"foo()", "foo(a,b)", "bar()"}));
  EXPECT_EQ(player->urlRequestsHead, nullptr);
}

TEST_F(UrlRequestTest, QueueingReplacesAndDrops) {
  auto object = std::make_shared<DataObject>();
  for (const char* url : {"first.txt", "second.txt"}) {
    URLRequest* r = request(url, nullptr);
    r->targetObject = object;
    r->requestFlags = 0x4;  // a load-like kind
    queue(r);
  }
  URLRequest* big = request("x.txt", "clip");
  big->headers.assign(8192, 'h');
  EXPECT_EQ(queueUrlRequest(*player, services, big), 0);
  // Two loads into the same unresolved target name collapse as well (content version 9 and later).
  queue(request("a.swf", "_level1"));
  queue(request("b.swf", "_level1"));
  process();
  EXPECT_EQ(services.log, (std::vector<std::string>{"perform second.txt", "perform b.swf"}));
}

TEST_F(UrlRequestTest, RefusalsReachTheScript) {
  int released = 0;
  URLRequest* data = request("file:///etc/passwd", nullptr);
  data->targetObject = std::make_shared<DataObject>();
  data->requestFlags = 0x4;
  queue(data);
  URLRequest* movie = request("http://host:25/x.swf", "clip");
  movie->loadListener = new Listener(&released);
  queue(movie);
  // A multipart body with a file part is refused unless privileged; the header name matches in any case.
  const std::string body =
      "--B\r\ncontent-disposition: form-data; name=\"f\"; filename=\"x\"\r\n\r\n1\r\n--B--\r\n";
  for (bool privileged : {false, true}) {
    URLRequest* post = request("upload.cgi", "clip");
    post->headers = "content-TYPE: multipart/form-data; boundary=B\r\n";
    post->postData.emplace(body.begin(), body.end());
    post->privileged = privileged;
    queue(post);
  }
  process();
  EXPECT_EQ(services.log,
            (std::vector<std::string>{"onData", "onLoadError IllegalRequest",
                                      "refused http://www.example.org/upload.cgi", "perform upload.cgi"}));
  EXPECT_EQ(released, 1);
}

TEST_F(UrlRequestTest, WindowTargetsAreWindowNavigation) {
  // A script URL passes the scheme check only as a window navigation.
  queue(request("javascript:go()", "help"));
  queue(request("javascript:go()", "_level1"));
  process();
  EXPECT_EQ(services.log, (std::vector<std::string>{"perform javascript:go()"}));
}

TEST_F(UrlRequestTest, LoadsCheckLengthAndReachTheLoader) {
  const std::string prefix = "http://www.example.org/";
  const std::string ok = prefix + std::string(kMaxLoadUrlLength - prefix.size(), 'a');
  LoadTarget level2;
  level2.level = 2;
  EXPECT_NE(loadFile(*player, services, ok, level2, std::nullopt, 0, "", nullptr, context.get()), nullptr);
  int released = 0;
  EXPECT_EQ(loadFile(*player, services, ok + "a", level2, std::nullopt, 0, "", new Listener(&released),
                     context.get()),
            nullptr);
  EXPECT_EQ(released, 1);
  // An empty URL unloads the level and loads nothing.
  EXPECT_EQ(loadFile(*player, services, "", level2, std::nullopt, 0, "", nullptr, context.get()), nullptr);
  EXPECT_EQ(services.log, (std::vector<std::string>{"unload level 2"}));
  // A binary body keeps its zero bytes and makes a POST.
  std::vector<uint8_t> body = {'a', 0, 'b'};
  ASSERT_NE(loadFile(*player, services, "post.cgi", level2, body, 0, "", nullptr, context.get()), nullptr);
  ASSERT_EQ(services.requests.size(), 2u);
  EXPECT_EQ(services.requests[0].method, "GET");
  EXPECT_EQ(services.requests[1].method, "POST");
  EXPECT_EQ(services.requests[1].postData, body);

  ASSERT_NE(loadMovie(*player, services, "file:///games/puzzle.swf"), nullptr);
  EXPECT_EQ(services.requests.back().target.level, 0);
  EXPECT_EQ(services.requests.back().url.kind, UrlResolution::kLocalFile);
  EXPECT_EQ(services.requests.back().userAgent.rfind("Mozilla/5.0 (iOS; U; en)", 0), 0u);
}

TEST_F(UrlRequestTest, GetUrlTargets) {
  URLRequest level;
  level.url = "next.swf";
  level.target = "_level3";
  level.requestContext = context;
  ASSERT_NE(getURL(*player, services, level, 0), nullptr);
  EXPECT_EQ(services.requests.back().target.level, 3);

  URLRequest window;
  window.url = "page.html";
  window.target = "_level3x";
  window.requestContext = context;
  EXPECT_EQ(getURL(*player, services, window, 0), nullptr);
  for (const char* skipped : {"FSCommand:quit", " print:1", "PrintAsBitmap:x"}) {
    window.url = skipped;
    EXPECT_EQ(getURL(*player, services, window, 0), nullptr);
  }
  EXPECT_EQ(services.log,
            (std::vector<std::string>{"navigate http://www.example.org/page.html in _level3x"}));
  int32_t counter = 5;
  EXPECT_EQ(loadMovieIntoNewLevel(*player, services, &counter, "extra.swf", context), 5);
  EXPECT_EQ(counter, 6);
  EXPECT_EQ(services.requests.back().target.level, 5);
}

TEST_F(UrlRequestTest, ScriptUrlsAreNeverHandedToTheWindowNavigation) {
  // The services allow page access and every navigation; the script URL still goes nowhere.
  for (const char* url : {"javascript:alert(1)", " JavaScript:go()", "vbscript:x"}) {
    URLRequest window;
    window.url = url;
    window.target = "_blank";
    window.requestContext = context;
    window.userInitiated = true;
    EXPECT_EQ(getURL(*player, services, window, 0), nullptr);
  }
  for (const std::string& line : services.log)
    EXPECT_EQ(line.rfind("navigate", 0), std::string::npos) << line;
  EXPECT_EQ(services.log.size(), 3u);  // each refused
}

}  // namespace
}  // namespace tarro::testing

namespace tarro::testing {
namespace {

class PreloadServices : public Services {
 public:
  bool isLocalTrustedPath(const std::string& path) override { return path.rfind("/trusted/", 0) == 0; }
  bool readWholeFile(const std::string& file, std::vector<uint8_t>* out) override {
    reads.push_back(file);
    if (file.find("missing") != std::string::npos) return false;
    out->assign(3, 0x46);
    return true;
  }
  void preloadMovie(const std::string& path, std::vector<uint8_t> data) override {
    log.push_back("preload " + path + " " + std::to_string(data.size()));
  }
  void reportError(const std::string& text) override { log.push_back(text); }
  std::vector<std::string> reads;
};

TEST_F(UrlRequestTest, PreloadsRunOnceBeforeTheRootMovie) {
  PreloadServices preload;
  player->pathList = {"/trusted/b.swf?x=1", "/elsewhere/c.swf", "/trusted/missing.swf", "/trusted/a.swf"};
  ASSERT_NE(loadMovie(*player, preload, "file:///games/puzzle.swf"), nullptr);
  EXPECT_EQ(preload.reads,
            (std::vector<std::string>{"/trusted/b.swf", "/trusted/missing.swf", "/trusted/a.swf"}));
  EXPECT_EQ(preload.log,
            (std::vector<std::string>{
                "preload /trusted/b.swf?x=1 3", "PreloadSwf paths must be local trusted: /elsewhere/c.swf",
                "PreloadSwf paths did not exist: /trusted/missing.swf", "preload /trusted/a.swf 3"}));
  ASSERT_NE(loadMovie(*player, preload, "file:///games/puzzle.swf"), nullptr);
  EXPECT_EQ(preload.reads.size(), 3u);
  EXPECT_EQ(remotingFailureDescription(500), "HTTP: Status 500");
  EXPECT_EQ(remotingFailureDescription(0), "HTTP: Failed");
}

}  // namespace
}  // namespace tarro::testing
