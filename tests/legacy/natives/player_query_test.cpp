// The small player natives on the real player: the last key (class 800) read after a key through the
// View, refused for content that may not reach where the key went; the redraw-after-event request
// (class 9) made from an interval timer's callback and cleared by the timer's fire; the constructor test
// (class 2) on the mode of the running action context.
#include "player/core/player/legacy_security_context.h"
#include "tests/legacy/natives/natives_world.h"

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

}  // namespace
}  // namespace tarro::testing
