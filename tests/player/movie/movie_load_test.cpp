// The load road of a movie from a fake URL stream (headers, length, chunks, end): routing by content, the
// attachment and nosniff rules, the hold of a permission check, images and sounds wrapped into movies, the
// first frame, the debug-information request, completion errors and loaded text; and movie admission.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "player/movie/stream/admission.h"
#include "player/movie/stream/load_state.h"
#include "player/movie/stream/synth_movie.h"
#include "tests/player/movie/media_fixtures.h"
#include "tests/support/movie_builder.h"
#include "tests/support/movie_test_env.h"

namespace coreplayer {
namespace {

using media::Bytes;
using tarro::testing::MovieBuilder;
using tarro::testing::RecordingHost;

class FakeLoadHost : public LoadHost {
 public:
  bool hasLoader(ScriptPlayer*) override { return loader; }
  void loaderError(ScriptPlayer*, int32_t error, const std::string& text) override {
    errors.push_back(error);
    errorTexts.push_back(text);
  }
  void loaderForgetContent(ScriptPlayer*) override { forgotten++; }
  void loaderComplete(ScriptPlayer*) override { completed++; }
  void reportProgress(ScriptPlayer*, int32_t loaded, int32_t total) override {
    progress.emplace_back(loaded, total);
  }
  uint32_t contentVersion() const override { return version; }
  bool firstFrameShown() const override { return shown; }
  void showFirstFrame(ScriptPlayer*) override { shown = true; }
  int32_t seekFrame(ScriptPlayer*, int32_t) override { return seekAnswer; }
  int32_t debuggerKind() const override { return debugger; }
  void setDebuggerKind(int32_t kind) override { debugger = kind; }
  void queueDebugInfoRequest(ScriptPlayer*, const std::string& url) override { debugUrls.push_back(url); }
  void deliverOnData(ScriptPlayer*, const std::string* text) override {
    onData.push_back(text ? *text : std::string("<undefined>"));
  }
  void callOnLoad(ScriptPlayer*, bool success) override { onLoad.push_back(success); }

  bool loader = false;
  bool shown = false;
  int32_t seekAnswer = 0;
  int32_t debugger = 2;
  uint32_t version = 0;
  int forgotten = 0;
  int completed = 0;
  std::vector<int32_t> errors;
  std::vector<std::string> errorTexts;
  std::vector<std::pair<int32_t, int32_t>> progress;
  std::vector<std::string> debugUrls;
  std::vector<std::string> onData;
  std::vector<bool> onLoad;
};

class MovieLoadTest : public ::testing::Test {
 protected:
  void feed(MovieLoad& load, const Bytes& bytes, size_t chunk = SIZE_MAX) {
    for (size_t at = 0; at < bytes.size();) {
      size_t n = std::min(chunk, bytes.size() - at);
      load.receiveData(bytes.data() + at, static_cast<int32_t>(n));
      at += n;
    }
  }
  Bytes loaded(ScriptPlayer* m) {
    return m->bufferData() ? Bytes(m->bufferData(), m->bufferData() + m->bytesLoaded) : Bytes();
  }

  RecordingHost host;
  FakeLoadHost loadHost;
  tarro::testing::MovieTestEnv env;
};

Bytes oneFrameMovie(uint8_t version = 10, uint32_t attributes = 0) {
  return MovieBuilder().version(version).frameCount(1).fileAttributes(attributes).showFrame().end().plain();
}

TEST_F(MovieLoadTest, MovieBytesGoStraightToTheReader) {
  ScriptPlayer* m = env.movie(&host);
  MovieLoad load(m, &loadHost);
  Bytes movie = oneFrameMovie();
  load.setContentLength(static_cast<int32_t>(movie.size()));
  feed(load, movie, 5);
  EXPECT_EQ(m->contentKind, kContentMovie);
  EXPECT_EQ(loaded(m), movie);
  EXPECT_TRUE(load.sniffBuffer().empty());
  EXPECT_EQ(load.totalReceived(), static_cast<int64_t>(movie.size()));
  ASSERT_FALSE(loadHost.progress.empty());
  EXPECT_EQ(loadHost.progress.back(), std::make_pair(int32_t(movie.size()), int32_t(movie.size())));
  EXPECT_TRUE(loadHost.shown);  // the root's first frame
}

TEST_F(MovieLoadTest, TwoByteTextSignatureWaitsForAThird) {
  ScriptPlayer* m = env.movie(&host);
  MovieLoad load(m, &loadHost, LegacyTarget::kVariables);
  const uint8_t first[] = {'<', '?'};
  load.receiveData(first, 2);
  EXPECT_EQ(m->contentKind, 0);
  EXPECT_EQ(load.sniffBuffer().size(), 2u);
  const uint8_t rest[] = {'x', 'm', 'l'};
  load.receiveData(rest, 3);
  EXPECT_EQ(m->contentKind, kContentMovie);
  EXPECT_TRUE(load.sniffBuffer().empty());
  EXPECT_EQ(loaded(m), (Bytes{'<', '?', 'x', 'm', 'l'}));
}

TEST_F(MovieLoadTest, AttachmentIsRefused) {
  for (bool withLoader : {true, false}) {
    RecordingHost h;
    ScriptPlayer* m = env.movie(&h);
    FakeLoadHost lh;
    lh.loader = withLoader;
    MovieLoad load(m, &lh);
    m->url = "http://host/a.swf?token=1";
    ResponseHeaders headers;
    headers.add("Content-Disposition", "attachment; filename=a.swf");
    load.setResponseHeaders(headers);
    feed(load, oneFrameMovie());
    EXPECT_EQ(m->streamState, kStreamRefused);
    EXPECT_TRUE(load.loadFailed());
    EXPECT_EQ(m->bufferData(), nullptr);
    if (withLoader) {
      EXPECT_EQ(lh.errors, std::vector<int32_t>{kErrorAttachment});
      EXPECT_EQ(lh.forgotten, 1);
    } else {
      ASSERT_EQ(h.logLines.size(), 1u);
      EXPECT_EQ(h.logLines[0], "message 100: http://host/a.swf");
    }
    env.destroy(m);
  }
}

TEST_F(MovieLoadTest, NosniffRootIsAborted) {
  ScriptPlayer* m = env.movie(&host);
  MovieLoad load(m, &loadHost);
  ResponseHeaders headers;
  headers.add("X-Content-Type-Options", "nosniff");
  headers.add("Content-Type", "text/html");
  load.setResponseHeaders(headers);
  feed(load, oneFrameMovie());
  EXPECT_EQ(host.aborts, 1);
  EXPECT_FALSE(loadHost.shown);
}

// Header, zlib header and a stored block header that all read as UTF-8, then ASCII text.
Bytes textAsZlibMovie(size_t size) {
  Bytes text = {'C', 'W', 'S', 'A', 'x', 'x', 'x', 0x01, 0x78, 0x01, 0x00, 0x41, 0xC3, 0xBE, 0x3C};
  text.resize(size, 'a');
  return text;
}

TEST_F(MovieLoadTest, TextServedAsZlibMovie) {
  // 4096 compressed bytes of text: refused, unless the response says it is a movie.
  for (bool typed : {false, true}) {
    RecordingHost h;
    ScriptPlayer* m = env.movie(&h);
    MovieLoad load(m, &loadHost);
    if (typed) {
      ResponseHeaders headers;
      headers.add("content-type", "application/x-drumlin-vexil");
      load.setResponseHeaders(headers);
    }
    feed(load, textAsZlibMovie(6000), 1000);
    EXPECT_EQ(h.aborts, typed ? 0 : 1) << typed;
    env.destroy(m);
  }
  // Shorter text still armed at completion: the load ends in an abort, with no events.
  RecordingHost h;
  ScriptPlayer* m = env.movie(&h);
  MovieLoad load(m, &loadHost);
  feed(load, textAsZlibMovie(300));
  EXPECT_EQ(h.aborts, 0);
  load.endOfContent();
  load.streamDone(true, 10);
  EXPECT_EQ(h.aborts, 1);
  EXPECT_TRUE(loadHost.onLoad.empty());
  env.destroy(m);
}

TEST_F(MovieLoadTest, HoldDeliversAfterThePermission) {
  ScriptPlayer* m = env.movie(&host);
  MovieLoad load(m, &loadHost);
  Bytes movie = oneFrameMovie();
  load.receiveData(movie.data(), 3);  // decides the kind
  load.holdData(4);
  load.receiveData(movie.data() + 3, static_cast<int32_t>(movie.size() - 3));
  load.streamDone(true, 10);
  EXPECT_EQ(m->bytesLoaded, 0);  // still held (the header is not complete)
  EXPECT_FALSE(load.loadedCompletely());
  load.releaseHeldData(true);
  EXPECT_EQ(loaded(m), movie);
  EXPECT_TRUE(load.loadedCompletely());

  // A refused permission ends the load as a failure.
  RecordingHost h;
  ScriptPlayer* other = env.movie(&h);
  FakeLoadHost lh;
  lh.loader = true;
  MovieLoad refused(other, &lh);
  refused.receiveData(movie.data(), 3);
  refused.holdData(4);
  refused.releaseHeldData(false);
  EXPECT_EQ(lh.errors, std::vector<int32_t>{kErrorUrlNotFound});
  env.destroy(other);
}

TEST_F(MovieLoadTest, ImagesBecomeMovies) {
  // A PNG loaded by a Loader into version-10 content: a movie with the bitmap placement.
  ScriptPlayer* m = env.movie(&host);
  m->swfVersion = 10;
  loadHost.loader = true;
  loadHost.version = 10;
  MovieLoad load(m, &loadHost);
  Bytes png = media::png(16, 8, 300);
  load.setContentLength(static_cast<int32_t>(png.size()));
  feed(load, png, 7);
  EXPECT_EQ(m->contentKind, kContentPng);
  EXPECT_EQ(m->bufferData(), nullptr);  // gathered until the end
  load.endOfContent();
  ASSERT_NE(m->bufferData(), nullptr);
  std::vector<int> codes;
  for (const media::TagRef& t : media::tagsOf(loaded(m))) codes.push_back(t.code);
  EXPECT_EQ(codes, (std::vector<int>{69, 90, 85, 1}));
  EXPECT_EQ(m->swfVersion, 10u);
  load.streamDone(true, 10);
  EXPECT_EQ(loadHost.completed, 1);
  EXPECT_TRUE(loadHost.errors.empty());

  // A PNG for version-7 content stays undecided: never an image, and 2124 for the Loader.
  RecordingHost h;
  ScriptPlayer* old = env.movie(&h);
  old->swfVersion = 7;
  FakeLoadHost lh;
  lh.loader = true;
  MovieLoad legacy(old, &lh);
  feed(legacy, png);
  EXPECT_EQ(old->contentKind, 0);
  legacy.endOfContent();
  EXPECT_NE(old->streamState, kStreamHealthy);  // handed to the reader as a movie, which refuses it
  legacy.streamDone(true, 7);
  EXPECT_EQ(lh.errors, std::vector<int32_t>{kErrorUnknownType});
  env.destroy(old);
}

TEST_F(MovieLoadTest, ContentLengthReservationIsCapped) {
  ScriptPlayer* m = env.movie(&host);
  m->swfVersion = 10;
  MovieLoad load(m, &loadHost);
  load.setContentLength(INT32_MAX);
  Bytes png = media::png(4, 4);
  feed(load, png);
  EXPECT_LE(load.sniffBuffer().capacity(), size_t{8} << 20);
  EXPECT_EQ(load.sniffBuffer().size(), png.size());
}

TEST_F(MovieLoadTest, StreamingSoundInAnyChunking) {
  Bytes stream = media::mp3Frames(5);
  auto run = [&](size_t chunk) {
    RecordingHost h;
    ScriptPlayer* m = env.movie(&h);
    m->requestFlags = kRequestStreamingSound;
    FakeLoadHost lh;
    MovieLoad load(m, &lh);
    feed(load, stream, chunk);
    load.endOfContent();
    load.streamDone(true, 9);
    EXPECT_EQ(m->contentKind, kContentStreamSound);
    Bytes out = loaded(m);
    env.destroy(m);
    return out;
  };
  Bytes whole = run(SIZE_MAX);
  ASSERT_GT(whole.size(), stream.size());
  EXPECT_EQ(run(1), whole);
  EXPECT_EQ(run(333), whole);
  // The completion appends a last ShowFrame.
  EXPECT_EQ(whole[whole.size() - 2], 0x40);
  EXPECT_EQ(whole[whole.size() - 1], 0x00);
}

TEST_F(MovieLoadTest, EventSoundBecomesAMovie) {
  ScriptPlayer* m = env.movie(&host);
  m->requestFlags = kRequestEventSound;
  MovieLoad load(m, &loadHost);
  feed(load, media::mp3Frame());
  EXPECT_EQ(m->contentKind, kContentEventSound);
  load.endOfContent();
  auto tags = media::tagsOf(loaded(m));
  ASSERT_EQ(tags.size(), 1u);
  EXPECT_EQ(tags[0].code, 1022);
}

TEST_F(MovieLoadTest, DebugInfoUrls) {
  const std::pair<const char*, const char*> cases[] = {
      {"movie.SWF", "movie.SWF.swd"},         {"movie.swf?x=1", "movie.swd?x=1"},
      {"data.php", "data.php.swd"},           {"http://h/a.swf", "http://h/a.swd"},
      {"a.php?f=b.swf", "a.php.swd?f=b.swf"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(debugInfoUrl(in), out) << in;
}

TEST_F(MovieLoadTest, DebugTagsDecideTheDebugger) {
  // A legacy movie with EnableDebugger2: the undecided debugger becomes legacy, and the request goes out.
  ScriptPlayer* m = env.movie(&host);
  m->url = "http://h/game.swf";
  MovieLoad load(m, &loadHost);
  feed(load, MovieBuilder().version(8).frameCount(1).tag(64, Bytes(4, 0)).showFrame().end().plain());
  EXPECT_FALSE(load.debugScanPending());
  EXPECT_EQ(loadHost.debugger, 0);
  EXPECT_EQ(loadHost.debugUrls, std::vector<std::string>{"http://h/game.swd"});

  // After a script-VM movie decided it, a legacy movie's debug tag asks for nothing.
  RecordingHost h;
  ScriptPlayer* later = env.movie(&h);
  FakeLoadHost lh;
  lh.debugger = 1;
  MovieLoad second(later, &lh);
  feed(second, MovieBuilder().version(8).frameCount(1).tag(64, Bytes(4, 0)).showFrame().end().plain());
  EXPECT_TRUE(lh.debugUrls.empty());
  env.destroy(later);
}

TEST_F(MovieLoadTest, FirstFrameOfCompressedAndPlainRoots) {
  // Compressed: shown once one ShowFrame has arrived.
  Bytes zlib = MovieBuilder().frameCount(2).showFrame().tag(2, Bytes(3000, 7)).showFrame().end().zlib();
  ScriptPlayer* m = env.movie(&host);
  MovieLoad load(m, &loadHost);
  feed(load, Bytes(zlib.begin(), zlib.begin() + 8));
  EXPECT_FALSE(loadHost.shown);
  feed(load, Bytes(zlib.begin() + 8, zlib.end()), 3);
  EXPECT_TRUE(loadHost.shown);

  // Plain: shown when the first frame can be built, or once every byte is there.
  RecordingHost h;
  ScriptPlayer* plain = env.movie(&h);
  FakeLoadHost lh;
  lh.seekAnswer = 1;
  MovieLoad p(plain, &lh);
  Bytes bytes = oneFrameMovie();
  feed(p, Bytes(bytes.begin(), bytes.end() - 2));
  EXPECT_FALSE(lh.shown);
  feed(p, Bytes(bytes.end() - 2, bytes.end()));
  EXPECT_TRUE(lh.shown);
  env.destroy(plain);
}

TEST_F(MovieLoadTest, CompletionErrorsAndLoadEvents) {
  struct Case {
    bool responded;
    bool success;
    std::vector<int32_t> errors;
  };
  const Case cases[] = {
      {false, false, {kErrorUrlNotFound}}, {true, false, {kErrorLoadNeverCompleted}}, {true, true, {}}};
  for (const Case& c : cases) {
    RecordingHost h;
    ScriptPlayer* root = env.movie(&h);
    ScriptPlayer* m = env.movie(&h);  // not the root: the legacy load event path
    FakeLoadHost lh;
    lh.loader = true;
    MovieLoad load(m, &lh);
    if (c.responded) load.responseStarted();
    if (c.success) feed(load, oneFrameMovie());
    load.streamDone(c.success, 10);
    EXPECT_EQ(lh.errors, c.errors) << c.responded << c.success;
    EXPECT_EQ(lh.onLoad, std::vector<bool>{c.success});
    int loadEvents = 0;
    for (const auto& call : h.calls) loadEvents += call.what == "event" && call.a == 1;
    EXPECT_EQ(loadEvents, c.success ? 1 : 0);  // raised once, by the first frame, not again at the end
    env.destroy(m);
    env.destroy(root);
  }
  // A version-13 root and an LZMA movie whose header never got through: 2124 after completing.
  RecordingHost h;
  ScriptPlayer* root = env.movie(&h);
  root->swfVersion = 13;
  ScriptPlayer* m = env.movie(&h);
  FakeLoadHost lh;
  lh.loader = true;
  MovieLoad load(m, &lh);
  feed(load, MovieBuilder().version(10).frameCount(1).showFrame().end().lzma());
  load.streamDone(true, 13);
  EXPECT_EQ(lh.completed, 1);
  EXPECT_EQ(lh.errors, std::vector<int32_t>{kErrorUnknownType});
  env.destroy(m);
  env.destroy(root);
}

TEST_F(MovieLoadTest, LoadedTextForOnData) {
  struct Case {
    const char* name;
    Bytes bytes;
    uint32_t version;
    std::string text;
  };
  const Case cases[] = {
      {"UTF-16LE", {0xFF, 0xFE, 'h', 0, 'i', 0, 0xAC, 0x20}, 8, "hi\xE2\x82\xAC"},
      {"UTF-16BE", {0xFE, 0xFF, 0, 'o', 0, 'k'}, 8, "ok"},
      {"UTF-8 mark", {0xEF, 0xBB, 0xBF, 'a', '=', '1'}, 8, "a=1"},
      {"version 5 keeps the bytes", {0xFF, 0xFE, 'h', 0}, 5, std::string("\xFF\xFEh\0", 4)},
  };
  for (const Case& c : cases) {
    RecordingHost h;
    ScriptPlayer* m = env.movie(&h);
    FakeLoadHost lh;
    MovieLoad load(m, &lh, LegacyTarget::kObject);
    feed(load, c.bytes);
    load.endOfContent();
    load.streamDone(true, c.version);
    ASSERT_EQ(lh.onData.size(), 1u) << c.name;
    EXPECT_EQ(lh.onData[0], c.text) << c.name;
    EXPECT_TRUE(load.finished());
    env.destroy(m);
  }
  ScriptPlayer* m = env.movie(&host);
  MovieLoad failed(m, &loadHost, LegacyTarget::kObject);
  failed.streamDone(false, 8);
  EXPECT_EQ(loadHost.onData, std::vector<std::string>{"<undefined>"});
}

// Admission over a scripted security service.
class FakeAdmissionHost : public AdmissionHost {
 public:
  AdmissionFacts facts(ScriptPlayer*) override { return given; }
  void setTreeActionScript3(ScriptPlayer*) override { treeAs3 = true; }
  void closeLoader(ScriptPlayer*) override { closed++; }
  void detachMovie(ScriptPlayer*) override { detached++; }
  void loaderError(ScriptPlayer*, int32_t error, const std::string& a, const std::string& b) override {
    errors.push_back(error);
    texts = {a, b};
  }
  void throwSecurityError(ScriptPlayer*, int32_t error) override { thrown.push_back(error); }
  void dispatchIOError(ScriptPlayer*, int32_t error) override { ioErrors.push_back(error); }
  SecurityContext* findOrCreateContext(ScriptPlayer*, int32_t choice, bool) override {
    localChoice = choice;
    return mine;
  }
  bool isApplicationOrTrusted(SecurityContext* c) override { return c == trusted; }
  int32_t sandboxType(SecurityContext* c) override { return c == mine ? mineType : theirType; }
  void storeContext(ScriptPlayer*, SecurityContext* c) override { stored = c; }

  AdmissionFacts given;
  SecurityContext* mine = reinterpret_cast<SecurityContext*>(0x10);
  SecurityContext* theirs = reinterpret_cast<SecurityContext*>(0x20);
  SecurityContext* trusted = nullptr;
  int32_t mineType = 0;
  int32_t theirType = 0;
  bool treeAs3 = false;
  int closed = 0;
  int detached = 0;
  int32_t localChoice = 0;
  SecurityContext* stored = nullptr;
  std::vector<int32_t> errors, thrown, ioErrors;
  std::vector<std::string> texts;
};

class AdmissionTest : public MovieLoadTest {
 protected:
  ScriptPlayer* movieWith(uint8_t version, uint32_t attributes) {
    ScriptPlayer* m = env.movie(&host);
    tarro::testing::pushInChunks(m, oneFrameMovie(version, attributes), {SIZE_MAX});
    return m;
  }
};

TEST_F(AdmissionTest, ScriptVmFlagOfOldMoviesAborts) {
  ScriptPlayer* m = movieWith(8, 0x08);
  FakeAdmissionHost a;
  a.given.mainMovie = true;
  EXPECT_TRUE(admitMovie(m, a).proceed);
  EXPECT_TRUE(a.treeAs3);
  EXPECT_EQ(host.aborts, 1);

  RecordingHost h;
  ScriptPlayer* fine = env.movie(&h);
  tarro::testing::pushInChunks(fine, oneFrameMovie(9, 0x08), {SIZE_MAX});
  FakeAdmissionHost b;
  b.given.mainMovie = true;
  admitMovie(fine, b);
  EXPECT_EQ(h.aborts, 0);
  env.destroy(fine);
}

TEST_F(AdmissionTest, SubordinatePlayerRule) {
  // A worker's player refuses a legacy movie with FileAttributes; without the tag it is never refused.
  ScriptPlayer* withTag = movieWith(10, 0);
  FakeAdmissionHost a;
  a.given.topLevelPlayer = false;
  admitMovie(withTag, a);
  EXPECT_EQ(host.aborts, 1);

  RecordingHost h;
  ScriptPlayer* bare = env.movie(&h);
  tarro::testing::pushInChunks(bare, MovieBuilder().version(10).frameCount(1).showFrame().end().plain(),
                               {SIZE_MAX});
  admitMovie(bare, a);
  EXPECT_EQ(h.aborts, 0);
  env.destroy(bare);
}

TEST_F(AdmissionTest, LegacyLoadingPolicy) {
  struct Case {
    int32_t policy;
    bool trustedLoader;
    bool disabled;
    bool refused;
  };
  const Case cases[] = {{0, false, true, true},  {0, false, false, false}, {1, false, false, true},
                        {1, true, false, false}, {1, true, true, true},    {2, false, true, false}};
  for (const Case& c : cases) {
    ScriptPlayer* m = movieWith(9, 0);
    FakeAdmissionHost a;
    a.given.hasLoader = true;
    a.given.loaderContext = a.theirs;
    if (c.trustedLoader) a.trusted = a.theirs;
    a.given.legacyLoadingPolicy = c.policy;
    a.given.disableLegacyLoading = c.disabled;
    admitMovie(m, a);
    EXPECT_EQ(a.errors,
              c.refused ? std::vector<int32_t>{kErrorLegacyLoadingDisabled} : std::vector<int32_t>{})
        << c.policy << c.trustedLoader << c.disabled;
    EXPECT_EQ(a.closed, c.refused ? 1 : 0);
    env.destroy(m);
  }
}

TEST_F(AdmissionTest, ReloadAndLocalSandboxes) {
  ScriptPlayer* reload = movieWith(10, 0x01000008);
  FakeAdmissionHost r;
  r.given.hasLoader = true;
  r.given.loaderRepeatedLoad = true;
  AdmissionResult result = admitMovie(reload, r);
  EXPECT_FALSE(result.proceed);
  EXPECT_TRUE(result.stop);
  EXPECT_EQ(r.ioErrors, std::vector<int32_t>{kErrorReloadUnsupported});
  env.destroy(reload);

  // A local-with-network movie (use-network bit) loaded by a local-with-file-system one.
  ScriptPlayer* m = movieWith(10, 0x09);
  m->url = "file:///b.swf";
  ScriptPlayer* requester = env.movie(&host);
  requester->url = "file:///a.swf";
  FakeAdmissionHost a;
  a.given.localFile = true;
  a.given.localSandboxSwitch = true;
  a.given.hasLoader = true;
  a.given.loaderContext = a.theirs;
  a.given.requester = requester;
  a.given.requesterContext = a.theirs;
  a.mineType = kSandboxLocalWithNetwork;
  a.theirType = kSandboxLocalWithFile;
  result = admitMovie(m, a);
  EXPECT_FALSE(result.proceed);
  EXPECT_EQ(a.localChoice, 2);
  EXPECT_EQ(a.errors, std::vector<int32_t>{kErrorLocalSandboxMix});
  EXPECT_EQ(a.texts, (std::vector<std::string>{"file:///a.swf", "file:///b.swf"}));

  // The same sandbox on both sides: bound to the context.
  FakeAdmissionHost same = a;
  same.errors.clear();
  same.stored = nullptr;
  same.mineType = kSandboxLocalWithFile;
  EXPECT_TRUE(admitMovie(m, same).proceed);
  EXPECT_EQ(same.stored, same.mine);
}

}  // namespace
}  // namespace coreplayer
