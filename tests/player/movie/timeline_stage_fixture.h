// A host whose placement records build a real display list (nodes made by the display-list code), with
// the script side recorded: names, handler masks, keyboard focus, action lists and cached surfaces.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/movie/node/sobject.h"
#include "player/movie/timeline/action_list.h"
#include "player/movie/timeline/placement.h"
#include "tests/support/movie_builder.h"
#include "tests/support/movie_test_env.h"

namespace coreplayer::testing {

using tarro::testing::Bytes;
using tarro::testing::putU16;

class StageHost : public tarro::testing::RecordingHost, public PlacementHost {
 public:
  StageHost() = default;

  PlacementHost* placement() override { return this; }
  void placeObject(ScriptThread* t, PlaceInfo& info) override {
    RecordingHost::placeObject(t, info);
    info.placed = DisplayList::placeObject(this, t->displayNode, info);
  }
  void modifyObject(ScriptThread* t, PlaceInfo& info) override {
    RecordingHost::modifyObject(t, info);
    info.placed = DisplayList::modifyObject(this, t->displayNode, info);
  }
  void removeObjectAtDepth(ScriptThread* t, int depth) override {
    RecordingHost::removeObjectAtDepth(t, depth);
    DisplayList::removeObjectAtDepth(this, t->displayNode, depth, nullptr);
  }
  int32_t contentVersion() const override { return version; }
  ScriptAtom internName(const std::string& text) override {
    nodeNames.push_back(text);
    return static_cast<ScriptAtom>(nodeNames.size() << 3 | 6);  // an integer atom: nothing to count
  }
  // Names read from placement records, the same way.
  ScriptAtom internName(ScriptThread*, const char* name) override { return internName(std::string(name)); }
  // The text a node was named with, empty for none.
  std::string nameOf(const SObject* node) const {
    uint64_t a = node->name();
    if ((a & 7) != 6) return {};
    size_t i = a >> 3;
    return i >= 1 && i <= nodeNames.size() ? nodeNames[i - 1] : std::string();
  }
  CachedSurface* ensureCachedSurface(SObject* node) override {
    if (!node->cachedSurface()) {
      auto* s = new CachedSurface(nullptr);
      node->setCachedSurface(s);
      s->release();
    }
    return node->cachedSurface();
  }
  uint32_t legacyHandlerMask(ScriptThread*) override { return handlerMask; }
  SObject* keyFocusNode(Window*) override { return focus; }
  SObject* windowRoot(Window*) override { return stage; }
  // The seek's text focus snapshot, recorded with the number of placements made so far.
  void saveTextFocus(Window*) override { calls.push_back({"saveTextFocus", count("place")}); }
  void clearTextFocus(Window*) override { calls.push_back({"clearTextFocus", count("place")}); }
  ActionList* playerActionList(int i) override { return lists[i]; }
  QZgc::GCObject* legacySecurityContext(ScriptThread* t) override { return t->rootMovie; }
  void queueLoadAction(SObject* node) override { loadActions.push_back(node); }

  int32_t version = 6;
  uint32_t handlerMask = 0;
  SObject* focus = nullptr;
  SObject* stage = nullptr;
  ActionList* lists[4] = {};
  std::vector<std::string> nodeNames;
  std::vector<SObject*> loadActions;
};

class StageTest : public ::testing::Test {
 protected:
  StageTest() : root(env.gc(), keep, sizeof keep) {
    host.setCollector(env.gc());
    other.setCollector(env.gc());
    host.stage = SObject::create(env.gc());
    keep[15] = host.stage;
    for (int i = 0; i < 4; i++) {
      host.lists[i] = ActionList::create(env.gc());
      keep[i] = host.lists[i];
    }
  }
  ~StageTest() override {
    for (auto& k : keep) k = nullptr;
    host.releaseMergeState();
    other.releaseMergeState();
  }

  // A movie of `file`, fully or partly loaded, with its first frame shown.
  ScriptPlayer* load(const Bytes& file, size_t bytes = SIZE_MAX, bool vm = false) {
    ScriptPlayer* m = env.movie(&host);
    m->actionScript3 = vm;
    size_t n = std::min(bytes, file.size());
    m->pushStreamData(file.data(), static_cast<int32_t>(n), nullptr, true);
    m->actionScript3 = vm;
    m->levelNumber = movies;  // each movie's node at its own depth of the stage
    keep[4 + movies++ % 10] = m;
    return m;
  }
  // The children of a node in chain order.
  static std::vector<SObject*> children(const SObject* n) {
    std::vector<SObject*> out;
    for (SObject* c = n ? n->firstChild() : nullptr; c; c = c->nextSibling()) out.push_back(c);
    return out;
  }
  static SObject* childAt(const SObject* n, int32_t depth) {
    for (SObject* c : children(n))
      if (c->depth == depth) return c;
    return nullptr;
  }

  StageHost host;  // before the environment: timelines tell it when they go
  StageHost other;
  tarro::testing::MovieTestEnv env;
  QZgc::GCObject* keep[16] = {};
  int movies = 0;
  QZgc::GCRoot root;
};

// Tag bodies.
inline Bytes shapeTag(uint16_t id) {
  Bytes body;
  putU16(body, id);
  tarro::testing::putBytes(body, tarro::testing::rectRecord(0, 100, 0, 100));
  body.push_back(0);
  return body;
}
// DefineSprite: id, frame count and the inner tags (ending with End).
inline Bytes spriteTag(uint16_t id, uint16_t frames, const Bytes& tags) {
  Bytes body;
  putU16(body, id);
  putU16(body, frames);
  tarro::testing::putBytes(body, tags);
  tarro::testing::putBytes(body, tarro::testing::tagRecord(0, {}));
  return body;
}
// PlaceObject2 of a character (optionally a move) at a depth, with an optional x translation.
inline Bytes place2(uint16_t id, uint16_t depth, bool move = false, int32_t tx = -1) {
  Bytes body;
  uint8_t flags = static_cast<uint8_t>((move ? 0x01 : 0) | (id ? 0x02 : 0) | (tx >= 0 ? 0x04 : 0));
  body.push_back(flags);
  putU16(body, depth);
  if (id) putU16(body, id);
  if (tx >= 0) {
    // No scale, no rotation, 16-bit translations.
    coreplayer::BitWriter w;
    w.put(0, 1).put(0, 1).put(16, 5).putSigned(tx, 16).putSigned(0, 16);
    tarro::testing::putBytes(body, w.bytes());
  }
  return body;
}
inline Bytes removeTag(uint16_t depth) {
  Bytes body;
  putU16(body, depth);
  return body;
}

}  // namespace coreplayer::testing
