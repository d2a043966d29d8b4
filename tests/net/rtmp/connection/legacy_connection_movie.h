// A legacy movie playing in the real player, whose NetConnection script objects the tests drive through the
// dispatcher of class 2100: the movie is fed through the load road from the URL the test names, the
// player is ticked on its virtual clock (10 ms a step, with a real 10 ms for the network threads), and
// every status that reaches a connection's or System's onStatus is recorded as "code level" (with
// " description" when the info has one).
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "legacy/object/script_object.h"
#include "net/rtmp/connection/net_connection.h"
#include "player/core/legacy/legacy_bridge.h"
#include "tests/net/rtmp/legacy_net_connection.h"
#include "tests/player/core/playing_movie.h"

namespace tarro::testing {

class LegacyConnectionMovie {
 public:
  LegacyConnectionMovie() { current() = this; }
  ~LegacyConnectionMovie() {
    movie.stop();
    current() = nullptr;
  }

  // Plays an empty movie of the version (8 unless given) loaded from the URL.
  bool start(const char* movieUrl, int version = 8) {
    using namespace movie_tags;
    if (!movie.start()) return false;
    movie.root()->url = movieUrl;
    SwfWriter w = header(version, PlayingMovie::kStageWidth, PlayingMovie::kStageHeight, 30, 1);
    showFrame(w);
    movie.load(finish(w));
    movie.runFor(40);
    p = movie.p;
    return true;
  }

  std::string text(coreplayer::ScriptAtom value) {
    char* t = p->legacyBridge()->atomToCString(value);
    std::string out = t ? t : "";
    if (t) QZgc::systemFree(t);
    return out;
  }
  coreplayer::ScriptAtom str(const char* t) {
    return p->legacyBridge()->cstringToNameAtom(t, p->contentVersion());
  }
  coreplayer::ScriptAtom property(coreplayer::ScriptObject* o, const char* name) {
    coreplayer::ScriptAtom v = coreplayer::kUndefinedValue;
    p->legacyBridge()->getPropertyByName(o, name, &v, 0, nullptr);
    return v;
  }
  // A native function of the test as the object's method of that name.
  void method(coreplayer::ScriptObject* o, const char* name, void (*fn)(coreplayer::NativeCallInfo&)) {
    o->setSlot(p->internName(name), coreplayer::objectAtom(p->legacyBridge()->newNativeFunction(fn, 0)), 0);
  }

  // A NetConnection made by the global class (inside the player), kept by a global variable, with the
  // recording onStatus.
  coreplayer::ScriptObject* newConnection() {
    coreplayer::ScriptObject* o =
        rtmptest::newLegacyNetConnection(p, ("nc" + std::to_string(++made_)).c_str());
    method(o, "onStatus", &recordConnectionStatus);
    return o;
  }
  // Runs the dispatcher's method on the object (inside the player).
  coreplayer::ScriptAtom run(coreplayer::ScriptObject* self, uint64_t index,
                             std::vector<coreplayer::ScriptAtom> args) {
    coreplayer::NativeCallInfo call;
    call.player = p;
    call.thisValue = coreplayer::objectAtom(self);
    call.index = index;
    call.args = args.data();
    call.argc = int32_t(args.size());
    coreplayer::legacyNetConnectionNative(call);
    return call.result;
  }
  // A new connection that connects to the URL with the further arguments, its text and number properties
  // (the connect options) set first; whether the dispatcher answered true.
  using Options = std::vector<std::pair<const char*, std::string>>;
  using NumberOptions = std::vector<std::pair<const char*, double>>;
  bool connect(const std::string& url, std::vector<coreplayer::ScriptAtom> more = {},
               const Options& options = {}, const NumberOptions& numbers = {}) {
    bool started = false;
    p->enter([&] {
      nc = newConnection();
      for (const auto& [name, value] : options) nc->setSlot(p->internName(name), str(value.c_str()), 0);
      for (const auto& [name, value] : numbers)
        nc->setSlot(p->internName(name), coreplayer::numberAtom(p->gc, value), 0);
      more.insert(more.begin(), str(url.c_str()));
      started = run(nc, 0, more) == coreplayer::kTrueValue;
    });
    return started;
  }
  void close() {
    p->enter([&] { run(nc, 1, {}); });
  }
  bool isConnected() {
    bool yes = false;
    p->enter([&] { yes = coreplayer::plainAtom(property(nc, "isConnected")) == coreplayer::kTrueValue; });
    return yes;
  }
  coreplayer::NetConnectionList* list() {
    return dynamic_cast<coreplayer::NetConnectionList*>(p->netConnections.get());
  }

  // Ticks until done, at most 5 s.
  bool waitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 500 && !done(); i++) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      movie.tick(10);
    }
    return done();
  }
  // The connection let go and its transport reaped.
  bool waitForReap() {
    return waitFor([&] { return list() && list()->connections().empty() && list()->retiredCount() == 0; });
  }

  PlayingMovie movie;
  coreplayer::CorePlayer* p = nullptr;
  coreplayer::ScriptObject* nc = nullptr;
  std::vector<std::string> statuses;

 private:
  static LegacyConnectionMovie*& current() {
    static LegacyConnectionMovie* movie = nullptr;
    return movie;
  }
  static void recordConnectionStatus(coreplayer::NativeCallInfo& call) {
    LegacyConnectionMovie* m = current();
    coreplayer::ScriptObject* info = call.argc > 0 ? coreplayer::atomObject(call.args[0]) : nullptr;
    if (!m || !info) return;
    std::string line = m->text(m->property(info, "code")) + " " + m->text(m->property(info, "level"));
    const coreplayer::ScriptAtom description = m->property(info, "description");
    if (coreplayer::plainAtom(description) != coreplayer::kUndefinedValue) line += " " + m->text(description);
    m->statuses.push_back(line);
  }

  int made_ = 0;
};

}  // namespace tarro::testing
