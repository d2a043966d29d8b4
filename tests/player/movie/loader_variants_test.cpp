// Loader variants: the buffering growth rule and its charge to the collector, the overflow abort, completion
// through the owner, the counting loader's forwarding, the stream feed with its context hand-over, and the
// attached-object loader's completion.
#include <gtest/gtest.h>

#include <cstring>

#include "legacy/object/script_object.h"
#include "player/movie/stream/loader_variants.h"
#include "tests/support/movie_builder.h"
#include "tests/support/movie_test_env.h"
#include "vm/gc/enter_frame.h"

namespace coreplayer {
namespace {

using tarro::testing::Bytes;
using tarro::testing::RecordingHost;

struct RecordingOwner : LoaderOwner {
  void clearLoader(int32_t index) override { cleared.push_back(index); }
  void onPolicyLoaded(BufferingLoader* loader, int32_t status, int32_t index) override {
    policy.assign(loader->collected(), loader->collected() + loader->collectedLength());
    policyStatus = status;
    policyIndex = index;
  }
  std::vector<int32_t> cleared;
  Bytes policy;
  int32_t policyStatus = -1;
  int32_t policyIndex = -1;
};

class LoaderVariantsTest : public ::testing::Test {
 protected:
  RecordingHost host;
  RecordingOwner owner;
  tarro::testing::MovieTestEnv env;
};

TEST_F(LoaderVariantsTest, BufferingGrowthRule) {
  BufferingLoader* l = BufferingLoader::create(env.gc(), &host, &owner, 3);
  const uint8_t ten[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  // From empty: 10 bytes need 10, the capacity becomes 10 + 2049; one more byte fits.
  l->pushStreamData(ten, 10, nullptr, true);
  EXPECT_EQ(l->capacity(), 2059);
  l->pushStreamData(ten, 1, nullptr, true);
  EXPECT_EQ(l->capacity(), 2059);
  EXPECT_EQ(l->collectedLength(), 11);

  // A full buffer of 10 bytes asked for one more grows to 11 + 2049.
  auto* full = static_cast<uint8_t*>(QZgc::systemAlloc(10));
  std::memcpy(full, ten, 10);
  QZgc::BufferHolder::assignOwned(&l->bytes.holder, full, 10);
  l->bytes.length = 10;
  l->bytes.capacity = 10;
  const uint8_t extra = 42;
  l->pushStreamData(&extra, 1, nullptr, true);
  EXPECT_EQ(l->capacity(), 2060);
  ASSERT_EQ(l->collectedLength(), 11);
  EXPECT_EQ(0, std::memcmp(l->collected(), ten, 10));
  EXPECT_EQ(l->collected()[10], 42);
  // Growth (and pushes of nothing) keep the bytes in order across many chunks.
  Bytes all(l->collected(), l->collected() + 11);
  for (int i = 0; i < 3000; i++) {
    uint8_t b = uint8_t(i * 7);
    l->pushStreamData(&b, 1, nullptr, true);
    l->pushStreamData(&b, 0, nullptr, true);
    all.push_back(b);
  }
  EXPECT_EQ(Bytes(l->collected(), l->collected() + l->collectedLength()), all);
  l->complete(0);
}

TEST_F(LoaderVariantsTest, BufferingChargesTheCollector) {
  BufferingLoader* l = BufferingLoader::create(env.gc(), &host, &owner, 0);
  ASSERT_EQ(l->bytes.holder, nullptr);
  const uint8_t b[4] = {1, 2, 3, 4};
  l->pushStreamData(b, 4, nullptr, true);
  ASSERT_NE(l->bytes.holder, nullptr);
  EXPECT_EQ(l->bytes.holder->gc, env.gc());
  EXPECT_EQ(l->bytes.holder->ownsData, 1);
  EXPECT_EQ(l->bytes.holder->length, 4 + 2049);
  l->complete(0);
}

TEST_F(LoaderVariantsTest, BufferingOverflowAbortsAsTooLarge) {
  BufferingLoader* l = BufferingLoader::create(env.gc(), &host, &owner, 0);
  const uint8_t b = 1;
  l->pushStreamData(&b, 1, nullptr, true);
  // A buffered length near the top makes the needed size wrap.
  const int32_t length = l->bytes.length, capacity = l->bytes.capacity;
  l->bytes.length = INT32_MAX - 2;
  l->bytes.capacity = INT32_MAX - 2;
  EXPECT_DEATH(l->pushStreamData(&b, 8, nullptr, true), "too-large");
  l->bytes.length = length;
  l->bytes.capacity = capacity;
  l->complete(0);
}

TEST_F(LoaderVariantsTest, BufferingCompleteHandsOverAndClearsItsEntry) {
  BufferingLoader* l = BufferingLoader::create(env.gc(), &host, &owner, 7);
  const char text[] = "<cross-domain-policy/>";
  l->pushStreamData(reinterpret_cast<const uint8_t*>(text), int32_t(sizeof text - 1), nullptr, true);
  l->complete(200);
  EXPECT_EQ(owner.cleared, std::vector<int32_t>{7});
  EXPECT_EQ(std::string(owner.policy.begin(), owner.policy.end()), text);
  EXPECT_EQ(owner.policyStatus, 200);
  EXPECT_EQ(owner.policyIndex, 7);
}

TEST_F(LoaderVariantsTest, CountingCountsAndForwards) {
  CountingLoader* l = CountingLoader::create(env.gc(), &host);
  Bytes movie = tarro::testing::MovieBuilder().frameCount(1).showFrame().end().plain();
  l->pushStreamData(movie.data(), 0, nullptr, true);
  EXPECT_EQ(l->totalPushed, 0);
  EXPECT_EQ(l->bytesLoaded, 0);
  l->pushStreamData(movie.data(), 5, nullptr, true);
  l->pushStreamData(movie.data() + 5, int32_t(movie.size() - 5), nullptr, true);
  EXPECT_EQ(l->totalPushed, int64_t(movie.size()));
  EXPECT_EQ(l->bytesLoaded, int32_t(movie.size()));
  l->setUserWord(99);
  EXPECT_EQ(l->userWord, 99u);
  l->complete(0);
}

// An owner whose NetStream objects have recording streams, and that logs what the loaders ask of it.
struct StreamOwner : RecordingOwner, FedStream {
  FedStream* attachedStream(ScriptObject* object) override { return object == netStream ? this : nullptr; }
  QZgc::GCObject* contextForUrl(const std::string& url) override {
    log.push_back("context " + url);
    return urlContext;
  }
  void setSource(const std::string& url, QZgc::GCObject* context) override {
    log.push_back(std::string("source ") + url + (context == urlContext ? " (url context)" : ""));
  }
  void pushBytes(const uint8_t* bytes, int32_t length, uintptr_t userWord) override {
    log.push_back(bytes ? "bytes " + std::string(bytes, bytes + length) + " " + std::to_string(userWord)
                        : "end " + std::to_string(userWord));
  }
  void noteLoadedObject(ScriptPlayer*) override { log.push_back("object"); }
  void noteLoadedBytes(const uint8_t* bytes, int32_t length, ScriptPlayer*) override {
    log.push_back("loaded " + std::string(bytes, bytes + length));
  }
  void finishLoadedMovie(ScriptPlayer*) override { log.push_back("finish"); }
  void unlinkLoader(ScriptPlayer*) override { log.push_back("unlink"); }
  void cancelRequest(int32_t sequence) override { log.push_back("cancel " + std::to_string(sequence)); }

  ScriptObject* netStream = nullptr;
  QZgc::GCObject* urlContext = nullptr;
  std::vector<std::string> log;
};

class StreamLoaderTest : public LoaderVariantsTest {
 protected:
  void SetUp() override {
    root = std::make_unique<QZgc::GCRoot>(env.gc(), keep, sizeof keep);
    keep[0] = streams.netStream = ScriptObject::make(env.gc());
    streams.netStream->kind = kLegacyNetStreamKind;
    keep[1] = other = ScriptObject::make(env.gc());
    keep[2] = streams.urlContext = ScriptObject::make(env.gc());
    keep[3] = requestContext = ScriptObject::make(env.gc());
  }
  void TearDown() override { root.reset(); }
  void push(ScriptPlayer* l, const char* text) {
    l->pushStreamData(reinterpret_cast<const uint8_t*>(text), int32_t(std::strlen(text)), nullptr, true);
  }

  StreamOwner streams;
  ScriptObject* other = nullptr;
  QZgc::GCObject* requestContext = nullptr;
  void* keep[4] = {};
  std::unique_ptr<QZgc::GCRoot> root;
};

TEST_F(StreamLoaderTest, FeedsTheTargetsStreamAfterHandingItTheUrlsContext) {
  struct Case {
    const char* name;
    bool netStreamTarget;
    bool requestContext;
    bool closed;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"no context", true, false, false, {"bytes ab 9", "bytes c 9", "end 9"}},
      {"context",
       true,
       true,
       false,
       {"context http://a/v", "source http://a/v (url context)", "bytes ab 9", "context http://a/v",
        "source http://a/v (url context)", "bytes c 9", "end 9"}},
      {"closed context", true, true, true, {"bytes ab 9", "bytes c 9", "end 9"}},
      {"not a stream object", false, true, false, {}},
  };
  for (const Case& c : cases) {
    streams.log.clear();
    ScriptObject* target = c.netStreamTarget ? streams.netStream : other;
    StreamFeedLoader* l = StreamFeedLoader::create(env.gc(), &host, &streams, objectAtom(target), 9);
    l->url = "http://a/v";
    if (c.requestContext) l->setSecurityContext(requestContext);
    l->contextClosed = c.closed;
    push(l, "ab");
    if (c.requestContext && !c.closed && c.netStreamTarget) {
      EXPECT_EQ(l->securityContext.get(), streams.urlContext) << c.name;
    }
    push(l, "c");
    l->complete(0);
    EXPECT_EQ(streams.log, c.log) << c.name;
  }
}

TEST_F(StreamLoaderTest, AttachedObjectCompletionReportsFinishesAndEndsTheRequest) {
  struct Case {
    const char* name;
    int32_t status;
    int64_t expected;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"complete movie, bytes asked for",
       AttachedObjectLoader::kReportLoadedBytes,
       3,
       {"object", "loaded xyz", "finish", "unlink", "cancel 5"}},
      {"movie still short", 0, 4, {"object", "unlink", "cancel 5"}},
      {"length unknown", 0, -1, {"object", "unlink", "cancel 5"}},
  };
  for (const Case& c : cases) {
    streams.log.clear();
    ScriptPlayer* movie = ScriptPlayer::create(env.gc(), &host);
    keep[3] = movie;
    movie->bytesLoaded = 3;
    movie->expectedContentLength = c.expected;
    AttachedObjectLoader* l = AttachedObjectLoader::create(env.gc(), &host, &streams, movie, 5);
    push(l, "xy");
    push(l, "z");
    EXPECT_EQ(l->bytes.length, 3) << c.name;
    l->complete(c.status);
    EXPECT_EQ(streams.log, c.log) << c.name;
  }
}

}  // namespace
}  // namespace coreplayer
