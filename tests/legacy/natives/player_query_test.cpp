// The small player natives on the real player: the last key (class 800) read after a key through the
// View, refused for content that may not reach where the key went; the redraw-after-event request
// (class 9) made from an interval timer's callback and cleared by the timer's fire; the constructor test
// (class 2) on the mode of the running action context; the clipboard (class 1066) for the application's own
// content only, the signed library cache (class 2401) and the host URL check (class 2198) for content that
// compares wide domains; the calling timeline marked while an array sorts.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "player/core/net/console_messages.h"
#include "player/core/player/legacy_security_context.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/script_thread.h"
#include "storage/cache/signed_library_asset_cache.h"
#include "tests/legacy/natives/natives_world.h"
#include "vm/gc/platform.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

using PlayerQueries = NativesWorld;

enum : uint64_t { kLastCharCode = 0, kLastKeyCode = 1, kKeyIsDown = 2, kKeyIsToggled = 3, kIsAccessible = 4 };

TEST_F(PlayerQueries, TheLastKeyAndWhoMayReadIt) {
  LegacyPlayer& w = w8();
  VexilKey a;
  a.key = 65;
  w.view().handleKeyDown(a, nullptr);
  auto ask = [&](uint64_t index, std::vector<ScriptAtom> args = {}) {
    return text(w.call(800, index, kUndefinedValue, args));
  };
  EXPECT_EQ(ask(kLastKeyCode), "65");
  EXPECT_EQ(ask(kLastCharCode), "65");
  EXPECT_EQ(ask(kIsAccessible), "true");
  EXPECT_EQ(ask(kKeyIsDown, {num(65)}), "false") << "this platform keeps no key state";
  EXPECT_EQ(ask(kKeyIsToggled, {num(20)}), "false");

  TestPlayer* player = w.player();
  const VexilKey saved = player->lastKey;
  player->lastKey.key = 19;
  player->lastKey.special = 1;
  EXPECT_EQ(ask(kLastCharCode), "27") << "escape";
  player->lastKey.key = 40;
  EXPECT_EQ(ask(kLastCharCode), "0") << "a special key without a character";

  // A key that went to content of another domain.
  auto* other = w.keep(LegacySecurityContext::create(player->collector(), w.playing().root()));
  other->url = "http://other.test/elsewhere.swf";
  other->domain = securityDomainOf(other->url);
  other->superdomain = securityDomainOf(other->url, true);
  other->contentVersion = 8;
  player->lastKey = saved;
  player->lastKey.securityContext = other;
  EXPECT_EQ(ask(kLastKeyCode), "0");
  EXPECT_EQ(ask(kLastCharCode), "0");
  EXPECT_EQ(ask(kIsAccessible), "false");
  EXPECT_EQ(ask(kKeyIsDown, {num(65)}), "false");
  player->lastKey.securityContext = player->movieSecurityContext(w.playing().root());
  EXPECT_EQ(ask(kIsAccessible), "true") << "the caller's own content";
  player->lastKey = saved;
}

TEST_F(PlayerQueries, UpdateAfterEventFromATimerCallbackIsClearedByTheFire) {
  LegacyPlayer& w = w8();
  std::vector<bool> seen;
  const ScriptAtom callback = w.recorder("tick", kUndefinedValue, [&](NativeCallInfo&) {
    w.callValue(w.native(9, 0), kUndefinedValue, {}, false);
    seen.push_back(w.player()->updateAfterEventRequested);
  });
  ScriptAtom id = kUndefinedValue;
  w.run([&] { id = native(250, 0, kUndefinedValue, {callback, intAtom(50)}); });
  w.playing().runFor(80, 10);
  w.run([&] { native(250, 1, kUndefinedValue, {id}); });
  ASSERT_EQ(seen, std::vector<bool>{true}) << "set inside the callback";
  EXPECT_FALSE(w.player()->updateAfterEventRequested) << "cleared once the callback returned";
}

TEST_F(PlayerQueries, CalledAsConstructorReadsTheRunningContextsMode) {
  LegacyPlayer& w = w8();
  EXPECT_EQ(text(w.call(2, 0, kUndefinedValue, {})), "false") << "no construct call marks a context here";
  for (uint8_t mode : {2, 1, 0}) {
    w.run([&] {
      ActionContext* context = ActionContext::create(w.player()->collector());
      context->mode = mode;
      ActionContextScope scope(w.player(), context, 0);
      EXPECT_EQ(text(native(2, 0, kUndefinedValue, {})), mode == 2 ? "true" : "false") << int(mode);
    });
  }
}

// The test world's Math and Key objects reach their natives as content calls them: Math.max(2, 7) and,
// after a key through the View, Key.getCode().
TEST_F(PlayerQueries, TheWorldsMathAndKeyObjectsCallTheirNatives) {
  LegacyPlayer& w = w8();
  w.installCoreClass("Math");
  w.installCoreClass("Key");
  VexilKey k;
  k.key = 66;
  w.view().handleKeyDown(k, nullptr);
  auto member = [&](const char* object, const char* name, std::vector<ScriptAtom> args) {
    ScriptAtom result = kUndefinedValue;
    w.run([&] {
      ScriptObject* o = w.globalObjectNamed(object);
      ScriptAtom f = kUndefinedValue;
      if (o) w.bridge().getPropertyByName(o, name, &f, 0, nullptr);
      result = w.callValue(f, o ? objectAtom(o) : kUndefinedValue, args, false);
    });
    return text(result);
  };
  EXPECT_EQ(member("Math", "max", {num(2), num(7)}), "7");
  EXPECT_EQ(member("Math", "pow", {num(2), num(10)}), "1024");
  EXPECT_EQ(member("Key", "getCode", {}), "66");
  EXPECT_EQ(member("Key", "isDown", {num(66)}), "false");
}

// setClipboard through the test world's System object: content neither of the application sandbox nor
// trusted is refused with console message 101, the application's own content is not. Any other argument
// count does nothing.
TEST_F(PlayerQueries, SetClipboardIsForTheApplicationsOwnContent) {
  const std::string refusal = consoleMessageIdentifierName(101);
  for (const char* url : {"http://example.test/game.swf", "app:/game.swf"}) {
    const bool refused = url[0] == 'h';
    TestHome home("legacy-clipboard");
    LegacyPlayer p(home.path, 8, {}, url);
    ASSERT_TRUE(p.started());
    p.installCoreClass("System");
    ScriptObject* system = p.globalObjectNamed("System");
    ASSERT_NE(system, nullptr);
    auto setClipboard = [&](std::vector<ScriptAtom> args) {
      p.run([&] {
        ScriptAtom f = kUndefinedValue;
        p.bridge().getPropertyByName(system, "setClipboard", &f, 0, nullptr);
        p.callValue(f, objectAtom(system), args, false);
      });
    };
    setClipboard({p.text16("copied")});
    const auto refusals = [&] {
      return std::count_if(p.consoleLines().begin(), p.consoleLines().end(),
                           [&](const std::string& line) { return line.find(refusal) != std::string::npos; });
    };
    EXPECT_EQ(refusals(), refused ? 1 : 0) << url;
    setClipboard({});
    setClipboard({p.text16("a"), p.text16("b")});
    EXPECT_EQ(refusals(), refused ? 1 : 0) << url << ": exactly one argument is a request";
  }
}

// The library cache's size (207) and trim (206), and the host URL check (101), answer only when the current
// context compares wide domains (content of version 6 and below); the size is the real cache's and the trim
// brings it within its limit (0 while local file reading is disabled).
TEST_F(PlayerQueries, TheLibraryCacheAndTheHostUrlAnswerOnlyWideDomainContent) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("legacy-library-cache-" + std::to_string(::getpid()));
  for (int32_t version : {6, 8}) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "Documents");
    host::CTFileManager files((dir / "Documents").string());
    auto cache = std::make_unique<SignedLibraryAssetCache>("AssetCache", &files, [] {
      SignedLibraryCacheSettings settings;
      settings.localFileReadDisabled = true;
      return settings;
    });
    // A library the cache keeps no record of: a trim removes it.
    std::ofstream(cache->cache.directory() + "/stray.swz", std::ios::binary) << std::string(10000, 'x');
    SignedLibraryCache* held = &cache->cache;
    LegacyPlayer& w = at(version);
    std::unique_ptr<AssetCache> previous = std::move(w.player()->assetCache);
    w.player()->assetCache = std::move(cache);
    const bool wide = version <= 6;
    const std::string size =
        std::to_string(SignedLibraryCache::blocksOf(10000) + SignedLibraryCache::kBlockSize);
    const ScriptAtom answer = w.call(2401, 207, kUndefinedValue, {});
    if (wide)
      EXPECT_EQ(text(answer), size);
    else
      EXPECT_EQ(answer, kUndefinedValue);
    EXPECT_EQ(w.call(2401, 205, kUndefinedValue, {}), kUndefinedValue) << "no such method";
    w.call(2401, 206, kUndefinedValue, {});
    EXPECT_EQ(held->recordedSize(), wide ? 0 : std::stoi(size)) << version << ": trimmed only when answered";
    EXPECT_EQ(w.call(2198, 101, kUndefinedValue, {}), wide ? kFalseValue : kUndefinedValue) << version;
    w.player()->assetCache = std::move(previous);
  }
  std::filesystem::remove_all(dir);
}

// While an array sorts, the calling clip's timeline carries the sorting mark (its unload waits); the mark
// goes with the sort, and a timeline that had it keeps it.
TEST_F(PlayerQueries, TheCallingTimelineIsMarkedWhileAnArraySorts) {
  LegacyPlayer& w = w8();
  w.installCoreClass("Array");
  ScriptThread* timeline = w.playing().root();
  ASSERT_NE(timeline, nullptr);
  ScriptObject* clip = w.bridge().host().movieObject(w.playing().root());
  ASSERT_NE(clip, nullptr);
  std::vector<bool> marked;
  const ScriptAtom compare = w.recorder("compare", intAtom(0), [&](NativeCallInfo&) {
    marked.push_back((timeline->flags & ScriptThread::kDeferUnload) != 0);
  });
  auto sortFrom = [&](uint64_t method, std::vector<ScriptAtom> args) {
    ScriptObject* a = array({num(2), num(1)});
    w.run([&] {
      LegacyBridge& b = w.bridge();
      const size_t depth = b.actionStack().depth();
      for (size_t i = args.size(); i-- > 0;) b.actionStack().push(args[i]);
      b.callFunction(a, clip, kUndefinedValue, int32_t(args.size()), false, atomObject(w.native(252, method)),
                     kCallPlain);
      b.actionStack().truncate(depth);
    });
  };
  sortFrom(10, {compare});
  ASSERT_FALSE(marked.empty());
  EXPECT_TRUE(std::all_of(marked.begin(), marked.end(), [](bool m) { return m; }));
  EXPECT_EQ(timeline->flags & ScriptThread::kDeferUnload, 0) << "the mark goes with the sort";
  timeline->flags |= ScriptThread::kDeferUnload;
  sortFrom(12, {w.text16("a")});
  EXPECT_NE(timeline->flags & ScriptThread::kDeferUnload, 0) << "a mark that was there stays";
  timeline->flags &= uint16_t(~ScriptThread::kDeferUnload);
}

// With the administrator's TimerJitterMicroseconds, every read of the clock by the Date constructor and by
// Date called as a function spans the whole jitter interval, counted in clock ticks.
TEST_F(PlayerQueries, DateClockReadsWaitOutTheTimerJitter) {
  const std::filesystem::path config =
      std::filesystem::temp_directory_path() / ("legacy-jitter-config-" + std::to_string(::getpid()));
  std::filesystem::create_directories(config);
  constexpr int32_t kJitterMicros = 900;
  std::ofstream(config / "qzs.cfg") << "TimerJitterMicroseconds=" << kJitterMicros << "\n";
  TestHome home("legacy-jitter");
  LegacyPlayer p(home.path, 8, {}, "http://b.test/game.swf", config.string());
  ASSERT_TRUE(p.started());
  EXPECT_EQ(p.player()->timerJitterMicros(), kJitterMicros);
  const uint64_t bound = QZgc::ticksPerSecond() * kJitterMicros / 1000000;
  constexpr int kReads = 5;
  auto ticksOf = [&](uint64_t index, bool constructing) {
    uint64_t ticks = 0;
    p.run([&] {
      const ScriptAtom date = p.native(103, index, constructing);
      const uint64_t start = QZgc::monotonicTicks();
      for (int i = 0; i < kReads; i++) p.callValue(date, kUndefinedValue, {}, constructing);
      ticks = QZgc::monotonicTicks() - start;
    });
    return ticks;
  };
  EXPECT_GE(ticksOf(256, true), kReads * bound) << "the constructor";
  EXPECT_GE(ticksOf(256, false), kReads * bound) << "Date as a function";
  std::filesystem::remove_all(config);
}

}  // namespace
}  // namespace tarro::testing
