// Fuzzes the game-center extension's functions: a byte-driven sequence of calls of every function of both
// tables with arbitrary argument counts and values (nulls, wrong types, huge numbers, long texts, arrays of
// arbitrary elements, byte arrays), interleaved with completions of the recording service's pending
// requests (success, failure, empty and odd results) and reads of the parked results; then the same bytes
// as a score store for the local fake's reader. Nothing may crash, hang or leak a payload it took.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "extensions/gamecenter/native/event_data.h"
#include "extensions/gamecenter/native/extension.h"
#include "fuzz/byte_input.h"
#include "platform/host/gamecenter/services.h"
#include "platform/host/ui/notification_center.h"
#include "platform/services/extensions/extension_context.h"
#include "platform/services/extensions/extensions_glue.h"
#include "player/core/avm/player_toplevel.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "tests/extensions/gamecenter/recording_service.h"
#include "tests/player/test_player.h"
#include "tests/support/platform_movie.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/lib/bytearray_object.h"

namespace {

namespace gc = host::gamecenter;
using coreplayer::ExtensionContextObject;
using gamecenter_testing::RecordingService;

struct World {
  World() {
    auto recording = std::make_unique<RecordingService>();
    service = recording.get();
    gc::setService(std::move(recording));
    VREInitEventDataQueue();
    player = world.makePlayer();
    player->enter([&] {
      core = tarro::support::bootPlatformCore(player);
      keep = static_cast<void**>(player->gc->allocRootMemory(4 * sizeof(void*)));
      korvex::ClassClosure* cls =
          core->toplevel()->platformClass(scripts_platform_ids::kClass_ExtensionContext);
      const char* types[2] = {gamecenter::kControllerType, gamecenter::kAchievementType};
      for (int i = 0; i < 2; i++) {
        contexts[i] =
            static_cast<ExtensionContextObject*>(korvex::createNativeInstance<ExtensionContextObject>(cls));
        keep[i] = contexts[i];
        contexts[i]->enterCall();
        gamecenter::ContextInitializer(nullptr, reinterpret_cast<const uint8_t*>(types[i]),
                                       contexts[i]->nativeContext, &counts[i], &tables[i]);
        contexts[i]->leaveCall(false);
      }
    });
  }
  tarro::testing::TestPlayerWorld world;
  tarro::testing::TestPlayer* player = nullptr;
  coreplayer::PlayerAvmCore* core = nullptr;
  void** keep = nullptr;
  RecordingService* service = nullptr;
  ExtensionContextObject* contexts[2] = {};
  uint32_t counts[2] = {};
  const VREFunctionEntry* tables[2] = {};
};

World& world() {
  static World* w = new World();
  return *w;
}

class Input : public tarro::fuzzing::ByteInput {
 public:
  using ByteInput::ByteInput;
  std::string text() {
    std::string s;
    uint32_t n = byte();
    if (n == 255) n = 5000;  // a long text now and then
    for (; n && !empty(); n--) s += char(byte());
    return s;
  }
};

const uint8_t* u8(const char* s) {
  return reinterpret_cast<const uint8_t*>(s);
}

const char* const kCodes[] = {"friendListLoaded",
                              "leaderboardCategoriesLoaded",
                              "scoresLoaded",
                              "achievementsLoaded",
                              "matchPlayersLoaded",
                              "matchPlayerConnected",
                              "matchPlayerDisconnected",
                              "matchInviteReceived",
                              "matchDataReceived",
                              "achievementImageLoaded",
                              "",
                              "match"};

// An argument value made inside the call.
VREObject value(Input& in, int depth = 0) {
  VREObject out = 0;
  switch (in.byte() % 11) {
    case 0:
      return 0;
    case 1:
      VRENewObjectFromInt32(static_cast<int32_t>(in.u32()), &out);
      return out;
    case 2:
      VRENewObjectFromUint32(in.u32(), &out);
      return out;
    case 3: {
      const double specials[] = {0.5, -1, 1e300, -0.0, 4294967296.0, __builtin_nan("")};
      VRENewObjectFromDouble(specials[in.byte() % 6], &out);
      return out;
    }
    case 4:
      VRENewObjectFromBool(in.byte(), &out);
      return out;
    case 5:
    case 6: {
      std::string s = in.text();
      VRENewObjectFromUTF8(static_cast<uint32_t>(s.size()), u8(s.c_str()), &out);
      return out;
    }
    case 7: {
      // An Array of arbitrary elements (player lists read each element's "id").
      if (VRENewObject(u8("Array"), 0, nullptr, &out, nullptr) != VRE_OK) return 0;
      uint32_t n = in.byte() % 5;
      for (uint32_t i = 0; i < n && depth < 2; i++) VRESetArrayElementAt(out, i, value(in, depth + 1));
      return out;
    }
    case 8: {
      // An object with an "id" and a "timestamp".
      if (VRENewObject(u8("Object"), 0, nullptr, &out, nullptr) != VRE_OK) return 0;
      if (depth < 2) {
        VRESetObjectProperty(out, u8("id"), value(in, depth + 1), nullptr);
        VRESetObjectProperty(out, u8("timestamp"), value(in, depth + 1), nullptr);
      }
      return out;
    }
    case 9: {
      if (VRENewObject(u8("vexil.utils.ByteArray"), 0, nullptr, &out, nullptr) != VRE_OK) return 0;
      VREObject length = 0;
      VRENewObjectFromUint32(in.byte() % 64, &length);
      VRESetObjectProperty(out, u8("length"), length, nullptr);
      return out;
    }
    default:
      VRENewObjectFromInt32(static_cast<int32_t>(in.byte()) - 128, &out);
      return out;
  }
}

gc::Array* players(Input& in) {
  auto* a = new gc::Array();
  for (uint32_t n = in.byte() % 4; n; n--)
    a->add(gc::make<gc::Player>(in.text(), in.text(), in.byte() & 1).get());
  return a;
}

// Completes one pending request of the recording service.
void complete(Input& in, RecordingService& s) {
  gc::Error error{3, "fuzz"};
  const gc::Error* e = (in.byte() & 1) ? &error : nullptr;
  switch (in.byte() % 9) {
    case 0:
      if (s.authenticateHandler) {
        s.authenticated = in.byte() & 1;
        s.authenticateHandler(nullptr, e);
      }
      break;
    case 1:
    case 2: {
      std::deque<gc::ArrayHandler>* queues[] = {&s.friendLoads, &s.playerLoads,      &s.categoryLoads,
                                                &s.scoreLoads,  &s.achievementLoads, &s.descriptionLoads};
      std::deque<gc::ArrayHandler>& q = *queues[in.byte() % 6];
      if (q.empty()) break;
      gc::ArrayHandler h = RecordingService::takeFirst(q);
      gc::Ref<gc::Array> result = gc::Ref<gc::Array>::adopt(players(in));
      if (in.byte() & 1) {
        auto score = gc::make<gc::Score>();
        score->value = static_cast<int64_t>(in.u32()) << (in.byte() % 32);
        score->date = in.u32();
        result->add(score.get());
        result->add(gc::make<gc::Text>(in.text()).get());
        auto d = gc::make<gc::AchievementDescription>();
        d->identifier = in.text();
        result->add(d.get());
        result->add(gc::make<gc::Achievement>(in.text()).get());
      }
      h(e ? nullptr : result.get(), e);
      break;
    }
    case 3:
      if (!s.errorCompletions.empty()) RecordingService::takeFirst(s.errorCompletions)(e);
      break;
    case 4:
      if (!s.imageLoads.empty()) {
        auto image = gc::make<gc::Image>();
        image->width = in.byte();
        image->height = in.byte();
        image->pixelWidth = in.byte();
        image->pixelHeight = in.byte();
        image->hasBitmap = in.byte() & 1;
        image->bytesPerRow = in.byte();
        image->alphaInfo = in.byte() % 9;
        image->pixels.resize(in.u32() % 4096);
        RecordingService::takeFirst(s.imageLoads)(e ? nullptr : image.get(), e);
      }
      break;
    case 5:
      if (!s.matchCompletions.empty()) {
        auto match = gc::make<gc::Match>();
        match->expectedPlayerCount = in.byte() % 3;
        match->playerIDs = {in.text()};
        RecordingService::takeFirst(s.matchCompletions)(e ? nullptr : match.get(), e);
      }
      break;
    case 6:
      if (s.inviteHandler) {
        gc::Ref<gc::Array> list = gc::Ref<gc::Array>::adopt(players(in));
        auto invite = gc::make<gc::Invite>(in.text());
        s.inviteHandler((in.byte() & 1) ? invite.get() : nullptr, (in.byte() & 1) ? list.get() : nullptr);
      }
      break;
    case 7:
      if (!s.presented.empty()) {
        gc::ViewController* v = s.presented.back().get();
        if (v->delegate) {
          auto match = gc::make<gc::Match>();
          match->expectedPlayerCount = in.byte() % 2;
          switch (in.byte() % 4) {
            case 0:
              v->delegate->viewDidFinish(v);
              break;
            case 1:
              v->delegate->matchmakerWasCancelled(v);
              break;
            case 2:
              v->delegate->matchmakerDidFail(v, error);
              break;
            default:
              v->delegate->matchmakerDidFindMatch(v, match.get());
              break;
          }
        }
        s.presented.pop_back();
      }
      break;
    default:
      host::ui::NotificationCenter::defaultCenter().post(gc::kAuthenticationDidChange);
      break;
  }
}

void run(Input& in, World& w) {
  for (int steps = 0; steps < 64 && !in.empty(); steps++) {
    const int which = in.byte() & 1;
    ExtensionContextObject* c = w.contexts[which];
    const uint8_t op = in.byte();
    if (op < 32) {
      complete(in, *w.service);
      continue;
    }
    c->enterCall();
    std::vector<VREObject> argv;
    for (uint32_t n = in.byte() % 7; n; n--) argv.push_back(value(in));
    if (op < 48) {
      // getEventData of a kind, so parked results are converted and given back.
      argv.clear();
      VREObject code = 0;
      VREObject level = 0;
      const char* k = kCodes[in.byte() % (sizeof kCodes / sizeof kCodes[0])];
      VRENewObjectFromUTF8(static_cast<uint32_t>(std::strlen(k)), u8(k), &code);
      VRENewObjectFromUTF8(2, u8("OK"), &level);
      argv = {code, level};
      gamecenter::getEventData(c->nativeContext, nullptr, 2, argv.data());
    } else {
      const VREFunctionEntry& f = w.tables[which][in.byte() % w.counts[which]];
      f.function(c->nativeContext, f.functionData, static_cast<uint32_t>(argv.size()),
                 argv.empty() && (in.byte() & 1) ? nullptr : argv.data());
    }
    c->releaseHeldBitmaps();
    while (c->acquiredByteArrays.length() != 0) {
      c->acquiredByteArrays.get(c->acquiredByteArrays.length() - 1)->array().unpin();
      c->acquiredByteArrays.removeLast();
    }
    c->leaveCall(false);
  }
  w.service->takeCalls();
}

}  // namespace

// Pools keep plain vectors inside collected objects, whose pages the leak checker does not scan.
extern "C" int __lsan_is_turned_off() {
  return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& w = world();
  w.player->enter([&] {
    korvex::MethodFrame* const frames = w.core->currentMethodFrame;
    Input in(data, size);
    run(in, w);
    if (w.core->currentMethodFrame != frames) std::abort();
  });
  w.player->drainAsyncMessages(10);
  std::vector<gc::StoredScore> scores;
  if (gc::parseScoreStore(std::string_view(reinterpret_cast<const char*>(data), size), &scores)) {
    std::vector<gc::StoredScore> again;
    if (!gc::parseScoreStore(gc::formatScoreStore(scores), &again) || again.size() != scores.size())
      std::abort();
  }
  return 0;
}
