// The legacy loads over http on the real player: a version-8 movie from the loopback server, played through
// the load road on the virtual clock with the security layer's table, calls class 301 inside the player's
// entry; the player's request queue runs the requests after the frame, the shell's load services give them
// the URL stream, and the load's end calls the target's onData. A LoadVars target whose onData is class
// 301's decode ends with the answer's variables, an XML document whose onData is class 253's parse with the
// served tree, and a missing document calls onHTTPStatus with 404 and then onData once with undefined. A send
// without a window name posts once and its answer is dropped. A MovieClipLoader loads a second movie from
// the server into level 1: its listener hears onLoadStart, onLoadProgress, onLoadComplete with the status
// and, on the next frame pass, onLoadInit, and the frame shows the loaded movie over the root's; a missing
// movie gives onLoadError with "URLNotFound" and 404. Loaded into the root's clip "holder" by its path, the
// movie takes the clip's place (its depth, name and matrix) and plays there, and the listener hears the
// events with the clip's path; unloading the path leaves an empty clip in the same place.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "legacy/xml/xml_node.h"
#include "net/loader/url_stream_client.h"
#include "platform/host/net/url_connection.h"
#include "platform/host/runloop/run_loop.h"
#include "player/core/player/load_movie.h"
#include "player/movie/node/sobject.h"
#include "player/movie/stream/sniff.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/script_player.h"
#include "tests/legacy/legacy_player.h"
#include "tests/legacy/xml/clip_loader_fixtures.h"
#include "tests/render/soft/golden_image.h"
#include "tests/support/audio_fixtures.h"
#include "tests/support/http_test_server.h"
#include "tools/bundle/movie_tags.h"

namespace tarro::testing {
namespace {

using coreplayer::kUndefinedValue;
using coreplayer::objectAtom;
using coreplayer::ScriptAtom;
using coreplayer::ScriptObject;
using Route = HttpTestServer::Route;

// The shell's choice of loader for http.
class HttpLoads : public coreplayer::LoadServices {
 public:
  explicit HttpLoads(coreplayer::CorePlayer* player) : player_(player) {}
  coreplayer::StreamLoader* createLoader(const coreplayer::StreamLoadRequest& request) override {
    return coreplayer::createUrlStreamLoader(player_, request);
  }

 private:
  coreplayer::CorePlayer* player_;
};

constexpr const char* kServedDocument =
    "<list kind=\"fruit\"><item id=\"1\">apple</item><item id=\"2\"/></list>";

class LoadHttpJoinTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    host::net::setLoopbackOnly(true);
    server_ = std::make_unique<HttpTestServer>();
    server_->route("/vars", Route().chunk("x=5&y=six"));
    server_->route("/sink", Route().chunk("answer=dropped"));
    server_->route("/doc.xml", Route().header("Content-Type", "text/xml").chunk(kServedDocument));
    server_->route("/missing.xml", Route().status(404).chunk("no such document"));
    const std::vector<uint8_t> second = squareMovie();
    server_->route("/second.swf", Route()
                                      .chunk(std::string(second.begin(), second.begin() + 30))
                                      .chunk(std::string(second.begin() + 30, second.end()))
                                      .delayMs(5));
    server_->route("/missing.swf", Route().status(404).chunk("gone"));
    server_->route("/tagged.mp3", Route().header("Content-Type", "audio/mpeg").chunk(taggedMp3()));
    ASSERT_TRUE(server_->start());
    home_ = std::make_unique<TestHome>("legacy-http-join");
    url_ = server_->url("/game.swf");
    world_ = std::make_unique<LegacyPlayer>(home_->path, 8, holderMovie(), url_.c_str(), "", true);
    for (const char* name : {"Object", "Array", "String", "XMLNode", "XML", "MovieClipLoader", "Sound"})
      world_->installCoreClass(name);
    loads_ = std::make_unique<HttpLoads>(world_->player());
    world_->player()->streamLoadServices = loads_.get();
  }
  static void TearDownTestSuite() {
    if (world_) world_->player()->streamLoadServices = nullptr;
    world_.reset();
    loads_.reset();
    home_.reset();
    server_.reset();
    host::net::setLoopbackOnly(false);
  }

  // Frames of the virtual clock with the network's deliveries between them, until `done` (at most about
  // five seconds of waiting).
  template <typename Done>
  static bool pumpUntil(Done&& done) {
    LegacyPlayer& w = *world_;
    for (int i = 0; i < 500; i++) {
      w.playing().runFor(40, 40);
      host::RunLoop::current().runFor(10'000'000);
      w.player()->processAsyncMessages(1000);
      bool ready = false;
      w.run([&] { ready = done(); });
      if (ready) return true;
    }
    return false;
  }
  static ScriptAtom read(ScriptObject* o, const char* name) {
    ScriptAtom value = kUndefinedValue;
    world_->bridge().getPropertyByName(o, name, &value, 0, nullptr);
    return value;
  }
  static bool defined(ScriptObject* o, const char* name) {
    return coreplayer::atomKind(read(o, name)) != coreplayer::kKindUndefined;
  }
  // The element and text nodes under a node as "name[attr=value](children)" and "'text'".
  static std::string walk(ScriptObject* node) {
    std::string out;
    for (ScriptObject* c = coreplayer::atomObject(read(node, "firstChild")); c;
         c = coreplayer::atomObject(read(c, "nextSibling"))) {
      if (!out.empty()) out += ",";
      if (world_->bridge().toNumber(read(c, "nodeType"), false) != 1) {
        out += "'" + world_->text(read(c, "nodeValue")) + "'";
        continue;
      }
      out += world_->text(read(c, "nodeName"));
      ScriptObject* attributes = coreplayer::atomObject(read(c, "attributes"));
      for (const char* name : {"kind", "id"})
        if (attributes && defined(attributes, name))
          out += std::string("[") + name + "=" + world_->text(read(attributes, name)) + "]";
      const std::string inner = walk(c);
      if (!inner.empty()) out += "(" + inner + ")";
    }
    return out;
  }

  // A short MP3 tone (lame over sox) whose last 128 bytes are an ID3v1 tag titled "Loaded tune"; empty when
  // either tool is missing.
  static std::string taggedMp3() {
    testaudio::ScratchDir dir;
    const std::string mp3 = testaudio::lameFile(dir, "tone", 22050, 1, "0.2 sine 440", "-t -b 32");
    if (mp3.empty()) return std::string();
    const std::vector<uint8_t> frames = testaudio::readFile(mp3);
    std::string tag(128, '\0');
    tag.replace(0, 3, "TAG");
    tag.replace(3, 11, "Loaded tune");
    return std::string(frames.begin(), frames.end()) + tag;
  }

  static inline std::unique_ptr<HttpTestServer> server_;
  static inline std::unique_ptr<TestHome> home_;
  static inline std::string url_;
  static inline std::unique_ptr<LegacyPlayer> world_;
  static inline std::unique_ptr<HttpLoads> loads_;
};

TEST_F(LoadHttpJoinTest, SendAndLoadPostsTheTextAndDecodesTheAnswer) {
  LegacyPlayer& w = *world_;
  ASSERT_TRUE(w.started());
  ScriptObject* target = nullptr;
  w.run([&] {
    coreplayer::LegacyBridge& b = w.bridge();
    ScriptObject* sender = w.keep(b.createScriptObject());
    sender->setSlot(w.name16("toString"), w.answering("toString", w.text16("a=1&b=2")), 0);
    ScriptObject* headers = w.keep(b.newArray(0));
    int32_t i = 0;
    for (const char* text : {"my_header", "v", "Referer", "x"}) b.setElement(headers, i++, w.text16(text));
    sender->setSlot(w.name16("_customHeaders"), objectAtom(headers), 0);
    target = w.keep(b.createScriptObject());
    target->setSlot(w.name16("onData"), w.native(301, 3), 0);
    const ScriptAtom queued =
        w.callValue(w.native(301, 2), objectAtom(sender),
                    {w.text16(server_->url("/vars")), objectAtom(target), w.text16("POST")}, false);
    EXPECT_EQ(queued, coreplayer::kTrueValue);
  });
  ASSERT_TRUE(pumpUntil([&] { return defined(target, "y"); }));
  w.run([&] {
    EXPECT_EQ(w.text(read(target, "x")), "5");
    EXPECT_EQ(w.text(read(target, "y")), "six");
  });
  const std::vector<HttpTestServer::Request> log = server_->requests();
  const HttpTestServer::Request* sent = nullptr;
  for (const auto& r : log)
    if (r.target == "/vars") sent = &r;
  ASSERT_NE(sent, nullptr);
  EXPECT_EQ(sent->method, "POST");
  EXPECT_EQ(sent->body, "a=1&b=2");
  ASSERT_NE(sent->header("my-header"), nullptr);
  EXPECT_EQ(*sent->header("my-header"), "v");
  if (const std::string* referer = sent->header("Referer")) EXPECT_NE(*referer, "x");
  ASSERT_NE(sent->header("Content-Type"), nullptr);
  EXPECT_EQ(*sent->header("Content-Type"), "application/x-www-form-urlencoded");
}

// A send without a window name goes out; its answer reaches nobody: no level, no window, no object.
TEST_F(LoadHttpJoinTest, ASendWithoutAWindowGoesOutAndItsAnswerIsDropped) {
  LegacyPlayer& w = *world_;
  ASSERT_TRUE(w.started());
  w.log.clear();
  ScriptObject* sender = nullptr;
  w.run([&] {
    sender = w.keep(w.bridge().createScriptObject());
    sender->setSlot(w.name16("toString"), w.answering("toString", w.text16("c=3")), 0);
    sender->setSlot(w.name16("onData"), w.recorder("onData"), 0);
    EXPECT_EQ(w.callValue(w.native(301, 1), objectAtom(sender), {w.text16(server_->url("/sink"))}, false),
              coreplayer::kTrueValue);
  });
  auto sent = [] {
    for (const auto& r : server_->requests())
      if (r.target == "/sink") return true;
    return false;
  };
  ASSERT_TRUE(pumpUntil(sent));
  w.playing().runFor(200, 40);
  for (int i = 0; i < 10; i++) {
    host::RunLoop::current().runFor(10'000'000);
    w.player()->processAsyncMessages(1000);
    w.playing().runFor(40, 40);
  }
  int posts = 0;
  for (const auto& r : server_->requests()) {
    if (r.target != "/sink") continue;
    posts++;
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.body, "c=3");
  }
  EXPECT_EQ(posts, 1);
  EXPECT_TRUE(w.log.empty()) << w.log.front();
  w.run([&] {
    EXPECT_FALSE(defined(sender, "answer"));
    EXPECT_EQ(w.player()->rootMovie()->url, url_);
  });
}

TEST_F(LoadHttpJoinTest, AnXmlDocumentParsesWhatItLoads) {
  LegacyPlayer& w = *world_;
  ASSERT_TRUE(w.started());
  ScriptObject* doc = nullptr;
  w.run([&] {
    const ScriptAtom made = w.construct(objectAtom(w.globalObjectNamed("XML")), {});
    doc = w.keep(coreplayer::atomObject(made));
    doc->setSlot(w.name16("onData"), w.native(253, 12), 0);
    EXPECT_EQ(w.callValue(w.native(301, 0), objectAtom(doc), {w.text16(server_->url("/doc.xml"))}, false),
              coreplayer::kTrueValue);
  });
  ASSERT_TRUE(pumpUntil([&] { return coreplayer::atomObject(read(doc, "firstChild")) != nullptr; }));
  w.run([&] {
    EXPECT_EQ(w.text(read(doc, "status")), "0");
    ScriptAtom text = kUndefinedValue;
    coreplayer::ActionScriptStack& stack = w.bridge().actionStack();
    const size_t depth = stack.depth();
    w.bridge().callAndRun(doc, nullptr, w.name16("toString"), 0, false, nullptr, coreplayer::kCallPlain);
    if (stack.depth() > depth) text = stack.pop();
    stack.truncate(depth);
    // The text form writes an empty element with " />".
    EXPECT_EQ(w.text(text), "<list kind=\"fruit\"><item id=\"1\">apple</item><item id=\"2\" /></list>");
    EXPECT_EQ(walk(doc), "list[kind=fruit](item[id=1]('apple'),item[id=2])");
  });
}

TEST_F(LoadHttpJoinTest, AMissingDocumentCallsOnDataOnceWithUndefined) {
  LegacyPlayer& w = *world_;
  ASSERT_TRUE(w.started());
  w.log.clear();
  w.run([&] {
    const ScriptAtom made = w.construct(objectAtom(w.globalObjectNamed("XML")), {});
    ScriptObject* doc = w.keep(coreplayer::atomObject(made));
    doc->setSlot(w.name16("onData"), w.recorder("onData"), 0);
    doc->setSlot(w.name16("onHTTPStatus"), w.recorder("onHTTPStatus"), 0);
    w.callValue(w.native(301, 0), objectAtom(doc), {w.text16(server_->url("/missing.xml"))}, false);
  });
  ASSERT_TRUE(pumpUntil([&] { return w.log.size() >= 2; }));
  // Further frames bring nothing more.
  w.playing().runFor(200, 40);
  // Version-8 content hears the status first.
  ASSERT_EQ(w.log.size(), 2u);
  EXPECT_EQ(w.log[0].substr(0, 13), "onHTTPStatus ");
  EXPECT_EQ(w.log[0].substr(w.log[0].rfind(' ')), " 404");
  EXPECT_EQ(w.log[1].substr(0, 7), "onData ");
  EXPECT_EQ(w.log[1].substr(w.log[1].rfind(' ')), " undefined");
}

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST_F(LoadHttpJoinTest, AMovieClipLoaderTellsItsListenersHowTheLoadGoes) {
  LegacyPlayer& w = *world_;
  ASSERT_TRUE(w.started());
  w.log.clear();
  EXPECT_EQ(loadClip(w, server_->url("/second.swf"), [&] { return w.bridge().numberToAtom(1); }),
            coreplayer::kTrueValue);
  ASSERT_TRUE(pumpUntil([&] { return !w.log.empty() && w.log.back().rfind("onLoadInit", 0) == 0; }));
  // The order: start, progress (at least once), complete with the status, init.
  ASSERT_GE(w.log.size(), 4u);
  EXPECT_EQ(w.log.front().substr(0, 12), "onLoadStart ");
  EXPECT_EQ(w.log.front().substr(w.log.front().rfind(' ')), " _level1");
  size_t i = 1;
  for (; i < w.log.size() && w.log[i].rfind("onLoadProgress", 0) == 0; i++) {
  }
  EXPECT_GE(i, 2u) << "at least one onLoadProgress";
  ASSERT_EQ(i + 2, w.log.size());
  EXPECT_EQ(w.log[i].substr(0, 15), "onLoadComplete ");
  EXPECT_TRUE(endsWith(w.log[i], " _level1 200")) << w.log[i];
  EXPECT_EQ(w.log[i + 1].substr(w.log[i + 1].rfind(' ')), " _level1");
  // The last progress counts every byte of the movie.
  const std::string& last = w.log[i - 1];
  const std::string total = std::to_string(squareMovie().size());
  EXPECT_TRUE(endsWith(last, " " + total + " " + total)) << last;
  w.playing().runFor(40);
  coreplayer::PngImage got{w.playing().canvas.width(), w.playing().canvas.height(), w.playing().pixels()};
  expectMatchesGolden(std::string(TARRO_TEST_DATA) + "/golden/movie_clip_loader_level1.png", got);
}

// After the level-1 case: its square stays in the frame.
TEST_F(LoadHttpJoinTest, AMovieLoadedIntoAClipPathTakesTheClipsPlace) {
  LegacyPlayer& w = *world_;
  ASSERT_TRUE(w.started());
  w.log.clear();
  coreplayer::SObject* before = nullptr;
  int32_t depth = 0;
  w.run([&] {
    coreplayer::ScriptThread* clip = w.player()->clipOfTargetPath("holder");
    ASSERT_NE(clip, nullptr);
    before = clip->displayNode;
    depth = before->depth;
  });
  EXPECT_EQ(loadClip(w, server_->url("/second.swf"), [&] { return w.text16("holder"); }),
            coreplayer::kTrueValue);
  ASSERT_TRUE(pumpUntil([&] { return !w.log.empty() && w.log.back().rfind("onLoadInit", 0) == 0; }));
  ASSERT_GE(w.log.size(), 4u);
  EXPECT_TRUE(endsWith(w.log.front(), " _level0.holder")) << w.log.front();
  EXPECT_TRUE(endsWith(w.log[w.log.size() - 2], " _level0.holder 200")) << w.log[w.log.size() - 2];
  EXPECT_TRUE(endsWith(w.log.back(), " _level0.holder")) << w.log.back();
  w.playing().runFor(40);
  w.run([&] {
    // The path names the loaded movie now, in a node of its own with the clip's depth, name and matrix;
    // what the clip held is gone.
    coreplayer::ScriptThread* movie = w.player()->clipOfTargetPath("holder");
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie, movie->rootMovie.get());
    EXPECT_EQ(movie->rootMovie->url, server_->url("/second.swf"));
    coreplayer::SObject* node = movie->displayNode;
    ASSERT_NE(node, nullptr);
    EXPECT_NE(node, before);
    EXPECT_EQ(node->kind(), coreplayer::kLoadedMovieChar);
    EXPECT_EQ(node->depth, depth);
    EXPECT_EQ(node->matrix().tx, -1800);
    EXPECT_EQ(node->matrix().ty, 400);
    EXPECT_EQ(w.player()->getTargetPath(movie, '.', 0), "_level0.holder");
    EXPECT_EQ(w.player()->clipOfTargetPath("holder.inner"), nullptr);
    // The loader's progress of the path counts the loaded movie, not the root's.
    const ScriptAtom progress =
        w.callValue(w.native(112, 101), objectAtom(newLoader(w)), {w.text16("holder")}, false);
    ASSERT_NE(coreplayer::atomObject(progress), nullptr);
    const double total = static_cast<double>(squareMovie().size());
    EXPECT_EQ(w.bridge().toNumber(read(coreplayer::atomObject(progress), "bytesTotal"), false), total);
    EXPECT_EQ(w.bridge().toNumber(read(coreplayer::atomObject(progress), "bytesLoaded"), false), total);
  });
  coreplayer::PngImage got{w.playing().canvas.width(), w.playing().canvas.height(), w.playing().pixels()};
  expectMatchesGolden(std::string(TARRO_TEST_DATA) + "/golden/movie_clip_loader_clip_path.png", got);

  // Unloading the path leaves an empty clip in the loaded movie's place.
  w.log.clear();
  w.run([&] {
    ScriptObject* loader = newLoader(w);
    EXPECT_EQ(w.callValue(w.native(112, 102), objectAtom(loader), {w.text16("holder")}, false),
              coreplayer::kTrueValue);
  });
  w.playing().runFor(80, 40);
  w.run([&] {
    coreplayer::ScriptThread* clip = w.player()->clipOfTargetPath("holder");
    ASSERT_NE(clip, nullptr);
    EXPECT_NE(clip, clip->rootMovie.get());
    ASSERT_NE(clip->displayNode, nullptr);
    EXPECT_EQ(clip->displayNode->kind(), coreplayer::kSpriteChar);
    EXPECT_EQ(clip->displayNode->depth, depth);
    EXPECT_EQ(clip->displayNode->matrix().tx, -1800);
    EXPECT_EQ(clip->displayNode->firstChild(), nullptr);
  });
  EXPECT_TRUE(w.log.empty());
}

// A Sound loading an MP3 from the server hears onID3(true) once, at the end of the load, and reads the
// tag's title; its byte counts are the loaded movie's. A URL that the sound-load check refuses (a local file
// for content from the network) calls onLoad(false) once and loads nothing.
TEST_F(LoadHttpJoinTest, ALoadedSoundTellsItsTagsAndARefusedOneItsFailure) {
  LegacyPlayer& w = *world_;
  ASSERT_TRUE(w.started());
  ScriptObject* sound = nullptr;
  int32_t layers = 0;
  // Whole, the tag is read from the file; streamed, from its last chunk once the stream ends. With a policy
  // check the load goes ahead whatever the check answers (the server has no policy file).
  const struct {
    ScriptAtom streaming;
    ScriptAtom checkPolicyFile;
  } cases[] = {{coreplayer::kFalseValue, coreplayer::kFalseValue},
               {coreplayer::kTrueValue, coreplayer::kFalseValue},
               {coreplayer::kFalseValue, coreplayer::kTrueValue}};
  for (const auto& c : cases) {
    const ScriptAtom streaming = c.streaming;
    w.log.clear();
    layers = 0;
    w.run([&] {
      sound = w.keep(coreplayer::atomObject(w.construct(objectAtom(w.globalObjectNamed("Sound")), {})));
      ASSERT_NE(sound, nullptr);
      sound->setSlot(w.name16("onID3"), w.recorder("onID3"), 0);
      sound->setSlot(w.name16("onLoad"), w.recorder("onLoad"), 0);
      w.callValue(w.native(500, 19), objectAtom(sound), {c.checkPolicyFile}, false);
      w.callValue(w.native(500, 13), objectAtom(sound), {w.text16(server_->url("/tagged.mp3")), streaming},
                  false);
      EXPECT_TRUE(w.log.empty()) << "nothing is told before the sound arrives";
    });
    ASSERT_TRUE(pumpUntil([&] { return !w.log.empty(); }));
    w.playing().runFor(200, 40);
    ASSERT_EQ(w.log.size(), 1u) << w.log.back();
    EXPECT_EQ(w.log[0].substr(0, 6), "onID3 ");
    EXPECT_TRUE(endsWith(w.log[0], " true")) << w.log[0];
    w.run([&] {
      ScriptObject* tags = coreplayer::atomObject(read(sound, "id3"));
      ASSERT_NE(tags, nullptr);
      EXPECT_EQ(w.text(read(tags, "songname")), "Loaded tune");
      const ScriptAtom total = w.callValue(w.native(500, 15), objectAtom(sound), {}, false);
      EXPECT_GT(w.bridge().toNumber(total, false), 0);
      EXPECT_EQ(w.callValue(w.native(500, 14), objectAtom(sound), {}, false), total);
      for (coreplayer::ScriptPlayer* m = w.player()->layerMovies; m; m = m->nextLevel.get()) layers++;
    });
  }

  w.log.clear();
  w.run([&] {
    w.callValue(w.native(500, 13), objectAtom(sound),
                {w.text16("file:///tmp/tarro-none.mp3"), coreplayer::kFalseValue}, false);
  });
  w.playing().runFor(200, 40);
  ASSERT_EQ(w.log.size(), 1u);
  EXPECT_EQ(w.log[0].substr(0, 7), "onLoad ");
  EXPECT_TRUE(endsWith(w.log[0], " false")) << w.log[0];
  w.run([&] {
    int32_t now = 0;
    for (coreplayer::ScriptPlayer* m = w.player()->layerMovies; m; m = m->nextLevel.get()) now++;
    EXPECT_EQ(now, layers - 1) << "the earlier sound movie went, and no new one came";
    EXPECT_EQ(w.callValue(w.native(500, 15), objectAtom(sound), {}, false), kUndefinedValue);
  });
}

// A streamed sound plays: its duration is what its movie's frames hold, and its position counts from the
// frame a start jumps to (the offset's frame, played from its start) through what the mixer decodes, never
// past the end; once it played out, the player's frames no longer wait for it.
TEST_F(LoadHttpJoinTest, AStreamedSoundsDurationAndPosition) {
  LegacyPlayer& w = *world_;
  ASSERT_TRUE(w.started());
  // The sound's length: its MP3 frames that a next frame header follows or that end the data (the frame
  // before the ID3v1 tag is not one), 576 samples each at 22.05 kHz.
  const std::string file = taggedMp3();
  ASSERT_FALSE(file.empty()) << "sox and lame write the sound";
  const auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
  const int64_t size = int64_t(file.size());
  int64_t at = coreplayer::findMp3Start(bytes, size);
  ASSERT_GE(at, 0);
  int32_t frames = 0;
  coreplayer::Mp3FrameHeader h, next;
  while (coreplayer::parseMp3FrameHeader(bytes + at, size - at, &h) && at + h.frameBytes() <= size) {
    const int64_t end = at + h.frameBytes();
    if (end != size && !coreplayer::parseMp3FrameHeader(bytes + end, size - end, &next)) break;
    frames++;
    at = end;
  }
  ASSERT_GT(frames, 3);
  const std::string duration = std::to_string(int64_t(frames * 576 * 1000.0 / 22050 + 0.5));

  ScriptObject* sound = nullptr;
  w.log.clear();
  w.run([&] {
    sound = w.keep(coreplayer::atomObject(w.construct(objectAtom(w.globalObjectNamed("Sound")), {})));
    sound->setSlot(w.name16("onID3"), w.recorder("onID3"), 0);
    w.callValue(w.native(500, 13), objectAtom(sound),
                {w.text16(server_->url("/tagged.mp3")), coreplayer::kTrueValue}, false);
  });
  ASSERT_TRUE(pumpUntil([&] { return !w.log.empty(); })) << "the load ends";
  coreplayer::ScriptPlayer* movie = nullptr;
  w.run([&] {
    // The newest level.
    for (coreplayer::ScriptPlayer* m = w.player()->layerMovies; m && !movie; m = m->nextLevel.get())
      if (m->streamingSound) movie = m;
  });
  ASSERT_NE(movie, nullptr);
  ASSERT_GT(movie->frameRate, 0);
  auto get = [&](uint64_t index) {
    std::string out;
    w.run([&] { out = w.text(w.callValue(w.native(500, index), objectAtom(sound), {}, false)); });
    return out;
  };
  EXPECT_EQ(get(9), duration);
  // A start at 0.1 s plays from frame F = 0.1 s / v - 1 (v the frame's length), whose start the position
  // then reads.
  const double v = 1000 / movie->frameRate;
  const int32_t frame = int32_t(100 / v - 1);
  ASSERT_GT(frame, 0);
  const double startSamples = std::trunc(v * (frame + 1) * 44100 / 1000);
  const int64_t startMs = int64_t(startSamples * 1000 / 44100 + 0.5);
  w.run([&] { w.callValue(w.native(500, 8), objectAtom(sound), {w.bridge().numberToAtom(0.1)}, false); });
  EXPECT_EQ(get(11), std::to_string(startMs));
  // The mixer's device decodes on its own thread: frames until the position moves on, then until the sound
  // played out (a few seconds of waiting at most).
  auto playUntil = [&](auto done) {
    for (int i = 0; i < 500 && !done(); ++i) {
      w.playing().runFor(40, 40);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  playUntil([&] { return std::stoll(get(11)) > startMs; });
  const int64_t later = std::stoll(get(11));
  EXPECT_GT(later, startMs) << "the mixer's decoding moves it on";
  EXPECT_LE(later, std::stoll(duration));
  playUntil([&] { return get(11) == duration; });
  EXPECT_EQ(get(11), duration) << "played out: the end, not beyond";
  // The played-out stream paces the player's frames no longer: they go on at the movie's rate.
  const int32_t played = w.player()->framesPlayed;
  w.playing().runFor(200, 40);
  EXPECT_GE(w.player()->framesPlayed - played, 4);
  EXPECT_EQ(get(11), duration) << "and there it stays";
}

// The sound movie of a Sound that nothing holds any more is unloaded with it on a later frame pass.
TEST_F(LoadHttpJoinTest, ASoundMovieGoesWithItsCollectedSound) {
  LegacyPlayer& w = *world_;
  ASSERT_TRUE(w.started());
  auto layers = [&] {
    int32_t n = 0;
    w.run([&] {
      for (coreplayer::ScriptPlayer* m = w.player()->layerMovies; m; m = m->nextLevel.get()) n++;
    });
    return n;
  };
  const int32_t before = layers();
  QZgc::GCWeakRef* probe = nullptr;
  w.run([&] {
    ScriptObject* sound = w.bridge().createScriptObject();
    w.callValue(w.native(500, 17), objectAtom(sound), {}, false);
    w.callValue(w.native(500, 13), objectAtom(sound),
                {w.text16(server_->url("/tagged.mp3")), coreplayer::kFalseValue}, false);
    probe = w.player()->gc->getWeakRef(sound);
  });
  ASSERT_EQ(layers(), before + 1);
  w.run([&] {
    w.player()->gc->reapZeroCountTable(false);
    w.player()->gc->collect(false, false);
    w.player()->gc->collect(false, false);
  });
  w.run([&] { ASSERT_EQ(probe->peek(), nullptr) << "the Sound is still held"; });
  w.playing().runFor(80, 40);
  EXPECT_EQ(layers(), before);
}

TEST_F(LoadHttpJoinTest, AMissingMovieGivesOnLoadError) {
  LegacyPlayer& w = *world_;
  ASSERT_TRUE(w.started());
  w.log.clear();
  loadClip(w, server_->url("/missing.swf"), [&] { return w.bridge().numberToAtom(2); });
  ASSERT_TRUE(pumpUntil([&] { return !w.log.empty(); }));
  w.playing().runFor(200, 40);
  ASSERT_EQ(w.log.size(), 1u);
  EXPECT_EQ(w.log[0].substr(0, 12), "onLoadError ");
  EXPECT_TRUE(endsWith(w.log[0], " _level2 URLNotFound 404")) << w.log[0];
}

}  // namespace
}  // namespace tarro::testing
