// The natives' shared world with fakes in the dispatch seams: a display path over nodes the test links, a
// loader path of levels the test lists, and security contexts of objects the test gives. Each listener call
// reads as "name@currentTarget/phase", targets named by the test.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "natives/events/event_dispatch.h"
#include "natives/events/event_hooks.h"
#include "player/movie/node/sobject.h"
#include "tests/natives/support/natives_world.h"
#include "vm/exec/aot_method_frame.h"

namespace natives_testing {

using coreplayer::EventDispatcherObject;
using coreplayer::EventObject;
using coreplayer::ScriptPlayer;
using coreplayer::SObject;

// A display path over nodes the test links: node → object map, a stage, boundary flags.
class FakeDisplayPath : public coreplayer::DisplayPath {
 public:
  bool isDisplayObject(korvex::ScriptObject* object) override { return nodes.count(object) != 0; }
  SObject* nodeOf(korvex::ScriptObject* object) override {
    auto it = nodes.find(object);
    return it == nodes.end() ? nullptr : it->second;
  }
  korvex::ScriptObject* scriptObjectOf(SObject* node) override {
    for (auto& [object, n] : nodes)
      if (n == node) return object;
    return nullptr;
  }
  bool hasPropagationBoundary(korvex::ScriptObject* object) override { return boundaries.count(object) != 0; }
  korvex::ScriptObject* stageOf(korvex::ScriptObject* object) override {
    return nodes.count(object) ? stage : nullptr;
  }
  SObject* windowRootOf(korvex::ScriptObject* s) override { return s == stage ? stageRoot : nullptr; }

  std::map<korvex::ScriptObject*, SObject*> nodes;
  std::map<korvex::ScriptObject*, bool> boundaries;
  korvex::ScriptObject* stage = nullptr;
  SObject* stageRoot = nullptr;
};

// A loader path of levels the test lists: level i has a LoaderInfo (info) and a Loader, each with its
// uncaughtErrorEvents dispatcher; the loader of level i sits in the movie of level i + 1.
class FakeLoaderPath : public coreplayer::LoaderPath {
 public:
  struct Level {
    ScriptPlayer* movie = nullptr;
    korvex::ScriptObject* info = nullptr;
    korvex::ScriptObject* loader = nullptr;  // null: the movie is the outermost
    korvex::ScriptObject* infoEvents = nullptr;
    korvex::ScriptObject* loaderEvents = nullptr;
  };
  korvex::ScriptObject* rootLoaderInfo(ScriptPlayer* movie) override {
    for (Level& l : levels)
      if (l.movie == movie) return l.info;
    return nullptr;
  }
  QZgc::GCObject* rootSecurityContext(ScriptPlayer* movie) override { return context; }
  korvex::ScriptObject* loaderOf(korvex::ScriptObject* info) override {
    for (Level& l : levels)
      if (l.info == info) return l.loader;
    return nullptr;
  }
  QZgc::GCObject* securityContextOf(korvex::ScriptObject*) override { return context; }
  ScriptPlayer* movieContaining(korvex::ScriptObject* loader) override {
    for (size_t i = 0; i + 1 < levels.size(); i++)
      if (levels[i].loader == loader) return levels[i + 1].movie;
    return nullptr;
  }
  korvex::ScriptObject* uncaughtErrorEventsOf(korvex::ScriptObject* owner) override {
    for (Level& l : levels) {
      if (l.info == owner) return l.infoEvents;
      if (l.loader == owner) return l.loaderEvents;
    }
    return nullptr;
  }
  std::vector<Level> levels;
  QZgc::GCObject* context = nullptr;
};

// The natives' hooks with the security contexts of objects, and the movies of security contexts, given by
// the test (null for the others).
class TestHooks : public coreplayer::EventHooks {
 public:
  QZgc::GCObject* securityContextOfObject(korvex::ScriptObject* object) override {
    auto it = contexts.find(object);
    return it == contexts.end() ? nullptr : it->second;
  }
  ScriptPlayer* movieOfSecurityContext(QZgc::GCObject* context) override {
    auto it = movies.find(context);
    return it == movies.end() ? nullptr : it->second;
  }
  std::map<korvex::ScriptObject*, QZgc::GCObject*> contexts;
  std::map<QZgc::GCObject*, ScriptPlayer*> movies;
};

// An access matrix: a context reaches itself and the pairs listed, in that direction only.
class MatrixSecurity : public coreplayer::SecurityAccess {
 public:
  int32_t getAccessResult(const QZgc::GCObject* caller, const QZgc::GCObject* target) const override {
    return caller == target || allowed.count({caller, target}) ? kAllowed : kDenied;
  }
  std::set<std::pair<const QZgc::GCObject*, const QZgc::GCObject*>> allowed;
};

class DispatchWorld : public NativesWorld {
 protected:
  void SetUp() override {
    NativesWorld::SetUp();
    run([&] {
      hooks.display = &display;
      hooks.loaders = &loaders;
      coreplayer::installEventHooks(core, &hooks);
    });
  }
  void TearDown() override {
    run([&] { core->setScriptHooks(nullptr); });
    NativesWorld::TearDown();
  }

  // A new dispatcher kept in `slot` and named `label`.
  EventDispatcherObject* newNamedDispatcher(int slot, const char* label) {
    EventDispatcherObject* d = dispatcherOf(newDispatcher());
    keep[slot] = d;
    labels[d] = label;
    return d;
  }
  EventObject* event(const char* type, bool bubbles = false, bool cancelable = false) {
    return eventOf(newEvent(type, bubbles, cancelable));
  }
  // A listener kept in `slot`, registered through the movie's code.
  Atom listening(int slot, const char* name, EventDispatcherObject* d, const char* type, bool capture = false,
                 int32_t priority = 0) {
    Atom l = newListener(name);
    keep[slot] = object(l);
    add(d->toAtom(), type, handlerOf(l), capture, priority);
    return l;
  }
  // A listener kept in `slot`, registered by code of a movie whose security context is `context` (a collected
  // object the test keeps) rather than by the probe movie's code.
  Atom listeningAs(QZgc::GCObject* context, int slot, const char* name, EventDispatcherObject* d,
                   const char* type, bool capture = false) {
    Atom l = newListener(name);
    keep[slot] = object(l);
    auto* code =
        coreplayer::PlayerCodeContext::create(core->gc(), core->domainEnvOfMovie(movie), movie, context);
    korvex::MethodFrame frame(core, static_cast<korvex::CodeContext*>(code));
    d->addEventListener(core->internStringLatin1(type), object(handlerOf(l)), capture, 0, false);
    return l;
  }
  std::vector<std::string> trail() const {
    std::vector<std::string> out;
    for (const Delivery& d : log) {
      auto it = labels.find(d.currentTarget);
      out.push_back(d.listener + "@" + (it == labels.end() ? "?" : it->second) + "/" +
                    std::to_string(d.phase));
    }
    return out;
  }
  bool traced(const char* text) const {
    for (const std::string& line : core->lines)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  TestHooks hooks;
  FakeDisplayPath display;
  FakeLoaderPath loaders;
  std::map<korvex::ScriptObject*, std::string> labels;
};

}  // namespace natives_testing
